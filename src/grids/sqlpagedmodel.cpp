/*
 * This is the public side of the paged model. setQuery and refresh probe the statement's fields on
 * the caller's thread, check the stored sort against them and hand the plan to the private part,
 * which queues the load. data() and the lookup methods answer from the rows held in d->shown. A
 * missing page is read in one of two ways: data() asks the loader for it without blocking and
 * shows empty cells until dataChanged, while value() and the finders read it on the spot. Sums
 * come from d->shown.sums when known; otherwise they are computed on call and cached there.
 */
#include "grids/sqlpagedmodel.h"

#include "core/prompts.h"
#include "grids/celltext.h"
#include "grids/sqlpagedmodelprivate.h"

#include <QBrush>
#include <QSet>
#include <QStringBuilder>
#include <optional>

using namespace Qt::StringLiterals;

SqlPagedModel::SqlPagedModel(Database& database, QObject* parent)
    : QAbstractTableModel(parent)
    , d(std::make_unique<Private>(this))
    , m_database(database)
{
}

SqlPagedModel::~SqlPagedModel()
{
    // Raising the generation first marks every job still under way as older than the newest before
    // both loaders stop.
    d->newest++;
    d->loader.stop();
    d->totalsLoader.stop();
}

bool SqlPagedModel::setQuery(const QString& statement, const SqlParams& params)
{
    // The statement's trailing ORDER BY is kept apart as ownOrder, and m_statement holds only the
    // body; orderedStatement() and refresh add the order from the plan.
    auto [body, ownOrder] = splitOwnOrder(statement);
    m_statement = body;
    m_params = params;
    PagedStatement next;
    next.body = body;
    next.params = params;
    next.ownOrder = ownOrder;
    QString error;
    // The plan takes the new statement even on failure, and m_statement already holds its body, so
    // refresh() retries this statement.
    if (!d->probe(next, &error)) {
        d->plan = next;
        d->report(statement, error);
        d->fail(error);
        return false;
    }
    // An earlier sort survives only when every key names a field of the new statement; otherwise
    // it is dropped and the statement's own order applies. Rewriting m_orderBy through sortText
    // turns "f_name ASC,f_code DESC," into "f_name ASC,f_code DESC".
    if (!m_orderBy.isEmpty()) {
        if (const auto keys = parseSortText(m_orderBy, &next.fields)) {
            next.sort = *keys;
            m_orderBy = sortText(*keys);
        } else {
            m_orderBy.clear();
        }
    }
    d->plan = next;
    // needCount forces startLoad to count rows and sums again even when the body and params match
    // the list shown.
    d->needCount = true;
    m_open = true;
    // The load is queued, so a setOrderBy made right after this call joins the same load.
    d->scheduleLoad();
    return true;
}

bool SqlPagedModel::setOrderBy(const QString& sortText)
{
    // Before any statement has been probed there are no fields to check against, so only the form
    // of the text is checked; setQuery checks the keys again once it has probed.
    const bool known = m_open || !d->plan.fields.isEmpty();
    const auto keys = parseSortText(sortText, known ? &d->plan.fields : nullptr);
    if (!keys) {
        qWarning("Sort refused: %s", qPrintable(sortText));
        return false;
    }
    m_orderBy = ::sortText(*keys);
    d->plan.sort = *keys;
    // A closed model only stores the sort; the next setQuery or refresh applies it.
    if (m_open)
        d->scheduleLoad();
    return true;
}

bool SqlPagedModel::refresh()
{
    if (m_statement.isEmpty())
        return false;
    // Starting from the plan keeps its ownOrder and sort; probing replaces its fields, and the
    // stored sort text is then checked against them.
    PagedStatement next = d->plan;
    next.body = m_statement;
    next.params = m_params;
    QString error;
    if (!d->probe(next, &error)) {
        d->report(m_statement, error);
        d->fail(error);
        return false;
    }
    const auto keys = parseSortText(m_orderBy, &next.fields);
    next.sort = keys ? *keys : QList<SortKey>();
    if (!keys)
        m_orderBy.clear();
    d->plan = next;
    d->needCount = true;
    m_open = true;
    d->scheduleLoad();
    return true;
}

void SqlPagedModel::clear()
{
    // The new generation makes results still on the way for the old statement stale; clearing
    // startQueued makes an already queued startLoad return without loading.
    d->newGeneration();
    d->startQueued = false;
    d->loading = false;
    m_statement.clear();
    m_params.clear();
    m_open = false;
    d->plan = PagedStatement();
    // mapColumns runs against the emptied fields, so automatic columns vanish and grid columns all
    // map to -1.
    beginResetModel();
    d->shown = Private::Shown();
    d->shown.generation = d->newest;
    d->mapColumns();
    endResetModel();
}

QString SqlPagedModel::orderedStatement() const
{
    const QString order = d->plan.orderClause();
    // When the plan gives no order clause, the body alone is returned.
    return order.isEmpty() ? m_statement : m_statement % u" order by "_s % order;
}

void SqlPagedModel::setColumns(const GridColumns& columns)
{
    beginResetModel();
    m_columns = columns;
    // Empty columns switch on automatic columns, which mapColumns fills from the shown statement's
    // fields.
    d->autoColumns = columns.isEmpty();
    d->mapColumns();
    endResetModel();
}

QVariant SqlPagedModel::value(int row, const QString& fieldName) const
{
    // Unlike data(), this reads a missing page synchronously through loadedPage, so it can block
    // the caller on the database.
    if (row < 0 || row >= d->shown.count)
        return {};
    const int field = d->fieldOf(fieldName);
    if (field < 0)
        return {};
    const QVariant* v = d->cell(d->loadedPage(row), row, field);
    return v ? *v : QVariant();
}

qint64 SqlPagedModel::rowId(int row) const
{
    // Field names match without regard to case, so a statement giving f_id also supplies the key.
    const QVariant v = value(row, u"F_ID"_s);
    return v.isNull() ? -1 : v.toLongLong();
}

int SqlPagedModel::findRow(const QString& fieldName, const QVariant& value) const
{
    const int at = d->fieldOf(fieldName);
    if (value.isNull() || at < 0)
        return -1;
    // The search runs in SQL over the shown statement, using the engine's own spelling of the
    // field.
    return d->finder().findValue(d->shown.statement.fields[at], value);
}

int SqlPagedModel::findPrefix(const QString& fieldName, const QString& prefix, int fromRow) const
{
    const int at = d->fieldOf(fieldName);
    if (at < 0)
        return -1;
    return d->finder().findPrefix(d->shown.statement.fields[at], prefix, fromRow);
}

double SqlPagedModel::sum(const QString& fieldName) const
{
    // Sums are cached under the lower-cased name, which is how hasSum looks them up.
    const QString key = fieldName.toLower();
    if (const auto it = d->shown.sums.constFind(key); it != d->shown.sums.cend())
        return *it;
    const int at = d->fieldOf(fieldName);
    if (at < 0)
        return 0;
    QHash<QString, double> sums;
    QString error;
    // A missing sum is read synchronously on the main connection for the statement shown, not the
    // plan. It is cached until the next load replaces shown.
    if (!readSums(
            databaseRunner(m_database), d->shown.statement, {d->shown.statement.fields[at]}, sums, &error)) {
        qWarning("Column sum failed: %s", qPrintable(error));
        return 0;
    }
    d->shown.sums.insert(sums);
    return sums.value(key);
}

void SqlPagedModel::setSumFields(const QStringList& fieldNames)
{
    d->sumFields = fieldNames;
    bool missing = false;
    // A sum counts as missing only for a named field that the shown statement gives and whose sum
    // is not cached.
    for (const QString& f : fieldNames)
        missing = missing || (d->fieldOf(f) >= 0 && !hasSum(f));
    // Nothing is posted while a load runs or while the shown rows are older than the newest
    // generation.
    if (missing && m_open && !d->loading && d->shown.generation == d->newest)
        d->postSums(d->shown.generation, d->shown.statement);
}

bool SqlPagedModel::hasSum(const QString& fieldName) const
{
    return d->shown.sums.contains(fieldName.toLower());
}

QStringList SqlPagedModel::fieldNames() const
{
    return d->shown.statement.fields;
}

void SqlPagedModel::waitForLoaded() const
{
    // startLoad first runs a load that is still queued, so waiting does not depend on the event
    // loop. Each successful wait is followed by applyResults.
    d->startLoad();
    if (d->loading && d->loader.waitFor(LoadJob::Kind::Open, d->newest))
        d->applyResults();
    // The count runs on totalsLoader and is waited for separately. After a load that only changed
    // the order, counting is false and this step is skipped.
    if (d->counting && d->totalsLoader.waitFor(LoadJob::Kind::Count, d->newest))
        d->applyResults();
}

bool SqlPagedModel::isCounted() const
{
    return d->shown.counted;
}

int SqlPagedModel::countEstimate() const
{
    // During a refresh of a counted list of, say, 5000 rows, the estimate stays 5000 until the new
    // count arrives.
    return d->shown.counted ? -1 : d->shown.estimate;
}

bool SqlPagedModel::isRowLoaded(int row) const
{
    // A row's page is row / pageSize: with 200 rows per page, row 450 lies on page 2.
    return row >= 0 && row < d->shown.count && d->shown.pages.peek(row / d->shown.pageSize);
}

void SqlPagedModel::requestRow(int row)
{
    if (row >= 0 && row < d->shown.count)
        d->cachedPage(row, true);
}

void SqlPagedModel::setPageSize(int rows)
{
    // Takes effect at the next load, since startLoad copies it into the job; shown keeps the size
    // its rows were read with.
    d->pageSize = std::max(1, rows);
}

void SqlPagedModel::setCacheLimit(int pages)
{
    d->cacheLimit = std::max(1, pages);
}

int SqlPagedModel::cachedPageCount() const
{
    return d->shown.pages.size();
}

int SqlPagedModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : d->shown.count;
}

int SqlPagedModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant SqlPagedModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    // The field index comes from mapColumns; -1 makes cell() return null, so the column stays
    // empty.
    const int field = d->shown.columnField.value(column, -1);
    switch (role) {
    case Qt::DisplayRole: {
        // A page not yet cached is requested from the loader, and the cell shows empty text until
        // dataChanged arrives.
        const QVariant* v = d->cell(d->cachedPage(row, true), row, field);
        return v ? cellText(m_columns[column], d->shown.statement.boolFields.value(field), *v) : QString();
    }
    case Qt::EditRole: {
        const QVariant* v = d->cell(d->cachedPage(row, true), row, field);
        return v ? *v : QVariant();
    }
    case Qt::CheckStateRole: {
        if (!d->shown.statement.boolFields.value(field))
            return {};
        const QVariant* v = d->cell(d->cachedPage(row, true), row, field);
        if (!v || v->isNull())
            return {};
        return v->toBool() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(toQtAlignment(m_columns[column].alignment));
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // Colours are worked out from the row's values only once they are in.
        if (!m_rowColours || !d->cachedPage(row, false))
            return {};
        const auto colours = m_rowColours(row);
        if (!colours)
            return {};
        return QBrush(role == Qt::ForegroundRole ? colours->first : colours->second);
    }
    default:
        return {};
    }
}

QVariant SqlPagedModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical)
        return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= m_columns.size())
        return {};
    const GridColumn& c = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return c.caption.isEmpty() ? c.fieldName : c.caption;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}
