#include "core/distributioncustomers.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// "F_x is null or F_x = ''" without a function around the column, so an index on it stays usable.
QString emptyValue(const QString& column)
{
    return u"("_s % column % u" is null or "_s % column % u" = '')"_s;
}

QString groupCondition(const QString& column, const DistributionGroup& group, SqlParams& params)
{
    if (!group.others) {
        if (group.value.isEmpty())
            return emptyValue(column);
        params.insert(u"groupValue"_s, group.value);
        return column % u" = :groupValue"_s;
    }
    bool emptyShown = false;
    QStringList placeholders;
    for (const QString& value : group.shownValues) {
        if (value.isEmpty()) {
            emptyShown = true;
            continue;
        }
        const QString name = u"shown"_s + QString::number(placeholders.size());
        placeholders << u":"_s + name;
        params.insert(name, value);
    }
    const QString notShown
        = placeholders.isEmpty() ? QString() : column % u" not in ("_s % placeholders.join(u", "_s) % u")"_s;
    if (emptyShown) {
        const QString filled = u"("_s % column % u" is not null and "_s % column % u" <> '')"_s;
        return notShown.isEmpty() ? filled : u"("_s % filled % u" and "_s % notShown % u")"_s;
    }
    // NULL is never "not in" anything: the empty values join the group explicitly.
    return notShown.isEmpty() ? u"(1=1)"_s : u"("_s % emptyValue(column) % u" or "_s % notShown % u")"_s;
}

} // namespace

SqlStatement distributionCustomersStatement(
    int dimension, const DistributionFilter& filter, const DistributionGroup& group)
{
    SqlStatement s;
    const QString column = distributionDimensions().value(dimension).second;
    if (column.isEmpty())
        return s;
    s.sql = u"select * from t_client where "_s % groupCondition(column, group, s.params);
    // Whole days: the upper bound takes in every time of its day.
    if (filter.fromSet) {
        s.sql += u" and F_buyDate >= :fromDate"_s;
        s.params.insert(u"fromDate"_s, filter.from);
    }
    if (filter.toSet) {
        s.sql += u" and F_buyDate < :toDate"_s;
        s.params.insert(u"toDate"_s, filter.to.addDays(1));
    }
    if (!filter.includeStopped)
        s.sql += u" and F_useFlag = false"_s;
    return s;
}
