/*
 * Runs the statements that PagedStatement writes, through a StatementRunner that either executes
 * on a given connection or hands the query to the Database. Results come back as Rows, the count
 * and lower-cased sums. readPage chooses among three ways to read a page: OFFSET from the start,
 * OFFSET from the end with the rows reversed, or key ranges read on from an anchor row through
 * KeyRanges. nullsFirstAscending probes the engine once per driver, and its cache is shared by all
 * threads under a mutex.
 */
#include "grids/pagedqueries.h"

#include "grids/keyranges.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <algorithm>
#include <mutex>

using namespace Qt::StringLiterals;

bool runStatement(QSqlDatabase& db, const SqlDialect& dialect, QSqlQuery& query, const QString& sql,
    const SqlParams& params, QString* error)
{
    // A new forward-only query on db is created for every run, so nothing carries over from an
    // earlier one. The parameter names are bound with a leading ':', and each value first passes
    // through the dialect.
    query = QSqlQuery(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            query.bindValue(u':' % it.key(), dialect.bindable(it.value()));
        ok = query.exec();
    }
    // The error text is written only when a statement fails and the caller asked for it.
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

StatementRunner connectionRunner(QSqlDatabase& db, const SqlDialect& dialect)
{
    // The runner holds db and dialect by reference, so both must outlive it.
    return [&db, &dialect](QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error) {
        return runStatement(db, dialect, query, sql, params, error);
    };
}

StatementRunner databaseRunner(Database& database)
{
    return [&database](QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error) {
        // The query is reset and set forward-only before the data module runs the statement.
        query = QSqlQuery();
        query.setForwardOnly(true);
        return database.run(query, sql, params, error);
    };
}

bool readFields(const StatementRunner& run, PagedStatement& statement, QString* error)
{
    QSqlQuery query;
    // The fields statement matches no row, so only the shape of the result is read. fields and
    // boolFields are rebuilt in the same order, one entry per column.
    if (!run(query, statement.fieldsStatement(), statement.params, error))
        return false;
    const QSqlRecord record = query.record();
    statement.fields.clear();
    statement.boolFields.clear();
    for (int i = 0; i < record.count(); ++i) {
        statement.fields << record.fieldName(i);
        statement.boolFields << (record.field(i).metaType().id() == QMetaType::Bool);
    }
    return true;
}

namespace
{

// Appends to rows without clearing them, so several ranges can fill one page.
bool readRows(QSqlQuery& query, Rows& rows)
{
    const int n = query.record().count();
    while (query.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << query.value(i);
        rows << std::move(row);
    }
    return true;
}

bool readOffsetPage(const StatementRunner& run, const PagedStatement& statement, const QString& sql,
    qint64 offset, int limit, Rows& rows, QString* error)
{
    SqlParams params = statement.params;
    // The named limit and offset are the ones pageStatement and backwardPageStatement write into
    // their SQL.
    params.insert(u"qb_limit"_s, limit);
    params.insert(u"qb_offset"_s, offset);
    QSqlQuery query;
    return run(query, sql, params, error) && readRows(query, rows);
}

// The rows of the key ranges in turn (each in reading order), up to the limit.
bool readRanges(const StatementRunner& run, const PagedStatement& statement, const KeyRanges& around,
    const QStringList& ranges, bool backwards, int limit, Rows& rows, QString* error)
{
    SqlParams params = statement.params;
    // The row's key values are bound alongside the statement's own parameters.
    params.insert(around.params());
    for (const QString& range : ranges) {
        // Each range is asked only for the rows still missing. For example, with a limit of 200
        // where the first range gave 150, the next one asks for 50. Once the page is full, the
        // remaining ranges are not run.
        const int wanted = limit - int(rows.size());
        if (wanted <= 0)
            break;
        params.insert(u"qb_limit"_s, wanted);
        QSqlQuery query;
        if (!run(query, statement.rangePageStatement(range, backwards), params, error)
            || !readRows(query, rows))
            return false;
    }
    return true;
}

// The key values of the row offset rows from the start of the list (or from its end); empty when the
// list has no such row (any more).
bool readKeysAt(const StatementRunner& run, const PagedStatement& statement, qint64 offset, bool backwards,
    QVariantList& keys, QString* error)
{
    SqlParams params = statement.params;
    params.insert(u"qb_offset"_s, offset);
    QSqlQuery query;
    if (!run(query, statement.keysAtStatement(backwards), params, error))
        return false;
    // An offset past the end gives no row and leaves keys empty, which the caller takes as "no
    // such row any more".
    keys.clear();
    if (query.next()) {
        for (int i = 0; i < query.record().count(); ++i)
            keys << query.value(i);
    }
    return true;
}

} // namespace

bool readPage(const StatementRunner& run, const PagedStatement& statement, const PageRequest& request,
    Rows& rows, QString* error)
{
    rows.clear();
    rows.reserve(request.pageSize);
    // The offset is computed in 64 bits, so a large page number times the page size does not
    // overflow an int.
    const qint64 first = qint64(request.page) * request.pageSize;
    const std::optional<QList<SortKey>> keys = statement.uniqueKeys();
    const bool counted = request.count >= 0;
    // Counted, the page holds what is left of the list, at most one page. For example, with 1050
    // rows, pages of 200 and page 5: first is 1000, wanted is 50 and fromEnd is 0.
    const int wanted
        = counted ? int(std::clamp<qint64>(request.count - first, 0, request.pageSize)) : request.pageSize;
    const qint64 fromEnd = counted ? request.count - first - wanted : -1;
    // Without keys that place every row, near the start, or for a page past the end, the page is
    // read by plain OFFSET from the start.
    if (!keys || first < request.nearRows || wanted == 0)
        return readOffsetPage(
            run, statement, statement.pageStatement(), first, request.pageSize, rows, error);
    // Near the end the list is read backwards by offset from its end and the rows are turned back
    // into list order. In the example above this is offset 0 with a limit of 50.
    if (counted && fromEnd < request.nearRows) {
        if (!readOffsetPage(run, statement, statement.backwardPageStatement(), fromEnd, wanted, rows, error))
            return false;
        std::reverse(rows.begin(), rows.end());
        return true;
    }
    QVariantList anchor = request.anchorKeys;
    // An anchor Before means the known row lies just before the page, so reading goes on after it.
    // An anchor After means reading goes backwards from the row after the page.
    bool after = request.anchor == PageRequest::Anchor::Before;
    bool inclusive = false;
    // Having no anchor, or anchor keys of the wrong count, means the page's own boundary row must
    // first be found by offset, and it then belongs to the page (inclusive).
    if (request.anchor == PageRequest::Anchor::None || anchor.size() != keys->size()) {
        // No neighbour in memory: the page's first row (or, in the second half, its last) by its keys.
        after = !counted || first + wanted / 2 <= request.count / 2;
        inclusive = true;
        if (!readKeysAt(run, statement, after ? first : fromEnd, !after, anchor, error))
            return false;
        // If the list has shrunk and no row is found there, the page falls back to plain OFFSET.
        if (anchor.size() != keys->size())
            return readOffsetPage(
                run, statement, statement.pageStatement(), first, request.pageSize, rows, error);
    }
    const KeyRanges around(*keys, anchor, request.nullsFirstAscending);
    QStringList ranges;
    if (after) {
        ranges = around.fromHereOn();
        if (!inclusive)
            ranges.removeFirst();
    } else {
        const QStringList before = around.before();
        if (inclusive)
            ranges << around.fromHereOn().first();
        // The parts of before are reversed so that reading goes outward from the row. The deeper
        // parts share more equal keys and lie nearer to it.
        for (auto it = before.crbegin(); it != before.crend(); ++it)
            ranges << *it;
    }
    // Forwards the read asks for a full page; backwards it asks for only the rows the page holds.
    // The backward rows are reversed into list order.
    if (!readRanges(run, statement, around, ranges, !after, after ? request.pageSize : wanted, rows, error))
        return false;
    if (!after)
        std::reverse(rows.begin(), rows.end());
    return true;
}

std::optional<bool> nullsFirstAscending(const StatementRunner& run, const QString& qtDriver)
{
    static std::mutex mutex;
    static QHash<QString, bool> known;
    {
        std::lock_guard lock(mutex);
        if (const auto it = known.constFind(qtDriver); it != known.cend())
            return *it;
    }
    QSqlQuery probe;
    QString error;
    // Sorts a 1 and a NULL ascending and keeps the first row: NULL there means NULL sorts first. A
    // failed probe is not cached, so it is asked again next time.
    if (!run(probe, u"select x from (select 1 as x union all select null as x) t order by x limit 1"_s, {},
            &error)
        || !probe.next())
        return std::nullopt;
    const bool first = probe.value(0).isNull();
    std::lock_guard lock(mutex);
    known.insert(qtDriver, first);
    return first;
}

std::optional<int> readCount(const StatementRunner& run, const PagedStatement& statement, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.countStatement(), statement.params, error) || !query.next())
        return std::nullopt;
    // Nothing is returned when the statement fails or gives no row.
    return query.value(0).toInt();
}

std::optional<int> readTotals(const StatementRunner& run, const PagedStatement& statement,
    const QStringList& sumFields, QHash<QString, double>& sums, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.totalsStatement(sumFields), statement.params, error) || !query.next())
        return std::nullopt;
    // Column 0 is the count and the sums follow from column 1. A sum over no rows comes back NULL
    // and becomes 0.0. sums is not cleared, so entries for other fields stay.
    for (int i = 0; i < sumFields.size(); ++i)
        sums.insert(sumFields[i].toLower(), query.value(i + 1).toDouble());
    return query.value(0).toInt();
}

bool readSums(const StatementRunner& run, const PagedStatement& statement, const QStringList& sumFields,
    QHash<QString, double>& sums, QString* error)
{
    QSqlQuery query;
    if (!run(query, statement.sumStatement(sumFields), statement.params, error) || !query.next())
        return false;
    // The same as readTotals without the count, so the sums start at column 0.
    for (int i = 0; i < sumFields.size(); ++i)
        sums.insert(sumFields[i].toLower(), query.value(i).toDouble());
    return true;
}
