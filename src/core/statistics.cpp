// The statements of the statistics: periods, conditions, detail lists, totals and the record lists.
#include "core/statistics.h"

#include "core/database.h"
#include "schema/dialect.h"
#include "schema/tables.h"

#include <QStringBuilder>
#include <algorithm>
#include <tuple>

using namespace Qt::StringLiterals;

namespace
{

// The bounds an unticked picker leaves open: the stored empty date below, a far future above.
QDate openFrom()
{
    return QDate(1900, 8, 14);
}

QDate openTo()
{
    return QDate(3000, 8, 14);
}

// "column >= :from and column < :to", the upper bound the day after the last one, so that every time of
// the last day counts (whole days). The values go into params under the two names.
QString dayRange(
    const QString& column, const QDate& from, const QDate& to, const QString& name, SqlParams& params)
{
    params.insert(name % u"From"_s, from);
    params.insert(name % u"To"_s, to.addDays(1));
    return column % u" >= :"_s % name % u"From and "_s % column % u" < :"_s % name % u"To"_s;
}

// Whether the customer list's search index holds the field for contains-searches.
bool searchIndexed(const QString& field)
{
    for (const SearchColumn& c : clientSearchColumns()) {
        if (c.contains && c.field.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The text of a condition box as it applies: trimmed, without NUL characters (never meant, and refused by
// both engines).
QString conditionText(const QMap<QString, QString>& typed, const QString& name)
{
    QString text = typed.value(name).trimmed();
    text.remove(QChar(0));
    return text;
}

// Whether a trigram index finds the rows containing the text through its entries: the text holds three
// letters or digits in a row (a server's trigram index keeps only those; an engine that indexes every
// character, or one with an index of its own for short texts, says so by counting the matches).
bool hasTrigram(const QString& text)
{
    int run = 0;
    for (const char32_t c : text.toUcs4()) {
        run = QChar::isLetterOrNumber(c) ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}

// The contains-clauses of the condition boxes that hold text, each matching its text literally, on the
// columns of one table (the fields unqualified). Where the customer list's search index answers the text
// (see hasTrigram), the list's search condition comes beside, so that the index gives the rows that the
// literal match then checks (the index may ignore more letter case than the match does). The matches are
// read through the index whatever their number: a statistic wants all of them in an order of its own,
// which the index gives faster than a scan even for thousands. The values are bound under names that end
// with the suffix, so that the clauses can appear twice in a statement, each with names of its own.
QString containsClauses(const QList<StatCondition>& offered, const QMap<QString, QString>& typed,
    const SqlDialect& dialect, SqlParams& params, bool readIndex = true, const QString& suffix = {})
{
    QString clauses;
    for (const StatCondition& c : offered) {
        const QString text = conditionText(typed, c.name);
        if (text.isEmpty())
            continue;
        const QString name = u"cond_"_s % c.name % suffix;
        params.insert(name, likeContains(text));
        clauses += u" and "_s % c.field % u" like :"_s % name % u" escape '\\'"_s;
        if (!readIndex || !searchIndexed(c.field))
            continue;
        SqlParams values;
        const SearchPlan plan
            = dialect.searchPlan(c.field, text, false, u"index_"_s % c.name % suffix, values);
        if (!plan.hitCount.isEmpty() || hasTrigram(text)) {
            clauses += u" and "_s % plan.condition;
            params.insert(values);
        }
    }
    return clauses;
}

QList<StatCondition> offeredConditions(const QStringList& names)
{
    QList<StatCondition> offered;
    for (const StatCondition& c : clientStatConditions()) {
        if (names.contains(c.name))
            offered << c;
    }
    return offered;
}

// The use-state and payment clauses of the choices. "All" says "in (false, true)": it holds for every row
// (the switches are never NULL) and lets the engine read the statistics' index, which the switches lead.
QString choiceClauses(int useState, int payment)
{
    static const QString flagValues[] = {u" in (false, true)"_s, u" = false"_s, u" = true"_s};
    return u" and F_useFlag"_s % flagValues[qBound(0, useState, 2)] % u" and F_IFshoukuan"_s
        % flagValues[qBound(0, payment, 2)];
}

// Everything but the period that restricts a customer statistic of the kind (values bound under names
// ending with the suffix).
QString filterClauses(const ClientStatDefinition& def, const ClientStatFilter& filter,
    const SqlDialect& dialect, SqlParams& params, const QString& suffix = {})
{
    QString clauses = containsClauses(
        offeredConditions(def.conditions), filter.conditions, dialect, params, true, suffix);
    return clauses
        % (def.stateChoices ? choiceClauses(filter.useState, filter.payment) : choiceClauses(0, 0));
}

const QStringList& summedColumns()
{
    static const QStringList columns {
        u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s, u"F_shouKuan"_s, u"F_ERfukuan"_s, u"F_HTweikuan"_s};
    return columns;
}

// The grouping of the totals with one period: sums per value of the column as it is stored, then the
// empty text and NULL taken together (grouping the stored column keeps the engine's letter-case rule and
// lets it read the column's index).
QString plainTotals(const QString& column, const QString& where)
{
    QStringList inner {column % u" as F_name"_s};
    QStringList outer {u"coalesce(F_name, '') as F_name"_s};
    for (const QString& c : summedColumns()) {
        inner << u"sum("_s % c % u") as "_s % c;
        outer << u"sum("_s % c % u") as "_s % c;
    }
    return u"select "_s % outer.join(u", "_s) % u" from (select "_s % inner.join(u", "_s)
        % u" from t_client where "_s % where % u" group by "_s % column
        % u") g group by coalesce(F_name, '')"_s;
}

// A part of the purchase dates of a comparison (whole days, both inclusive; empty when from lies after to)
// and the periods it belongs to.
struct ComparedPart {
    QString where;
    bool current;
    bool earlier;
};

// The grouping of the totals beside the same period a year earlier. The customers of each part of the two
// periods (the earlier one alone, both, the current one alone) are grouped on their own, as the totals of
// one period are (reading the column's index in its order), and each part's sums are added to the
// periods it belongs to: every customer is read once, also when the periods overlap (a period longer than
// a year), where a customer counts for both. A value found in one period only has 0 for the other's sums.
QString comparedTotals(const QString& column, const QList<ComparedPart>& parts)
{
    QStringList grouped;
    for (const ComparedPart& part : parts) {
        QStringList sums {column % u" as F_name"_s};
        for (const QString& c : summedColumns())
            sums << (part.current ? u"sum("_s % c % u')' : u"0"_s) % u" as "_s % c;
        for (const QString& c : summedColumns())
            sums << (part.earlier ? u"sum("_s % c % u')' : u"0"_s) % u" as "_s % c % u"_prev"_s;
        grouped << u"select "_s % sums.join(u", "_s) % u" from t_client where "_s % part.where
                % u" group by "_s % column;
    }
    QStringList outer {u"coalesce(F_name, '') as F_name"_s};
    for (const QString& c : summedColumns())
        outer << u"coalesce(sum("_s % c % u"), 0) as "_s % c;
    for (const QString& c : summedColumns())
        outer << u"coalesce(sum("_s % c % u"_prev), 0) as "_s % c % u"_prev"_s;
    outer << u"case when coalesce(sum(F_totalprice_prev), 0) = 0 then null else (coalesce(sum(F_totalprice), "
             u"0) - sum(F_totalprice_prev)) * 100.0 / sum(F_totalprice_prev) end as F_change"_s;
    return u"select "_s % outer.join(u", "_s) % u" from ("_s % grouped.join(u" union all "_s)
        % u") g group by coalesce(F_name, '')"_s;
}

// The earlier period of a comparison: each bound a year back (29 February to 28 February); a bound that
// the operator left open stays open.
DateBounds earlierBounds(const ClientStatFilter& filter, const DateBounds& bounds)
{
    DateBounds earlier {bounds.from.addYears(-1), bounds.to.addYears(-1)};
    if (!filter.thisYear && !(filter.fromSet && filter.from.isValid()))
        earlier.from = bounds.from;
    if (!filter.thisYear && !(filter.toSet && filter.to.isValid()))
        earlier.to = bounds.to;
    return earlier;
}

// Whether a condition on the customer's columns holds text.
bool hasCustomerCondition(const RecordStatDefinition& def, const RecordStatFilter& filter)
{
    for (const StatCondition& c : def.conditions) {
        if (c.field.startsWith(u"c."_s) && !filter.conditions.value(c.name).trimmed().isEmpty())
            return true;
    }
    return false;
}

// How many customers the conditions on the customers' texts match at the fewest (-1: no condition could
// be counted), and whether every count was the engine's own (see countSearchHits) rather than one through
// the index condition (for an engine without a count of its own whose index answers the text, see
// hasTrigram). Counted up to `cap` or more.
struct MatchingCustomers {
    int fewest = -1;
    bool engineCounted = true;
};

MatchingCustomers matchingCustomers(
    Database& database, const QList<StatCondition>& conditions, const RecordStatFilter& filter, int cap)
{
    MatchingCustomers matching;
    for (const StatCondition& c : conditions) {
        const QString text = conditionText(filter.conditions, c.name);
        if (text.isEmpty() || !searchIndexed(c.field))
            continue;
        SqlParams values;
        SearchPlan plan = database.dialect().searchPlan(c.field, text, false, u"count"_s, values);
        const bool own = !plan.hitCount.isEmpty();
        if (!own && hasTrigram(text)) {
            plan.hitCount = u"select count(*) from (select 1 from t_client where "_s % plan.condition
                % u" limit "_s % QString::number(std::max(cap, 1)) % u") m"_s;
        }
        const int hits = countSearchHits(database, {plan}, values);
        if (hits < 0)
            continue;
        matching.engineCounted &= own;
        if (matching.fewest < 0 || hits < matching.fewest)
            matching.fewest = hits;
    }
    return matching;
}

} // namespace

DateBounds clientStatBounds(const ClientStatFilter& filter, const QDate& today)
{
    if (filter.thisYear)
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    return {filter.fromSet && filter.from.isValid() ? filter.from : openFrom(),
        filter.toSet && filter.to.isValid() ? filter.to : openTo()};
}

QString periodError(const ClientStatFilter& filter)
{
    if (filter.thisYear || !filter.fromSet || !filter.toSet || !filter.from.isValid() || !filter.to.isValid())
        return {};
    if (filter.from > filter.to)
        return u"统计日期的起始日期（%1）晚于终止日期（%2），请重新选择！"_s.arg(
            filter.from.toString(u"yyyy-MM-dd"_s), filter.to.toString(u"yyyy-MM-dd"_s));
    return {};
}

QString compareError(const ClientStatFilter& filter)
{
    const QString period = periodError(filter);
    if (!period.isEmpty())
        return period;
    const bool fromOpen = !(filter.fromSet && filter.from.isValid());
    const bool toOpen = !(filter.toSet && filter.to.isValid());
    if (!filter.thisYear && fromOpen && toOpen)
        return u"“历史”未选择起止日期，无法与上年同期比较；请选择统计日期。"_s;
    return {};
}

StatStatement clientDetailStatement(
    const SqlDialect& dialect, ClientStatKind kind, const ClientStatFilter& filter, const QDate& today)
{
    const ClientStatDefinition& def = clientStatDefinition(kind);
    const DateBounds bounds = clientStatBounds(filter, today);
    StatStatement s;
    s.statement.sql = u"select * from t_client where "_s
        % dayRange(u"F_buyDate"_s, bounds.from, bounds.to, u"buy"_s, s.statement.params)
        % filterClauses(def, filter, dialect, s.statement.params);
    s.order = u"F_ID ASC"_s;
    return s;
}

StatStatement clientTotalsStatement(const SqlDialect& dialect, int dimension, const ClientStatFilter& filter,
    const QDate& today, bool compare)
{
    const QString column
        = totalsDimensions().value(qBound(0, dimension, totalsDimensions().size() - 1)).second;
    const ClientStatDefinition& def = clientStatDefinition(ClientStatKind::Totals);
    const DateBounds bounds = clientStatBounds(filter, today);
    StatStatement s;
    SqlParams& params = s.statement.params;
    if (!compare) {
        s.statement.sql = plainTotals(column,
            dayRange(u"F_buyDate"_s, bounds.from, bounds.to, u"buy"_s, params)
                % filterClauses(def, filter, dialect, params));
    } else {
        // The earlier period never starts or ends after the current one.
        const DateBounds earlier = earlierBounds(filter, bounds);
        const QList<std::tuple<QDate, QDate, bool, bool, QString>> parts {
            {earlier.from, std::min(earlier.to, bounds.from.addDays(-1)), false, true, u"prev"_s},
            {bounds.from, earlier.to, true, true, u"both"_s},
            {std::max(bounds.from, earlier.to.addDays(1)), bounds.to, true, false, u"cur"_s}};
        QList<ComparedPart> where;
        for (const auto& [from, to, current, inEarlier, name] : parts) {
            where.append({dayRange(u"F_buyDate"_s, from, to, name, params)
                    % filterClauses(def, filter, dialect, params, u'_' % name),
                current, inEarlier});
        }
        s.statement.sql = comparedTotals(column, where);
    }
    s.order = u"F_name ASC"_s;
    return s;
}

StatStatement recordStatStatement(
    Database& database, RecordStatKind kind, const RecordStatFilter& filter, int manyCustomers)
{
    const RecordStatDefinition& def = recordStatDefinition(kind);
    const bool visits = kind == RecordStatKind::Visits;
    const QString table = visits ? u"t_HFrec"_s : u"t_TSrec"_s;
    const QString dateField = visits ? u"F_date"_s : u"F_tsdate"_s;
    StatStatement s;
    SqlParams& params = s.statement.params;
    QString where = u"(1=1)"_s;
    if (filter.fromSet && filter.from.isValid()) {
        where += u" and t."_s % dateField % u" >= :recFrom"_s;
        params.insert(u"recFrom"_s, filter.from);
    }
    if (filter.toSet && filter.to.isValid()) {
        where += u" and t."_s % dateField % u" < :recTo"_s;
        params.insert(u"recTo"_s, filter.to.addDays(1));
    }
    QList<StatCondition> recordConditions;
    QList<StatCondition> customerConditions;
    for (StatCondition c : def.conditions) {
        if (c.field.startsWith(u"c."_s)) {
            c.field = c.field.mid(2);
            customerConditions << c;
        } else {
            recordConditions << c;
        }
    }
    const SqlDialect& dialect = database.dialect();
    where += containsClauses(recordConditions, filter.conditions, dialect, params);
    // Each record once, with the first customer (lowest F_ID) of its code, since codes may be shared; a
    // record without a code, or whose customer is gone, keeps empty customer columns.
    auto customerOf = [](const QString& alias) -> QString {
        return alias % u".F_code = t.F_cltcode and "_s % alias % u".F_code <> ''"_s;
    };
    // The customer's columns looked up for the rows read only: a count or a page of the list does not
    // touch the customers.
    QStringList lookedUp;
    for (const QString& column :
        {u"F_name"_s, u"F_buyaddress"_s, u"F_area"_s, u"F_phone"_s, u"F_handphone"_s}) {
        lookedUp << u"(select c."_s % column % u" from t_client c where "_s % customerOf(u"c"_s)
                % u" order by c.F_ID limit 1) as "_s % column;
    }
    QString body = u"select "_s % lookedUp.join(u", "_s) % u", t.* from "_s % table % u" t"_s;
    if (hasCustomerCondition(def, filter)) {
        const MatchingCustomers matching
            = matchingCustomers(database, customerConditions, filter, manyCustomers);
        const bool many = matching.fewest >= 0 && matching.fewest >= manyCustomers;
        if (many && matching.engineCounted) {
            // Many customers match: the records are read in the list's order, each checked against its
            // first customer, and a page of them turns up within a few thousand records. Reading the
            // index for every match and sorting all their records would take seconds.
            where += u" and exists (select 1 from t_client c where c.F_ID = (select k.F_ID from t_client k "
                     u"where "_s
                % customerOf(u"k"_s) % u" order by k.F_ID limit 1)"_s
                % containsClauses(customerConditions, filter.conditions, dialect, params, false) % u')';
        } else {
            // Few customers match (or how many is unknown): the customers that match are joined to their
            // records, each the first of its code (no customer of the same code with a lower F_ID); a
            // record without a customer is left out by any condition. A lookup of the first customer per
            // record would run once for each of the table's records. The conditions on the customers
            // are those of a search of the customer table alone, so that they can read its search index.
            // Where many match by a count through the index condition, the literal match is left alone:
            // that engine's planner then judges it common and reads the records in the list's order by
            // itself, while beside the index condition it takes the matches for few and sorts them all
            // (and a check per record, as above, makes its count of the list take half a minute).
            body = u"select c.F_name, c.F_buyaddress, c.F_area, c.F_phone, c.F_handphone, t.* from "_s % table
                % u" t join (select * from t_client where (1=1)"_s
                % containsClauses(customerConditions, filter.conditions, dialect, params, !many)
                % u") c on "_s % customerOf(u"c"_s)
                % u" and not exists (select 1 from t_client k where k.F_code = c.F_code and k.F_ID < c.F_ID)"_s;
        }
    }
    s.statement.sql = u"select * from ("_s % body % u" where "_s % where % u") r"_s;
    s.order = dateField % u" ASC, F_ID ASC"_s;
    return s;
}
