/*
 * Runs the jobs of a paged list on one worker thread with a connection of its own, and hands the
 * results back through an inbox. post queues a job under m_mutex and wakes the thread; takeJob
 * picks the next one by kind; run drops jobs of a stale generation; runGuarded records the running
 * generation so that interruptOlder can stop it; attempt opens the connection again when it is
 * lost; runJob runs the SQL for the kind. Results collect in m_results until takeResults swaps
 * them out, and waitFor blocks on m_resultReady. stop must run before the loader goes away, and
 * the destructor calls it.
 */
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
    // The count is copied from the page request, so a page result carries the count already known;
    // a Count job overwrites it.
    LoadResult r;
    r.kind = job.kind;
    r.generation = job.generation;
    r.sameList = job.sameList;
    r.page = job.page.page;
    r.pageSize = job.page.pageSize;
    r.count = job.page.count;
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
    // A second start is ignored while a thread exists.
    if (m_thread)
        return;
    // The thread captures this, so it must be joined before the loader is destroyed.
    m_thread.reset(QThread::create([this, sourceConnection] { run(sourceConnection); }));
    m_thread->start();
}

void PageLoader::stop()
{
    if (!m_thread)
        return;
    {
        // The interrupt is sent under the lock, and only while m_running shows a job inside
        // attempt.
        std::lock_guard lock(m_mutex);
        m_stop = true;
        if (m_running != 0)
            m_interrupter.interrupt();
    }
    // takeJob then returns false even with jobs queued, run leaves its loop, and wait returns once
    // the thread's connection is removed.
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

void PageLoader::interruptOlder()
{
    std::lock_guard lock(m_mutex);
    // m_running is 0 when nothing runs; only an older generation is stopped. m_interrupted tells
    // runGuarded to run a failed newest job once more.
    if (m_running != 0 && m_running != m_newest.load()) {
        m_interrupter.interrupt();
        m_interrupted = true;
    }
}

QList<int> PageLoader::trimPageJobs(int keep)
{
    std::lock_guard lock(m_mutex);
    QList<int> dropped;
    // Page jobs are erased from the front (the oldest) until keep remain, and other kinds stay.
    // Example: five page jobs and keep 2 drop the first three and give their page numbers; with
    // keep 0 or less every page job goes.
    auto pages = std::count_if(
        m_jobs.cbegin(), m_jobs.cend(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Page; });
    for (auto it = m_jobs.begin(); it != m_jobs.end() && pages > keep;) {
        if (it->kind == LoadJob::Kind::Page) {
            dropped << it->page.page;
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
    // Swapping empties the inbox in one step; clearing m_notified lets the next deliver call
    // notify again.
    taken.swap(m_results);
    m_notified = false;
    return taken;
}

bool PageLoader::waitFor(LoadJob::Kind kind, quint64 generation)
{
    std::unique_lock lock(m_mutex);
    // After 120 seconds with no such result this gives false; a matching result stays in the inbox
    // for takeResults.
    return m_resultReady.wait_for(lock, std::chrono::seconds(120), [&] {
        return std::any_of(m_results.cbegin(), m_results.cend(),
            [&](const LoadResult& r) { return r.kind == kind && r.generation == generation; });
    });
}

bool PageLoader::takeJob(LoadJob& job)
{
    std::unique_lock lock(m_mutex);
    m_jobReady.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
    if (m_stop)
        return false;
    // An open comes first; then the page asked for last (the one on screen); then the count; sums last.
    auto pick = std::find_if(
        m_jobs.begin(), m_jobs.end(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Open; });
    if (pick == m_jobs.end()) {
        auto lastPage = std::find_if(
            m_jobs.rbegin(), m_jobs.rend(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Page; });
        // prev of the reverse iterator's base is the same element, the newest page job.
        pick = lastPage != m_jobs.rend() ? std::prev(lastPage.base()) : m_jobs.end();
    }
    if (pick == m_jobs.end()) {
        pick = std::find_if(
            m_jobs.begin(), m_jobs.end(), [](const LoadJob& j) { return j.kind == LoadJob::Kind::Count; });
    }
    if (pick == m_jobs.end())
        pick = m_jobs.begin();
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
        // notify is called once per batch that is not yet taken, and outside the lock, so the
        // callback can call takeResults on the non-recursive mutex.
        notify = !m_notified;
        m_notified = true;
    }
    // Wakes any waitFor so it checks the inbox again.
    m_resultReady.notify_all();
    if (notify)
        m_notify();
}

void PageLoader::run(const QString& sourceConnection)
{
    // Connection names are global to Qt's connection registry, so each loader's thread gets a name
    // of its own.
    const QString name = u"quimbrel-pages-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The clone is made inside the thread that uses it, and it is not opened here; attempt
        // opens it with the first job.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(db.driverName());
        LoadJob job;
        while (takeJob(job)) {
            // A job overtaken by a newer generation is dropped without a result.
            if (job.generation != m_newest.load())
                continue;
            if (dialect) {
                LoadResult r = runGuarded(db, *dialect, job);
                // A statement stopped for a newer one has nothing to tell.
                if (r.ok || job.generation == m_newest.load())
                    deliver(std::move(r));
            } else {
                // Without a dialect for the driver, each job fails with an error naming the
                // driver.
                LoadResult failed = resultFor(job);
                failed.ok = false;
                failed.error = u"不支持的数据库驱动 "_s % db.driverName();
                deliver(std::move(failed));
            }
        }
        // Unbinding under the lock keeps a concurrent interrupt off a connection being closed.
        std::lock_guard lock(m_mutex);
        m_interrupter.unbind();
        db.close();
    }
    // The database handle is out of scope before the connection is removed, as Qt requires.
    QSqlDatabase::removeDatabase(name);
}

// Runs the job where a newer generation can interrupt it. An interrupt meant for an older statement
// may still reach the next one (the engine's flag or the server's cancel arrives late), so a job of the
// newest generation that failed after an interrupt runs once more.
LoadResult PageLoader::runGuarded(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job)
{
    bool interruptedBefore = false;
    {
        std::lock_guard lock(m_mutex);
        // An interrupt flagged during an earlier job that was not run again would otherwise be
        // left over; it is read and cleared here, and any pending interrupt is dropped before the
        // new statement.
        interruptedBefore = std::exchange(m_interrupted, false);
        m_interrupter.clearPending();
        m_running = job.generation;
    }
    LoadResult r = attempt(db, dialect, job);
    bool interrupted = false;
    {
        std::lock_guard lock(m_mutex);
        m_running = 0;
        interrupted = m_interrupted;
    }
    // The job runs a second time at most, only if it failed, an interrupt was seen before or
    // during it, and it is still the newest.
    if (!r.ok && (interrupted || interruptedBefore) && job.generation == m_newest.load()) {
        {
            std::lock_guard lock(m_mutex);
            m_interrupted = false;
            m_interrupter.clearPending();
            m_running = job.generation;
        }
        r = attempt(db, dialect, job);
        std::lock_guard lock(m_mutex);
        m_running = 0;
    }
    return r;
}

// The interrupter lets go of a connection before it is opened again, whose handle is then freed.
void PageLoader::bindConnection(QSqlDatabase& db, bool bind)
{
    std::lock_guard lock(m_mutex);
    if (bind)
        m_interrupter.bind(db);
    else
        m_interrupter.unbind();
}

// A connection that is not open (not yet, or lost since) is opened first; a job that met a dropped
// connection runs once more on a fresh one.
LoadResult PageLoader::attempt(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job)
{
    const StatementRunner run = connectionRunner(db, dialect);
    QString why;
    bool open = db.isOpen();
    if (!open) {
        bindConnection(db, false);
        open = reopenConnection(db, &why);
    }
    if (open) {
        bindConnection(db, true);
        LoadResult r = runJob(db, run, job);
        // A failure with the connection still open is an ordinary SQL error and is returned as it
        // is; only a connection closed by the failure leads to a reopen and a single rerun.
        if (r.ok || db.isOpen())
            return r;
        qWarning("A list's database connection was lost: %s", qPrintable(r.error));
        QString reopenWhy;
        bindConnection(db, false);
        if (reopenConnection(db, &reopenWhy)) {
            bindConnection(db, true);
            return runJob(db, run, job);
        }
        // Both errors are kept; when the first open failed, why holds only the open's error.
        why = r.error % u'\n' % reopenWhy;
    }
    LoadResult failed = resultFor(job);
    failed.ok = false;
    failed.error = why;
    // Every failure that reaches here is marked as a lost connection, including a first open that
    // failed.
    failed.connectionLost = true;
    return failed;
}

LoadResult PageLoader::runJob(QSqlDatabase& db, const StatementRunner& run, const LoadJob& job) const
{
    LoadResult r = resultFor(job);
    switch (job.kind) {
    case LoadJob::Kind::Sums:
        r.ok = readSums(run, job.statement, job.sumFields, r.sums, &r.error);
        break;
    case LoadJob::Kind::Count: {
        // On failure the count is 0 and ok is false.
        const std::optional<int> count = readTotals(run, job.statement, job.sumFields, r.sums, &r.error);
        r.ok = count.has_value();
        r.count = count.value_or(0);
        break;
    }
    case LoadJob::Kind::Open:
    case LoadJob::Kind::Page: {
        PageRequest request = job.page;
        // Asked for each page job; when it is not known, nulls count as first in ascending order.
        request.nullsFirstAscending = nullsFirstAscending(run, db.driverName()).value_or(true);
        r.ok = readPage(run, job.statement, request, r.rows, &r.error);
        break;
    }
    }
    return r;
}
