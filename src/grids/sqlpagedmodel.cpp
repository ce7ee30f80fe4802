#include "grids/sqlpagedmodel.h"

#include "core/prompts.h"
#include "grids/celltext.h"
#include "grids/pageloader.h"
#include "grids/rowfinder.h"

#include <QBrush>
#include <QSet>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

// The model's own part of paging: the statement asked for against the rows shown (a generation each),
// when to load, and answering the view from the page cache. The SQL is built in pagedstatement and run
// off the user-interface thread by pageloader; rowfinder searches the whole list.
struct SqlPagedModel::Private {
    // The rows the view sees.
    struct Shown {
        quint64 generation = 0;
        PagedStatement statement;
        int pageSize = DefaultPageSize;
        int count = 0;
        PageCache pages;
        QSet<int> pending;
        QSet<int> failed;
        QHash<QString, double> sums; // by lower-cased field
        QList<int> columnField; // per model column, the field's index (-1: the statement lacks it)
    };

    SqlPagedModel* q;
    std::atomic<quint64> newest {0}; // the generation of the statement and order asked for last
    PageLoader loader; // count and pages
    PageLoader sumLoader; // footer sums, which take long on a long list, beside the pages
    struct {
        quint64 generation = 0;
        QHash<QString, double> sums;
    } earlySums; // sums that came before their rows
    Shown shown;
    PagedStatement plan; // the statement and sort asked for last
    bool needCount = true;
    bool startQueued = false;
    bool loading = false; // an open of the newest generation is under way
    bool autoColumns = true;
    int pageSize = DefaultPageSize;
    int cacheLimit = DefaultCacheLimit;
    QStringList sumFields;

    explicit Private(SqlPagedModel* model)
        : q(model)
        , loader(newest, [model, this] { notify(model); })
        , sumLoader(newest, [model, this] { notify(model); })
    {
    }

    void notify(SqlPagedModel* model)
    {
        QMetaObject::invokeMethod(
            model, [this] { applyResults(); }, Qt::QueuedConnection);
    }

    Database& database() const { return q->m_database; }

    quint64 newGeneration() { return ++newest; }

    // Learns the statement's fields without reading any row.
    bool probe(PagedStatement& statement, QString* error)
    {
        return readFields(databaseRunner(database()), statement, error);
    }

    void report(const QString& sql, const QString& error)
    {
        qWarning("SQL failed: %s\n%s", qPrintable(sql), qPrintable(error));
        database().prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
    }

    // The list becomes empty; the statement is kept so that a refresh can try again.
    void fail(const QString& error)
    {
        newGeneration();
        startQueued = false;
        loading = false;
        q->beginResetModel();
        shown = Shown();
        shown.generation = newest;
        if (autoColumns)
            q->m_columns.clear();
        q->m_open = false;
        q->endResetModel();
        Q_EMIT q->queryFailed(error);
    }

    // Loads after the caller's current step, so that a statement and its sort set together load once.
    void scheduleLoad()
    {
        newGeneration();
        loading = true;
        if (startQueued)
            return;
        startQueued = true;
        QMetaObject::invokeMethod(
            q, [this] { startLoad(); }, Qt::QueuedConnection);
    }

    void startLoad()
    {
        if (!startQueued)
            return;
        startQueued = false;
        LoadJob job;
        job.kind = LoadJob::Kind::Open;
        job.generation = newest;
        job.statement = plan;
        job.pageSize = pageSize;
        const bool sameList = shown.statement.body == plan.body && shown.statement.params == plan.params
            && shown.generation != 0;
        job.count = needCount || !sameList;
        job.knownCount = shown.count;
        loader.start(database().connection().connectionName());
        loader.post(job);
        postSums(job.generation, plan);
    }

    void postSums(quint64 generation, const PagedStatement& statement)
    {
        QStringList fields;
        for (const QString& f : std::as_const(sumFields)) {
            const int at = fieldIndex(statement.fields, f);
            if (at >= 0 && !fields.contains(statement.fields[at]))
                fields << statement.fields[at];
        }
        if (fields.isEmpty())
            return;
        LoadJob job;
        job.kind = LoadJob::Kind::Sums;
        job.generation = generation;
        job.statement = statement;
        job.sumFields = fields;
        sumLoader.start(database().connection().connectionName());
        sumLoader.post(job);
    }

    void mapColumns()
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
    }

    void applyResults()
    {
        std::deque<LoadResult> results = loader.takeResults();
        for (LoadResult& r : sumLoader.takeResults())
            results.push_back(std::move(r));
        for (LoadResult& r : results) {
            if (r.generation != newest)
                continue;
            switch (r.kind) {
            case LoadJob::Kind::Open:
                applyOpen(r);
                break;
            case LoadJob::Kind::Page:
                applyPage(r);
                break;
            case LoadJob::Kind::Sums:
                applySums(r);
                break;
            }
        }
    }

    void applyOpen(LoadResult& r)
    {
        loading = false;
        if (!r.ok) {
            if (r.connectionLost)
                database().noteServerAway();
            report(plan.body, r.error);
            fail(r.error);
            return;
        }
        if (r.counted)
            needCount = false;
        q->beginResetModel();
        shown = Shown();
        shown.generation = r.generation;
        shown.statement = plan;
        shown.pageSize = r.pageSize;
        shown.count = r.count;
        if (!r.rows.isEmpty())
            shown.pages.keep(0, std::move(r.rows), cacheLimit);
        if (earlySums.generation == r.generation)
            shown.sums = std::exchange(earlySums.sums, {});
        mapColumns();
        q->endResetModel();
        Q_EMIT q->loaded();
        if (!shown.sums.isEmpty())
            Q_EMIT q->sumsChanged();
    }

    void applySums(const LoadResult& r)
    {
        if (!r.ok) {
            qWarning("Column sums failed: %s", qPrintable(r.error));
        } else if (shown.generation == r.generation) {
            shown.sums.insert(r.sums);
            Q_EMIT q->sumsChanged();
        } else {
            earlySums = {r.generation, r.sums};
        }
    }

    void applyPage(LoadResult& r)
    {
        if (shown.generation != r.generation)
            return;
        shown.pending.remove(r.page);
        if (!r.ok) {
            qWarning("Loading rows failed: %s", qPrintable(r.error));
            shown.failed.insert(r.page);
            return;
        }
        const int first = r.page * shown.pageSize;
        const int last = std::min(shown.count, first + int(r.rows.size())) - 1;
        shown.pages.keep(r.page, std::move(r.rows), cacheLimit);
        if (last >= first && q->columnCount() > 0)
            Q_EMIT q->dataChanged(q->index(first, 0), q->index(last, q->columnCount() - 1));
    }

    // The cached page of a row; when it is not cached and request is set, asks the loader for it.
    const Rows* cachedPage(int row, bool request)
    {
        const int page = row / shown.pageSize;
        if (const Rows* rows = shown.pages.find(page))
            return rows;
        if (request)
            requestPage(page);
        return nullptr;
    }

    // Asks the loader for a page, unless the rows shown are about to be replaced or the page is asked
    // for already or failed.
    void requestPage(int page)
    {
        if (loading || shown.generation != newest || shown.pending.contains(page)
            || shown.failed.contains(page))
            return;
        shown.pending.insert(page);
        LoadJob job;
        job.kind = LoadJob::Kind::Page;
        job.generation = shown.generation;
        job.statement = shown.statement;
        job.pageSize = shown.pageSize;
        job.page = page;
        loader.post(job);
        for (int dropped : loader.trimPageJobs(8))
            shown.pending.remove(dropped);
    }

    // The page of a row, read on the main connection when it is not cached.
    const Rows* loadedPage(int row)
    {
        if (const Rows* rows = cachedPage(row, false))
            return rows;
        const int page = row / shown.pageSize;
        Rows rows;
        QString error;
        if (!readPage(databaseRunner(database()), shown.statement, page, shown.pageSize, rows, &error)) {
            qWarning("Loading rows failed: %s", qPrintable(error));
            return nullptr;
        }
        return shown.pages.keep(page, std::move(rows), cacheLimit);
    }

    const QVariant* cell(const Rows* rows, int row, int field) const
    {
        if (!rows || field < 0)
            return nullptr;
        const qsizetype at = row % shown.pageSize;
        if (at >= rows->size() || field >= (*rows)[at].size())
            return nullptr;
        return &(*rows)[at][field];
    }

    int fieldOf(const QString& name) const { return fieldIndex(shown.statement.fields, name); }

    RowFinder finder() const
    {
        return RowFinder(database(), shown.statement, shown.count,
            [this](int row, const QString& field) { return q->value(row, field); });
    }
};

SqlPagedModel::SqlPagedModel(Database& database, QObject* parent)
    : QAbstractTableModel(parent)
    , d(std::make_unique<Private>(this))
    , m_database(database)
{
}

SqlPagedModel::~SqlPagedModel()
{
    d->loader.stop();
    d->sumLoader.stop();
}

bool SqlPagedModel::setQuery(const QString& statement, const SqlParams& params)
{
    auto [body, ownOrder] = splitOwnOrder(statement);
    m_statement = body;
    m_params = params;
    PagedStatement next;
    next.body = body;
    next.params = params;
    next.ownOrder = ownOrder;
    QString error;
    if (!d->probe(next, &error)) {
        d->plan = next;
        d->report(statement, error);
        d->fail(error);
        return false;
    }
    if (!m_orderBy.isEmpty()) {
        if (const auto keys = parseSortText(m_orderBy, &next.fields)) {
            next.sort = *keys;
            m_orderBy = sortText(*keys);
        } else {
            m_orderBy.clear();
        }
    }
    d->plan = next;
    d->needCount = true;
    m_open = true;
    d->scheduleLoad();
    return true;
}

bool SqlPagedModel::setOrderBy(const QString& sortText)
{
    const bool known = m_open || !d->plan.fields.isEmpty();
    const auto keys = parseSortText(sortText, known ? &d->plan.fields : nullptr);
    if (!keys) {
        qWarning("Sort refused: %s", qPrintable(sortText));
        return false;
    }
    m_orderBy = ::sortText(*keys);
    d->plan.sort = *keys;
    if (m_open)
        d->scheduleLoad();
    return true;
}

bool SqlPagedModel::refresh()
{
    if (m_statement.isEmpty())
        return false;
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
    d->newGeneration();
    d->startQueued = false;
    d->loading = false;
    m_statement.clear();
    m_params.clear();
    m_open = false;
    d->plan = PagedStatement();
    beginResetModel();
    d->shown = Private::Shown();
    d->shown.generation = d->newest;
    d->mapColumns();
    endResetModel();
}

QString SqlPagedModel::orderedStatement() const
{
    const QString order = d->plan.orderClause();
    return order.isEmpty() ? m_statement : m_statement % u" order by "_s % order;
}

void SqlPagedModel::setColumns(const GridColumns& columns)
{
    beginResetModel();
    m_columns = columns;
    d->autoColumns = columns.isEmpty();
    d->mapColumns();
    endResetModel();
}

QVariant SqlPagedModel::value(int row, const QString& fieldName) const
{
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
    const QVariant v = value(row, u"F_ID"_s);
    return v.isNull() ? -1 : v.toLongLong();
}

int SqlPagedModel::findRow(const QString& fieldName, const QVariant& value) const
{
    const int at = d->fieldOf(fieldName);
    if (value.isNull() || at < 0)
        return -1;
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
    const QString key = fieldName.toLower();
    if (const auto it = d->shown.sums.constFind(key); it != d->shown.sums.cend())
        return *it;
    const int at = d->fieldOf(fieldName);
    if (at < 0)
        return 0;
    QHash<QString, double> sums;
    QString error;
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
    for (const QString& f : fieldNames)
        missing = missing || (d->fieldOf(f) >= 0 && !hasSum(f));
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
    d->startLoad();
    if (d->loading && d->loader.waitForOpen(d->newest))
        d->applyResults();
}

void SqlPagedModel::setPageSize(int rows)
{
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
    const int field = d->shown.columnField.value(column, -1);
    switch (role) {
    case Qt::DisplayRole: {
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
