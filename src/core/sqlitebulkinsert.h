#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// Many rows inserted through SQLite's own interface on the connection of a QSQLITE database, for bulk
// writes where Qt's binding costs more than the insert itself. Values are stored as Qt's driver
// stores them (a date as "yyyy-MM-dd", a yes/no as 0 or 1), so what it writes reads back the same.
// Runs inside the caller's transaction.
class SqliteBulkInsert
{
public:
    explicit SqliteBulkInsert(QSqlDatabase& db);
    ~SqliteBulkInsert();
    SqliteBulkInsert(const SqliteBulkInsert&) = delete;
    SqliteBulkInsert& operator=(const SqliteBulkInsert&) = delete;

    // Prepares "insert into <table> (<columns>) values (?, ...)". False with the reason.
    bool prepare(const QString& table, const QStringList& columns, QString* why);
    // Inserts one row (one value per column). False with the reason.
    bool insert(const QList<QVariant>& values, qsizetype first, QString* why);

private:
    int bindText(int column, const QString& text);
    QString failureText() const;

    sqlite3* m_handle = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    int m_columns = 0;
    QList<QByteArray> m_utf8; // per column: the text bound for the row being inserted
};
