#pragma once

#include <atomic>

class QSqlDatabase;
struct sqlite3;
struct pg_cancel;

// Stops the statement running on a connection from another thread: SQLite's interrupt of the
// connection, a PostgreSQL server's cancel request. The thread that owns the connection binds it once
// it is open and unbinds it before closing it; the caller keeps bind, unbind and interrupt from running
// at the same time. A statement that has ended by the time the interrupt arrives is not affected, but
// on SQLite the next one may be: the owner runs a statement again that failed after an interrupt.
// On SQLite an interrupt also stays pending until the owner clears it, so a statement that had not yet
// begun when the interrupt came is stopped as soon as it runs.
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
    // The owner starts a statement that no earlier interrupt is meant for.
    void clearPending() { m_pending = false; }

private:
    const void* m_handle = nullptr;
    sqlite3* m_sqlite = nullptr;
    pg_cancel* m_cancel = nullptr;
    std::atomic<bool> m_pending = false;
};
