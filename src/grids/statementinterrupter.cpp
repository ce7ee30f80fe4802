#include "grids/statementinterrupter.h"

#include "core/nativehandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <chrono>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace
{

// SQLite calls this every few thousand steps of a statement: a non-zero answer stops it.
int stopWhenPending(void* pending)
{
    return static_cast<std::atomic<bool>*>(pending)->load() ? 1 : 0;
}

void sendCancel(pg_cancel* cancel)
{
    char error[256];
    if (!PQcancel(cancel, error, int(sizeof error)))
        qWarning("Cancelling a statement failed: %s", error);
}

} // namespace

StatementInterrupter::~StatementInterrupter()
{
    unbind();
    {
        std::lock_guard lock(m_cancelMutex);
        m_quit = true;
    }
    m_cancelWanted.notify_all();
    if (m_resender.joinable())
        m_resender.join();
}

void StatementInterrupter::bind(QSqlDatabase& db)
{
    sqlite3* sqlite = db.isOpen() ? sqliteHandle(db) : nullptr;
    PGconn* server = db.isOpen() ? postgresHandle(db) : nullptr;
    const void* native = sqlite ? static_cast<const void*>(sqlite) : static_cast<const void*>(server);
    if (native == m_handle)
        return;
    unbind();
    m_handle = native;
    m_sqlite = sqlite;
    if (sqlite)
        sqlite3_progress_handler(sqlite, 4000, stopWhenPending, &m_pending);
    if (server) {
        // An interrupt that came while the connection was being opened is sent now.
        std::lock_guard lock(m_cancelMutex);
        m_cancel = PQgetCancel(server);
        if (m_pending && m_cancel)
            wakeResender();
    }
}

void StatementInterrupter::unbind()
{
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_sqlite)
        sqlite3_progress_handler(m_sqlite, 0, nullptr, nullptr);
    m_sqlite = nullptr;
    m_handle = nullptr;
}

void StatementInterrupter::interrupt()
{
    m_pending = true;
    if (m_sqlite) {
        sqlite3_interrupt(m_sqlite);
        return;
    }
    std::lock_guard lock(m_cancelMutex);
    if (!m_cancel)
        return; // not bound yet: bind() sends it
    sendCancel(m_cancel);
    wakeResender();
}

void StatementInterrupter::wakeResender()
{
    if (!m_resender.joinable())
        m_resender = std::thread([this] { resendCancels(); });
    m_cancelWanted.notify_all();
}

void StatementInterrupter::clearPending()
{
    // Waits for a cancel being sent now, so that none reaches the statement about to start.
    {
        std::lock_guard lock(m_cancelMutex);
        m_pending = false;
    }
    m_cancelWanted.notify_all();
}

// The first repeat follows soon (the statement is usually just being started), later ones ever later:
// a statement stopped for good ends the repeats as soon as its owner clears the interrupt.
void StatementInterrupter::resendCancels()
{
    using namespace std::chrono_literals;
    std::unique_lock lock(m_cancelMutex);
    while (!m_quit) {
        m_cancelWanted.wait(lock, [this] { return m_quit || (m_pending && m_cancel); });
        auto pause = 5ms;
        while (!m_quit && m_pending && m_cancel) {
            if (m_cancelWanted.wait_for(lock, pause, [this] { return m_quit || !m_pending; }))
                break;
            if (m_cancel)
                sendCancel(m_cancel);
            pause = std::min<std::chrono::milliseconds>(pause * 2, 200ms);
        }
    }
}
