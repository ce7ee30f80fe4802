#include "grids/statementinterrupter.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>
#include <sqlite3.h>

StatementInterrupter::~StatementInterrupter()
{
    unbind();
}

void StatementInterrupter::bind(QSqlDatabase& db)
{
    const QVariant handle = db.isValid() && db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    const void* native = handle.isValid() ? *static_cast<void* const*>(handle.constData()) : nullptr;
    if (native == m_handle)
        return;
    unbind();
    m_handle = native;
    if (!native)
        return;
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_sqlite = static_cast<sqlite3*>(const_cast<void*>(native));
    else if (QByteArray(handle.typeName()).replace(' ', "") == "PGconn*")
        m_cancel = PQgetCancel(static_cast<PGconn*>(const_cast<void*>(native)));
}

void StatementInterrupter::unbind()
{
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = nullptr;
    m_sqlite = nullptr;
    m_handle = nullptr;
}

void StatementInterrupter::interrupt()
{
    if (m_sqlite) {
        sqlite3_interrupt(m_sqlite);
    } else if (m_cancel) {
        char error[256];
        if (!PQcancel(m_cancel, error, int(sizeof error)))
            qWarning("Cancelling a statement failed: %s", error);
    }
}
