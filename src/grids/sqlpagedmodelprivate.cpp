/*
 * Drives the loading cycle, in which each new statement or order gets a generation. scheduleLoad
 * queues startLoad, which posts an Open job to loader and, unless only the order changed, a Count
 * job carrying the footer sums to totalsLoader. Results return through applyResults on the model's
 * thread, where anything not of the newest generation is dropped. applyOpen resets the model with
 * the first page, applyCount inserts or removes rows, and applySums and applyPage fill in. Count
 * and rows can arrive in either order, so a count or sums that come before their rows wait in
 * early until applyOpen takes them.
 */
#include "grids/sqlpagedmodelprivate.h"

#include "core/prompts.h"

using namespace Qt::StringLiterals;

// Runs synchronously on the main connection, so a bad statement fails inside setQuery or refresh
// before any load is queued.
bool SqlPagedModel::Private::probe(PagedStatement& statement, QString* error)
{
    return readFields(databaseRunner(database()), statement, error);
}

// Logs the SQL with its error, then shows the user the generic open-failed message through the
// database's prompter.
void SqlPagedModel::Private::report(const QString& sql, const QString& error)
{
    qWarning("SQL failed: %s\n%s", qPrintable(sql), qPrintable(error));
    database().prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
}

void SqlPagedModel::Private::fail(const QString& error)
{
    // The new generation discards results still on the way. With startQueued, loading and counting
    // cleared, a queued startLoad does nothing and waitForLoaded has nothing to wait for.
    newGeneration();
    startQueued = false;
    loading = false;
    counting = false;
    q->beginResetModel();
    shown = Shown();
    shown.generation = newest;
    // Automatic columns are cleared and grid columns kept. mapColumns is not run, so columnField
    // is empty and data() finds -1 for every column.
    if (autoColumns)
        q->m_columns.clear();
    q->m_open = false;
    q->endResetModel();
    Q_EMIT q->queryFailed(error);
}

void SqlPagedModel::Private::scheduleLoad()
{
    // Every call starts a new generation, but only one startLoad is queued. For example, setQuery
    // followed by setOrderBy in the same step gives two generations and a single load of the
    // second.
    newGeneration();
    loading = true;
    if (startQueued)
        return;
    startQueued = true;
    QMetaObject::invokeMethod(
        q, [this] { startLoad(); }, Qt::QueuedConnection);
}

bool SqlPagedModel::Private::sameListShown() const
{
    // Generation 0 means nothing has been shown yet. Only a counted list counts as the same, so a
    // list whose count never arrived is counted again.
    return shown.generation != 0 && shown.counted && shown.statement.body == plan.body
        && shown.statement.params == plan.params;
}

void SqlPagedModel::Private::startLoad()
{
    // A clear() or fail() after queuing, or a waitForLoaded that already ran the load, has cleared
    // startQueued, so the queued call returns at once.
    if (!startQueued)
        return;
    startQueued = false;
    LoadJob job;
    job.kind = LoadJob::Kind::Open;
    job.generation = newest;
    job.statement = plan;
    job.page.pageSize = pageSize;
    // Only the order changed: the count and the sums stand.
    job.sameList = !needCount && sameListShown();
    // For the same list the shown count is passed on; otherwise -1 marks it as unknown.
    job.page.count = job.sameList ? shown.count : -1;
    // Any count or sums kept for an earlier generation are discarded.
    early = {};
    loader.start(database().connection().connectionName());
    loader.post(job);
    // counting tells waitForLoaded whether to wait on totalsLoader as well.
    counting = !job.sameList;
    if (counting) {
        LoadJob count = job;
        count.kind = LoadJob::Kind::Count;
        count.sumFields = sumFieldsOf(plan);
        totalsLoader.start(database().connection().connectionName());
        totalsLoader.post(count);
    }
}

QStringList SqlPagedModel::Private::sumFieldsOf(const PagedStatement& statement) const
{
    QStringList fields;
    // Names are resolved to the statement's spelling and duplicates are dropped, so "F_AMT" and
    // "f_amt" give one entry.
    for (const QString& f : std::as_const(sumFields)) {
        const int at = fieldIndex(statement.fields, f);
        if (at >= 0 && !fields.contains(statement.fields[at]))
            fields << statement.fields[at];
    }
    return fields;
}

void SqlPagedModel::Private::postSums(quint64 generation, const PagedStatement& statement)
{
    const QStringList fields = sumFieldsOf(statement);
    // With no footer field in the statement no job is posted, and no sumsChanged follows.
    if (fields.isEmpty())
        return;
    LoadJob job;
    job.kind = LoadJob::Kind::Sums;
    job.generation = generation;
    job.statement = statement;
    job.sumFields = fields;
    totalsLoader.start(database().connection().connectionName());
    totalsLoader.post(job);
}

void SqlPagedModel::Private::mapColumns()
{
    if (autoColumns) {
        q->m_columns.clear();
        for (const QString& f : std::as_const(shown.statement.fields)) {
            GridColumn c;
            c.fieldName = f;
            c.caption = f;
            q->m_columns << c;
        }
    }
    shown.columnField.clear();
    for (const GridColumn& c : std::as_const(q->m_columns))
        shown.columnField << fieldIndex(shown.statement.fields, c.fieldName);
    // keyFields holds the indexes of the fields that place every row. When uniqueKeys gives
    // nothing it stays empty, and pageRequest sends no anchor.
    shown.keyFields.clear();
    if (const auto keys = shown.statement.uniqueKeys()) {
        for (const SortKey& k : *keys)
            shown.keyFields << fieldIndex(shown.statement.fields, k.field);
    }
}

void SqlPagedModel::Private::applyResults()
{
    // Taking loader's results first means that when an Open and its Count arrive in one batch, the
    // Open is applied first and the count goes straight onto the shown rows instead of into early.
    std::deque<LoadResult> results = loader.takeResults();
    for (LoadResult& r : totalsLoader.takeResults())
        results.push_back(std::move(r));
    for (LoadResult& r : results) {
        // Results of a superseded generation are dropped here, so every apply function sees only
        // the newest.
        if (r.generation != newest)
            continue;
        switch (r.kind) {
        case LoadJob::Kind::Open:
            applyOpen(r);
            break;
        case LoadJob::Kind::Page:
            applyPage(r);
            break;
        case LoadJob::Kind::Count:
            applyCount(r);
            break;
        case LoadJob::Kind::Sums:
            applySums(r);
            break;
        }
    }
}

void SqlPagedModel::Private::failLoad(const LoadResult& r)
{
    // A lost connection is noted with the database before the error is reported and the list is
    // emptied.
    if (r.connectionLost)
        database().noteServerAway();
    report(plan.body, r.error);
    fail(r.error);
}

void SqlPagedModel::Private::applyOpen(LoadResult& r)
{
    loading = false;
    if (!r.ok) {
        failLoad(r);
        return;
    }
    Shown next;
    next.generation = r.generation;
    next.statement = plan;
    next.pageSize = r.pageSize;
    // The count is set in one of four ways. An order-only change keeps the old count and sums. A
    // first page shorter than the page size is the whole list: 37 rows with a page size of 200
    // gives a count of 37. A count that arrived early is used. Otherwise only the first page's
    // rows are shown, uncounted, with the old count as an estimate when body and params are
    // unchanged.
    if (r.sameList) {
        next.count = r.count;
        next.sums = shown.sums;
    } else if (r.rows.size() < r.pageSize) {
        next.count = int(r.rows.size()); // a short first page is the whole list
    } else if (early.generation == r.generation && early.count) {
        next.count = *early.count;
    } else {
        next.count = int(r.rows.size());
        next.counted = false;
        if (shown.counted && shown.statement.body == plan.body && shown.statement.params == plan.params)
            next.estimate = shown.count;
    }
    // Clearing needCount lets a later re-sort of this list skip the count.
    if (next.counted)
        needCount = false;
    if (early.generation == r.generation)
        next.sums.insert(early.sums);
    q->beginResetModel();
    shown = std::move(next);
    // The first page is cached as page 0; an empty result leaves the cache empty.
    if (!r.rows.isEmpty())
        shown.pages.keep(0, std::move(r.rows), cacheLimit);
    mapColumns();
    q->endResetModel();
    // loaded() fires here only when the count is already known; otherwise applyCount emits it.
    if (shown.counted)
        Q_EMIT q->loaded();
    if (!shown.sums.isEmpty())
        Q_EMIT q->sumsChanged();
}

void SqlPagedModel::Private::applyCount(const LoadResult& r)
{
    counting = false;
    if (!r.ok) {
        failLoad(r);
        return;
    }
    needCount = false;
    // The count outran its first page, so it waits in early for applyOpen of the same generation.
    if (shown.generation != r.generation) {
        early.generation = r.generation;
        early.count = r.count;
        early.sums.insert(r.sums);
        return;
    }
    if (!r.sums.isEmpty()) {
        shown.sums.insert(r.sums);
        Q_EMIT q->sumsChanged();
    }
    // A list already counted, from a short first page or an early count, keeps its row count and
    // only takes the sums.
    if (shown.counted)
        return;
    shown.counted = true;
    shown.estimate = -1;
    // Rows are inserted or removed as one range. For example, a first page of 200 rows followed by
    // a count of 950 inserts rows 200 to 949.
    if (r.count > shown.count) {
        q->beginInsertRows(QModelIndex(), shown.count, r.count - 1);
        shown.count = r.count;
        q->endInsertRows();
    } else if (r.count < shown.count) {
        // Rows went between reading the first page and counting.
        q->beginRemoveRows(QModelIndex(), r.count, shown.count - 1);
        shown.count = r.count;
        q->endRemoveRows();
    }
    Q_EMIT q->loaded();
}

void SqlPagedModel::Private::applySums(const LoadResult& r)
{
    // A failed sum job is only logged; hasSum stays false for those fields.
    if (!r.ok) {
        qWarning("Column sums failed: %s", qPrintable(r.error));
    } else if (shown.generation == r.generation) {
        shown.sums.insert(r.sums);
        Q_EMIT q->sumsChanged();
    } else {
        early.generation = r.generation;
        early.sums.insert(r.sums);
    }
}

void SqlPagedModel::Private::applyPage(LoadResult& r)
{
    if (shown.generation != r.generation)
        return;
    shown.pending.remove(r.page);
    if (!r.ok) {
        qWarning("Loading rows failed: %s", qPrintable(r.error));
        // A failed page is remembered, so requestPage does not ask for it again until the next
        // load replaces shown.
        shown.failed.insert(r.page);
        return;
    }
    const int first = r.page * shown.pageSize;
    // The changed range is clipped to the count. With a page size of 200, page 3 returning 150
    // rows in a list of 720 updates rows 600 to 719.
    const int last = std::min(shown.count, first + int(r.rows.size())) - 1;
    shown.pages.keep(r.page, std::move(r.rows), cacheLimit);
    if (last >= first && q->columnCount() > 0)
        Q_EMIT q->dataChanged(q->index(first, 0), q->index(last, q->columnCount() - 1));
}

const Rows* SqlPagedModel::Private::cachedPage(int row, bool request)
{
    const int page = row / shown.pageSize;
    if (const Rows* rows = shown.pages.find(page))
        return rows;
    if (request)
        requestPage(page);
    return nullptr;
}

PageRequest SqlPagedModel::Private::pageRequest(int page)
{
    PageRequest request;
    request.page = page;
    request.pageSize = shown.pageSize;
    request.count = shown.counted ? shown.count : -1;
    // Anchoring needs every key field to be in the statement; otherwise the request carries only
    // the page and count.
    if (shown.keyFields.isEmpty() || shown.keyFields.contains(-1))
        return request;
    auto keysOf = [this](const QVariantList& row) {
        QVariantList keys;
        for (int f : std::as_const(shown.keyFields))
            keys << row.value(f);
        return keys;
    };
    const Rows* before = shown.pages.peek(page - 1);
    const Rows* after = shown.pages.peek(page + 1);
    // The previous page is preferred, and only when it is full; failing that, the first row of a
    // non-empty next page is used.
    if (before && before->size() == shown.pageSize) {
        request.anchor = PageRequest::Anchor::Before;
        request.anchorKeys = keysOf(before->last());
    } else if (after && !after->isEmpty()) {
        request.anchor = PageRequest::Anchor::After;
        request.anchorKeys = keysOf(after->first());
    }
    return request;
}

void SqlPagedModel::Private::requestPage(int page)
{
    if (loading || shown.generation != newest || shown.pending.contains(page) || shown.failed.contains(page))
        return;
    shown.pending.insert(page);
    LoadJob job;
    job.kind = LoadJob::Kind::Page;
    job.generation = shown.generation;
    job.statement = shown.statement;
    job.page = pageRequest(page);
    loader.post(job);
    // trimPageJobs(8) returns the pages whose jobs it dropped; removing them from pending lets a
    // later request ask for them again.
    for (int dropped : loader.trimPageJobs(8))
        shown.pending.remove(dropped);
}

const Rows* SqlPagedModel::Private::loadedPage(int row)
{
    if (const Rows* rows = cachedPage(row, false))
        return rows;
    const int page = row / shown.pageSize;
    Rows rows;
    QString error;
    PageRequest request = pageRequest(page);
    const StatementRunner run = databaseRunner(database());
    // The synchronous read asks the engine for its null ordering and assumes nulls first in
    // ascending order when that is unknown.
    request.nullsFirstAscending = nullsFirstAscending(run, database().dialect().qtDriver()).value_or(true);
    if (!readPage(run, shown.statement, request, rows, &error)) {
        qWarning("Loading rows failed: %s", qPrintable(error));
        return nullptr;
    }
    // The page read here is cached like one from the loader, within cacheLimit.
    return shown.pages.keep(page, std::move(rows), cacheLimit);
}

const QVariant* SqlPagedModel::Private::cell(const Rows* rows, int row, int field) const
{
    if (!rows || field < 0)
        return nullptr;
    // row % pageSize gives the row's place in its page: with 200 per page, row 450 is entry 50 of
    // page 2. A short page or a short row yields null.
    const qsizetype at = row % shown.pageSize;
    if (at >= rows->size() || field >= (*rows)[at].size())
        return nullptr;
    return &(*rows)[at][field];
}

RowFinder SqlPagedModel::Private::finder() const
{
    // RowFinder reads values through q->value, so a search may load pages synchronously.
    return RowFinder(database(), shown.statement, shown.count,
        [this](int row, const QString& field) { return q->value(row, field); });
}
