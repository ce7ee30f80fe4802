#include "grids/sqlpagedmodel.h"

#include "core/formats.h"
#include "core/prompts.h"
#include "grids/keyranges.h"
#include "grids/pagedstatement.h"

#include <QBrush>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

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

bool runOn(QSqlDatabase& db, const SqlDialect& dialect, QSqlQuery& q, const QString& sql,
    const SqlParams& params, QString* error)
{
    q = QSqlQuery(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            q.bindValue(u':' % it.key(), dialect.bindable(it.value()));
        ok = q.exec();
    }
    if (!ok && error)
        *error = q.lastError().text();
    return ok;
}

using Rows = QList<QVariantList>;

bool readPage(QSqlDatabase& db, const SqlDialect& dialect, const QString& pageSql, SqlParams params, int page,
    int pageSize, Rows& rows, QString* error)
{
    params.insert(u"qb_limit"_s, pageSize);
    params.insert(u"qb_offset"_s, qint64(page) * pageSize);
    QSqlQuery q;
    if (!runOn(db, dialect, q, pageSql, params, error))
        return false;
    const int n = q.record().count();
    rows.clear();
    rows.reserve(pageSize);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        rows << std::move(row);
    }
    return true;
}

bool readSums(QSqlDatabase& db, const SqlDialect& dialect, const PagedStatement& statement,
    const QStringList& sumFields, QHash<QString, double>& sums, QString* error)
{
    QSqlQuery q;
    if (!runOn(db, dialect, q, statement.sumStatement(sumFields), statement.params, error) || !q.next())
        return false;
    for (int i = 0; i < sumFields.size(); ++i)
        sums.insert(sumFields[i].toLower(), q.value(i).toDouble());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The loading thread

struct Job {
    enum class Kind { Open, Page, Sums };
    Kind kind = Kind::Open;
    quint64 generation = 0;
    PagedStatement statement;
    int pageSize = SqlPagedModel::DefaultPageSize;
    int page = 0;
    bool count = true; // Open: count the rows (else knownCount stands)
    int knownCount = 0;
    QStringList sumFields;
};

struct Result {
    Job::Kind kind = Job::Kind::Open;
    quint64 generation = 0;
    bool ok = true;
    QString error;
    bool counted = false;
    int count = 0;
    int page = 0;
    int pageSize = 0;
    Rows rows;
    QHash<QString, double> sums;
};

// Runs the jobs of one model on a connection of its own, cloned from the main one in the loading
// thread. Jobs of an older generation than the newest are skipped; results wait in an inbox that the
// user-interface thread empties.
class Loader
{
public:
    Loader(const std::atomic<quint64>& newestGeneration, std::function<void()> notify)
        : newest(newestGeneration)
        , m_notify(std::move(notify))
    {
    }
    ~Loader() { stop(); }

    const std::atomic<quint64>& newest;

    void start(const QString& sourceConnection)
    {
        if (m_thread)
            return;
        m_thread.reset(QThread::create([this, sourceConnection] { run(sourceConnection); }));
        m_thread->start();
    }

    void stop()
    {
        if (!m_thread)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_jobReady.notify_all();
        m_thread->wait();
        m_thread.reset();
    }

    void post(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_jobReady.notify_all();
    }

    // Drops the oldest queued page requests beyond the given number (a fast scroll asks for many pages
    // it no longer shows); gives the pages dropped.
    QList<int> trimPageJobs(int keep)
    {
        std::lock_guard lock(m_mutex);
        QList<int> dropped;
        auto pages = std::count_if(
            m_jobs.cbegin(), m_jobs.cend(), [](const Job& j) { return j.kind == Job::Kind::Page; });
        for (auto it = m_jobs.begin(); it != m_jobs.end() && pages > keep;) {
            if (it->kind == Job::Kind::Page) {
                dropped << it->page;
                it = m_jobs.erase(it);
                --pages;
            } else {
                ++it;
            }
        }
        return dropped;
    }

    std::deque<Result> takeResults()
    {
        std::lock_guard lock(m_mutex);
        std::deque<Result> taken;
        taken.swap(m_results);
        m_notified = false;
        return taken;
    }

    // Waits until the open result of the generation is in the inbox.
    bool waitForOpen(quint64 generation)
    {
        std::unique_lock lock(m_mutex);
        return m_resultReady.wait_for(lock, std::chrono::seconds(120), [&] {
            return std::any_of(m_results.cbegin(), m_results.cend(),
                [&](const Result& r) { return r.kind == Job::Kind::Open && r.generation == generation; });
        });
    }

private:
    bool takeJob(Job& job)
    {
        std::unique_lock lock(m_mutex);
        m_jobReady.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return false;
        // An open comes first; then the page asked for last (the one on screen); sums at the end.
        auto pick = std::find_if(
            m_jobs.begin(), m_jobs.end(), [](const Job& j) { return j.kind == Job::Kind::Open; });
        if (pick == m_jobs.end()) {
            auto lastPage = std::find_if(
                m_jobs.rbegin(), m_jobs.rend(), [](const Job& j) { return j.kind == Job::Kind::Page; });
            pick = lastPage != m_jobs.rend() ? std::prev(lastPage.base()) : m_jobs.begin();
        }
        job = std::move(*pick);
        m_jobs.erase(pick);
        return true;
    }

    void deliver(Result result)
    {
        bool notify = false;
        {
            std::lock_guard lock(m_mutex);
            m_results.push_back(std::move(result));
            notify = !m_notified;
            m_notified = true;
        }
        m_resultReady.notify_all();
        if (notify)
            m_notify();
    }

    void run(const QString& sourceConnection)
    {
        const QString name = u"quimbrel-pages-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
            QString openError;
            if (!db.open())
                openError = db.lastError().text();
            const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(db.driverName());
            if (!dialect && openError.isEmpty())
                openError = u"不支持的数据库驱动 "_s % db.driverName();
            Job job;
            while (takeJob(job)) {
                if (job.generation != newest.load())
                    continue;
                Result r;
                r.kind = job.kind;
                r.generation = job.generation;
                r.page = job.page;
                r.pageSize = job.pageSize;
                if (!openError.isEmpty()) {
                    r.ok = false;
                    r.error = openError;
                } else if (job.kind == Job::Kind::Sums) {
                    r.ok = readSums(db, *dialect, job.statement, job.sumFields, r.sums, &r.error);
                } else {
                    r.count = job.knownCount;
                    if (job.kind == Job::Kind::Open && job.count) {
                        QSqlQuery q;
                        r.ok = runOn(db, *dialect, q, job.statement.countStatement(), job.statement.params,
                                   &r.error)
                            && q.next();
                        r.count = r.ok ? q.value(0).toInt() : 0;
                        r.counted = r.ok;
                    }
                    if (r.ok && job.generation == newest.load())
                        r.ok = readPage(db, *dialect, job.statement.pageStatement(), job.statement.params,
                            job.page, job.pageSize, r.rows, &r.error);
                }
                deliver(std::move(r));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    std::function<void()> m_notify;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_resultReady;
    std::deque<Job> m_jobs;
    std::deque<Result> m_results;
    bool m_stop = false;
    bool m_notified = false;
};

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
    Loader loader; // count and pages
    Loader sumLoader; // footer sums, which take long on a long list, beside the pages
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
        QSqlDatabase& db = database().connection();
        if (!db.isOpen()) {
            *error = u"数据库未连接"_s;
            return false;
        }
        QSqlQuery query;
        if (!runOn(db, database().dialect(), query, statement.fieldsStatement(), statement.params, error))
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
        Job job;
        job.kind = Job::Kind::Open;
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
        Job job;
        job.kind = Job::Kind::Sums;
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
        std::deque<Result> results = loader.takeResults();
        for (Result& r : sumLoader.takeResults())
            results.push_back(std::move(r));
        for (Result& r : results) {
            if (r.generation != newest)
                continue;
            switch (r.kind) {
            case Job::Kind::Open:
                applyOpen(r);
                break;
            case Job::Kind::Page:
                applyPage(r);
                break;
            case Job::Kind::Sums:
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

    void applyOpen(Result& r)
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

    void applyPage(Result& r)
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
            Job job;
            job.kind = Job::Kind::Page;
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
        if (!readPage(database().connection(), database().dialect(), shown.statement.pageStatement(),
                shown.statement.params, page, shown.pageSize, rows, &error)) {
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
        if (runOn(database().connection(), database().dialect(), result, sql, params, &error))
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
