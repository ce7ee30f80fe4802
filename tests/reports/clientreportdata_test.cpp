/*
 * Tests two steps that come before a report is rendered. templateUsesRows tells from a template's
 * text whether a dataset's rows are read. readRequestedReportData fills ReportInputs for a
 * template name, customer code and record id, or refuses with a reason in why. The fixture adds
 * three customers, their repairs and follow-ups on each engine. Each test then builds a
 * ReportRequest with ask() and reads the datasets back by field name.
 */
#include "reports/clientreportdata.h"
#include "reports/reportrenderer.h"
#include "support/testdatabase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// A template text and whether it reads the rows of frxMain.
struct UsesRowsCase {
    const char16_t* source;
    bool usesRows;
};

// Rows stay unread for frxMain.current and frxMain.truncated, for other datasets, for names merely
// starting with frxMain and for plain text. Rows, count (spaces inside the braces allowed), sum,
// groups, chunks and a section opened on frxMain all read them.
TEST(TemplateUsesRows, OnlyTheCurrentRowLeavesTheRowsUnread)
{
    const UsesRowsCase cases[] = {
        {u"{{#frxMain.current}}{{F_name}}{{/frxMain.current}} {{frxMain.truncated}}", false},
        {u"{{{frxMain.current.F_name}}} {{#frxDetail1.rows}}{{/frxDetail1.rows}}", false},
        {u"{{frxMainOld.count}} <p>frxMain.rows</p>", false},
        {u"{{#frxMain.rows}}{{F_name}}{{/frxMain.rows}}", true},
        {u"{{ frxMain.count }}", true},
        {u"{{frxMain.sum.F_totalPrice}}", true},
        {u"{{#frxMain.groups.F_type}}{{key}}{{/frxMain.groups.F_type}}", true},
        {u"{{^frxMain.chunks.3}}{{/frxMain.chunks.3}}", true},
        {u"{{#frxMain}}{{#rows}}{{F_name}}{{/rows}}{{/frxMain}}", true},
    };
    for (const UsesRowsCase& c : cases) {
        const QString source = QString::fromUtf16(c.source);
        EXPECT_EQ(templateUsesRows(source, u"frxMain"_s), c.usesRows) << source.toStdString();
    }
}

// An empty code and record -1 mean neither was given.
ReportRequest ask(const QString& name, const QString& code = QString(), qint64 record = -1)
{
    ReportRequest request;
    request.templateName = name;
    request.clientCode = code;
    request.recordId = record;
    return request;
}

// Two customers sharing nothing, a third sharing the first one's code in another letter case, and
// their repairs, follow-ups and complaints.
class RequestedReportData : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves the data unset.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [code, name] : QList<std::pair<QString, QString>> {
                 {u"A001"_s, u"上海客户"_s}, {u"B002"_s, u"北京客户"_s}, {u"C003"_s, u"广州客户"_s}}) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) values (:c, :n, false, false)"_s,
                {{u"c"_s, code}, {u"n"_s, name}}));
        }
        const auto repair = [&](const QString& code, const QDate& date, const QString& bill) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_WXrec (F_cltcode, F_bxdate, F_billcode) values (:c, :d, :b)"_s,
                {{u"c"_s, code}, {u"d"_s, QDateTime(date, QTime(9, 0))}, {u"b"_s, bill}}));
        };
        // The later repair is inserted first, so the row order seen below comes from the dates,
        // not from insertion.
        repair(u"A001"_s, QDate(2024, 3, 2), u"A-late"_s);
        repair(u"A001"_s, QDate(2024, 2, 1), u"A-early"_s);
        repair(u"B002"_s, QDate(2024, 3, 4), u"B-only"_s);
        // One follow-up each for A001 and B002; C003 has none, and none of them has repairs beyond
        // those above.
        ASSERT_TRUE(database->execSql(u"insert into t_HFrec (F_cltcode, F_date, F_empname) values "
                                      "('A001', :d, '张三'), ('B002', :d, '李四')"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 1), QTime(8, 0))}}));
        // The company name is set on the login; the reports take it from there.
        database->login().companyName = u"远东设备"_s;
    }

    // Finds a repair's F_ID by its bill code.
    qint64 repairId(const QString& bill)
    {
        return database->queryInt(u"select F_ID from t_WXrec where F_billcode = :b"_s, {{u"b"_s, bill}});
    }

    static QString currentValue(const ReportInputs& inputs, const QString& set, const QString& field)
    {
        const ReportDataset* d = inputs.dataset(set);
        if (!d || d->currentRow < 0)
            return u"<none>"_s;
        return d->rows.at(d->currentRow).at(d->fieldIndex(field)).toString();
    }

    static QStringList column(const ReportInputs& inputs, const QString& set, const QString& field)
    {
        QStringList values;
        const ReportDataset* d = inputs.dataset(set);
        for (const QVariantList& row : d->rows)
            values << row.at(d->fieldIndex(field)).toString();
        return values;
    }

    bool read(const ReportRequest& request, ReportInputs& inputs, QString& why)
    {
        return readRequestedReportData(*database, request, inputs, &why);
    }
};

TEST_P(RequestedReportData, CustomerReportsGetTheCustomerAloneAndItsRecords)
{
    ReportInputs inputs;
    QString why;
    // The customer report holds B002 alone, with its repair in frxDetail1, its follow-up in
    // frxDetail2 and an empty frxDetail3.
    ASSERT_TRUE(read(ask(u"frcltxianqing"_s, u"B002"_s), inputs, why)) << why.toStdString();
    EXPECT_EQ(column(inputs, u"frxMain"_s, u"F_name"_s), QStringList {u"北京客户"_s});
    EXPECT_EQ(currentValue(inputs, u"frxMain"_s, u"F_code"_s), u"B002"_s);
    EXPECT_EQ(column(inputs, u"frxDetail1"_s, u"F_billcode"_s), QStringList {u"B-only"_s});
    EXPECT_EQ(column(inputs, u"frxDetail2"_s, u"F_empname"_s), QStringList {u"李四"_s});
    EXPECT_TRUE(inputs.dataset(u"frxDetail3"_s)->rows.isEmpty());
    EXPECT_EQ(inputs.companyName, u"远东设备"_s);
    EXPECT_EQ(inputs.today, QDate(2024, 3, 5));
}

TEST_P(RequestedReportData, RepairSheetTakesTheGivenRecordOrTheLatestAndChecksItsCustomer)
{
    ReportInputs inputs;
    QString why;
    // Without a record, A001's repairs are listed earliest first, and the current row is the
    // latest.
    ASSERT_TRUE(read(ask(u"frKhwxPGD"_s, u"A001"_s), inputs, why)) << why.toStdString();
    EXPECT_EQ(column(inputs, u"frxDetail1"_s, u"F_billcode"_s), (QStringList {u"A-early"_s, u"A-late"_s}));
    EXPECT_EQ(currentValue(inputs, u"frxDetail1"_s, u"F_billcode"_s), u"A-late"_s);

    // The record alone names its customer too.
    ASSERT_TRUE(read(ask(u"frKhwxPGD"_s, QString(), repairId(u"A-early"_s)), inputs, why))
        << why.toStdString();
    EXPECT_EQ(currentValue(inputs, u"frxMain"_s, u"F_name"_s), u"上海客户"_s);
    EXPECT_EQ(currentValue(inputs, u"frxDetail1"_s, u"F_billcode"_s), u"A-early"_s);

    // A record of another customer is refused, as are an unknown record and a customer without
    // repairs.
    EXPECT_FALSE(read(ask(u"frKhwxPGD"_s, u"A001"_s, repairId(u"B-only"_s)), inputs, why));
    EXPECT_TRUE(why.contains(u"不属于"_s)) << why.toStdString();
    EXPECT_FALSE(read(ask(u"frKhwxPGD"_s, u"A001"_s, 99999), inputs, why));
    EXPECT_TRUE(why.contains(u"没有编号为 99999 的维修记录"_s)) << why.toStdString();
    EXPECT_FALSE(read(ask(u"frKhwxPGD"_s, u"C003"_s), inputs, why));
    EXPECT_TRUE(why.contains(u"没有维修记录"_s)) << why.toStdString();
}

TEST_P(RequestedReportData, RefusesWhatCannotBePrintedHereWithTheReason)
{
    // A second C003 makes that code ambiguous for the cases below.
    ASSERT_TRUE(database->execSql(
        u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) values ('C003', '重号', false, false)"_s));
    ReportRequest withDates = ask(u"frCltList"_s, u"A001"_s);
    // fromSet marks the start date as given, so this request carries a date range.
    withDates.filter.fromSet = true;
    withDates.filter.from = QDate(2024, 1, 1);
    const QList<std::pair<ReportRequest, QString>> cases {
        {ask(u"frNothing"_s, u"A001"_s), u"没有名为“frNothing”的报表模板"_s},
        {ask(u"frAwokeFx"_s), u"只能在它自己的窗口中打印"_s},
        {ask(u"frStatFx"_s), u"只能在它自己的窗口中打印"_s},
        {ask(u"frCltList"_s), u"请用 --client 指定客户的合同编号"_s},
        {ask(u"frCltList"_s, u"Z999"_s), u"没有合同编号为“Z999”的客户"_s},
        {ask(u"frCltList"_s, u"C003"_s), u"有 2 个客户的合同编号都是“C003”"_s},
        {ask(u"frCltList"_s, u"A001"_s, 1), u"--record 只用于"_s},
        {withDates, u"--from 和 --to 只用于"_s},
        {ask(u"frWXrecMan"_s, u"A001"_s), u"不用 --client"_s},
    };
    for (const auto& [request, reason] : cases) {
        ReportInputs inputs;
        QString why;
        // Each request is refused, and why holds the expected reason.
        EXPECT_FALSE(read(request, inputs, why)) << request.templateName.toStdString();
        EXPECT_TRUE(why.contains(reason)) << why.toStdString();
    }
}

TEST_P(RequestedReportData, RecordListsGetTheirRowsOfTheDateRangeAndTheRangeLine)
{
    ReportRequest request = ask(u"frWXrecMan"_s);
    request.filter.fromSet = true;
    request.filter.from = QDate(2024, 3, 1);
    request.filter.toSet = true;
    // The end date counts as a whole day, so a repair during that day is included.
    request.filter.to = QDate(2024, 3, 4); // whole days: the repair of the 4th at 9:00 is in
    ReportInputs inputs;
    QString why;
    ASSERT_TRUE(read(request, inputs, why)) << why.toStdString();
    EXPECT_EQ(column(inputs, u"frxDM"_s, u"F_billcode"_s), (QStringList {u"A-late"_s, u"B-only"_s}));
    EXPECT_EQ(inputs.dateLine, u"统计日期：自 2024年03月01日 至 2024年03月04日"_s);
    EXPECT_EQ(inputs.companyName, u"远东设备"_s);

    request = ask(u"frHFrecMan"_s);
    // Without a range both follow-ups are listed, and the date line names no days.
    ASSERT_TRUE(read(request, inputs, why)) << why.toStdString();
    EXPECT_EQ(inputs.dataset(u"frxDM"_s)->rows.size(), 2);
    EXPECT_EQ(inputs.dateLine, u"统计日期：自 启用系统 至 记帐最后一天"_s);
}

// Runs every RequestedReportData test on each engine.
INSTANTIATE_FOR_ENGINES(RequestedReportData);

} // namespace
