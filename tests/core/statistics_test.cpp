/*
 * Tests the statistics built in core/statistics: customer details, totals and their comparison
 * with the year before, complaint and visit records, distributions, period checks, memo dates and
 * the folding of small chart slices. The Statistics fixture fixes the clock at 2024-06-15 09:00,
 * so "this year" is 2024, and then fills t_client from archive(). Each test wraps a built
 * StatStatement's SQL as a subquery and reads the columns it needs in the statement's own order.
 * The totals double from customer to customer for most of the list, so an expected sum shows which
 * customers it holds. The StatisticsPeriod and StatisticsChart tests call the pure functions
 * without a database.
 */
#include "core/statistics.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// A nullopt bought date is inserted as NULL F_buyDate. Stopped and paid fill F_useFlag and
// F_IFshoukuan.
struct Customer {
    QString code, name;
    std::optional<QDateTime> bought;
    bool stopped = false;
    bool paid = false;
    std::optional<QString> type; // nullopt: NULL
    double total = 0;
};

QDateTime at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Twelve customers around the year 2024 (today 2024-06-15) with totals that are powers of two apart, so
// that every sum tells which customers it holds; one more shares the first one's code.
const QList<Customer>& archive()
{
    // Edge dates: C02 is the last second of 2024, C05 is 23:00 on the last day of 2023, C09 is
    // late on 28 February 2023, C12 is the 2024 leap day, C07 has no date, and C08 lies on the
    // earliest bound that clientStatBounds gives.
    static const QList<Customer> customers {
        {u"C01"_s, u"O'Brien 工程"_s, at(2024, 1, 1), false, false, u"空调"_s, 100},
        {u"C02"_s, u"50% 折扣"_s, at(2024, 12, 31, 23, 59, 59), false, false, std::nullopt, 200},
        {u"C03"_s, u"a_b 公司"_s, at(2024, 3, 10), true, false, u""_s, 400},
        {u"C04"_s, u"axb 公司"_s, at(2024, 5, 5), false, true, u"空调"_s, 800},
        {u"C05"_s, u"A5"_s, at(2023, 12, 31, 23), false, false, u"空调"_s, 1600},
        {u"C06"_s, u"A6"_s, at(2025, 1, 1), false, false, u"热水器"_s, 3200},
        {u"C07"_s, u"A7"_s, std::nullopt, false, false, u"空调"_s, 6400},
        {u"C08"_s, u"A8"_s, at(1900, 8, 14), false, false, u"热水器"_s, 12800},
        {u"C09"_s, u"A9"_s, at(2023, 2, 28, 23, 30), false, false, u"热水器"_s, 25600},
        {u"C10"_s, u"A10"_s, at(2023, 3, 1), false, false, u"热水器"_s, 51200},
        {u"C11"_s, u"A11"_s, at(2023, 1, 15), false, false, u"空调"_s, 50},
        {u"C12"_s, u"A12"_s, at(2024, 2, 29, 12), false, false, std::nullopt, 30},
        {u"C01"_s, u"同编号"_s, std::nullopt, true, false, std::nullopt, 0},
    };
    return customers;
}

// Each bound is ticked only when it is given. An absent bound still carries a date, which the
// statement must ignore because its Set flag is false.
ClientStatFilter history(
    std::optional<QDate> from, std::optional<QDate> to, int useState = 0, int payment = 0)
{
    ClientStatFilter f;
    f.thisYear = false;
    f.fromSet = from.has_value();
    f.from
        = from.value_or(QDate(2020, 1, 1)); // a hidden picker keeps a date; unticked, it counts for nothing
    f.toSet = to.has_value();
    f.to = to.value_or(QDate(2020, 1, 2));
    f.useState = useState;
    f.payment = payment;
    return f;
}

// Relies on ClientStatFilter defaulting to this year. It ticks a lower bound that lies inside 2024
// but later than most of the year, so counting the year's earlier customers shows that the bound
// is ignored.
ClientStatFilter thisYear(int useState, int payment)
{
    ClientStatFilter f;
    f.useState = useState;
    f.payment = payment;
    f.from = QDate(2024, 6, 1); // the hidden pickers play no part
    f.fromSet = true;
    return f;
}

class Statistics : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The clock is set before any row is inserted or any statement is built, so every "this
        // year" filter means 2024.
        clock.setNow(at(2024, 6, 15, 9));
        for (const Customer& c : archive()) {
            // Every row gets F_amount 1, so a totals group's amount is its number of customers.
            // NULL dates and types are bound as typed null variants.
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_buyDate, F_useFlag, "
                "F_IFshoukuan, F_type, F_totalprice, F_amount) "
                "values (:code, :name, :bought, :stopped, :paid, :type, :total, 1)"_s,
                {{u"code"_s, c.code}, {u"name"_s, c.name},
                    {u"bought"_s, c.bought ? QVariant(*c.bought) : QVariant(QMetaType(QMetaType::QDateTime))},
                    {u"stopped"_s, c.stopped}, {u"paid"_s, c.paid},
                    {u"type"_s, c.type ? QVariant(*c.type) : QVariant(QMetaType(QMetaType::QString))},
                    {u"total"_s, c.total}}));
        }
    }

    // The count and the sum of F_totalprice of a detail statement.
    std::pair<QString, QString> countAndTotal(const StatStatement& s)
    {
        // sum() over no rows is NULL, while count(*) still returns one row. The empty pair appears
        // only if no row came back at all.
        const QList<QStringList> r = rows(
            u"select count(*), sum(F_totalprice) from ("_s % s.statement.sql % u") q"_s, s.statement.params);
        return r.isEmpty() ? std::pair<QString, QString>() : std::pair {r[0].value(0), r[0].value(1)};
    }

    QStringList names(const StatStatement& s, const QString& field = u"F_name"_s)
    {
        QStringList values;
        for (const QStringList& row :
            rows(u"select "_s % field % u" from ("_s % s.statement.sql % u") q order by "_s % s.order,
                s.statement.params))
            values << row.value(0);
        return values;
    }
};

struct PeriodCase {
    const char* name;
    ClientStatKind kind;
    ClientStatFilter filter;
    QString count, total;
};

TEST_P(Statistics, DetailCountsAndSumsFollowPeriodAndChoices)
{
    // Traces: in use and unpaid in 2024 are C01 100 + C02 200 + C12 30 = 330. Everyone adds C03
    // 400 and C04 800, giving 1530. With no bounds, the 9 dated customers in use and unpaid sum to
    // 94780, which leaves out C07 and C03/C04. Up to 2023-12-31: C05, C08, C09, C10, C11 = 91250.
    // From 2024-12-31: C02 200 + C06 3200 = 3400.
    const QList<PeriodCase> cases {
        {"defaults: this year, in use, not paid", ClientStatKind::Service, thisYear(1, 1), u"3"_s, u"330"_s},
        {"this year, everyone", ClientStatKind::Service, thisYear(0, 0), u"5"_s, u"1530"_s},
        {"this year, no longer in use", ClientStatKind::Service, thisYear(2, 0), u"1"_s, u"400"_s},
        {"this year, paid", ClientStatKind::Installation, thisYear(0, 2), u"1"_s, u"800"_s},
        {"history without bounds leaves out a missing date only", ClientStatKind::Service,
            history({}, {}, 1, 1), u"9"_s, u"94780"_s},
        {"one whole day", ClientStatKind::Service, history(QDate(2024, 1, 1), QDate(2024, 1, 1)), u"1"_s,
            u"100"_s},
        {"the last day takes in its evening", ClientStatKind::Service,
            history(QDate(2024, 12, 31), QDate(2024, 12, 31)), u"1"_s, u"200"_s},
        {"only the upper bound", ClientStatKind::Service, history({}, QDate(2023, 12, 31), 1, 1), u"5"_s,
            u"91250"_s},
        {"only the lower bound", ClientStatKind::Service, history(QDate(2024, 12, 31), {}), u"2"_s,
            u"3400"_s},
        {"the gift statistic has no state choices", ClientStatKind::Gifts, thisYear(2, 2), u"5"_s, u"1530"_s},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(countAndTotal(clientDetailStatement(database->dialect(), c.kind, c.filter, clock.today())),
            std::pair(c.count, c.total));
    }
}

// Texts are matched literally, without regard to ASCII case and with their outer spaces trimmed.
// The ' matches only O'Brien, while % and _ are not wildcards, so axb 公司 is not found for a_b.
// Without bounds, the 11 customers that have a date make up the whole period.
TEST_P(Statistics, ConditionsMatchTheirTextLiterally)
{
    struct ConditionCase {
        QString box, text;
        QStringList names;
    };
    const QList<ConditionCase> cases {
        {u"edtName"_s, u"'"_s, {u"O'Brien 工程"_s}},
        {u"edtName"_s, u"  o'brien "_s, {u"O'Brien 工程"_s}},
        {u"edtName"_s, u"%"_s, {u"50% 折扣"_s}},
        {u"edtName"_s, u"a_b"_s, {u"a_b 公司"_s}},
        {u"edtName"_s, u"   "_s, {}}, // adds nothing: every customer of the period
        {u"cbbType"_s, u"热水"_s, {u"A6"_s, u"A8"_s, u"A9"_s, u"A10"_s}},
    };
    for (const ConditionCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ClientStatFilter f = history({}, {});
        f.conditions.insert(c.box, c.text);
        const QStringList listed
            = names(clientDetailStatement(database->dialect(), ClientStatKind::Service, f, clock.today()));
        if (c.names.isEmpty())
            EXPECT_EQ(listed.size(), 11);
        else
            EXPECT_EQ(listed, c.names);
    }
    // A box the statistic does not offer is left out.
    ClientStatFilter f = history({}, {});
    // The installation statistic offers no address box, so this text, which no customer's address
    // holds, changes nothing and all 11 remain.
    f.conditions.insert(u"edtBuyAddress"_s, u"不存在"_s);
    EXPECT_EQ(
        names(clientDetailStatement(database->dialect(), ClientStatKind::Installation, f, clock.today()))
            .size(),
        11);
}

// The three added customers are dated 2024-07-01, so they fall within the unbounded period.
TEST_P(Statistics, IndexedConditionsFindWhatTheScanFinds)
{
    // Texts the search indexes answer (three characters and more, one or two letters) and texts they do
    // not (punctuation, letters of two cases beyond ASCII): the statistic lists what the literal match
    // over every customer lists.
    for (const auto& [code, name, address] : {std::tuple {u"C20"_s, u"ÄBC 工程"_s, u"北京路 1 号"_s},
             std::tuple {u"C21"_s, u"王小明"_s, u"欧阳路 2 号"_s},
             std::tuple {u"C22"_s, u"äbc\\王"_s, u""_s}}) {
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_buyAddress, F_buyDate) "
                                      "values (:code, :name, :address, :bought)"_s,
            {{u"code"_s, code}, {u"name"_s, name}, {u"address"_s, address}, {u"bought"_s, at(2024, 7, 1)}}));
    }
    // The reference list: a LIKE with likeContains and a backslash escape over every dated row, in
    // F_ID order.
    auto scanned = [&](const QString& field, const QString& text) {
        QStringList found;
        for (const QStringList& row : rows(u"select F_name from t_client where F_buyDate is not null and "_s
                     % field % u" like :p escape '\\' order by F_ID"_s,
                 {{u"p"_s, likeContains(text)}}))
            found << row.value(0);
        return found;
    };
    for (const QString& text : {u"o'brien"_s, u"'"_s, u"50%"_s, u"%"_s, u"a_b"_s, u"_"_s, u"工程"_s, u"王"_s,
             u"äbc"_s, u"Ä"_s, u"\\"_s, u"c\\王"_s}) {
        SCOPED_TRACE(text.toStdString());
        ClientStatFilter f = history({}, {});
        f.conditions.insert(u"edtName"_s, text);
        const QStringList expected = scanned(u"F_name"_s, text);
        EXPECT_EQ(
            names(clientDetailStatement(database->dialect(), ClientStatKind::Service, f, clock.today())),
            expected);
        // Two boxes on indexed fields, each with its own values.
        f.conditions.insert(u"edtBuyAddress"_s, u"路"_s);
        QStringList both;
        for (const QString& n : scanned(u"F_buyAddress"_s, u"路"_s)) {
            if (expected.contains(n))
                both << n;
        }
        EXPECT_EQ(
            names(clientDetailStatement(database->dialect(), ClientStatKind::Service, f, clock.today())),
            both);
    }

    // The record statistics: each record with the first customer of its code.
    int day = 1;
    // Complaint records for five codes on consecutive days of August 2024. C01 has two customers,
    // and the expected names are those of the first customer of each code.
    for (const QString& code : {u"C01"_s, u"C02"_s, u"C20"_s, u"C21"_s, u"C22"_s}) {
        ASSERT_TRUE(database->execSql(u"insert into t_TSrec (F_cltcode, F_tsdate) values (:c, :d)"_s,
            {{u"c"_s, code}, {u"d"_s, at(2024, 8, day++)}}));
    }
    for (const QString& text : {u"o'brien"_s, u"'"_s, u"王"_s, u"王小明"_s, u"äbc"_s, u"Ä"_s, u"同编号"_s}) {
        SCOPED_TRACE(text.toStdString());
        RecordStatFilter f;
        f.conditions.insert(u"edtName"_s, text);
        const QStringList complained {
            u"O'Brien 工程"_s, u"50% 折扣"_s, u"ÄBC 工程"_s, u"王小明"_s, u"äbc\\王"_s};
        QStringList expected;
        for (const QString& n : scanned(u"F_name"_s, text)) {
            if (complained.contains(n))
                expected << n;
        }
        // Both forms: the matching customers joined to their records, and (where the engine counts the
        // matches, with every count taken as many) the records checked one by one.
        for (const int manyCustomers : {SearchPlan::FewHits, 0})
            EXPECT_EQ(
                names(recordStatStatement(*database, RecordStatKind::Complaints, f, manyCustomers)), expected)
                << manyCustomers;
    }
}

// In 2024 the NULL types of C02 and C12 and the empty type of C03 form one group: 200 + 30 + 400 =
// 630 over 3 customers, beside 空调 with C01 100 + C04 800 = 900 over 2.
TEST_P(Statistics, TotalsGroupNullWithEmpty)
{
    const StatStatement s
        = clientTotalsStatement(database->dialect(), 0, thisYear(0, 0), clock.today(), false);
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_amount from ("_s % s.statement.sql % u") q order by "_s
                      % s.order,
                  s.statement.params),
        (QList<QStringList> {{u""_s, u"630"_s, u"3"_s}, {u"空调"_s, u"900"_s, u"2"_s}}));
}

// The change column is a percentage: 空调 goes from 50 to 100, which is +100, and 热水器 goes from
// 25600 to 0, which is -100. The empty group, with 30 against 0, has no change to tell.
TEST_P(Statistics, TotalsBesideTheSamePeriodAYearEarlier)
{
    // 2024-01-01..2024-02-29 against 2023-01-01..2023-02-28: the customer of 1 March 2023 is outside.
    const StatStatement s = clientTotalsStatement(
        database->dialect(), 0, history(QDate(2024, 1, 1), QDate(2024, 2, 29)), clock.today(), true);
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_totalprice_prev, F_amount, F_amount_prev, "
                   "case when F_change is null then 'none' else '' end, coalesce(F_change, 0) from ("_s
                      % s.statement.sql % u") q order by "_s % s.order,
                  s.statement.params),
        (QList<QStringList> {
            {u""_s, u"30"_s, u"0"_s, u"1"_s, u"0"_s, u"none"_s, u"0"_s}, // nothing earlier: no change to tell
            {u"热水器"_s, u"0"_s, u"25600"_s, u"0"_s, u"1"_s, u""_s, u"-100"_s},
            {u"空调"_s, u"100"_s, u"50"_s, u"1"_s, u"1"_s, u""_s, u"100"_s},
        }));

    // Two years beside the two before: 2023 belongs to both periods and counts for each.
    const StatStatement both = clientTotalsStatement(
        database->dialect(), 0, history(QDate(2023, 1, 1), QDate(2024, 12, 31)), clock.today(), true);
    // Current 空调 is C01 100 + C04 800 + C05 1600 + C11 50 = 2550, and the previous 2022..2023
    // holds C05 and C11, which make 1650. 热水器 holds C09 + C10 = 76800 in both periods.
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_totalprice_prev from ("_s % both.statement.sql
                      % u") q order by "_s % both.order,
                  both.statement.params),
        (QList<QStringList> {{u""_s, u"630"_s, u"0"_s}, {u"热水器"_s, u"76800"_s, u"76800"_s},
            {u"空调"_s, u"2550"_s, u"1650"_s}}));

    // A condition restricts both periods.
    const QList<std::pair<QString, QList<QStringList>>> named {
        {u"o'brien"_s, {{u"空调"_s, u"100"_s, u"0"_s}}}, // the earlier 空调 customer is not O'Brien
        {u"A9"_s, {{u"热水器"_s, u"0"_s, u"25600"_s}}},
    };
    for (const auto& [text, expected] : named) {
        SCOPED_TRACE(text.toStdString());
        ClientStatFilter f = history(QDate(2024, 1, 1), QDate(2024, 2, 29));
        f.conditions.insert(u"edtName"_s, text);
        const StatStatement t = clientTotalsStatement(database->dialect(), 0, f, clock.today(), true);
        EXPECT_EQ(rows(u"select F_name, F_totalprice, F_totalprice_prev from ("_s % t.statement.sql
                          % u") q order by "_s % t.order,
                      t.statement.params),
            expected);
    }
}

// The upper bound takes in the whole of its last day, so C01 at 2024-01-01 00:00 makes 空调 1600 +
// 50 + 100 = 1750. The earlier period holds only C08, and there is no empty group because C02, C03
// and C12 all come later.
TEST_P(Statistics, ComparingWithAnOpenBoundKeepsItOpen)
{
    // Everything up to 2024-01-01 against everything up to 2023-01-01.
    const StatStatement s
        = clientTotalsStatement(database->dialect(), 0, history({}, QDate(2024, 1, 1)), clock.today(), true);
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_totalprice_prev from ("_s % s.statement.sql
                      % u") q order by "_s % s.order,
                  s.statement.params),
        (QList<QStringList> {{u"热水器"_s, u"89600"_s, u"12800"_s}, {u"空调"_s, u"1750"_s, u"0"_s}}));
}

TEST_P(Statistics, RecordStatisticsListEachRecordOnce)
{
    const QList<std::tuple<QString, QDateTime, QString>> visits {
        {u"C01"_s, at(2024, 3, 1, 10), u"张三"_s},
        {u"GONE"_s, at(2024, 3, 2, 18), u"李四"_s}, // its customer is gone
        {u""_s, at(2024, 3, 3), u"王五"_s},
        {u"C02"_s, at(2024, 3, 5, 23, 59), u"张三"_s},
    };
    for (const auto& [code, when, emp] : visits) {
        ASSERT_TRUE(
            database->execSql(u"insert into t_HFrec (F_cltcode, F_date, F_empname) values (:c, :d, :e)"_s,
                {{u"c"_s, code}, {u"d"_s, when}, {u"e"_s, emp}}));
    }
    // FewHits is the default form, and a test passes 0 to get the other one.
    auto listed = [&](const RecordStatFilter& f, int manyCustomers = SearchPlan::FewHits) {
        const StatStatement s = recordStatStatement(*database, RecordStatKind::Visits, f, manyCustomers);
        return rows(u"select F_empname, F_name from ("_s % s.statement.sql % u") q order by "_s % s.order,
            s.statement.params);
    };
    RecordStatFilter all;
    // Records whose customer is gone, or whose code is empty, are still listed, with an empty
    // name.
    EXPECT_EQ(listed(all),
        (QList<QStringList> {{u"张三"_s, u"O'Brien 工程"_s}, {u"李四"_s, u""_s}, {u"王五"_s, u""_s},
            {u"张三"_s, u"50% 折扣"_s}}));

    RecordStatFilter days;
    days.fromSet = days.toSet = true;
    days.from = QDate(2024, 3, 2);
    days.to = QDate(2024, 3, 5);
    days.conditions.insert(u"cbbEmpName"_s, u"张"_s);
    // The period takes in the evening of its last day, so the 23:59 record on 5 March counts. The
    // record on 1 March lies outside and the 李四 record does not match the employee text, which
    // leaves one row.
    EXPECT_EQ(listed(days), (QList<QStringList> {{u"张三"_s, u"50% 折扣"_s}}));

    // Either form of a customer condition (see IndexedConditionsFindWhatTheScanFinds).
    for (const int manyCustomers : {SearchPlan::FewHits, 0}) {
        SCOPED_TRACE(manyCustomers);
        RecordStatFilter byCustomer;
        // The leading space is trimmed, so the text matches O'Brien 工程.
        byCustomer.conditions.insert(u"edtName"_s, u" 工程"_s);
        EXPECT_EQ(listed(byCustomer, manyCustomers), (QList<QStringList> {{u"张三"_s, u"O'Brien 工程"_s}}));
        // A record goes with the first customer of its code: the second one's name does not find it.
        byCustomer.conditions.insert(u"edtName"_s, u"同编号"_s);
        EXPECT_TRUE(listed(byCustomer, manyCustomers).isEmpty());
    }
}

TEST_P(Statistics, ComplaintConditionsReachBothTables)
{
    ASSERT_TRUE(database->execSql(u"insert into t_TSrec (F_cltcode, F_tsdate, F_jibie) values "
                                  "('C04', :a, '高'), ('GONE', :b, '高'), ('C04', :c, '低')"_s,
        {{u"a"_s, at(2024, 4, 1, 20)}, {u"b"_s, at(2024, 4, 2)}, {u"c"_s, at(2024, 4, 3)}}));
    RecordStatFilter f;
    f.conditions.insert(u"cbbTSjibie"_s, u"高"_s);
    // 高 matches C04's record from the evening of 1 April and the record whose customer is gone,
    // but not C04's 低 record.
    const StatStatement high = recordStatStatement(*database, RecordStatKind::Complaints, f);
    EXPECT_EQ(rows(u"select F_name from ("_s % high.statement.sql % u") q order by "_s % high.order,
                  high.statement.params),
        (QList<QStringList> {{u"axb 公司"_s}, {u""_s}}));
    f.conditions.insert(u"edthandphone"_s, u"1"_s); // no customer has a mobile number
    // A condition on a customer field drops every record, including the one whose customer is
    // gone.
    const StatStatement none = recordStatStatement(*database, RecordStatKind::Complaints, f);
    EXPECT_TRUE(rows(none.statement.sql, none.statement.params).isEmpty());
}

TEST_P(Statistics, DistributionCountsLargestFirstAndMatchTheList)
{
    DistributionFilter year;
    year.from = QDate(2024, 1, 1);
    year.to = QDate(2024, 12, 31);
    auto counted = [&](const DistributionFilter& f) {
        QList<DistributionRow> result;
        EXPECT_TRUE(countDistribution(*database, 0, f, result));
        QStringList shown;
        for (const DistributionRow& r : result)
            shown << r.value % u'=' % QString::number(r.count);
        return shown;
    };
    // By default, stopped customers are left out and paid ones are kept: in 2024 the empty group
    // holds C02 and C12, and 空调 holds C01 and C04. The same four customers make the detail count
    // below.
    EXPECT_EQ(counted(year), (QStringList {u"=2"_s, u"空调=2"_s}));
    // The chart's total is the detail list's count over the same customers.
    EXPECT_EQ(countAndTotal(clientDetailStatement(
                                database->dialect(), ClientStatKind::Service, thisYear(1, 0), clock.today()))
                  .first,
        u"4"_s);

    DistributionFilter inUse;
    inUse.fromSet = inUse.toSet = false;
    // Without bounds, even C07, which has no date, is counted, so 空调 has 5. Including stopped
    // customers adds C03 and the second C01 to the empty group, raising it from 2 to 4.
    EXPECT_EQ(counted(inUse), (QStringList {u"空调=5"_s, u"热水器=4"_s, u"=2"_s}));
    DistributionFilter everyone = inUse;
    everyone.includeStopped = true;
    EXPECT_EQ(counted(everyone), (QStringList {u"空调=5"_s, u"=4"_s, u"热水器=4"_s}));
}

TEST_P(Statistics, RefusedDistributionIsReported)
{
    ASSERT_TRUE(database->execSql(u"drop table t_client"_s));
    // The list starts non-empty, and the test checks only the return value and the message.
    QList<DistributionRow> result {{u"old"_s, 1}};
    EXPECT_FALSE(countDistribution(*database, 0, DistributionFilter {}, result));
    EXPECT_TRUE(prompter.wasShown(DbMessages::openFailed()));
}

INSTANTIATE_FOR_ENGINES(Statistics);

TEST(StatisticsPeriod, BoundsAndErrors)
{
    const QDate today(2025, 2, 10);
    EXPECT_EQ(clientStatBounds(thisYear(1, 1), today).from, QDate(2025, 1, 1));
    EXPECT_EQ(clientStatBounds(thisYear(1, 1), today).to, QDate(2025, 12, 31));
    EXPECT_EQ(clientStatBounds(history({}, {}), today).from, QDate(1900, 8, 14));
    // Without bounds, the period runs between two fixed dates, the lower of which is C08's date.
    EXPECT_EQ(clientStatBounds(history({}, {}), today).to, QDate(3000, 8, 14));

    EXPECT_FALSE(periodError(history(QDate(2024, 3, 2), QDate(2024, 3, 1))).isEmpty());
    EXPECT_TRUE(periodError(history(QDate(2024, 3, 1), QDate(2024, 3, 1))).isEmpty());
    EXPECT_TRUE(periodError(history({}, QDate(2024, 3, 1))).isEmpty());
    // Under this year the pickers are hidden, so their reversed dates must not count as an error.
    ClientStatFilter hiddenPickers = thisYear(1, 1);
    hiddenPickers.from = QDate(2030, 1, 1);
    hiddenPickers.toSet = true;
    hiddenPickers.to = QDate(2020, 1, 1);
    EXPECT_TRUE(periodError(hiddenPickers).isEmpty()) << "the pickers are hidden under this year";

    // A comparison needs at least one bound, and a reversed period is refused here as well.
    EXPECT_FALSE(compareError(history({}, {})).isEmpty());
    EXPECT_TRUE(compareError(history({}, QDate(2024, 3, 1))).isEmpty());
    EXPECT_FALSE(compareError(history(QDate(2024, 3, 2), QDate(2024, 3, 1))).isEmpty());

    DistributionFilter reversed;
    reversed.from = QDate(2024, 3, 2);
    reversed.to = QDate(2024, 3, 1);
    EXPECT_FALSE(distributionPeriodError(reversed).isEmpty());
    // With the upper bound unticked, the reversed dates no longer form a period, so there is no
    // error.
    reversed.toSet = false;
    EXPECT_TRUE(distributionPeriodError(reversed).isEmpty());
}

TEST(StatisticsPeriod, MemoDate)
{
    const QDate today(2025, 2, 10);
    // Detail statistics write dates with year, month and day characters, while totals use ISO
    // dates. An open bound is written as fixed words.
    EXPECT_EQ(clientStatMemoDate(ClientStatKind::Service, thisYear(1, 1), today),
        u"日    期：自 2025年01月01日 至 2025年12月31日"_s);
    EXPECT_EQ(clientStatMemoDate(ClientStatKind::Totals, thisYear(1, 1), today),
        u"日    期：自 2025-01-01 至 2025-12-31"_s);
    EXPECT_EQ(clientStatMemoDate(ClientStatKind::Gifts, history({}, {}), today),
        u"日    期：自 启用系统 至 当前日期"_s);
    EXPECT_EQ(clientStatMemoDate(ClientStatKind::Service, history(QDate(2024, 3, 9), {}), today),
        u"日    期：自 2024年03月09日 至 当前日期"_s);
}

TEST(StatisticsChart, FoldSmallest)
{
    // Folding sorts by count, largest first, with ties in the order of their value (a before b).
    // Keeping 2 leaves (空) 9 and d 5 and folds a, b and c into one slice of 2 + 2 + 1 = 5. Keeping
    // 0 folds nothing, and keeping 5 of 5 rows leaves all of them.
    const QList<DistributionRow> rows {{u"b"_s, 2}, {u""_s, 9}, {u"a"_s, 2}, {u"c"_s, 1}, {u"d"_s, 5}};
    auto shown = [](const QList<DistributionRow>& folded) {
        QStringList s;
        for (const DistributionRow& r : folded)
            s << distributionLabel(r.value) % u'=' % QString::number(r.count);
        return s;
    };
    EXPECT_EQ(shown(foldSmallest(rows, 2)), (QStringList {u"(空)=9"_s, u"d=5"_s, u"其他=5"_s}));
    EXPECT_EQ(
        shown(foldSmallest(rows, 0)), (QStringList {u"(空)=9"_s, u"d=5"_s, u"a=2"_s, u"b=2"_s, u"c=1"_s}));
    EXPECT_EQ(shown(foldSmallest(rows, 5)).size(), 5);
    EXPECT_TRUE(foldSmallest({}, 3).isEmpty());
}

} // namespace
