#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSqlDatabase;
struct sqlite3;
struct pg_cancel;

// Stops the statement running on a connection from another thread: SQLite's interrupt of the
// connection, a PostgreSQL server's cancel request. The thread that owns the connection binds it once
// it is open and unbinds it before closing it; the caller keeps bind, unbind and interrupt from running
// at the same time. A statement that has ended by the time the interrupt arrives is not affected, but
// the next one may be: the owner runs a statement again that failed after an interrupt.
// An interrupt stays pending until the owner clears it, so a statement that had not yet begun when it
// came is stopped too: SQLite asks for it as the statement runs; a server forgets a cancel that finds
// no statement running, so the cancel is sent again, more and more seldom, until the owner clears it.
class StatementInterrupter
{
public:
    StatementInterrupter() = default;
    StatementInterrupter(const StatementInterrupter&) = delete;
    StatementInterrupter& operator=(const StatementInterrupter&) = delete;
    ~StatementInterrupter();

    // Follows the connection's native handle (a reopened connection has a new one).
    void bind(QSqlDatabase& db);
    void unbind();
    void interrupt();
    // The owner starts a statement that no earlier interrupt is meant for. No cancel is sent once this
    // has returned.
    void clearPending();

private:
    // Starts the resending thread if need be and wakes it; m_cancelMutex is held.
    void wakeResender();
    void resendCancels();

    const void* m_handle = nullptr;
    sqlite3* m_sqlite = nullptr;
    std::atomic<bool> m_pending = false;
    // The server's cancel is sent by interrupt() and again by the resending thread, started at the
    // first cancel; m_cancelMutex guards m_cancel and m_quit between them.
    std::mutex m_cancelMutex;
    std::condition_variable m_cancelWanted;
    pg_cancel* m_cancel = nullptr;
    bool m_quit = false;
    std::thread m_resender;
};
