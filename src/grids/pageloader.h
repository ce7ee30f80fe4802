#pragma once

// The loading thread of a paged list: runs its count, page and sum jobs on a connection of its own and
// leaves the results in an inbox that the user-interface thread empties. Jobs of a generation older
// than the newest are skipped. A connection the server dropped is opened again and the job, which only
// reads, runs once more.

#include "grids/pagedqueries.h"
#include "grids/sqlpagedmodel.h"

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

struct LoadJob {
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

struct LoadResult {
    LoadJob::Kind kind = LoadJob::Kind::Open;
    quint64 generation = 0;
    bool ok = true;
    QString error;
    bool connectionLost = false; // the server could not be reached again
    bool counted = false;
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
    // Drops the oldest queued page requests beyond the given number (a fast scroll asks for many pages
    // it no longer shows); gives the pages dropped.
    QList<int> trimPageJobs(int keep);
    std::deque<LoadResult> takeResults();
    // Waits until the open result of the generation is in the inbox.
    bool waitForOpen(quint64 generation);

private:
    bool takeJob(LoadJob& job);
    void deliver(LoadResult result);
    void run(const QString& sourceConnection);
    LoadResult attempt(QSqlDatabase& db, const SqlDialect& dialect, const LoadJob& job) const;
    LoadResult runJob(const StatementRunner& run, const LoadJob& job) const;

    const std::atomic<quint64>& m_newest;
    std::function<void()> m_notify;
    std::unique_ptr<QThread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_jobReady;
    std::condition_variable m_resultReady;
    std::deque<LoadJob> m_jobs;
    std::deque<LoadResult> m_results;
    bool m_stop = false;
    bool m_notified = false;
};
