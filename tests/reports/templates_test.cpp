/*
 * Renders every built-in report template over fixed customer, repair, visit and complaint records.
 * It compares the page set-up, header, footer and body with a stored golden HTML file, or rewrites
 * that file when the environment asks for it. The helpers build ReportDatasets from maps keyed by
 * field name, derive joined and day-numbered variants, and choose, per template, the frxDM dataset
 * its list reads; fixtureInputs adds the master and detail datasets shared by all templates. Each
 * template must lay out into at least one page, both with the fixture and with empty datasets. A
 * separate test counts the pages of the address-label template as the number of labels grows.
 */
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Golden files: every built-in template is rendered over the small fixture below and compared with
// tests/reports/expected/<name>.html. When a template is changed on purpose, rewrite them with
//   QUIMBREL_UPDATE_GOLDEN=1 ctest -R BuiltInTemplates
// and read the difference (git diff tests/reports/expected) before committing it.

namespace
{

// Builds each row in the order of fields. A field missing from a map becomes an invalid QVariant,
// so sparse fixtures give empty values. currentRow defaults to -1 unless the caller passes one.
ReportDataset makeDataset(
    const QString& name, const QStringList& fields, const QList<QVariantMap>& rows, int currentRow = -1)
{
    ReportDataset set;
    set.name = name;
    set.fields = fields;
    for (const QVariantMap& values : rows) {
        QVariantList row;
        for (const QString& field : fields)
            row << values.value(field);
        set.rows << row;
    }
    set.currentRow = currentRow;
    return set;
}

// Each list is one space-separated string split into names. Its order is the column order of every
// row built with it.
const QStringList clientFields
    = u"F_ID F_code F_name F_area F_phone F_handphone F_type F_kdcode F_xinghao "
      "F_amount F_price F_totalprice F_AddGoodA F_AddamountA F_AddGoodB "
      "F_AddamountB F_IFshoukuan F_buyAddress F_buyDate F_setupDate F_kpcode "
      "F_setupDept F_maker F_memo1 F_useFlag F_awokeDate F_empName F_postcode "
      "F_shoukuan F_setupDate1 F_JScode F_XSshang F_ERfukuan F_HTweikuan "
      "F_XMjingli F_YQSGemp F_ERSGemp F_SQTSemp F_ZJemp F_YQdate F_EQdate F_TSdate "
      "F_WH F_WHdate F_WHbeginDate F_WHendDate F_ZXemp F_ZXphone"_s.split(u' ');
const QStringList repairFields
    = u"F_ID F_mainID F_cltcode F_cltName F_bxdate F_xfdate F_xinghao F_reason "
      "F_JScode F_amount F_price F_totalprice F_shoukuan F_setupDept F_billcode "
      "F_mem1 F_fwName F_GHPJname F_WH F_WHdate F_WHbeginDate F_WHendDate"_s.split(u' ');
const QStringList visitFields
    = u"F_ID F_mainID F_cltcode F_cltName F_date F_empname F_mem1 F_mem2 F_editDate"_s.split(u' ');
const QStringList complaintFields = u"F_ID F_mainID F_cltcode F_cltName F_tsdate F_tstime F_jibie F_maker "
                                    "F_reason F_memo1 F_memo2"_s.split(u' ');
// What the statistics and reminder windows add from the customer to a record.
const QStringList joinedClientFields = u"F_name F_buyaddress F_area F_phone F_handphone"_s.split(u' ');

// Three customers: a complete one, the current one with a name that needs escaping and several
// fields without a date, and a nearly empty one.
QList<QVariantMap> clients()
{
    return {
        {{u"F_ID"_s, 1}, {u"F_code"_s, u"20240001"_s}, {u"F_name"_s, u"王建国"_s}, {u"F_area"_s, u"浦东"_s},
            {u"F_phone"_s, u"021-58880001"_s}, {u"F_handphone"_s, u"13800000001"_s}, {u"F_type"_s, u"家装"_s},
            {u"F_kdcode"_s, u"中央空调"_s}, {u"F_xinghao"_s, u"KFR-120W"_s}, {u"F_amount"_s, 2.0},
            {u"F_price"_s, 9.5}, {u"F_totalprice"_s, 56800.0}, {u"F_AddGoodA"_s, u"空气净化器"_s},
            {u"F_AddamountA"_s, 1.0}, {u"F_AddGoodB"_s, u"温控器"_s}, {u"F_AddamountB"_s, 2.0},
            {u"F_IFshoukuan"_s, 0}, {u"F_buyAddress"_s, u"上海市浦东新区张江路88号3幢"_s},
            {u"F_buyDate"_s, u"2024-03-05 00:00:00"_s}, {u"F_setupDate"_s, u"2024-03-10"_s},
            {u"F_kpcode"_s, u"FP00000001"_s}, {u"F_setupDept"_s, u"安装一部"_s}, {u"F_maker"_s, u"刘洋"_s},
            {u"F_memo1"_s, u"周末上门\n电梯限高"_s}, {u"F_useFlag"_s, 0}, {u"F_awokeDate"_s, u"2024-09-25"_s},
            {u"F_empName"_s, u"admin"_s}, {u"F_postcode"_s, u"201203"_s}, {u"F_shoukuan"_s, 20000.0},
            {u"F_setupDate1"_s, u"2024-03-12"_s}, {u"F_JScode"_s, u"SN1000000001"_s},
            {u"F_XSshang"_s, u"本地代理"_s}, {u"F_ERfukuan"_s, 30000.0}, {u"F_HTweikuan"_s, 6800.0},
            {u"F_XMjingli"_s, u"李明"_s}, {u"F_YQSGemp"_s, u"张伟"_s}, {u"F_ERSGemp"_s, u"赵磊"_s},
            {u"F_SQTSemp"_s, u"孙浩"_s}, {u"F_ZJemp"_s, u"周杰"_s}, {u"F_YQdate"_s, u"2024-03-20"_s},
            {u"F_EQdate"_s, u"2024-04-02"_s}, {u"F_TSdate"_s, u"2024-04-05"_s}, {u"F_WH"_s, 1},
            {u"F_WHdate"_s, 180}, {u"F_WHbeginDate"_s, u"2024-04-05"_s}, {u"F_WHendDate"_s, u"2024-10-02"_s},
            {u"F_ZXemp"_s, u"陈静"_s}, {u"F_ZXphone"_s, u"13900000001"_s}},
        {{u"F_ID"_s, 2}, {u"F_code"_s, u"20240002"_s}, {u"F_name"_s, u"北方<新能源> & 科技"_s},
            {u"F_phone"_s, u"010-66660002"_s}, {u"F_handphone"_s, u"13800000002"_s}, {u"F_type"_s, u"工装"_s},
            {u"F_kdcode"_s, u"新风系统"_s}, {u"F_xinghao"_s, u"XF-300"_s}, {u"F_amount"_s, 3.0},
            {u"F_price"_s, 8.8}, {u"F_totalprice"_s, 12345.67}, {u"F_AddGoodA"_s, u"过滤网"_s},
            {u"F_AddamountA"_s, 4.0}, {u"F_buyAddress"_s, u"北京市朝阳区建国路1号 A&B 座"_s},
            {u"F_buyDate"_s, u"1900-08-14"_s}, {u"F_setupDept"_s, u"工程部"_s}, {u"F_maker"_s, u"刘洋"_s},
            {u"F_postcode"_s, u"100020"_s}, {u"F_shoukuan"_s, 5000.0}, {u"F_setupDate1"_s, u"1900-08-14"_s},
            {u"F_JScode"_s, u"SN2000000002"_s}, {u"F_ERfukuan"_s, 0.0}, {u"F_HTweikuan"_s, 7345.67},
            {u"F_TSdate"_s, u"1900-08-14"_s}, {u"F_WH"_s, 0}, {u"F_WHdate"_s, 0},
            {u"F_WHbeginDate"_s, u"1900-08-14"_s}, {u"F_WHendDate"_s, u"1900-08-14"_s},
            {u"F_IFshoukuan"_s, 1}, {u"F_useFlag"_s, 0}, {u"F_empName"_s, u"小王"_s}},
        {{u"F_ID"_s, 3}, {u"F_code"_s, u""_s}, {u"F_name"_s, u"张三"_s}, {u"F_amount"_s, 1.0},
            {u"F_totalprice"_s, 0.0}, {u"F_IFshoukuan"_s, 0}, {u"F_useFlag"_s, 1}},
    };
}

// The first two repairs belong to customer code 20240002 and the third to 20240001. The second
// repair has negative amounts and a reason with characters that need escaping.
QList<QVariantMap> repairs()
{
    return {
        {{u"F_ID"_s, 11}, {u"F_mainID"_s, 2}, {u"F_cltcode"_s, u"20240002"_s},
            {u"F_cltName"_s, u"北方<新能源> & 科技"_s}, {u"F_bxdate"_s, u"2024-04-01"_s},
            {u"F_xfdate"_s, u"2024-04-03"_s}, {u"F_xinghao"_s, u"XF-300"_s}, {u"F_reason"_s, u"滤网堵塞"_s},
            {u"F_JScode"_s, u"SN2000000002"_s}, {u"F_amount"_s, 0}, {u"F_price"_s, 120.5},
            {u"F_totalprice"_s, 200.5}, {u"F_shoukuan"_s, 80.0}, {u"F_setupDept"_s, u"售后服务部"_s},
            {u"F_billcode"_s, u"WX0001"_s}, {u"F_mem1"_s, u"已更换"_s}, {u"F_fwName"_s, u"孙浩"_s},
            {u"F_GHPJname"_s, u"初效滤网"_s}, {u"F_WH"_s, 0}, {u"F_WHdate"_s, 0},
            {u"F_WHbeginDate"_s, u"1900-08-14"_s}, {u"F_WHendDate"_s, u"1900-08-14"_s}},
        {{u"F_ID"_s, 12}, {u"F_mainID"_s, 2}, {u"F_cltcode"_s, u"20240002"_s},
            {u"F_cltName"_s, u"北方<新能源> & 科技"_s}, {u"F_bxdate"_s, u"2024-05-06"_s},
            {u"F_xfdate"_s, u"1900-08-14"_s}, {u"F_xinghao"_s, u"XF-300"_s},
            {u"F_reason"_s, u"风机噪音 > 60dB & 异响"_s}, {u"F_JScode"_s, u"SN2000000002"_s},
            {u"F_amount"_s, 0}, {u"F_price"_s, 0.0}, {u"F_totalprice"_s, -50.0}, {u"F_shoukuan"_s, -50.0},
            {u"F_setupDept"_s, u"售后服务部"_s}, {u"F_billcode"_s, u"WX0002"_s}, {u"F_fwName"_s, u"孙浩"_s},
            {u"F_WH"_s, 1}, {u"F_WHdate"_s, 90}, {u"F_WHbeginDate"_s, u"2024-05-06"_s},
            {u"F_WHendDate"_s, u"2024-08-04"_s}},
        {{u"F_ID"_s, 13}, {u"F_mainID"_s, 1}, {u"F_cltcode"_s, u"20240001"_s}, {u"F_cltName"_s, u"王建国"_s},
            {u"F_bxdate"_s, u"2024-02-01"_s}, {u"F_xfdate"_s, u"2024-02-01"_s},
            {u"F_xinghao"_s, u"KFR-120W"_s}, {u"F_reason"_s, u"不制冷"_s}, {u"F_price"_s, 300.0},
            {u"F_totalprice"_s, 450.0}, {u"F_shoukuan"_s, 150.0}, {u"F_billcode"_s, u"WX0003"_s},
            {u"F_fwName"_s, u"张伟"_s}},
    };
}

// The third visit points to a customer code that no entry of clients() has, so joins leave its
// customer fields unset.
QList<QVariantMap> visits()
{
    return {
        {{u"F_ID"_s, 21}, {u"F_mainID"_s, 2}, {u"F_cltcode"_s, u"20240002"_s},
            {u"F_cltName"_s, u"北方<新能源> & 科技"_s}, {u"F_date"_s, u"2024-04-10"_s},
            {u"F_empname"_s, u"刘洋"_s}, {u"F_mem1"_s, u"询问使用情况"_s}, {u"F_mem2"_s, u"客户满意"_s},
            {u"F_editDate"_s, u"2024-04-10"_s}},
        {{u"F_ID"_s, 22}, {u"F_mainID"_s, 2}, {u"F_cltcode"_s, u"20240002"_s},
            {u"F_cltName"_s, u"北方<新能源> & 科技"_s}, {u"F_date"_s, u"2024-05-08"_s},
            {u"F_empname"_s, u"刘洋"_s}, {u"F_mem1"_s, u"噪音问题回访"_s}, {u"F_mem2"_s, u"已安排维修"_s},
            {u"F_editDate"_s, u"2024-05-09"_s}},
        {{u"F_ID"_s, 23}, {u"F_mainID"_s, 9}, {u"F_cltcode"_s, u"20230009"_s},
            {u"F_cltName"_s, u"已删客户"_s}, {u"F_date"_s, u"2024-01-15"_s}, {u"F_empname"_s, u"小李"_s},
            {u"F_mem1"_s, u"年度回访"_s}},
    };
}

// Complaint dates carry a time of day, and one memo is an empty string.
QList<QVariantMap> complaints()
{
    return {
        {{u"F_ID"_s, 31}, {u"F_mainID"_s, 2}, {u"F_cltcode"_s, u"20240002"_s},
            {u"F_cltName"_s, u"北方<新能源> & 科技"_s}, {u"F_tsdate"_s, u"2024-05-06 14:25:00"_s},
            {u"F_jibie"_s, u"重要"_s}, {u"F_maker"_s, u"小王"_s}, {u"F_reason"_s, u"维修人员迟到"_s},
            {u"F_memo1"_s, u"已致歉"_s}, {u"F_memo2"_s, u""_s}},
        {{u"F_ID"_s, 32}, {u"F_mainID"_s, 1}, {u"F_cltcode"_s, u"20240001"_s}, {u"F_cltName"_s, u"王建国"_s},
            {u"F_tsdate"_s, u"2024-02-02 09:00:00"_s}, {u"F_jibie"_s, u"一般"_s}, {u"F_maker"_s, u"小李"_s},
            {u"F_reason"_s, u"噪音"_s}},
    };
}

// Records with their customer's name, addresses and phones, as the statistics windows join them.
QList<QVariantMap> withCustomer(QList<QVariantMap> records, const QString& daysField = {})
{
    const QList<QVariantMap> customers = clients();
    int days = 0;
    // Copies the joined customer fields and F_code from every client whose F_code equals the
    // record's F_cltcode. A record with no match keeps none of them.
    for (QVariantMap& record : records) {
        for (const QVariantMap& customer : customers) {
            if (customer.value(u"F_code"_s) == record.value(u"F_cltcode"_s)) {
                for (const QString& field : joinedClientFields + QStringList {u"F_code"_s})
                    record.insert(field, customer.value(field));
            }
        }
        // Numbers the records 0, 3, 6 and so on in order, for example as days in the reminder
        // list.
        if (!daysField.isEmpty())
            record.insert(daysField, days++ * 3);
    }
    return records;
}

// Sets F_num to 0, 5, 10 and so on by row index.
QList<QVariantMap> withDays(QList<QVariantMap> rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].insert(u"F_num"_s, int(i) * 5);
    return rows;
}

// Returns the frxDM dataset that a template's list reads, chosen by template name. Any name not
// tested here gets the plain customer list.
ReportDataset listDataset(const QString& templateName)
{
    const QString dm = u"frxDM"_s;
    if (templateName == u"frWXrecMan"_s)
        return makeDataset(dm, repairFields, repairs());
    if (templateName == u"frHFrecMan"_s)
        return makeDataset(dm, visitFields, visits());
    if (templateName == u"frTSrecMan"_s)
        return makeDataset(dm, complaintFields, complaints());
    if (templateName == u"frHFdetailTj"_s)
        return makeDataset(dm, joinedClientFields + visitFields, withCustomer(visits()));
    if (templateName == u"frTSdetailTj"_s)
        return makeDataset(dm, joinedClientFields + complaintFields, withCustomer(complaints()));
    if (templateName == u"frAwokeFx"_s)
        return makeDataset(dm, clientFields + QStringList {u"F_num"_s}, withDays(clients().mid(0, 2)));
    if (templateName == u"frAwokeFx1"_s)
        return makeDataset(dm,
            QStringList {u"F_code"_s} + joinedClientFields + repairFields + QStringList {u"F_num"_s},
            withCustomer(repairs(), u"F_num"_s));
    if (templateName == u"frGCKFtotalTJ"_s) {
        const QStringList sums
            = u"F_amount F_price F_totalprice F_shouKuan F_ERfukuan F_HTweikuan"_s.split(u' ');
        // The third row has an empty name and a null price, so templates must cope with blank
        // group names and missing numbers.
        return makeDataset(dm, QStringList {u"F_name"_s} + sums,
            {{{u"F_name"_s, u"家装"_s}, {u"F_amount"_s, 2.0}, {u"F_price"_s, 9.5},
                 {u"F_totalprice"_s, 56800.0}, {u"F_shouKuan"_s, 20000.0}, {u"F_ERfukuan"_s, 30000.0},
                 {u"F_HTweikuan"_s, 6800.0}},
                {{u"F_name"_s, u"工装"_s}, {u"F_amount"_s, 3.0}, {u"F_price"_s, 8.8},
                    {u"F_totalprice"_s, 12345.67}, {u"F_shouKuan"_s, 5000.0}, {u"F_ERfukuan"_s, 0.0},
                    {u"F_HTweikuan"_s, 7345.67}},
                {{u"F_name"_s, u""_s}, {u"F_amount"_s, 1.0}, {u"F_price"_s, QVariant()},
                    {u"F_totalprice"_s, 0.0}}});
    }
    if (templateName == u"frStatFx"_s)
        return makeDataset(dm, {u"F_name"_s, u"F_num"_s},
            {{{u"F_name"_s, u"家装"_s}, {u"F_num"_s, 12}}, {{u"F_name"_s, u"工装"_s}, {u"F_num"_s, 7}},
                {{u"F_name"_s, u""_s}, {u"F_num"_s, 1}}});
    // The three customer statistics list the customers themselves.
    return makeDataset(dm, clientFields, clients());
}

// today is fixed so that date-dependent output renders the same on every run. frxMain has the
// second customer current. The three detail datasets hold only that customer's records, each with
// its own current row, and the template's list dataset comes last.
ReportInputs fixtureInputs(const QString& templateName)
{
    ReportInputs inputs;
    inputs.companyName = u"远东设备服务有限公司"_s;
    inputs.dateLine = u"统计日期：自 2024年01月01日 至 2024年12月31日"_s;
    inputs.today = QDate(2024, 5, 20);
    inputs.texts.insert(u"Memo1"_s, u"类    型/客户服务信息统计分析直方图"_s);
    inputs.texts.insert(u"Memo2"_s, u"类    型"_s);
    // Keeps the records whose F_cltcode is 20240002, the code of frxMain's current customer.
    auto ofCurrentCustomer = [](const QList<QVariantMap>& records) {
        QList<QVariantMap> own;
        for (const QVariantMap& record : records) {
            if (record.value(u"F_cltcode"_s) == u"20240002"_s)
                own << record;
        }
        return own;
    };
    inputs.datasets << makeDataset(u"frxMain"_s, clientFields, clients(), 1)
                    << makeDataset(u"frxDetail1"_s, repairFields, ofCurrentCustomer(repairs()), 1)
                    << makeDataset(u"frxDetail2"_s, visitFields, ofCurrentCustomer(visits()), 0)
                    << makeDataset(u"frxDetail3"_s, complaintFields, ofCurrentCustomer(complaints()), 0)
                    << listDataset(templateName);
    return inputs;
}

// The rendered page header, body and footer as one text for the golden file.
QString goldenText(const RenderedReport& report)
{
    // The comment markers separate the parts, so a difference in the golden file shows which part
    // changed.
    return u"<!-- page set-up: %1 -->\n<!-- page header -->\n%2\n<!-- page footer -->\n%3\n<!-- body -->\n%4"_s
        .arg(report.pageSetup, report.headerHtml, report.footerHtml, report.bodyHtml);
}

QString readText(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty string, which the test reports as a missing
    // golden file.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old golden file in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
}

// Collects the names from reportTemplates(), in its order, as the parameters of BuiltInTemplates,
// giving one test per template.
std::vector<QString> templateNames()
{
    std::vector<QString> names;
    for (const ReportTemplateInfo& info : reportTemplates())
        names.push_back(info.name);
    return names;
}

// The fixture carries only the template name as its parameter and needs no set-up of its own.
class BuiltInTemplates : public ::testing::TestWithParam<QString>
{
};

} // namespace

// Test names and messages show a template name as text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << text.toStdString();
}

// In update mode the rendered text overwrites the golden file and nothing is compared. Otherwise
// an empty or missing golden file fails first, and then the texts are compared as std::string so
// that a failure prints both in full.
TEST_P(BuiltInTemplates, RenderAsTheirGoldenFileAndLayOut)
{
    const QString name = GetParam();
    const QString source = builtInTemplate(name);
    ASSERT_FALSE(source.isEmpty()) << name.toStdString();

    RenderedReport report;
    ReportError error;
    ASSERT_TRUE(renderReport(source, fixtureInputs(name), report, &error)) << error.message.toStdString();
    const QString actual = goldenText(report);
    // The folder of golden files comes from the test data macro given to the build.
    const QString path = QDir(QStringLiteral(QUIMBREL_TEST_DATA)).filePath(name + u".html"_s);
    if (qEnvironmentVariableIntValue("QUIMBREL_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(writeText(path, actual)) << path.toStdString();
    } else {
        const QString expected = readText(path);
        ASSERT_FALSE(expected.isEmpty())
            << path.toStdString() << " is missing: write it with QUIMBREL_UPDATE_GOLDEN=1";
        EXPECT_EQ(actual.toStdString(), expected.toStdString()) << name.toStdString();
    }
    EXPECT_GE(ReportDocument(report).pageCount(), 1);

    // Printed over empty lists, a template still renders (headings, no rows) and lays out.
    ReportInputs empty;
    // Rebuilds each fixture dataset with its name and fields but no rows. The company name, date
    // line, today and texts are left unset too.
    for (const ReportDataset& set : fixtureInputs(name).datasets)
        empty.datasets << makeDataset(set.name, set.fields, {});
    RenderedReport emptyReport;
    ASSERT_TRUE(renderReport(source, empty, emptyReport, &error)) << error.message.toStdString();
    EXPECT_GE(ReportDocument(emptyReport).pageCount(), 1);
}

// Each test is named after its template through the name generator.
INSTANTIATE_TEST_SUITE_P(Reports, BuiltInTemplates, ::testing::ValuesIn(templateNames()),
    [](const ::testing::TestParamInfo<QString>& param) { return param.param.toStdString(); });

TEST(AddressLabels, PutFourteenOnEachPage)
{
    const QString source = builtInTemplate(u"frCltBiaoqian"_s);
    // Long addresses that wrap inside a label must not push a label row onto the next page.
    QVariantMap customer {{u"F_name"_s, u"北方<新能源> & 科技有限公司"_s}, {u"F_postcode"_s, u"100020"_s},
        {u"F_buyAddress"_s,
            u"内蒙古自治区呼和浩特市赛罕区大学东街与昭乌达路交叉口东南角某某小区18号楼3单元502室"_s},
        {u"F_handphone"_s, u"13800000002"_s}};
    // Each case pairs a label count with the expected page count at fourteen labels per page: 15
    // labels need 2 pages, and 100 need ceil(100 / 14) = 8.
    const QList<std::pair<int, int>> cases {{1, 1}, {14, 1}, {15, 2}, {28, 2}, {29, 3}, {100, 8}};
    for (const auto& [labels, pages] : cases) {
        ReportInputs inputs;
        // Every label is a copy of the same customer with the long address, so each label wraps
        // the same way.
        inputs.datasets << makeDataset(u"frxMain"_s, clientFields, QList<QVariantMap>(labels, customer));
        RenderedReport report;
        ASSERT_TRUE(renderReport(source, inputs, report));
        EXPECT_EQ(ReportDocument(report).pageCount(), pages) << labels << " labels";
    }
}
