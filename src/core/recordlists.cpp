/*
 * Holds the definitions of the three record lists and turns a list's filter bar into a select with
 * bound values. recordListDefinition builds the definitions once, on first use, and both statement
 * builders start from it. Table and field names come only from the definitions, while dates,
 * search text and category go in as parameters. The position of a definition in the list is its
 * kind number.
 */
#include "core/recordlists.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// Gives repairs, follow-ups and complaints in that order. Follow-ups set no categories, so their
// list has no category side list.
QList<RecordListDef> makeDefinitions()
{
    RecordListDef repair;
    repair.table = u"T_WXrec"_s;
    repair.dateField = u"F_bxdate"_s;
    repair.layoutKey = u"wxrecman"_s;
    repair.caption = u"维护记录管理"_s;
    repair.dateCaption = u"报修日期：自"_s;
    repair.exportTitle = u"维修记录资料"_s;
    repair.searchFields = {{u"客户名称"_s, u"F_CLTname"_s}, {u"机身编码"_s, u"F_JScode"_s},
        {u"维修单号"_s, u"F_BillCode"_s}, {u"处理结果"_s, u"F_Mem1"_s}};
    repair.categories = {{u"型    号"_s, u"F_xingHao"_s}, {u"故障原因"_s, u"F_reason"_s},
        {u"维修部门"_s, u"F_setupDept"_s}, {u"维修人员"_s, u"F_FWname"_s}};

    RecordListDef followUp;
    followUp.table = u"T_HFrec"_s;
    followUp.dateField = u"F_date"_s;
    followUp.layoutKey = u"hfrecman"_s;
    followUp.caption = u"回访记录管理"_s;
    followUp.dateCaption = u"回访日期：自"_s;
    followUp.exportTitle = u"回访记录资料"_s;
    // Only the staff name of follow-ups matches as a prefix; every other search field matches
    // anywhere in the value.
    followUp.searchFields = {{u"客户名称"_s, u"F_CLTname"_s}, {u"回访人员"_s, u"F_EmpName"_s, true},
        {u"回访内容"_s, u"F_mem1"_s}, {u"回访事项处理"_s, u"F_mem2"_s}};

    RecordListDef complaint;
    complaint.table = u"T_TSrec"_s;
    complaint.dateField = u"F_TSdate"_s;
    complaint.layoutKey = u"tsrecman"_s;
    complaint.caption = u"投诉记录管理"_s;
    complaint.dateCaption = u"投诉日期：自"_s;
    complaint.exportTitle = u"投诉记录资料"_s;
    complaint.searchFields = {{u"客户名称"_s, u"F_CLTname"_s}, {u"投诉原因"_s, u"F_reason"_s},
        {u"投诉处理结果"_s, u"F_memo1"_s}, {u"备注"_s, u"F_memo2"_s}};
    complaint.categories = {{u"级    别"_s, u"F_jibie"_s, true}, {u"制 单 人"_s, u"F_Maker"_s, true}};
    return {repair, followUp, complaint};
}

} // namespace

const RecordListDef& recordListDefinition(int kind)
{
    static const QList<RecordListDef> definitions = makeDefinitions();
    // A kind out of range is clamped: -1 gives repairs, 7 gives complaints.
    return definitions[qBound(0, kind, 2)];
}

SqlStatement buildRecordListStatement(int kind, const RecordListFilter& filter)
{
    const RecordListDef& def = recordListDefinition(kind);
    SqlStatement s;
    // The always-true condition lets every later condition start with "and", whichever of them are
    // added.
    s.sql = u"select * from "_s % def.table % u" where (1=1) "_s;
    // Whole days: the upper bound takes in every time of its day.
    if (filter.fromSet) {
        s.sql += u"and "_s % def.dateField % u" >= :fromDate "_s;
        s.params.insert(u"fromDate"_s, filter.from);
    }
    if (filter.toSet) {
        s.sql += u"and "_s % def.dateField % u" < :toDate "_s;
        // A to-day D binds D plus one day under a strict less-than, so a row stamped late in the
        // evening of D still matches.
        s.params.insert(u"toDate"_s, filter.to.addDays(1));
    }
    // No search type, or an index past the list, adds no text condition. An empty text is not
    // skipped: its condition is still added and bound.
    if (filter.searchType >= 0 && filter.searchType < def.searchFields.size()) {
        const RecordSearchField& f = def.searchFields[filter.searchType];
        const QString text = filter.searchText.trimmed();
        // The escape character is a single backslash in the SQL text.
        s.sql += u"and "_s % f.field % u" like :searchText escape '\\' "_s;
        s.params.insert(u"searchText"_s, f.prefix ? likePrefix(text) : likeContains(text));
    }
    if (!filter.allCategories && filter.categoryKind >= 0 && filter.categoryKind < def.categories.size()) {
        s.sql += u"and "_s % def.categories[filter.categoryKind].field % u" = :category "_s;
        // An empty row stands for the empty text, never for a missing value.
        s.params.insert(u"category"_s, filter.category.isNull() ? u""_s : filter.category);
    }
    s.sql += u"order by "_s % def.dateField;
    return s;
}

SqlStatement recordCategoryStatement(int kind, int categoryKind)
{
    const RecordListDef& def = recordListDefinition(kind);
    // An unknown category index gives an empty statement.
    if (categoryKind < 0 || categoryKind >= def.categories.size())
        return {};
    const RecordCategoryField& c = def.categories[categoryKind];
    // Rows whose value is null are left out too, since a comparison with null is never true.
    if (c.skipEmpty) {
        return {u"select "_s % c.field % u" as F_name from "_s % def.table % u" where "_s % c.field
                % u" <> '' group by "_s % c.field % u" order by 1"_s,
            {}};
    }
    // Null and empty values fold into one group, and so into one empty row.
    const QString value = u"coalesce("_s % c.field % u", '')"_s;
    return {
        u"select "_s % value % u" as F_name from "_s % def.table % u" group by "_s % value % u" order by 1"_s,
        {}};
}
