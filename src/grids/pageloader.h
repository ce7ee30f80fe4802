#pragma once

// The loading threads of a paged list: each runs its jobs on a connection of its own and leaves the
// results in an inbox that the user-interface thread empties. Jobs of a generation older than the
// newest are skipped, and a statement of an older generation still running is interrupted when a newer
// one is asked for. A connection the server dropped is opened again and the job, which only reads,
// runs once more.

#include "grids/pagedqueries.h"
#include "grids/sqlpagedmodel.h"
#include "grids/statementinterrupter.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

struct LoadJob {
    // Open: the first page of a new statement or order. Page: any other page. Count: the rows of the
    // list, with the sums of sumFields in the same pass. Sums: the footer's column sums alone.
    enum class Kind { Open, Page, Count, Sums };
    Kind kind = Kind::Open;
    quint64 generation = 0;
    PagedStatement statement;
    PageRequest page;
    bool sameList = false; // Open: only the order changed, so count and sums stand
    QStringList sumFields;
};

struct LoadResult {
    LoadJob::Kind kind = LoadJob::Kind::Open;
    quint64 generation = 0;
    bool ok = true;
    QString error;
    bool connectionLost = false; // the server could not be reached again
    bool sameList = false;
    int count = 0;
    int page = 0;
    int pageSize = 0;
    Rows rows;
    QHash<QString, double> sums;
};

// The thread starts with the first job; its connection is cloned from the main one inside the thread.
// notify is called from the thread when results arrive in an empty inbox.
class PageLoader
{
public:
    PageLoader(const std::atomic<quint64>& newestGeneration, std::function<void()> notify);
    ~PageLoader();

    void start(const QString& sourceConnection);
    void stop();
    void post(LoadJob job);
    // Stops the statement running now when it belongs to a generation older than the newest.
    void interruptOlder();
    // Drops the oldest queued page requests beyond the given number (a fast scroll asks for many pages
    // it no longer shows); gives the pages dropped.
    QList<int> trimPageJobs(int keep);
    std::deque<LoadResult> takeResults();
    // Waits until a result of the kind and generation is in the inbox.
    bool waitFor(LoadJob::Kind kind, quint64 generation);

private:
    bool takeJob(LoadJob& job);
    void deliver(LoadResult result);
    void run(const QString& sourceConnection);
    LoadResult runGuarded(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job);
    LoadResult attempt(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job);
    LoadResult runJob(QSqlDatabase& db, const StatementRunner& run, const LoadJob& job) const;
    void bindConnection(QSqlDatabase& db, bool bind);

    const std::atomic<quint64>& m_newest;
    std::function<void()> m_notify;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_resultReady;
    std::deque<LoadJob> m_jobs;
    std::deque<LoadResult> m_results;
    StatementInterrupter m_interrupter;
    quint64 m_running = 0; // the generation of the job running now; 0: none
    bool m_interrupted = false; // an interrupt was sent while the job ran
    bool m_stop = false;
    bool m_notified = false;
};
