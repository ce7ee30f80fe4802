#pragma once

class Database;
class QSqlDatabase;

// A transaction that may write from its very start (SqlDialect::beginWriteTransaction): a save that
// reads a row's version or a customer's code before it writes opens one, so that no other
// workstation writes in between. commit() at the end; the destructor rolls back whatever was not
// committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(Database& database);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool started() const { return m_started; }
    bool commit();

private:
    QSqlDatabase& m_db;
    bool m_started = false;
    bool m_done = false;
};
