#include "schema/tables.h"

#include <QString>

namespace
{

constexpr ColumnDef c_t_client[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_code", ColumnKind::Text, 50},
    {u"F_name", ColumnKind::Text, 255},
    {u"F_area", ColumnKind::Text, 255},
    {u"F_areaID", ColumnKind::Long, 0},
    {u"F_phone", ColumnKind::Text, 50},
    {u"F_handphone", ColumnKind::Text, 50},
    {u"F_type", ColumnKind::Text, 50},
    {u"F_kdcode", ColumnKind::Text, 50},
    {u"F_xinghao", ColumnKind::Text, 50},
    {u"F_amount", ColumnKind::Double, 0},
    {u"F_price", ColumnKind::Double, 0},
    {u"F_totalprice", ColumnKind::Double, 0},
    {u"F_AddGoodA", ColumnKind::Text, 255},
    {u"F_AddamountA", ColumnKind::Double, 0},
    {u"F_AddGoodB", ColumnKind::Text, 255},
    {u"F_AddamountB", ColumnKind::Double, 0},
    {u"F_IFshoukuan", ColumnKind::Bool, 0},
    {u"F_buyAddress", ColumnKind::Text, 255},
    {u"F_buyDate", ColumnKind::Date, 0},
    {u"F_setupDate", ColumnKind::Date, 0},
    {u"F_kpcode", ColumnKind::Text, 50},
    {u"F_setupDept", ColumnKind::Text, 50},
    {u"F_maker", ColumnKind::Text, 50},
    {u"F_reason", ColumnKind::Text, 255},
    {u"F_reasonAmount", ColumnKind::Double, 0},
    {u"F_memo1", ColumnKind::Memo, 0},
    {u"F_useFlag", ColumnKind::Bool, 0},
    {u"F_awokeDate", ColumnKind::Date, 0},
    {u"F_empName", ColumnKind::Text, 50},
    {u"F_postcode", ColumnKind::Text, 50},
    {u"F_shoukuan", ColumnKind::Double, 0},
    {u"F_setupDate1", ColumnKind::Date, 0},
    {u"F_JScode", ColumnKind::Text, 50},
    {u"F_ZF1", ColumnKind::Text, 50},
    {u"F_ZF2", ColumnKind::Text, 50},
    {u"F_ZF3", ColumnKind::Text, 50},
    {u"F_ZF4", ColumnKind::Text, 50},
    {u"F_ZF5", ColumnKind::Text, 50},
    {u"F_SZ1", ColumnKind::Double, 0},
    {u"F_SZ2", ColumnKind::Double, 0},
    {u"F_SZ3", ColumnKind::Double, 0},
    {u"F_RQ1", ColumnKind::Date, 0},
    {u"F_RQ2", ColumnKind::Date, 0},
    {u"F_RQ3", ColumnKind::Date, 0},
    {u"F_XSshang", ColumnKind::Text, 50},
    {u"F_ERfukuan", ColumnKind::Double, 0},
    {u"F_HTweikuan", ColumnKind::Double, 0},
    {u"F_XMjingli", ColumnKind::Text, 50},
    {u"F_YQSGemp", ColumnKind::Text, 50},
    {u"F_ERSGemp", ColumnKind::Text, 50},
    {u"F_SQTSemp", ColumnKind::Text, 50},
    {u"F_ZJemp", ColumnKind::Text, 50},
    {u"F_YQdate", ColumnKind::Date, 0},
    {u"F_EQdate", ColumnKind::Date, 0},
    {u"F_TSdate", ColumnKind::Date, 0},
    {u"F_WH", ColumnKind::Bool, 0},
    {u"F_WHdate", ColumnKind::Long, 0},
    {u"F_WHbeginDate", ColumnKind::Date, 0},
    {u"F_WHendDate", ColumnKind::Date, 0},
    {u"F_ZXemp", ColumnKind::Text, 50},
    {u"F_ZXphone", ColumnKind::Text, 50},
    {u"F_version", ColumnKind::Long, 0, true},
    {u"F_changedBy", ColumnKind::Text, 50},
    {u"F_changedAt", ColumnKind::Date, 0},
};

constexpr ColumnDef c_t_WXrec[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_mainID", ColumnKind::Long, 0},
    {u"F_cltcode", ColumnKind::Text, 50},
    {u"F_cltName", ColumnKind::Text, 255},
    {u"F_bxdate", ColumnKind::Date, 0},
    {u"F_xfdate", ColumnKind::Date, 0},
    {u"F_xinghao", ColumnKind::Text, 50},
    {u"F_reason", ColumnKind::Memo, 0},
    {u"F_JScode", ColumnKind::Text, 50},
    {u"F_amount", ColumnKind::Double, 0},
    {u"F_price", ColumnKind::Double, 0},
    {u"F_totalprice", ColumnKind::Double, 0},
    {u"F_shoukuan", ColumnKind::Double, 0},
    {u"F_setupDept", ColumnKind::Text, 50},
    {u"F_billcode", ColumnKind::Text, 50},
    {u"F_mem1", ColumnKind::Memo, 0},
    {u"F_fwName", ColumnKind::Text, 50},
    {u"F_GHPJname", ColumnKind::Text, 50},
    {u"F_WH", ColumnKind::Bool, 0},
    {u"F_WHdate", ColumnKind::Long, 0},
    {u"F_WHbeginDate", ColumnKind::Date, 0},
    {u"F_WHendDate", ColumnKind::Date, 0},
    {u"F_version", ColumnKind::Long, 0, true},
    {u"F_changedBy", ColumnKind::Text, 50},
    {u"F_changedAt", ColumnKind::Date, 0},
};

constexpr ColumnDef c_t_HFrec[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_mainID", ColumnKind::Long, 0},
    {u"F_cltcode", ColumnKind::Text, 50},
    {u"F_cltName", ColumnKind::Text, 255},
    {u"F_date", ColumnKind::Date, 0},
    {u"F_empname", ColumnKind::Text, 50},
    {u"F_mem1", ColumnKind::Memo, 0},
    {u"F_mem2", ColumnKind::Memo, 0},
    {u"F_editDate", ColumnKind::Date, 0},
    {u"F_version", ColumnKind::Long, 0, true},
    {u"F_changedBy", ColumnKind::Text, 50},
    {u"F_changedAt", ColumnKind::Date, 0},
};

constexpr ColumnDef c_t_TSrec[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_mainID", ColumnKind::Long, 0},
    {u"F_cltcode", ColumnKind::Text, 50},
    {u"F_cltName", ColumnKind::Text, 255},
    {u"F_tsdate", ColumnKind::Date, 0},
    {u"F_tstime", ColumnKind::Date, 0},
    {u"F_jibie", ColumnKind::Text, 50},
    {u"F_maker", ColumnKind::Text, 50},
    {u"F_reason", ColumnKind::Memo, 0},
    {u"F_memo1", ColumnKind::Memo, 0},
    {u"F_memo2", ColumnKind::Memo, 0},
    {u"F_version", ColumnKind::Long, 0, true},
    {u"F_changedBy", ColumnKind::Text, 50},
    {u"F_changedAt", ColumnKind::Date, 0},
};

constexpr ColumnDef c_t_code[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_type", ColumnKind::Text, 50},
    {u"F_name", ColumnKind::Text, 255},
    {u"F_code", ColumnKind::Text, 50},
    {u"F_version", ColumnKind::Long, 0, true},
    {u"F_changedBy", ColumnKind::Text, 50},
    {u"F_changedAt", ColumnKind::Date, 0},
};

constexpr ColumnDef c_OperList[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_Name", ColumnKind::Text, 50},
    {u"F_PassWord", ColumnKind::Text, 255},
    {u"F_Mem", ColumnKind::Memo, 0},
    {u"F_Flag", ColumnKind::Bool, 0},
    {u"F_xtFlag", ColumnKind::Bool, 0},
};

constexpr ColumnDef c_Limits[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_code", ColumnKind::Text, 10},
    {u"F_name", ColumnKind::Text, 50},
    {u"F_flag", ColumnKind::Bool, 0},
};

constexpr ColumnDef c_OperLimit[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_OperName", ColumnKind::Text, 50},
    {u"F_lmtName", ColumnKind::Text, 50},
};

constexpr ColumnDef c_LogRec[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_EmpName", ColumnKind::Text, 50},
    {u"F_OperType", ColumnKind::Text, 255},
    {u"F_OperDate", ColumnKind::Text, 10},
    {u"F_OperTime", ColumnKind::Text, 8},
};

constexpr ColumnDef c_cfg_Grid[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_name", ColumnKind::Text, 50},
    {u"F_FieldName", ColumnKind::Text, 50},
    {u"F_Caption", ColumnKind::Text, 255},
    {u"F_Width", ColumnKind::Long, 0},
    {u"F_Visible", ColumnKind::Bool, 0},
    {u"F_ReadOnly", ColumnKind::Bool, 0},
    {u"F_Order", ColumnKind::Long, 0},
    {u"F_Alignment", ColumnKind::Long, 0},
    {u"F_DisplayFormat", ColumnKind::Text, 50},
    {u"F_FooterValue", ColumnKind::Text, 255},
    {u"F_FooterType", ColumnKind::Long, 0},
};

constexpr ColumnDef c_cfg_import[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_tablename", ColumnKind::Text, 50},
    {u"F_iFlag", ColumnKind::Long, 0},
    {u"S_Field", ColumnKind::Text, 50},
    {u"F_FieldName", ColumnKind::Text, 255},
    {u"F_Field", ColumnKind::Text, 255},
};

constexpr ColumnDef c_SysInfo[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_Code", ColumnKind::Text, 50},
    {u"F_Name", ColumnKind::Text, 255},
    {u"F_Manager", ColumnKind::Text, 50},
    {u"F_Phone", ColumnKind::Text, 50},
    {u"F_HandPhone", ColumnKind::Text, 50},
    {u"F_Homepage", ColumnKind::Text, 255},
    {u"F_Email", ColumnKind::Text, 255},
    {u"F_BakPath", ColumnKind::Text, 255},
    {u"F_Enroler", ColumnKind::Text, 50},
    {u"F_Mem", ColumnKind::Text, 255},
};

constexpr ColumnDef c_KeyValue[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_Value", ColumnKind::Text, 255},
};

constexpr ColumnDef c_SchemaInfo[] = {
    {u"F_ID", ColumnKind::Key, 0},
    {u"F_version", ColumnKind::Long, 0},
};

constexpr TableDef tables[] = {
    {u"t_client", c_t_client},
    {u"t_WXrec", c_t_WXrec},
    {u"t_HFrec", c_t_HFrec},
    {u"t_TSrec", c_t_TSrec},
    {u"t_code", c_t_code},
    {u"OperList", c_OperList},
    {u"Limits", c_Limits},
    {u"OperLimit", c_OperLimit},
    {u"LogRec", c_LogRec},
    {u"cfg_Grid", c_cfg_Grid},
    {u"cfg_import", c_cfg_import},
    {u"SysInfo", c_SysInfo},
    {u"KeyValue", c_KeyValue},
    {u"SchemaInfo", c_SchemaInfo},
};

// What follows the grouped column in the indexes of the totals: the conditions and the summed columns.
#define TOTALS_INDEX_TAIL                                                                                    \
    u", F_useFlag, F_IFshoukuan, F_buyDate, F_amount, F_price, F_totalprice, F_shoukuan, F_ERfukuan, "       \
    u"F_HTweikuan"

// Each column of the customer list has an index that gives its order with F_ID, the list's own tie-break
// (see the list's sort indexes below); the single-column indexes of version 1 gained F_ID in version 10.
constexpr IndexDef indexes[] = {
    {u"ix_client_code", u"t_client", u"F_code, F_ID", false, 8},
    {u"ix_client_name", u"t_client", u"F_name, F_ID", false, 10},
    {u"ix_client_switches", u"t_client", u"F_useFlag, F_IFshoukuan, F_code, F_ID", false, 8},
    {u"ix_client_emp", u"t_client", u"F_empName, F_code", false},
    {u"ix_client_area", u"t_client", u"F_area, F_ID", false, 10},
    {u"ix_client_xsshang", u"t_client", u"F_XSshang, F_ID", false, 10},
    {u"ix_client_buydate", u"t_client", u"F_buyDate, F_ID", false, 8},
    {u"ix_client_whend", u"t_client", u"F_WHendDate", false},
    {u"ix_client_phone", u"t_client", u"F_phone, F_ID", false, 10},
    {u"ix_client_handphone", u"t_client", u"F_handphone, F_ID", false, 10},
    {u"ix_client_kpcode", u"t_client", u"F_kpcode, F_ID", false, 10},
    {u"ix_wxrec_cltcode", u"t_WXrec", u"F_cltcode, F_bxdate", false},
    {u"ix_wxrec_mainid", u"t_WXrec", u"F_mainID", false},
    {u"ix_wxrec_bxdate", u"t_WXrec", u"F_bxdate", false},
    {u"ix_wxrec_whend", u"t_WXrec", u"F_WHendDate", false},
    {u"ix_hfrec_cltcode", u"t_HFrec", u"F_cltcode, F_date", false},
    {u"ix_hfrec_mainid", u"t_HFrec", u"F_mainID", false},
    {u"ix_hfrec_date", u"t_HFrec", u"F_date", false},
    {u"ix_tsrec_cltcode", u"t_TSrec", u"F_cltcode, F_tsdate", false},
    {u"ix_tsrec_mainid", u"t_TSrec", u"F_mainID", false},
    {u"ix_tsrec_tsdate", u"t_TSrec", u"F_tsdate", false},
    {u"ix_code_type", u"t_code", u"F_type, F_name", false},
    {u"ix_operlist_name", u"OperList", u"F_Name", true},
    {u"ix_operlimit_oper", u"OperLimit", u"F_OperName, F_lmtName", false},
    {u"ix_limits_code", u"Limits", u"F_code", false},
    {u"ix_limits_name", u"Limits", u"F_name", false},
    {u"ix_cfggrid_name", u"cfg_Grid", u"F_name, F_FieldName", false},
    {u"ix_cfgimport_table", u"cfg_import", u"F_tablename", false},
    // The maintenance reminders: the flags with the due date, so that a due-date range of the rows
    // with a contract is one index range (F_ID closes the order of the lists).
    {u"ix_client_due", u"t_client", u"F_WH, F_useFlag, F_WHendDate, F_ID", false, 3},
    {u"ix_wxrec_due", u"t_WXrec", u"F_WH, F_WHendDate, F_ID", false, 3},
    // Every column that the statistics filter, group or sum, behind the two switches and the purchase
    // date: the counts, the totals and the other chart columns read this index alone.
    {u"ix_client_stats", u"t_client",
        u"F_useFlag, F_IFshoukuan, F_buyDate, F_type, F_xingHao, F_setupDept, F_maker, F_YQSGemp, F_ERSGemp, "
        "F_SQTSemp, F_ZJemp, F_XMjingli, F_AddgoodA, F_AddgoodB, F_amount, F_price, F_totalprice, "
        "F_shoukuan, "
        "F_ERfukuan, F_HTweikuan",
        false, 5},
    // The distribution chart without a date range: each chart column with the use flag, so that the counts
    // per value read the column's index alone, in its order. Since version 10 F_ID comes right after the
    // column, so that the same index gives the customer list's order by the column. Other lookups by the
    // column use these as their beginning.
    {u"ix_client_addgooda", u"t_client", u"F_AddgoodA, F_ID, F_useFlag", false, 10},
    {u"ix_client_addgoodb", u"t_client", u"F_AddgoodB, F_ID, F_useFlag", false, 10},
    // The chart columns that the totals group by: the column and the use flag as the chart wants them, then
    // the other conditions and the summed columns, so that the totals over every customer read the
    // column's index alone in the grouping's order instead of sorting a million rows. Since version 10;
    // before, the column and the use flag alone (and the salesman's totals had an index of their own).
    // With F_ID after the column SQLite took the statistics index and sorted instead, so the customer
    // list's order by these columns has indexes of its own below.
    {u"ix_client_type", u"t_client", u"F_type" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_xinghao", u"t_client", u"F_xinghao" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_setupdept", u"t_client", u"F_setupDept" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_maker", u"t_client", u"F_maker" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_yqsgemp", u"t_client", u"F_YQSGemp" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_ersgemp", u"t_client", u"F_ERSGemp" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_sqtsemp", u"t_client", u"F_SQTSemp" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_zjemp", u"t_client", u"F_ZJemp" TOTALS_INDEX_TAIL, false, 10},
    {u"ix_client_xmjingli", u"t_client", u"F_XMjingli" TOTALS_INDEX_TAIL, false, 10},
    // A click on the title of a number or date column of the customer list: its first page in either
    // direction read off the index (F_ID closes the list's order) instead of sorting every customer. The
    // indexes of the code, of the two switches with the code and of the purchase date (version 1) end
    // with F_ID since version 8 too, so that a PostgreSQL server finds a page far down the list by the
    // index alone, without reading each customer before it.
    {u"ix_client_sort_amount", u"t_client", u"F_amount, F_ID", false, 8},
    {u"ix_client_sort_price", u"t_client", u"F_price, F_ID", false, 8},
    {u"ix_client_sort_totalprice", u"t_client", u"F_totalprice, F_ID", false, 8},
    {u"ix_client_sort_addamounta", u"t_client", u"F_AddamountA, F_ID", false, 8},
    {u"ix_client_sort_addamountb", u"t_client", u"F_AddamountB, F_ID", false, 8},
    {u"ix_client_sort_shoukuan", u"t_client", u"F_shoukuan, F_ID", false, 8},
    {u"ix_client_sort_erfukuan", u"t_client", u"F_ERfukuan, F_ID", false, 8},
    {u"ix_client_sort_htweikuan", u"t_client", u"F_HTweikuan, F_ID", false, 8},
    {u"ix_client_sort_sz1", u"t_client", u"F_SZ1, F_ID", false, 8},
    {u"ix_client_sort_sz2", u"t_client", u"F_SZ2, F_ID", false, 8},
    {u"ix_client_sort_sz3", u"t_client", u"F_SZ3, F_ID", false, 8},
    {u"ix_client_sort_setupdate", u"t_client", u"F_setupDate, F_ID", false, 8},
    {u"ix_client_sort_setupdate1", u"t_client", u"F_setupDate1, F_ID", false, 8},
    {u"ix_client_sort_yqdate", u"t_client", u"F_YQdate, F_ID", false, 8},
    {u"ix_client_sort_eqdate", u"t_client", u"F_EQdate, F_ID", false, 8},
    {u"ix_client_sort_tsdate", u"t_client", u"F_TSdate, F_ID", false, 8},
    {u"ix_client_sort_awokedate", u"t_client", u"F_awokeDate, F_ID", false, 8},
    {u"ix_client_sort_rq1", u"t_client", u"F_RQ1, F_ID", false, 8},
    {u"ix_client_sort_rq2", u"t_client", u"F_RQ2, F_ID", false, 8},
    {u"ix_client_sort_rq3", u"t_client", u"F_RQ3, F_ID", false, 8},
    // The two flags: with the switch ticked the list holds both values; cleared, PostgreSQL reads the
    // condition as NOT flag and still wants the flag's order.
    {u"ix_client_sort_useflag", u"t_client", u"F_useFlag, F_ID", false, 8},
    {u"ix_client_sort_ifshoukuan", u"t_client", u"F_IFshoukuan, F_ID", false, 8},
    // The list's text columns that no other index orders (a click on the remark's title sorts nothing),
    // among them the nine that the totals group by.
    // On SQLite the serial number's search index (F_JScode, then the row id, which is F_ID) gives its order.
    {u"ix_client_sort_jscode", u"t_client", u"F_JScode, F_ID", false, 10, true},
    {u"ix_client_sort_type", u"t_client", u"F_type, F_ID", false, 10},
    {u"ix_client_sort_xinghao", u"t_client", u"F_xinghao, F_ID", false, 10},
    {u"ix_client_sort_setupdept", u"t_client", u"F_setupDept, F_ID", false, 10},
    {u"ix_client_sort_maker", u"t_client", u"F_maker, F_ID", false, 10},
    {u"ix_client_sort_yqsgemp", u"t_client", u"F_YQSGemp, F_ID", false, 10},
    {u"ix_client_sort_ersgemp", u"t_client", u"F_ERSGemp, F_ID", false, 10},
    {u"ix_client_sort_sqtsemp", u"t_client", u"F_SQTSemp, F_ID", false, 10},
    {u"ix_client_sort_zjemp", u"t_client", u"F_ZJemp, F_ID", false, 10},
    {u"ix_client_sort_xmjingli", u"t_client", u"F_XMjingli, F_ID", false, 10},
    {u"ix_client_sort_postcode", u"t_client", u"F_postcode, F_ID", false, 10},
    {u"ix_client_sort_zxemp", u"t_client", u"F_ZXemp, F_ID", false, 10},
    {u"ix_client_sort_zxphone", u"t_client", u"F_ZXphone, F_ID", false, 10},
    {u"ix_client_sort_kdcode", u"t_client", u"F_kdcode, F_ID", false, 10},
    {u"ix_client_sort_buyaddress", u"t_client", u"F_buyAddress, F_ID", false, 10},
    {u"ix_client_sort_empname", u"t_client", u"F_empName, F_ID", false, 10},
    {u"ix_client_sort_zf1", u"t_client", u"F_ZF1, F_ID", false, 10},
    {u"ix_client_sort_zf2", u"t_client", u"F_ZF2, F_ID", false, 10},
    {u"ix_client_sort_zf3", u"t_client", u"F_ZF3, F_ID", false, 10},
    {u"ix_client_sort_zf4", u"t_client", u"F_ZF4, F_ID", false, 10},
    {u"ix_client_sort_zf5", u"t_client", u"F_ZF5, F_ID", false, 10},
};

#undef TOTALS_INDEX_TAIL

} // namespace

std::span<const TableDef> schemaTables()
{
    return tables;
}

std::span<const IndexDef> schemaIndexes()
{
    return indexes;
}

const TableDef* findTable(QStringView name)
{
    for (const TableDef& t : tables) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

std::span<const QStringView> versionedTables()
{
    static constexpr QStringView names[] = {u"t_client", u"t_WXrec", u"t_HFrec", u"t_TSrec", u"t_code"};
    return names;
}

std::span<const ColumnDef> rowVersionColumns()
{
    // As every versioned table above ends.
    static constexpr ColumnDef columns[] = {
        {u"F_version", ColumnKind::Long, 0, true},
        {u"F_changedBy", ColumnKind::Text, 50},
        {u"F_changedAt", ColumnKind::Date, 0},
    };
    return columns;
}

std::span<const SearchColumn> clientSearchColumns()
{
    static constexpr SearchColumn columns[] = {
        {u"F_name", true, true},
        {u"F_code", false},
        {u"F_buyAddress", true, true},
        {u"F_phone", true},
        {u"F_handphone", true},
        {u"F_JScode", false},
        {u"F_AddGoodA", false},
        {u"F_AddGoodB", false},
        {u"F_postcode", false},
        {u"F_XSshang", true, true},
        {u"F_ZXemp", false},
        {u"F_ZXphone", false},
        {u"F_kpcode", true},
        {u"F_kdcode", false},
        {u"F_memo1", true, true},
        {u"F_maker", false},
    };
    return columns;
}
