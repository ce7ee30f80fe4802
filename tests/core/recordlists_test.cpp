/*
 * Checks the SQL built for the record lists. The tests show kind 0 reading repair records from
 * t_WXrec, 1 follow-ups from t_HFrec and 2 complaints from t_TSrec. The fixture seeds repairs with
 * edge-case dates, quotes, percent signs, empty and missing values, plus one complaint. Each test
 * builds a statement from a RecordListFilter and runs it, wrapped so that a single column is
 * compared in the statement's own order. A separate test covers the statements that list the
 * distinct category values.
 */
#include "core/recordlists.h"
#include "support/testdatabase.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace
{

class RecordListStatement : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        struct Repair {
            QString bill, name, when, model;
        };
        // Dates sit on day edges, from the last second of a leap day to midnight, so the bound
        // tests show whether whole days are taken in. B3ab has an empty model, unlike B5 below,
        // whose model is not set.
        const QList<Repair> repairs {
            {u"B1"_s, u"上海客户"_s, u"2024-02-29 23:59:59"_s, u"KF-35"_s},
            {u"B2"_s, u"O'Brien 维修"_s, u"2024-03-01 00:00:00"_s, u"KF-35"_s},
            {u"B3ab"_s, u"50% 客户"_s, u"2024-03-05 18:45:00"_s, u""_s},
            {u"B4"_s, u"北京客户"_s, u"2024-03-06 08:00:00"_s, u"KF-50"_s},
        };
        for (const Repair& r : repairs) {
            ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_billcode, F_cltName, F_bxdate, F_xinghao) "
                                          "values (:b, :n, :d, :m)"_s,
                {{u"b"_s, r.bill}, {u"n"_s, r.name},
                    {u"d"_s, QDateTime::fromString(r.when, u"yyyy-MM-dd hh:mm:ss"_s)}, {u"m"_s, r.model}}));
        }
        // B5 sets only a bill number and date, so its name and model are missing.
        ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_billcode, F_bxdate) values ('B5', :d)"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 2), QTime(9, 0))}}));
        ASSERT_TRUE(database->execSql(
            u"insert into t_TSrec (F_cltName, F_tsdate, F_jibie) values ('今天投诉', :d, '高')"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 5), QTime(14, 25))}}));
    }

    QStringList listed(int kind, const RecordListFilter& filter, const QString& field)
    {
        const SqlStatement s = buildRecordListStatement(kind, filter);
        QStringList values;
        // Wrapping the built statement as a subquery keeps its parameters and order and picks just
        // one column to compare.
        for (const QStringList& row : rows(u"select "_s + field + u" from ("_s + s.sql + u") q"_s, s.params))
            values << row.value(0);
        return values;
    }
};

// A missing date leaves its bound unset. A missing category lists every category, while an empty
// one asks for the empty value. A search type of -1 means no text search.
RecordListFilter filterOf(std::optional<QDate> from, std::optional<QDate> to, int searchType = -1,
    const QString& text = {}, std::optional<QString> category = {})
{
    RecordListFilter f;
    f.fromSet = from.has_value();
    f.from = from.value_or(QDate());
    f.toSet = to.has_value();
    f.to = to.value_or(QDate());
    f.searchType = searchType;
    f.searchText = text;
    f.allCategories = !category.has_value();
    f.category = category.value_or(QString());
    return f;
}

struct FilterCase {
    const char* name;
    RecordListFilter filter;
    QStringList bills;
};

TEST_P(RecordListStatement, RepairFiltersCombine)
{
    const QDate march1(2024, 3, 1), march5(2024, 3, 5);
    // By date the records run B1, B2, B5, B3ab, B4, which is the order with no filter set.
    const QList<FilterCase> cases {
        {"nothing set lists every record by date", filterOf({}, {}),
            {u"B1"_s, u"B2"_s, u"B5"_s, u"B3ab"_s, u"B4"_s}},
        {"upper bound of today takes in the whole day", filterOf(march1, march5),
            {u"B2"_s, u"B5"_s, u"B3ab"_s}},
        {"only the lower bound", filterOf(QDate(2024, 3, 2), {}), {u"B5"_s, u"B3ab"_s, u"B4"_s}},
        {"only the upper bound", filterOf({}, QDate(2024, 2, 29)), {u"B1"_s}},
        {"bill number contains", filterOf({}, {}, 2, u" ab "_s), {u"B3ab"_s}},
        {"a quote is a character", filterOf({}, {}, 0, u"O'Brien"_s), {u"B2"_s}},
        {"percent is a character", filterOf({}, {}, 0, u"50%"_s), {u"B3ab"_s}},
        {"empty text drops the nulls only", filterOf({}, {}, 0, QString()),
            {u"B1"_s, u"B2"_s, u"B3ab"_s, u"B4"_s}},
        {"category value", filterOf({}, {}, -1, {}, u"KF-35"_s), {u"B1"_s, u"B2"_s}},
        {"empty category value skips nulls", filterOf({}, {}, -1, {}, QString()), {u"B3ab"_s}},
        {"category within the dates", filterOf(march1, march5, -1, {}, u"KF-35"_s), {u"B2"_s}},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(listed(0, c.filter, u"F_billcode"_s), c.bills) << c.name;
}

TEST_P(RecordListStatement, ComplaintOfTodayPassesAnUpperBoundOfToday)
{
    const QDate today = clock.today();
    // The range runs from the first of the clock's month to its today. The complaint at 14:25 must
    // fall within the upper day.
    EXPECT_EQ(listed(2, filterOf(QDate(today.year(), today.month(), 1), today), u"F_cltName"_s),
        QStringList {u"今天投诉"_s});
}

TEST_P(RecordListStatement, CategoryListsFoldEmptyValuesOrSkipThem)
{
    auto values = [this](int kind, int category) {
        const SqlStatement s = recordCategoryStatement(kind, category);
        QStringList names;
        for (const QStringList& row : rows(s.sql, s.params))
            names << row.value(0);
        return names;
    };
    // For repair models, the empty and the missing value appear as one empty entry, listed first.
    EXPECT_EQ(values(0, 0), (QStringList {QString(), u"KF-35"_s, u"KF-50"_s}));
    EXPECT_EQ(values(2, 0), QStringList {u"高"_s});
    // No complaint sets the second category, so its list is empty.
    EXPECT_TRUE(values(2, 1).isEmpty());
}

TEST_P(RecordListStatement, FollowUpStaffIsAPrefixMatch)
{
    ASSERT_TRUE(
        database->execSql(u"insert into t_HFrec (F_cltName, F_empname, F_date) values ('甲', '张三', :d), "
                          "('乙', '李张三', :d)"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 1), QTime(8, 0))}}));
    RecordListFilter f;
    f.searchType = 1;
    f.searchText = u"张三"_s;
    // The staff search matches from the start, so 张三 finds 甲 but not 李张三.
    EXPECT_EQ(listed(1, f, u"F_cltName"_s), QStringList {u"甲"_s});
}

INSTANTIATE_FOR_ENGINES(RecordListStatement);

} // namespace
