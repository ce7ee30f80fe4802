#include "grids/statementinterrupter.h"

#include "core/nativehandles.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace
{

// SQLite calls this every few thousand steps of a statement: a non-zero answer stops it.
int stopWhenPending(void* pending)
{
    return static_cast<std::atomic<bool>*>(pending)->load() ? 1 : 0;
}

} // namespace

StatementInterrupter::~StatementInterrupter()
{
    unbind();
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
    if (server)
        m_cancel = PQgetCancel(server);
}

void StatementInterrupter::unbind()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    if (m_sqlite)
        sqlite3_progress_handler(m_sqlite, 0, nullptr, nullptr);
    m_cancel = nullptr;
    m_sqlite = nullptr;
    m_handle = nullptr;
}

void StatementInterrupter::interrupt()
{
    if (m_sqlite) {
        m_pending = true;
        sqlite3_interrupt(m_sqlite);
    } else if (m_cancel) {
        char error[256];
        if (!PQcancel(m_cancel, error, int(sizeof error)))
            qWarning("Cancelling a statement failed: %s", error);
    }
}
