/*
 * Holds the rows and grid layouts the program ships as constant arrays: the permission catalogue,
 * the custom-field key values, thirteen grid layouts and the t_client import map, each exposed
 * only as a span. The arrays have static storage, so the spans stay valid for the whole run.
 * insertShippedContents writes them into Limits, KeyValue, cfg_Grid and cfg_import when a database
 * is created, and checkDatabase counts them back. No upgrade step writes them, so an entry added
 * here is absent from an older database, and checkDatabase reports it missing there. Grid columns
 * are built at compile time by small constexpr helpers that all go through column().
 */
#include "schema/shipped.h"

#include <algorithm>
#include <iterator>

namespace
{

// Permission catalogue. The display name is also the key by which OperLimit grants a permission, so
// each name must stay unique. "区域..." has no command behind it and is therefore not offered.
constexpr ShippedLimit limits[] = {
    {u"101", u"公司信息", true},
    {u"102", u"更改密码", true},
    {u"103", u"用户权限", true},
    {u"104", u"选项...", true},
    {u"105", u"区域...", false},
    {u"106", u"自定义设置", true},
    {u"201", u"新增", true},
    {u"202", u"修改", true},
    {u"203", u"删除", true},
    {u"204", u"排序...", true},
    {u"205", u"显示字段选择", true},
    {u"206", u"保存当前网格", true},
    {u"207", u"复制", true},
    {u"208", u"维护记录", true},
    {u"209", u"回访记录", true},
    {u"210", u"投诉记录", true},
    {u"301", u"导出", true},
    {u"302", u"报表设计", true},
    {u"303", u"当前客户详细报表", true},
    {u"304", u"当前客户统计列表", true},
    {u"305", u"当前客户信封打印", true},
    {u"306", u"客户信封标签打印", true},
    {u"307", u"导出客户手机号码", true},
    {u"308", u"打印当前销售单据", true},
    {u"401", u"统计", true},
    {u"402", u"业务提醒", true},
    {u"403", u"工程客服明细统计", true},
    {u"404", u"工程客服汇总统计", true},
    {u"405", u"工程安装查询统计", true},
    {u"406", u"工程赠品查询统计", true},
    {u"407", u"工程售后回访统计", true},
    {u"408", u"工程售后投诉统计", true},
    {u"501", u"导入客户资料", true},
    {u"502", u"系统数据清理", true},
    {u"503", u"数据备份恢复", true},
    {u"504", u"连接网络数据", true},
};

// Captions of the eleven custom fields, then the decimal places of quantities, unit prices and money
// amounts (read back as whole numbers at login), then the spare row.
constexpr QStringView keyValues[] = {
    u"字符项一",
    u"字符项二",
    u"字符项三",
    u"字符项四",
    u"字符项五",
    u"数值项一",
    u"数值项二",
    u"数值项三",
    u"日期项一",
    u"日期项二",
    u"日期项三",
    u"2",
    u"2",
    u"2",
    u"",
};

// Column builders. Every shipped grid is read-only and shows all its columns. The windows that follow
// the decimal-place settings put their own number formats over these at run time; the others keep them.
constexpr QStringView dateFormat = u"yyyy-MM-dd";
// Used only by quantity(). It is stored as text in cfg_Grid's F_DisplayFormat, as the shipped
// default that the windows following the decimal-place settings replace at run time.
constexpr QStringView quantityFormat = u"0.##";
// Shared by price() and money(). sum() columns store no format and are shown plain.
constexpr QStringView moneyFormat = u"￥,0.00";

// The one place a GridColumnDef is assembled. The braces fill, in order: field, caption, width,
// visible, read-only, alignment, format, footer value and footer type. insertShippedContents reads
// them in that same order into cfg_Grid. An empty format stores an empty F_DisplayFormat, and
// footer defaults to no footer.
constexpr GridColumnDef column(QStringView field, QStringView caption, int width, GridAlign align,
    QStringView format = {}, FooterType footer = FooterType::None)
{
    // The two true values make every shipped column visible and read-only. The footer value stays
    // empty here; only totalsLabel fills it in.
    return {field, caption, width, true, true, align, format, {}, footer};
}

// Free text: left-aligned, with no format and no footer. It is used for names, codes, phones,
// people and notes.
constexpr GridColumnDef text(QStringView field, QStringView caption, int width)
{
    // With the format and footer left at their defaults, nothing is summed or formatted for text
    // columns.
    return column(field, caption, width, GridAlign::Left);
}

// A date without time. It is also used for the custom date fields F_RQ1 to F_RQ3 and the reminder
// date.
constexpr GridColumnDef date(QStringView field, QStringView caption, int width)
{
    // Centred and shown with dateFormat, the one date pattern shared by every date-only column.
    return column(field, caption, width, GridAlign::Center, dateFormat);
}

// A date with its time of day. tsDetail uses it because its F_tsdate carries the time, while
// tsRecMan shows the date and F_tstime as two columns.
constexpr GridColumnDef dateTime(QStringView field, QStringView caption, int width)
{
    // The pattern is the date part of dateFormat followed by hours, minutes and seconds.
    return column(field, caption, width, GridAlign::Center, u"yyyy-MM-dd hh:mm:ss");
}

// A time of day alone, used by the complaint list's F_tstime next to its date column.
constexpr GridColumnDef timeOfDay(QStringView field, QStringView caption, int width)
{
    return column(field, caption, width, GridAlign::Center, u"hh:mm:ss");
}

// A yes/no field such as F_IFshoukuan or F_useFlag: centred, with no format, so how the value
// looks is left to the grid.
constexpr GridColumnDef flag(QStringView field, QStringView caption, int width)
{
    return column(field, caption, width, GridAlign::Center);
}

// A plain number: right-aligned, with no format and no footer. It is used for the custom numeric
// fields F_SZ1 to F_SZ3 and the day counts F_num of the reminder grids, none of which are summed.
constexpr GridColumnDef number(QStringView field, QStringView caption, int width)
{
    return column(field, caption, width, GridAlign::Right);
}

// A quantity, summed in the footer.
constexpr GridColumnDef quantity(QStringView field, QStringView caption, int width)
{
    // Right-aligned with quantityFormat, and summed in the footer, e.g. F_amount or a gift count.
    return column(field, caption, width, GridAlign::Right, quantityFormat, FooterType::Sum);
}

// A unit price or discount: adding them up across rows means nothing, so no footer.
constexpr GridColumnDef price(QStringView field, QStringView caption, int width)
{
    // moneyFormat without a footer, e.g. F_price, labelled as a contract discount, unit price or
    // parts cost.
    return column(field, caption, width, GridAlign::Right, moneyFormat);
}

// A money amount, summed in the footer.
constexpr GridColumnDef money(QStringView field, QStringView caption, int width)
{
    // moneyFormat with a summed footer, e.g. F_totalprice and F_shoukuan.
    return column(field, caption, width, GridAlign::Right, moneyFormat, FooterType::Sum);
}

// A money amount whose field name the run-time format rules do not recognise; summed, shown plain.
constexpr GridColumnDef sum(QStringView field, QStringView caption, int width)
{
    // A footer sum without a format, used for F_ERfukuan and F_HTweikuan in every grid that shows
    // them.
    return column(field, caption, width, GridAlign::Right, {}, FooterType::Sum);
}

// The first column of a grid with sums names the footer row.
constexpr GridColumnDef totalsLabel(GridColumnDef def)
{
    // Works on a copy taken by value, so the builder's result is changed without touching anything
    // shared, and the function stays usable in constexpr array initialisers. Every grid here with
    // a summed column starts with one; grids without sums, such as hfRecMan or tsDetail, do not.
    def.footerValue = u"合  计";
    // A text footer shows footerValue as it is, rather than a computed value, so this column
    // labels the row of sums.
    def.footerType = FooterType::Text;
    // The other fields of def (field, caption, width, alignment, format) come back unchanged.
    return def;
}

// Main window, client list. The custom fields carry the shipped custom captions; the window puts
// the operator's own captions over them when it is shown.
constexpr GridColumnDef clientMain[] = {
    totalsLabel(text(u"F_name", u"用户名称", 160)),
    text(u"F_code", u"合同编号", 100),
    text(u"F_area", u"地址", 180),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handphone", u"手机", 100),
    text(u"F_type", u"类型", 60),
    text(u"F_JScode", u"机身编码", 100),
    text(u"F_xinghao", u"主机型号", 80),
    quantity(u"F_amount", u"台数", 70),
    price(u"F_price", u"合同折扣", 90),
    money(u"F_totalprice", u"成交金额", 90),
    text(u"F_AddGoodA", u"赠品A名称", 90),
    quantity(u"F_AddamountA", u"赠品A数量", 90),
    text(u"F_AddGoodB", u"赠品B名称", 90),
    quantity(u"F_AddamountB", u"赠品B数量", 90),
    text(u"F_postcode", u"邮编", 60),
    text(u"F_XSshang", u"销售商", 70),
    money(u"F_shoukuan", u"一期首付款", 90),
    sum(u"F_ERfukuan", u"二期付款", 90),
    sum(u"F_HTweikuan", u"合同尾款", 90),
    date(u"F_buyDate", u"购买日期", 90),
    text(u"F_setupDept", u"技术支持", 80),
    date(u"F_setupDate", u"交底时间", 90),
    date(u"F_setupDate1", u"一期进场时间", 110),
    text(u"F_ZXemp", u"装人联系人", 90),
    text(u"F_ZXphone", u"装人联系电话", 110),
    text(u"F_kpcode", u"票据号", 100),
    text(u"F_maker", u"业务员", 70),
    text(u"F_kdcode", u"施工项目", 80),
    text(u"F_YQSGemp", u"一期施工人员", 110),
    text(u"F_ERSGemp", u"二期施工人员", 110),
    text(u"F_SQTSemp", u"三期调试人员", 110),
    text(u"F_ZJemp", u"质检人员", 80),
    text(u"F_XMjingli", u"项目经理", 80),
    date(u"F_YQdate", u"一期完工日期", 110),
    date(u"F_EQdate", u"二期完工日期", 110),
    date(u"F_TSdate", u"调试日期", 90),
    text(u"F_buyAddress", u"联系地址", 180),
    text(u"F_memo1", u"备注", 200),
    date(u"F_awokeDate", u"提醒日期", 90),
    text(u"F_empName", u"制单人", 70),
    text(u"F_ZF1", u"字符项一", 80),
    text(u"F_ZF2", u"字符项二", 80),
    text(u"F_ZF3", u"字符项三", 80),
    text(u"F_ZF4", u"字符项四", 80),
    text(u"F_ZF5", u"字符项五", 80),
    number(u"F_SZ1", u"数值项一", 80),
    number(u"F_SZ2", u"数值项二", 80),
    number(u"F_SZ3", u"数值项三", 80),
    date(u"F_RQ1", u"日期项一", 90),
    date(u"F_RQ2", u"日期项二", 90),
    date(u"F_RQ3", u"日期项三", 90),
    flag(u"F_IFshoukuan", u"收款否", 70),
    flag(u"F_useFlag", u"使用否", 70),
};

// Repair records: the repair list and the main window's repair pane share this key.
constexpr GridColumnDef wxRecMan[] = {
    totalsLabel(text(u"F_cltName", u"客户名称", 80)),
    date(u"F_bxdate", u"报修日期", 80),
    date(u"F_xfdate", u"修复日期", 80),
    text(u"F_xinghao", u"型号", 80),
    text(u"F_reason", u"故障原因", 80),
    text(u"F_JScode", u"机身编码", 80),
    quantity(u"F_amount", u"故障数量", 80),
    price(u"F_price", u"单价", 80),
    money(u"F_totalprice", u"金额", 80),
    money(u"F_shoukuan", u"收款", 80),
    text(u"F_setupDept", u"维修部门", 80),
    text(u"F_billcode", u"维修单号", 80),
    text(u"F_mem1", u"备注", 80),
    text(u"F_fwName", u"维修人员", 80),
};

// Follow-up visits: the follow-up list and the main window's follow-up pane.
constexpr GridColumnDef hfRecMan[] = {
    text(u"F_cltName", u"客户名称", 141),
    date(u"F_date", u"回访日期", 70),
    text(u"F_empname", u"回访人员", 61),
    text(u"F_mem1", u"回访内容", 183),
    text(u"f_mem2", u"回访事项处理", 167),
    date(u"F_editDate", u"修改日期", 74),
};

// Complaints: the complaint list and the main window's complaint pane.
constexpr GridColumnDef tsRecMan[] = {
    text(u"F_cltName", u"客户名称", 80),
    date(u"F_tsdate", u"投诉日期", 80),
    timeOfDay(u"F_tstime", u"投诉时间", 80),
    text(u"F_jibie", u"级    别", 80),
    text(u"F_maker", u"制单人", 80),
    text(u"F_reason", u"投诉原因", 80),
    text(u"F_memo1", u"投诉处理结果", 80),
    text(u"F_memo2", u"备注", 80),
};

// Client picker of the record editors.
constexpr GridColumnDef cltPicker[] = {
    totalsLabel(text(u"F_code", u"ID 号", 100)),
    text(u"F_name", u"用户名称", 160),
    text(u"F_area", u"购买地点", 180),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handphone", u"手    机", 100),
    text(u"F_type", u"类    别", 70),
    text(u"F_kdcode", u"开单批号", 80),
    text(u"F_xinghao", u"型    号", 70),
    quantity(u"F_amount", u"台  数", 70),
    price(u"F_price", u"单  价", 90),
    money(u"F_totalprice", u"金  额", 90),
    text(u"F_AddGoodA", u"赠品名称A", 90),
    quantity(u"F_AddamountA", u"赠品数量A", 90),
    text(u"F_AddGoodB", u"赠品名称B", 90),
    quantity(u"F_AddamountB", u"赠品数量B", 90),
    flag(u"F_IFshoukuan", u"是否收款", 80),
    text(u"F_buyAddress", u"地  址", 180),
    date(u"F_buyDate", u"购买日期", 90),
    date(u"F_setupDate", u"安装日期", 90),
    text(u"F_kpcode", u"票据号", 100),
    text(u"F_setupDept", u"安装部", 70),
    text(u"F_maker", u"制单人", 70),
    text(u"F_reason", u"故障原因", 180),
    quantity(u"F_reasonAmount", u"故障数量", 80),
    text(u"F_memo1", u"备  注", 200),
};

// Customer-service detail statistics.
constexpr GridColumnDef gckfDetail[] = {
    totalsLabel(text(u"F_name", u"用户名称", 80)),
    text(u"F_code", u"合同编号", 80),
    text(u"F_buyAddress", u"地址", 80),
    text(u"F_phone", u"固定电话", 80),
    text(u"F_handphone", u"手机", 80),
    text(u"F_type", u"类型", 80),
    text(u"F_JScode", u"机身编码", 80),
    text(u"F_xinghao", u"主机型号", 80),
    quantity(u"F_amount", u"台数", 80),
    price(u"F_price", u"合同折扣", 80),
    money(u"F_totalprice", u"成交金额", 80),
    text(u"F_AddGoodA", u"赠品A名称", 80),
    quantity(u"F_AddamountA", u"赠品A数量", 80),
    text(u"F_AddGoodB", u"赠品B名称", 80),
    quantity(u"F_AddamountB", u"赠品B数量", 80),
    text(u"F_postcode", u"邮编", 80),
    text(u"F_XSshang", u"销售商", 80),
    money(u"F_shoukuan", u"一期首付款", 90),
    sum(u"F_ERfukuan", u"二期付款", 80),
    sum(u"F_HTweikuan", u"合同尾款", 80),
    date(u"F_buyDate", u"购买日期", 80),
    text(u"F_setupDept", u"技术支持", 80),
    date(u"F_setupDate", u"交底时间", 80),
    date(u"F_setupDate1", u"一期进场时间", 80),
    text(u"F_ZXemp", u"装人联系人", 80),
    text(u"F_ZXphone", u"装人联系电话", 80),
    text(u"F_kpcode", u"票据号", 80),
    text(u"F_maker", u"业务员", 80),
    text(u"F_kdcode", u"施工项目", 80),
    text(u"F_YQSGemp", u"一期施工人员", 80),
    text(u"F_ERSGemp", u"二期施工人员", 80),
    text(u"F_SQTSemp", u"三期调试人员", 80),
    text(u"F_ZJemp", u"质检人员", 80),
    text(u"F_XMjingli", u"项目经理", 80),
    date(u"F_YQdate", u"一期完工日期", 80),
    date(u"F_EQdate", u"二期完工日期", 80),
    date(u"F_TSdate", u"调试日期", 80),
    text(u"F_memo1", u"备注", 80),
    date(u"F_awokeDate", u"提醒日期", 80),
    text(u"F_empName", u"制单人", 80),
    text(u"F_ZF1", u"字符项一", 80),
    text(u"F_ZF2", u"字符项二", 80),
    text(u"F_ZF3", u"字符项三", 80),
    text(u"F_ZF4", u"字符项四", 80),
    text(u"F_ZF5", u"字符项五", 80),
    number(u"F_SZ1", u"数值项一", 80),
    number(u"F_SZ2", u"数值项二", 80),
    number(u"F_SZ3", u"数值项三", 80),
    date(u"F_RQ1", u"日期项一", 80),
    date(u"F_RQ2", u"日期项二", 80),
    date(u"F_RQ3", u"日期项三", 80),
    flag(u"F_IFshoukuan", u"收款否", 80),
    flag(u"F_useFlag", u"使用否", 80),
};

// Installation statistics.
constexpr GridColumnDef gcazDetail[] = {
    totalsLabel(text(u"F_name", u"用户名称", 80)),
    text(u"F_code", u"合同编号", 80),
    text(u"F_type", u"类型", 80),
    quantity(u"F_amount", u"台数", 80),
    price(u"F_price", u"合同折扣", 80),
    money(u"F_totalprice", u"成交金额", 80),
    text(u"F_XSshang", u"销售商", 80),
    money(u"F_shoukuan", u"一期首付款", 90),
    sum(u"F_ERfukuan", u"二期付款", 80),
    sum(u"F_HTweikuan", u"合同尾款", 80),
    date(u"F_buyDate", u"购买日期", 80),
    text(u"F_setupDept", u"技术支持", 80),
    date(u"F_setupDate", u"交底时间", 80),
    date(u"F_setupDate1", u"一期进场时间", 80),
    text(u"F_ZXemp", u"装人联系人", 80),
    text(u"F_ZXphone", u"装人联系电话", 80),
    text(u"F_kpcode", u"票据号", 80),
    text(u"F_maker", u"业务员", 80),
    text(u"F_kdcode", u"施工项目", 80),
    text(u"F_YQSGemp", u"一期施工人员", 80),
    text(u"F_ERSGemp", u"二期施工人员", 80),
    text(u"F_SQTSemp", u"三期调试人员", 80),
    text(u"F_ZJemp", u"质检人员", 80),
    text(u"F_XMjingli", u"项目经理", 80),
    date(u"F_YQdate", u"一期完工日期", 80),
    date(u"F_EQdate", u"二期完工日期", 80),
    date(u"F_TSdate", u"调试日期", 80),
    text(u"F_memo1", u"备注", 80),
    date(u"F_awokeDate", u"提醒日期", 80),
};

// Gift statistics.
constexpr GridColumnDef gczpDetail[] = {
    totalsLabel(text(u"F_name", u"用户名称", 80)),
    text(u"F_code", u"合同编号", 80),
    text(u"F_buyAddress", u"地址", 80),
    text(u"F_phone", u"固定电话", 80),
    text(u"F_handphone", u"手机", 80),
    text(u"F_postcode", u"邮编", 80),
    text(u"F_type", u"类型", 80),
    text(u"F_JScode", u"机身编码", 80),
    text(u"F_xinghao", u"主机型号", 80),
    quantity(u"F_amount", u"台数", 80),
    price(u"F_price", u"合同折扣", 80),
    money(u"F_totalprice", u"成交金额", 80),
    text(u"F_AddGoodA", u"赠品A名称", 80),
    quantity(u"F_AddamountA", u"赠品A数量", 80),
    text(u"F_AddGoodB", u"赠品B名称", 80),
    quantity(u"F_AddamountB", u"赠品B数量", 80),
    text(u"F_XSshang", u"销售商", 80),
    date(u"F_buyDate", u"购买日期", 80),
    text(u"F_setupDept", u"技术支持", 80),
    text(u"F_kpcode", u"票据号", 80),
    text(u"F_maker", u"业务员", 80),
};

// Customer-service totals: one row per value of the chosen dimension; the window retitles F_name.
constexpr GridColumnDef gckfTotal[] = {
    totalsLabel(text(u"F_name", u"用户名称", 160)),
    quantity(u"F_amount", u"台数", 70),
    price(u"F_price", u"合同折扣", 90),
    money(u"F_totalprice", u"成交金额", 90),
    money(u"F_shoukuan", u"一期首付款", 90),
    sum(u"F_ERfukuan", u"二期付款", 90),
    sum(u"F_HTweikuan", u"合同尾款", 90),
};

// Follow-up statistics: the visit joined to its customer.
constexpr GridColumnDef hfDetail[] = {
    text(u"F_name", u"用户名称", 160),
    text(u"F_buyaddress", u"联系地址", 180),
    text(u"F_area", u"购买地址", 180),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handphone", u"手机", 100),
    date(u"F_date", u"回访日期", 90),
    text(u"F_empname", u"回访人员", 80),
    text(u"F_mem1", u"回访内容", 200),
    text(u"f_mem2", u"回访事项处理", 200),
};

// Complaint statistics: the complaint joined to its customer; F_tsdate carries the time as well.
constexpr GridColumnDef tsDetail[] = {
    text(u"F_name", u"用户名称", 160),
    text(u"F_buyaddress", u"联系地址", 180),
    text(u"F_area", u"购买地址", 180),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handphone", u"手机", 100),
    dateTime(u"F_tsdate", u"投诉时间", 140),
    text(u"F_jibie", u"投诉级别", 80),
    text(u"F_maker", u"业务员", 70),
    text(u"F_reason", u"投诉原因", 200),
    text(u"F_memo1", u"投诉处理结果", 200),
};

// Reminders, customers whose maintenance falls due. F_num is the number of days left.
constexpr GridColumnDef awokeClients[] = {
    totalsLabel(text(u"F_code", u"合同编号", 100)),
    text(u"F_name", u"用户名称", 160),
    text(u"F_area", u"装修联系人电话", 120),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handPhone", u"手机", 100),
    text(u"F_type", u"类型", 60),
    text(u"F_KDcode", u"施工项目", 80),
    text(u"F_xingHao", u"主机型号", 80),
    text(u"F_JScode", u"机身编码", 100),
    quantity(u"F_amount", u"台数", 70),
    price(u"F_price", u"合同折扣", 90),
    money(u"F_totalprice", u"成交金额", 90),
    flag(u"F_IFshouKuan", u"收款否", 70),
    text(u"F_buyAddress", u"地址", 180),
    date(u"F_buyDate", u"购买日期", 90),
    date(u"F_setupDate", u"交底时间", 90),
    text(u"F_KPcode", u"票据号码", 100),
    text(u"F_setupDept", u"技术支持", 80),
    text(u"F_maker", u"业务员", 70),
    text(u"F_postcode", u"装修联系人", 90),
    money(u"F_shouKuan", u"一期首付款", 90),
    date(u"F_setupDate1", u"一期进场时间", 110),
    text(u"F_XSshang", u"销售商", 70),
    sum(u"F_ERfukuan", u"二期付款", 90),
    sum(u"F_HTweikuan", u"合同尾款", 90),
    text(u"F_XMjingLi", u"项目经理", 80),
    text(u"F_YQSGemp", u"一期施工人员", 110),
    text(u"F_ERSGemp", u"二期施工人员", 110),
    text(u"F_SQTSemp", u"三期调试人员", 110),
    text(u"F_ZJemp", u"质检人员", 80),
    number(u"F_num", u"天数", 60),
};

// Reminders, repairs whose maintenance falls due.
constexpr GridColumnDef awokeRepairs[] = {
    totalsLabel(text(u"F_code", u"合同编号", 100)),
    text(u"F_name", u"用户名称", 160),
    text(u"F_area", u"装修联系人电话", 120),
    text(u"F_phone", u"固定电话", 100),
    text(u"F_handPhone", u"手机", 100),
    text(u"F_type", u"采暖类型", 80),
    text(u"F_KDcode", u"施工项目", 80),
    date(u"F_buyDate", u"购买日期", 90),
    date(u"F_bxDate", u"报修日期", 90),
    date(u"F_xfDate", u"修复日期", 90),
    text(u"F_xingHao", u"主机机型", 80),
    text(u"F_reason", u"故障原因", 200),
    text(u"F_JScode", u"机身编码", 100),
    price(u"F_price", u"配件费用", 90),
    money(u"F_totalprice", u"总金额", 90),
    money(u"F_shouKuan", u"维修费用", 90),
    text(u"F_setupDept", u"技术支持", 80),
    text(u"F_billCode", u"维修单号", 100),
    text(u"F_FWname", u"维修人员", 80),
    text(u"F_GHPJname", u"更换配件名称", 110),
    number(u"F_num", u"天数", 60),
};

// Each key becomes cfg_Grid's F_name for all rows of its layout, and the position of a column in
// its array becomes F_Order, counted from 0. Reordering an array therefore reorders newly created
// grids. Keys mix letter cases; builtinGridColumns ignores case, but checkDatabase compares F_name
// inside SQL.
constexpr GridLayoutDef layouts[] = {
    {u"clientmain", clientMain},
    {u"wxrecman", wxRecMan},
    {u"hfrecman", hfRecMan},
    {u"tsrecman", tsRecMan},
    {u"dlgcltrecxz", cltPicker},
    {u"GCKFdetailTJ", gckfDetail},
    {u"GCAZdetailTJ", gcazDetail},
    {u"GCZPdetailTJ", gczpDetail},
    {u"GCKFtotalTJ", gckfTotal},
    {u"hfdetailtj", hfDetail},
    {u"tsdetailtj", tsDetail},
    {u"awokegl1", awokeClients},
    {u"awokegl2", awokeRepairs},
};

// The t_client fields the import wizard offers. The fault cause and quantity are kept but switched
// off: no window writes them, so an installation turns them on only if it wants them.
constexpr ImportMapDef importMap[] = {
    {u"F_code", u"合同编号", 1, {}},
    {u"F_name", u"用户名称", 1, {}},
    {u"F_area", u"地址", 1, {}},
    {u"F_phone", u"固定电话", 1, {}},
    {u"F_handphone", u"手机", 1, {}},
    {u"F_type", u"类型", 1, {}},
    {u"F_kdcode", u"施工项目", 1, {}},
    {u"F_xinghao", u"主机型号", 1, {}},
    {u"F_amount", u"台数", 1, {}},
    {u"F_price", u"合同折扣", 1, {}},
    {u"F_totalprice", u"成交金额", 1, {}},
    {u"F_AddGoodA", u"赠品A名称", 1, {}},
    {u"F_AddamountA", u"赠品A数量", 1, {}},
    {u"F_AddGoodB", u"赠品B名称", 1, {}},
    {u"F_AddamountB", u"赠品B数量", 1, {}},
    {u"F_IFshoukuan", u"收款否", 1, {}},
    {u"F_buyAddress", u"联系地址", 1, {}},
    {u"F_buyDate", u"购买日期", 1, {}},
    {u"F_setupDate", u"交底时间", 1, {}},
    {u"F_kpcode", u"票据号", 1, {}},
    {u"F_setupDept", u"技术支持", 1, {}},
    {u"F_maker", u"业务员", 1, {}},
    {u"F_reason", u"故障原因", 0, {}},
    {u"F_reasonAmount", u"故障数量", 0, {}},
    {u"F_memo1", u"备注", 1, {}},
    {u"F_useFlag", u"使用否", 1, {}},
    {u"F_awokeDate", u"提醒日期", 1, {}},
    {u"F_empName", u"制单人", 1, {}},
    {u"F_postcode", u"邮编", 1, {}},
    {u"F_shoukuan", u"一期首付款", 1, {}},
    {u"F_setupDate1", u"一期进场时间", 1, {}},
    {u"F_JScode", u"机身编码", 1, {}},
    {u"F_ZF1", u"字符项一", 1, {}},
    {u"F_ZF2", u"字符项二", 1, {}},
    {u"F_ZF3", u"字符项三", 1, {}},
    {u"F_ZF4", u"字符项四", 1, {}},
    {u"F_ZF5", u"字符项五", 1, {}},
    {u"F_SZ1", u"数值项一", 1, {}},
    {u"F_SZ2", u"数值项二", 1, {}},
    {u"F_SZ3", u"数值项三", 1, {}},
    {u"F_RQ1", u"日期项一", 1, {}},
    {u"F_RQ2", u"日期项二", 1, {}},
    {u"F_RQ3", u"日期项三", 1, {}},
    {u"F_XSshang", u"销售商", 1, {}},
    {u"F_ERfukuan", u"二期付款", 1, {}},
    {u"F_HTweikuan", u"合同尾款", 1, {}},
    {u"F_XMjingli", u"项目经理", 1, {}},
    {u"F_YQSGemp", u"一期施工人员", 1, {}},
    {u"F_ERSGemp", u"二期施工人员", 1, {}},
    {u"F_SQTSemp", u"三期调试人员", 1, {}},
    {u"F_ZJemp", u"质检人员", 1, {}},
    {u"F_YQdate", u"一期完工日期", 1, {}},
    {u"F_EQdate", u"二期完工日期", 1, {}},
    {u"F_TSdate", u"调试日期", 1, {}},
    {u"F_WH", u"周期维护否", 1, {}},
    {u"F_WHdate", u"维护周期", 1, {}},
    {u"F_WHbeginDate", u"首次维护日期", 1, {}},
    {u"F_WHendDate", u"下次维护日期", 1, {}},
    {u"F_ZXemp", u"装修联系人", 1, {}},
    {u"F_ZXphone", u"装修联系人电话", 1, {}},
};

} // namespace

// Each entry becomes one Limits row with F_flag taken from offered, and checkDatabase expects
// every code to be present. The display names double as grant keys in OperLimit, so they must stay
// unique.
std::span<const ShippedLimit> shippedLimits()
{
    // The array converts to a span of its fixed size.
    return limits;
}

// Eleven custom captions, three decimal-place settings and one spare row, 15 rows in all, written
// one KeyValue row each in this order. checkDatabase requires exactly this many rows, so adding or
// removing an entry makes every existing database fail the check.
std::span<const QStringView> shippedKeyValues()
{
    // The array converts to a span, so its size is the count checkDatabase compares against.
    return keyValues;
}

// All thirteen layouts in the order of layouts. insertShippedContents writes every one, and
// checkDatabase looks for at least one cfg_Grid row per key.
std::span<const GridLayoutDef> builtinGridLayouts()
{
    // The array converts to a span, with no copy of the layout definitions.
    return layouts;
}

// Returns the shipped columns for a grid key, so a window can work without reading cfg_Grid. For
// example, "CLIENTMAIN" finds clientMain, while an unknown key gives an empty span, so callers
// must handle zero columns.
std::span<const GridColumnDef> builtinGridColumns(QStringView key)
{
    // A linear search; the first key that matches ignoring case wins, so keys that differ only in
    // case would hide one another.
    const auto found = std::find_if(std::begin(layouts), std::end(layouts),
        [key](const GridLayoutDef& layout) { return layout.key.compare(key, Qt::CaseInsensitive) == 0; });
    // The empty span is the only signal for an unknown key; no error is raised.
    return found == std::end(layouts) ? std::span<const GridColumnDef>() : found->columns;
}

// Every entry is written with the fixed F_tablename "t_client", its flag as F_iFlag (0 for the
// fault cause and quantity, 1 otherwise), and an empty spreadsheet column as F_Field.
// checkDatabase only checks that some t_client row exists.
std::span<const ImportMapDef> shippedImportMap()
{
    // The array converts to a span over all sixty entries in the order shown.
    return importMap;
}
