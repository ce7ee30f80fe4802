#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class Database;
class SqliteBulkInsert;
struct pg_conn;

// Many rows written into a table, mostly a temporary table of the connection that gathers them for one
// statement to move them on. On
// SQLite the rows go in through SQLite's own interface, on PostgreSQL by COPY in pieces of a few
// megabytes; both inside the caller's transaction, so a rollback takes the table away too. Values are
// given as the dialect binds them (dates as text).
class ImportStage
{
public:
    ImportStage(Database& database, QString name);
    ~ImportStage();
    ImportStage(const ImportStage&) = delete;
    ImportStage& operator=(const ImportStage&) = delete;

    // Creates the table with the columns of "select <columns> from t_client" (expressions such as "0 as
    // F_times" allowed, named as the select names them), ready for rows.
    bool create(const QStringList& columns, QString* why);
    // Gets ready for rows of a table that is there already (t_client itself), given these columns.
    bool open(const QStringList& columns, QString* why);
    // Adds one row: a value per column.
    bool append(const QList<QVariant>& values, QString* why);
    // Sends the rows still held back; after it the table holds every row appended.
    bool flush(QString* why);
    bool drop(QString* why);
    const QString& name() const { return m_name; }

private:
    bool copyOut(QString* why);

    Database& m_database;
    QString m_name;
    QStringList m_columns;
    std::unique_ptr<SqliteBulkInsert> m_sqlite;
    pg_conn* m_server = nullptr;
    int m_cacheWas = 0; // SQLite's page cache setting before, while this one holds a larger one
    QByteArray m_copy; // COPY text of the rows not yet sent
};
