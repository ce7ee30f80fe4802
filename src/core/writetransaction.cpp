/*
 * Starts a write transaction through the dialect, but only on an open connection. It ends exactly
 * once, by commit() or by the destructor's rollback.
 */
#include "core/writetransaction.h"

#include "core/database.h"

WriteTransaction::WriteTransaction(Database& database)
    : m_db(database.connection())
    , m_started(m_db.isOpen() && database.dialect().beginWriteTransaction(m_db))
{
}

WriteTransaction::~WriteTransaction()
{
    if (m_started && !m_done)
        m_db.rollback();
}

bool WriteTransaction::commit()
{
    if (!m_started || m_done)
        return false;
    // m_done is set first, so after a failed commit the destructor does not roll back a second
    // time.
    m_done = true;
    if (m_db.commit())
        return true;
    m_db.rollback();
    return false;
}
