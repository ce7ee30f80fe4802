// What the statistics windows offer: their condition boxes, names, designed columns and dimensions.
#include "core/statistics.h"

#include <QHash>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

using Columns = QList<QPair<QString, QString>>;

// The designed titles of the customer statistics' columns; a field missing here has no title.
const QHash<QString, QString>& clientColumnTitles()
{
    // Built once, on the first call, and shared by every later call. Keys match exactly, letter
    // case included, so a field spelled differently from the key here gets an empty title.
    static const QHash<QString, QString> titles {
        {u"F_name"_s, u"用户名称"_s},
        {u"F_code"_s, u"合同编号"_s},
        {u"F_buyAddress"_s, u"地址"_s},
        {u"F_phone"_s, u"固定电话"_s},
        {u"F_handphone"_s, u"手机"_s},
        {u"F_type"_s, u"类型"_s},
        {u"F_JScode"_s, u"机身编码"_s},
        {u"F_xinghao"_s, u"主机型号"_s},
        {u"F_amount"_s, u"台数"_s},
        {u"F_price"_s, u"合同折扣"_s},
        {u"F_totalprice"_s, u"成交金额"_s},
        {u"F_AddGoodA"_s, u"赠品A名称"_s},
        {u"F_AddamountA"_s, u"赠品A数量"_s},
        {u"F_AddGoodB"_s, u"赠品B名称"_s},
        {u"F_AddamountB"_s, u"赠品B数量"_s},
        {u"F_postcode"_s, u"邮编"_s},
        {u"F_XSshang"_s, u"销售商"_s},
        {u"F_shoukuan"_s, u"一期首付款"_s},
        {u"F_ERfukuan"_s, u"二期付款"_s},
        {u"F_HTweikuan"_s, u"合同尾款"_s},
        {u"F_buyDate"_s, u"购买日期"_s},
        {u"F_setupDept"_s, u"技术支持"_s},
        {u"F_setupDate"_s, u"交底时间"_s},
        {u"F_setupDate1"_s, u"一期进场时间"_s},
        {u"F_ZXemp"_s, u"装人联系人"_s},
        {u"F_ZXphone"_s, u"装人联系电话"_s},
        {u"F_kpcode"_s, u"票据号"_s},
        {u"F_maker"_s, u"业务员"_s},
        {u"F_kdcode"_s, u"施工项目"_s},
        {u"F_YQSGemp"_s, u"一期施工人员"_s},
        {u"F_ERSGemp"_s, u"二期施工人员"_s},
        {u"F_SQTSemp"_s, u"三期调试人员"_s},
        {u"F_ZJemp"_s, u"质检人员"_s},
        {u"F_XMjingli"_s, u"项目经理"_s},
        {u"F_YQdate"_s, u"一期完工日期"_s},
        {u"F_EQdate"_s, u"二期完工日期"_s},
        {u"F_TSdate"_s, u"调试日期"_s},
        {u"F_memo1"_s, u"备注"_s},
        {u"F_awokeDate"_s, u"提醒日期"_s},
        {u"F_IFshoukuan"_s, u"收款否"_s},
        {u"F_useFlag"_s, u"使用否"_s},
    };
    return titles;
}

// Keeps the given order and pairs each field with its title; a field absent from
// clientColumnTitles, such as "F_empName" or "F_ZF1", gets an empty title.
Columns titled(const QStringList& fields)
{
    Columns columns;
    for (const QString& f : fields)
        columns.append({f, clientColumnTitles().value(f)});
    return columns;
}

// The service grid shows the titled customer columns, then the untitled extra fields from
// "F_empName" through "F_RQ3", then the two switches at the end.
QStringList serviceFields()
{
    return {u"F_name"_s, u"F_code"_s, u"F_buyAddress"_s, u"F_phone"_s, u"F_handphone"_s, u"F_type"_s,
        u"F_JScode"_s, u"F_xinghao"_s, u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s, u"F_AddGoodA"_s,
        u"F_AddamountA"_s, u"F_AddGoodB"_s, u"F_AddamountB"_s, u"F_postcode"_s, u"F_XSshang"_s,
        u"F_shoukuan"_s, u"F_ERfukuan"_s, u"F_HTweikuan"_s, u"F_buyDate"_s, u"F_setupDept"_s,
        u"F_setupDate"_s, u"F_setupDate1"_s, u"F_ZXemp"_s, u"F_ZXphone"_s, u"F_kpcode"_s, u"F_maker"_s,
        u"F_kdcode"_s, u"F_YQSGemp"_s, u"F_ERSGemp"_s, u"F_SQTSemp"_s, u"F_ZJemp"_s, u"F_XMjingli"_s,
        u"F_YQdate"_s, u"F_EQdate"_s, u"F_TSdate"_s, u"F_memo1"_s, u"F_awokeDate"_s, u"F_empName"_s,
        u"F_ZF1"_s, u"F_ZF2"_s, u"F_ZF3"_s, u"F_ZF4"_s, u"F_ZF5"_s, u"F_SZ1"_s, u"F_SZ2"_s, u"F_SZ3"_s,
        u"F_RQ1"_s, u"F_RQ2"_s, u"F_RQ3"_s, u"F_IFshoukuan"_s, u"F_useFlag"_s};
}

// The service columns without the address, phone, postcode, machine, model and gift columns, and
// without the extra fields.
QStringList installationFields()
{
    return {u"F_name"_s, u"F_code"_s, u"F_type"_s, u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s,
        u"F_XSshang"_s, u"F_shoukuan"_s, u"F_ERfukuan"_s, u"F_HTweikuan"_s, u"F_buyDate"_s, u"F_setupDept"_s,
        u"F_setupDate"_s, u"F_setupDate1"_s, u"F_ZXemp"_s, u"F_ZXphone"_s, u"F_kpcode"_s, u"F_maker"_s,
        u"F_kdcode"_s, u"F_YQSGemp"_s, u"F_ERSGemp"_s, u"F_SQTSemp"_s, u"F_ZJemp"_s, u"F_XMjingli"_s,
        u"F_YQdate"_s, u"F_EQdate"_s, u"F_TSdate"_s, u"F_memo1"_s, u"F_awokeDate"_s};
}

QStringList giftFields()
{
    return {u"F_name"_s, u"F_code"_s, u"F_buyAddress"_s, u"F_phone"_s, u"F_handphone"_s, u"F_postcode"_s,
        u"F_type"_s, u"F_JScode"_s, u"F_xinghao"_s, u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s,
        u"F_AddGoodA"_s, u"F_AddamountA"_s, u"F_AddGoodB"_s, u"F_AddamountB"_s, u"F_XSshang"_s,
        u"F_buyDate"_s, u"F_setupDept"_s, u"F_kpcode"_s, u"F_maker"_s};
}

// Keeps clientStatConditions' order and leaves out each name found in `without`. The match is
// case-sensitive, so "edtphone" must be spelled exactly as it is listed; with the default empty
// list all nineteen names come back.
QStringList conditionNames(const QStringList& without = {})
{
    QStringList names;
    for (const StatCondition& c : clientStatConditions()) {
        if (!without.contains(c.name))
            names << c.name;
    }
    return names;
}

// The entries must follow ClientStatKind's enumerators, because clientStatDefinition picks one by
// the enum's value; reordering them here alone would give a window another kind's definition.
// Installation drops only the address and both phones, leaving sixteen boxes. Gifts names its nine
// boxes and turns off the use-state and payment choices. The Totals columns are the name and the
// six summed fields.
QList<ClientStatDefinition> makeClientDefinitions()
{
    // One export title for the three detail kinds; Totals has its own.
    const QString detailExport = u"工程客服明细统计列表"_s;
    return {
        {ClientStatKind::Service, u"工程客服明细统计表"_s, u"GCKFdetailTJ"_s, u"frGCKFdetailTJ"_s,
            detailExport, conditionNames(), true, titled(serviceFields())},
        {ClientStatKind::Installation, u"工程安装查询统计表"_s, u"GCAZdetailTJ"_s, u"frGCAZdetailTJ"_s,
            detailExport, conditionNames({u"edtBuyAddress"_s, u"edtphone"_s, u"edthandphone"_s}), true,
            titled(installationFields())},
        {ClientStatKind::Gifts, u"工程赠品查询统计表"_s, u"GCZPdetailTJ"_s, u"frGCZPdetailTJ"_s, detailExport,
            {u"edtName"_s, u"edtCode"_s, u"edtBuyAddress"_s, u"edtphone"_s, u"edthandphone"_s, u"cbbType"_s,
                u"edtJScode"_s, u"cbbXingHao"_s, u"edtXSshang"_s},
            false, titled(giftFields())},
        {ClientStatKind::Totals, u"工程客服汇总统计表"_s, u"GCKFtotalTJ"_s, u"frGCKFtotalTJ"_s,
            u"工程客服汇总统计列表"_s, conditionNames(), true,
            titled({u"F_name"_s, u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s, u"F_shoukuan"_s,
                u"F_ERfukuan"_s, u"F_HTweikuan"_s})},
    };
}

// The customer-side conditions of the record statistics, in the order their clauses apply.
QList<StatCondition> recordClientConditions()
{
    // The fields carry the customer table's alias "c.". No box here names a t_code type, so each
    // is a plain text box, and the project name comes last instead of first.
    return {
        {u"edtBuyAddress"_s, u"地    址："_s, u"c.F_buyAddress"_s, {}},
        {u"edtphone"_s, u"固定电话："_s, u"c.F_phone"_s, {}},
        {u"edthandphone"_s, u"手    机："_s, u"c.F_HandPhone"_s, {}},
        {u"cbbType"_s, u"类    型："_s, u"c.F_type"_s, {}},
        {u"edtJScode"_s, u"机身编码："_s, u"c.F_JScode"_s, {}},
        {u"cbbXingHao"_s, u"主机型号："_s, u"c.F_xinghao"_s, {}},
        {u"edtName"_s, u"工程名称："_s, u"c.F_name"_s, {}},
    };
}

// The customer columns that come before each record statistic's own columns; they are
// result-column names, without the alias.
Columns recordClientColumns()
{
    return {{u"F_name"_s, u"用户名称"_s}, {u"F_buyaddress"_s, u"联系地址"_s}, {u"F_area"_s, u"购买地址"_s},
        {u"F_phone"_s, u"固定电话"_s}, {u"F_handphone"_s, u"手机"_s}};
}

QList<RecordStatDefinition> makeRecordDefinitions()
{
    // Filled in member order: kind, caption, layoutKey, templateName, exportTitle, dateCaption,
    // conditions, columns. The record's own boxes, appended below with "t." fields, apply after
    // the seven customer boxes.
    RecordStatDefinition visits {RecordStatKind::Visits, u"用户回访统计列表"_s, u"hfdetailtj"_s,
        u"frHFdetailTj"_s, u"维修统计列表"_s, u"回访日期："_s, recordClientConditions(),
        recordClientColumns()};
    visits.conditions << StatCondition {u"cbbEmpName"_s, u"回访人员："_s, u"t.F_empName"_s, u"maker"_s}
                      << StatCondition {u"edtMem1"_s, u"回访内容："_s, u"t.F_mem1"_s, {}};
    visits.columns << QPair<QString, QString> {u"F_date"_s, u"回访日期"_s}
                   << QPair<QString, QString> {u"F_empname"_s, u"回访人员"_s}
                   << QPair<QString, QString> {u"F_mem1"_s, u"回访内容"_s}
                   << QPair<QString, QString> {u"f_mem2"_s, u"回访事项处理"_s};

    // Built like visits; its three record-side boxes follow the customer boxes, and two of them
    // use the "tsjibie" and "maker" pick lists.
    RecordStatDefinition complaints {RecordStatKind::Complaints, u"用户投诉统计列表"_s, u"tsdetailtj"_s,
        u"frTSdetailTj"_s, u"维修统计列表"_s, u"投诉日期："_s, recordClientConditions(),
        recordClientColumns()};
    complaints.conditions << StatCondition {u"cbbTSjibie"_s, u"投诉级别："_s, u"t.F_jibie"_s, u"tsjibie"_s}
                          << StatCondition {u"edtReason"_s, u"投诉原因："_s, u"t.F_reason"_s, {}}
                          << StatCondition {u"cbbMaker"_s, u"业 务 员："_s, u"t.F_Maker"_s, u"maker"_s};
    complaints.columns << QPair<QString, QString> {u"F_tsdate"_s, u"投诉时间"_s}
                       << QPair<QString, QString> {u"F_jibie"_s, u"投诉级别"_s}
                       << QPair<QString, QString> {u"F_maker"_s, u"业务员"_s}
                       << QPair<QString, QString> {u"F_reason"_s, u"投诉原因"_s}
                       << QPair<QString, QString> {u"F_memo1"_s, u"投诉处理结果"_s};
    // The order must follow RecordStatKind, Visits then Complaints, because recordStatDefinition
    // picks an entry by the enum's value.
    return {visits, complaints};
}

} // namespace

const QList<StatCondition>& clientStatConditions()
{
    // Each box with a codeType reads its pick list from t_code rows of that type; the others are
    // plain text boxes. The order here is the order in which their clauses apply.
    static const QList<StatCondition> conditions {
        {u"edtName"_s, u"工程名称："_s, u"F_name"_s, {}},
        {u"edtCode"_s, u"合同编号："_s, u"F_code"_s, {}},
        {u"edtBuyAddress"_s, u"地    址："_s, u"F_buyAddress"_s, {}},
        {u"edtphone"_s, u"固定电话："_s, u"F_phone"_s, {}},
        {u"edthandphone"_s, u"手    机："_s, u"F_HandPhone"_s, {}},
        {u"cbbType"_s, u"类    型："_s, u"F_type"_s, u"type"_s},
        {u"edtJScode"_s, u"机身编码："_s, u"F_JScode"_s, {}},
        {u"cbbXingHao"_s, u"主机型号："_s, u"F_xinghao"_s, u"xinghao"_s},
        {u"edtXSshang"_s, u"销 售 商："_s, u"F_XSshang"_s, {}},
        {u"cbbSetupDept"_s, u"技术支持："_s, u"F_setupDept"_s, u"setupdept"_s},
        {u"edtArea"_s, u"装修联系电话"_s, u"F_area"_s, {}},
        {u"edtKPcode"_s, u"票 据 号："_s, u"F_KPcode"_s, {}},
        {u"cbbMaker"_s, u"业 务 员："_s, u"F_Maker"_s, u"maker"_s},
        {u"edtKDcode"_s, u"施工项目："_s, u"F_kdcode"_s, {}},
        {u"cbbYQSGemp"_s, u"一期施工人员"_s, u"F_YQSGemp"_s, u"YQSGemp"_s},
        {u"cbbERSGemp"_s, u"二期施工人员"_s, u"F_ERSGemp"_s, u"ERSGemp"_s},
        {u"cbbSQTSemp"_s, u"三期调试人员"_s, u"F_SQTSemp"_s, u"SQTSemp"_s},
        {u"cbbZJemp"_s, u"质检人员："_s, u"F_ZJemp"_s, u"ZJemp"_s},
        {u"cbbXMjingLi"_s, u"项目经理："_s, u"F_XMjingLi"_s, u"XMjingLi"_s},
    };
    return conditions;
}

const ClientStatDefinition& clientStatDefinition(ClientStatKind kind)
{
    // Built on the first call; the enum's value is the index, e.g. Gifts (2) gives the third entry
    // of makeClientDefinitions.
    static const QList<ClientStatDefinition> definitions = makeClientDefinitions();
    return definitions[static_cast<int>(kind)];
}

const RecordStatDefinition& recordStatDefinition(RecordStatKind kind)
{
    static const QList<RecordStatDefinition> definitions = makeRecordDefinitions();
    return definitions[static_cast<int>(kind)];
}

const QList<QPair<QString, QString>>& totalsDimensions()
{
    // A caller's dimension number indexes this list. Numbers 0 and 1 name the same columns as in
    // distributionDimensions, but from 2 on the chart's list has two gift columns in between, so
    // its index is this one plus 2.
    static const QList<QPair<QString, QString>> dimensions {
        {u"类    型"_s, u"F_type"_s},
        {u"主机型号"_s, u"F_xingHao"_s},
        {u"技术支持"_s, u"F_setupDept"_s},
        {u"业 务 员"_s, u"F_maker"_s},
        {u"一期施工人员"_s, u"F_YQSGemp"_s},
        {u"二期施工人员"_s, u"F_ERSGemp"_s},
        {u"三期调试人员"_s, u"F_SQTSemp"_s},
        {u"质检人员"_s, u"F_ZJemp"_s},
        {u"项目经理"_s, u"F_XMjingli"_s},
    };
    return dimensions;
}

const QList<QPair<QString, QString>>& distributionDimensions()
{
    // distributionStatement clamps the number into 0..10, so -1 reads F_type and 20 reads
    // F_XMjingli; the column is put into the SQL text as it stands.
    static const QList<QPair<QString, QString>> dimensions {
        {u"类    型"_s, u"F_type"_s},
        {u"主机型号"_s, u"F_xingHao"_s},
        {u"赠品A名称"_s, u"F_AddgoodA"_s},
        {u"赠品B名称"_s, u"F_AddgoodB"_s},
        {u"技术支持"_s, u"F_setupDept"_s},
        {u"业 务 员"_s, u"F_maker"_s},
        {u"一期施工人员"_s, u"F_YQSGemp"_s},
        {u"二期施工人员"_s, u"F_ERSGemp"_s},
        {u"三期调试人员"_s, u"F_SQTSemp"_s},
        {u"质检人员"_s, u"F_ZJemp"_s},
        {u"项目经理"_s, u"F_XMjingli"_s},
    };
    return dimensions;
}

// With today 2024-05-06 and "本年": Service gives "日    期：自 2024年01月01日 至 2024年12月31日", the other
// kinds "2024-01-01" and "2024-12-31". With "历史" and only the start 2023-03-01 ticked: "自
// 2023年03月01日 至 当前日期". A ticked picker holding an invalid date is written as if unticked.
QString clientStatMemoDate(ClientStatKind kind, const ClientStatFilter& filter, const QDate& today)
{
    QString from;
    QString to;
    if (filter.thisYear) {
        const QString year = QString::number(today.year());
        const bool chinese = kind == ClientStatKind::Service;
        from = year % (chinese ? u"年01月01日"_s : u"-01-01"_s);
        to = year % (chinese ? u"年12月31日"_s : u"-12-31"_s);
    } else {
        const QString format = u"yyyy年MM月dd日"_s;
        from = filter.fromSet && filter.from.isValid() ? filter.from.toString(format) : u"启用系统"_s;
        to = filter.toSet && filter.to.isValid() ? filter.to.toString(format) : u"当前日期"_s;
    }
    return u"日    期：自 "_s % from % u" 至 "_s % to;
}

QString distributionLabel(const QString& value)
{
    // Only the empty text maps to "(空)"; the distribution query already turns NULL into '', so
    // both show alike.
    return value.isEmpty() ? u"(空)"_s : value;
}
