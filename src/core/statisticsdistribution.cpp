// The counts of the distribution chart and how few of its slices are kept.
#include "core/statistics.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

bool boundSet(bool set, const QDate& date)
{
    return set && date.isValid();
}

bool largerFirst(const DistributionRow& a, const DistributionRow& b)
{
    return a.count != b.count ? a.count > b.count : a.value < b.value;
}

} // namespace

QString distributionPeriodError(const DistributionFilter& filter)
{
    if (boundSet(filter.fromSet, filter.from) && boundSet(filter.toSet, filter.to) && filter.from > filter.to)
        return u"购买日期的起始日期（%1）晚于终止日期（%2），请重新选择！"_s.arg(
            filter.from.toString(u"yyyy-MM-dd"_s), filter.to.toString(u"yyyy-MM-dd"_s));
    return {};
}

SqlStatement distributionStatement(int dimension, const DistributionFilter& filter)
{
    const QString column
        = distributionDimensions().value(qBound(0, dimension, distributionDimensions().size() - 1)).second;
    SqlStatement s;
    QString where = u"(1=1)"_s;
    // Whole days: the upper bound takes in every time of its day.
    if (boundSet(filter.fromSet, filter.from)) {
        where += u" and F_buyDate >= :buyFrom"_s;
        s.params.insert(u"buyFrom"_s, filter.from);
    }
    if (boundSet(filter.toSet, filter.to)) {
        where += u" and F_buyDate < :buyTo"_s;
        s.params.insert(u"buyTo"_s, filter.to.addDays(1));
    }
    // Within a purchase-date range the statistics' index (the switches, then the date) holds all the
    // grouping needs; "in (false, true)" holds for every row (the switches are never NULL) and lets the
    // engine read that index. Without a range, the chart column's own index (the column, then the
    // use flag) is read alone, in the column's order.
    const bool bounded = boundSet(filter.fromSet, filter.from) || boundSet(filter.toSet, filter.to);
    if (bounded) {
        where += filter.includeStopped ? u" and F_useFlag in (false, true)"_s : u" and F_useFlag = false"_s;
        where += u" and F_IFshoukuan in (false, true)"_s;
    } else if (!filter.includeStopped) {
        where += u" and F_useFlag = false"_s;
    }
    // Grouped by the stored column first (its letter-case rule), then the empty text and NULL taken
    // together as one value.
    s.sql = u"select coalesce(F_name, '') as F_name, sum(F_num) as F_num from (select "_s % column
        % u" as F_name, count(*) as F_num from t_client where "_s % where % u" group by "_s % column
        % u") g group by coalesce(F_name, '') order by F_num desc, F_name"_s;
    return s;
}

bool countDistribution(
    Database& database, int dimension, const DistributionFilter& filter, QList<DistributionRow>& rows)
{
    const SqlStatement s = distributionStatement(dimension, filter);
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!database.openQuery(q, s.sql, s.params))
        return false;
    rows.clear();
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toLongLong()});
    return true;
}

QList<DistributionRow> foldSmallest(const QList<DistributionRow>& rows, int keep)
{
    QList<DistributionRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), largerFirst);
    if (keep <= 0 || sorted.size() <= keep)
        return sorted;
    DistributionRow others {u"其他"_s, 0};
    for (qsizetype i = keep; i < sorted.size(); ++i)
        others.count += sorted[i].count;
    sorted.resize(keep);
    sorted.append(others);
    return sorted;
}
