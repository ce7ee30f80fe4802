/*
 * Finds the list position of the first row meeting a condition by running SQL over the whole
 * statement. find merges the statement's parameters with the condition's own, then either searches
 * key ranges from the starting row and places the match with positionOf, or falls back to
 * numbering every row in findNumbered. m_valueAt gives the key values of the starting row. The
 * statement is held by reference and must outlive the finder.
 */
#include "grids/rowfinder.h"

#include "core/database.h"
#include "grids/keyranges.h"
#include "grids/pagedqueries.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

RowFinder::RowFinder(Database& database, const PagedStatement& statement, int rowCount, ValueAt valueAt)
    : m_database(database)
    , m_statement(statement)
    , m_rowCount(rowCount)
    , m_valueAt(std::move(valueAt))
{
}

int RowFinder::findValue(const QString& field, const QVariant& value) const
{
    // A value search always starts at row 0.
    return find(field % u" = :qb_value"_s, {{u"qb_value"_s, value}}, 0);
}

int RowFinder::findPrefix(const QString& field, const QString& prefix, int fromRow) const
{
    // Both sides are lowered, and likePrefix's output is matched with a backslash as the LIKE
    // escape.
    return find(u"lower(cast("_s % field % u" as text)) like :qb_prefix escape '\\'"_s,
        {{u"qb_prefix"_s, likePrefix(prefix.toLower())}}, fromRow);
}

int RowFinder::find(const QString& condition, const SqlParams& extra, int fromRow) const
{
    // An empty list gives -1 without a query.
    if (m_rowCount == 0)
        return -1;
    SqlParams params = m_statement.params;
    params.insert(extra);
    const auto keys = m_statement.uniqueKeys();
    if (!keys)
        return findNumbered(condition, params, fromRow);
    QStringList keyFields;
    for (const SortKey& k : *keys)
        keyFields << k.field;
    // One empty range stands for the whole list.
    QStringList ranges {QString()};
    // A start of 0, or one outside the rows counted, searches the whole list.
    if (fromRow > 0 && fromRow < m_rowCount) {
        QVariantList here;
        for (const QString& f : std::as_const(keyFields))
            here << m_valueAt(fromRow, f);
        const KeyRanges around(*keys, here, nullsFirstAscending());
        ranges = around.fromHereOn();
        params.insert(around.params());
    }
    // The first range that yields a row decides; a failed query ends the search with -1.
    for (const QString& range : std::as_const(ranges)) {
        QSqlQuery result;
        if (!query(result, m_statement.firstMatchStatement(keyFields, condition, range), params))
            return -1;
        if (result.next()) {
            QVariantList found;
            for (int i = 0; i < keyFields.size(); ++i)
                found << result.value(i);
            return positionOf(*keys, found);
        }
    }
    return -1;
}

// Without keys that place every row, the rows are numbered in list order.
int RowFinder::findNumbered(const QString& condition, SqlParams params, int fromRow) const
{
    // A negative start counts as 0.
    params.insert(u"qb_from"_s, std::max(0, fromRow));
    QSqlQuery result;
    if (!query(result, m_statement.rowNumberStatement(condition), params) || !result.next()
        || result.value(0).isNull())
        return -1;
    // Row numbers start at 1: number 5 is row 4. A row past the count the model holds gives -1.
    const int row = result.value(0).toInt() - 1;
    return row < m_rowCount ? row : -1;
}

// The position of a row in the list as shown: the rows before it counted by its order keys.
int RowFinder::positionOf(const QList<SortKey>& keys, const QVariantList& values) const
{
    const KeyRanges ranges(keys, values, nullsFirstAscending());
    const QStringList before = ranges.before();
    // No range before the row means nothing precedes it, so it is row 0.
    if (before.isEmpty())
        return 0;
    SqlParams params = m_statement.params;
    params.insert(ranges.params());
    QSqlQuery result;
    if (!query(result, m_statement.rangeCountStatement(before), params) || !result.next())
        return -1;
    // The rows before are the index: three rows before gives row 3.
    const int row = result.value(0).toInt();
    return row < m_rowCount ? row : -1;
}

bool RowFinder::nullsFirstAscending() const
{
    // Not known: asked again next time.
    return ::nullsFirstAscending(databaseRunner(m_database), m_database.dialect().qtDriver()).value_or(false);
}

bool RowFinder::query(QSqlQuery& result, const QString& sql, const SqlParams& params) const
{
    QString error;
    if (databaseRunner(m_database)(result, sql, params, &error))
        return true;
    qWarning("Finding a row failed: %s\n%s", qPrintable(sql), qPrintable(error));
    return false;
}
