#include "grids/sqlpagedmodel.h"

#include "core/formats.h"
#include "core/prompts.h"
#include "grids/keyranges.h"
#include "grids/pageloader.h"

#include <QBrush>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// A LIKE pattern for texts that start with the prefix, every character taken literally; use with
// "escape '\'".
QString likePrefix(const QString& prefix)
{
    QString escaped;
    for (const QChar c : prefix) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return escaped % u'%';
}

// Dates are stored on SQLite as "yyyy-MM-dd hh:mm:ss" text.
bool looksLikeStoredDate(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return false;
    const QString s = v.toString();
    if (s.size() != 19)
        return false;
    for (int i = 0; i < 19; ++i) {
        const QChar c = s[i];
        const bool digit = c >= u'0' && c <= u'9';
        switch (i) {
        case 4:
        case 7:
            if (c != u'-')
                return false;
            break;
        case 10:
            if (c != u' ')
                return false;
            break;
        case 13:
        case 16:
            if (c != u':')
                return false;
            break;
        default:
            if (!digit)
                return false;
        }
    }
    return true;
}

// A display format that writes a date or a time of day.
bool writesDateOrTime(const QString& format)
{
    return format.contains(u"yy"_s, Qt::CaseInsensitive) || format.contains(u"dd"_s, Qt::CaseInsensitive)
        || format.contains(u"hh"_s, Qt::CaseInsensitive);
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct SqlPagedModel::Private {
    struct Page {
        Rows rows;
        quint64 used = 0;
    };
    // The rows the view sees.
    struct Shown {
        quint64 generation = 0;
        PagedStatement statement;
        int pageSize = DefaultPageSize;
        int count = 0;
        QHash<int, Page> pages;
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
    quint64 useClock = 0;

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
        return readFields(database().connection(), database().dialect(), statement, error);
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
                if (!r.ok) {
                    qWarning("Column sums failed: %s", qPrintable(r.error));
                } else if (shown.generation == r.generation) {
                    shown.sums.insert(r.sums);
                    Q_EMIT q->sumsChanged();
                } else {
                    earlySums = {r.generation, r.sums};
                }
                break;
            }
        }
    }

    void applyOpen(LoadResult& r)
    {
        loading = false;
        if (!r.ok) {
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
            shown.pages.insert(0, Page {std::move(r.rows), ++useClock});
        if (earlySums.generation == r.generation)
            shown.sums = std::exchange(earlySums.sums, {});
        mapColumns();
        q->endResetModel();
        Q_EMIT q->loaded();
        if (!shown.sums.isEmpty())
            Q_EMIT q->sumsChanged();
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
        keepPage(r.page, std::move(r.rows));
        if (last >= first && q->columnCount() > 0)
            Q_EMIT q->dataChanged(q->index(first, 0), q->index(last, q->columnCount() - 1));
    }

    const Page* keepPage(int page, Rows rows)
    {
        while (shown.pages.size() >= std::max(1, cacheLimit)) {
            auto oldest = shown.pages.begin();
            for (auto it = shown.pages.begin(); it != shown.pages.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            shown.pages.erase(oldest);
        }
        return &*shown.pages.insert(page, Page {std::move(rows), ++useClock});
    }

    // The cached page of a row; when it is not cached and request is set, asks the loader for it.
    const Page* cachedPage(int row, bool request)
    {
        const int page = row / shown.pageSize;
        const auto it = shown.pages.find(page);
        if (it != shown.pages.end()) {
            it->used = ++useClock;
            return &*it;
        }
        if (request && !loading && shown.generation == newest && !shown.pending.contains(page)
            && !shown.failed.contains(page)) {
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
        return nullptr;
    }

    // The page of a row, read on the main connection when it is not cached.
    const Page* loadedPage(int row)
    {
        if (const Page* page = cachedPage(row, false))
            return page;
        const int page = row / shown.pageSize;
        Rows rows;
        QString error;
        if (!readPage(database().connection(), database().dialect(), shown.statement, page, shown.pageSize,
                rows, &error)) {
            qWarning("Loading rows failed: %s", qPrintable(error));
            return nullptr;
        }
        return keepPage(page, std::move(rows));
    }

    const QVariant* cell(const Page* page, int row, int field) const
    {
        if (!page || field < 0)
            return nullptr;
        const qsizetype at = row % shown.pageSize;
        if (at >= page->rows.size() || field >= page->rows[at].size())
            return nullptr;
        return &page->rows[at][field];
    }

    QString dateText(const GridColumn& column, const QVariant& v) const
    {
        if (column.dateRule)
            return formatDateCell(v, column.displayFormat);
        const QDateTime dt = SqlDialect::readDateTime(v);
        if (dt.isValid() && isNoDate(dt.date())) {
            // Only columns with the date rule hide the no-date value.
            QString format = column.displayFormat;
            if (format.isEmpty())
                format = dt.time() == QTime(0, 0) ? u"yyyy-MM-dd"_s : u"yyyy-MM-dd hh:mm:ss"_s;
            return dt.toString(format);
        }
        return formatDateCell(v, column.displayFormat);
    }

    QString displayText(int column, int field, const QVariant& v) const
    {
        if (v.isNull())
            return {};
        if (shown.statement.boolFields.value(field) || v.typeId() == QMetaType::Bool)
            return {}; // shown as a check mark
        const GridColumn& c = q->m_columns[column];
        if (v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate)
            return dateText(c, v);
        if ((c.dateRule || c.displayFormat.isEmpty() || writesDateOrTime(c.displayFormat))
            && looksLikeStoredDate(v))
            return dateText(c, v);
        if (isNumber(v))
            return formatNumber(v.toDouble(), c.displayFormat);
        return v.toString();
    }

    int fieldOf(const QString& name) const { return fieldIndex(shown.statement.fields, name); }

    // Where the engine sorts NULL in an ascending order (SQLite first, PostgreSQL last).
    bool nullsFirstAscending()
    {
        static QHash<QString, bool> known;
        QSqlDatabase& db = database().connection();
        const auto it = known.constFind(db.driverName());
        if (it != known.cend())
            return *it;
        QSqlQuery probe(db);
        const bool first
            = probe.exec(u"select x from (select 1 as x union all select null as x) t order by x limit 1"_s)
            && probe.next() && probe.value(0).isNull();
        known.insert(db.driverName(), first);
        return first;
    }

    bool query(QSqlQuery& result, const QString& sql, const SqlParams& params)
    {
        QString error;
        if (runStatement(database().connection(), database().dialect(), result, sql, params, &error))
            return true;
        qWarning("Finding a row failed: %s\n%s", qPrintable(sql), qPrintable(error));
        return false;
    }

    // The position of a row in the list as shown: the rows before it counted by its order keys.
    int positionOf(const QList<SortKey>& keys, const QVariantList& values)
    {
        const KeyRanges ranges(keys, values, nullsFirstAscending());
        const QStringList before = ranges.before();
        if (before.isEmpty())
            return 0;
        SqlParams params = shown.statement.params;
        params.insert(ranges.params());
        QSqlQuery result;
        if (!query(result, shown.statement.rangeCountStatement(before), params) || !result.next())
            return -1;
        const int row = result.value(0).toInt();
        return row < shown.count ? row : -1;
    }

    // The first row from fromRow on that meets the condition. With an order that gives every row its
    // place, the rows are searched part by part from the starting row on and the one found is placed by
    // counting; otherwise every row is numbered.
    int find(const QString& condition, const SqlParams& extra, int fromRow)
    {
        if (shown.count == 0)
            return -1;
        SqlParams params = shown.statement.params;
        params.insert(extra);
        const auto keys = shown.statement.uniqueKeys();
        if (!keys) {
            const QString sql = shown.statement.rowNumberStatement(condition);
            params.insert(u"qb_from"_s, std::max(0, fromRow));
            QSqlQuery result;
            if (!query(result, sql, params) || !result.next() || result.value(0).isNull())
                return -1;
            const int row = result.value(0).toInt() - 1;
            return row < shown.count ? row : -1;
        }
        QStringList keyFields;
        for (const SortKey& k : *keys)
            keyFields << k.field;
        QStringList parts {QString()};
        if (fromRow > 0 && fromRow < shown.count) {
            QVariantList here;
            for (const QString& f : std::as_const(keyFields))
                here << q->value(fromRow, f);
            const KeyRanges ranges(*keys, here, nullsFirstAscending());
            parts = ranges.fromHereOn();
            params.insert(ranges.params());
        }
        for (const QString& part : std::as_const(parts)) {
            QSqlQuery result;
            if (!query(result, shown.statement.firstMatchStatement(keyFields, condition, part), params))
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
    return d->find(d->shown.statement.fields[at] % u" = :qb_value"_s, {{u"qb_value"_s, value}}, 0);
}

int SqlPagedModel::findPrefix(const QString& fieldName, const QString& prefix, int fromRow) const
{
    const int at = d->fieldOf(fieldName);
    if (at < 0)
        return -1;
    return d->find(
        u"lower(cast("_s % d->shown.statement.fields[at] % u" as text)) like :qb_prefix escape '\\'"_s,
        {{u"qb_prefix"_s, likePrefix(prefix.toLower())}}, fromRow);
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
    if (!readSums(m_database.connection(), m_database.dialect(), d->shown.statement,
            {d->shown.statement.fields[at]}, sums, &error)) {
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
    return int(d->shown.pages.size());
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
        return v ? d->displayText(column, field, *v) : QString();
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
