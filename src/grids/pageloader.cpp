#include "grids/pageloader.h"

#include "core/connectionkeeper.h"

#include <QSqlError>
#include <QStringBuilder>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

// A result that answers the job, as yet without rows, count or sums.
LoadResult resultFor(const LoadJob& job)
{
    LoadResult r;
    r.kind = job.kind;
    r.generation = job.generation;
    r.page = job.page;
    r.pageSize = job.pageSize;
    return r;
}

} // namespace

PageLoader::PageLoader(const std::atomic<quint64>& newestGeneration, std::function<void()> notify)
    : m_newest(newestGeneration)
    , m_notify(std::move(notify))
{
}

PageLoader::~PageLoader()
{
    stop();
}

void PageLoader::start(const QString& sourceConnection)
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this, sourceConnection] { run(sourceConnection); }));
    m_thread->start();
}

void PageLoader::stop()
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

void PageLoader::post(LoadJob job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_jobReady.notify_all();
}

QList<int> PageLoader::trimPageJobs(int keep)
{
    std::lock_guard lock(m_mutex);
    QList<int> dropped;
    auto pages = std::count_if(
        m_jobs.cbegin(), m_jobs.cend(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Page; });
    for (auto it = m_jobs.begin(); it != m_jobs.end() && pages > keep;) {
        if (it->kind == LoadJob::Kind::Page) {
            dropped << it->page;
            it = m_jobs.erase(it);
            --pages;
        } else {
            ++it;
        }
    }
    return dropped;
}

std::deque<LoadResult> PageLoader::takeResults()
{
    std::lock_guard lock(m_mutex);
    std::deque<LoadResult> taken;
    taken.swap(m_results);
    m_notified = false;
    return taken;
}

bool PageLoader::waitForOpen(quint64 generation)
{
    std::unique_lock lock(m_mutex);
    return m_resultReady.wait_for(lock, std::chrono::seconds(120), [&] {
        return std::any_of(m_results.cbegin(), m_results.cend(),
            [&](const LoadResult& r) { return r.kind == LoadJob::Kind::Open && r.generation == generation; });
    });
}

bool PageLoader::takeJob(LoadJob& job)
{
    std::unique_lock lock(m_mutex);
    m_jobReady.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
    if (m_stop)
        return false;
    // An open comes first; then the page asked for last (the one on screen); sums at the end.
    auto pick = std::find_if(
        m_jobs.begin(), m_jobs.end(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Open; });
    if (pick == m_jobs.end()) {
        auto lastPage = std::find_if(
            m_jobs.rbegin(), m_jobs.rend(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Page; });
        pick = lastPage != m_jobs.rend() ? std::prev(lastPage.base()) : m_jobs.begin();
    }
    job = std::move(*pick);
    m_jobs.erase(pick);
    return true;
}

void PageLoader::deliver(LoadResult result)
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

void PageLoader::run(const QString& sourceConnection)
{
    const QString name = u"quimbrel-pages-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(db.driverName());
        LoadJob job;
        while (takeJob(job)) {
            if (job.generation != m_newest.load())
                continue;
            if (dialect) {
                deliver(attempt(db, *dialect, job));
            } else {
                LoadResult failed = resultFor(job);
                failed.ok = false;
                failed.error = u"不支持的数据库驱动 "_s % db.driverName();
                deliver(std::move(failed));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// A connection that is not open (not yet, or lost since) is opened first; a job that met a dropped
// connection runs once more on a fresh one.
LoadResult PageLoader::attempt(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job) const
{
    const StatementRunner run = connectionRunner(db, dialect);
    QString why;
    if (db.isOpen() || reopenConnection(db, &why)) {
        LoadResult r = runJob(run, job);
        if (r.ok || db.isOpen())
            return r;
        qWarning("A list's database connection was lost: %s", qPrintable(r.error));
        QString reopenWhy;
        if (reopenConnection(db, &reopenWhy))
            return runJob(run, job);
        why = r.error % u'\n' % reopenWhy;
    }
    LoadResult failed = resultFor(job);
    failed.ok = false;
    failed.error = why;
    failed.connectionLost = true;
    return failed;
}

LoadResult PageLoader::runJob(const StatementRunner& run, const LoadJob& job) const
{
    LoadResult r = resultFor(job);
    if (job.kind == LoadJob::Kind::Sums) {
        r.ok = readSums(run, job.statement, job.sumFields, r.sums, &r.error);
        return r;
    }
    r.count = job.knownCount;
    if (job.kind == LoadJob::Kind::Open && job.count) {
        const std::optional<int> count = readCount(run, job.statement, &r.error);
        r.ok = count.has_value();
        r.count = count.value_or(0);
        r.counted = r.ok;
    }
    // A statement asked for while counting makes the page useless: the model drops it anyway.
    if (r.ok && job.generation == m_newest.load())
        r.ok = readPage(run, job.statement, job.page, job.pageSize, r.rows, &r.error);
    return r;
}
