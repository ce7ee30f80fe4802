#pragma once

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

class ConnectionNotices;
class QSqlError;
class SqlDialect;

// Keeps the data module's connection working and runs its statements and its one transaction.
//
// A connection that the server dropped (a restart) is opened again on the next statement, with a few
// tries a moment apart. A statement outside a transaction then runs once more: nothing of it was done,
// and whole-record writes always run in a transaction. One inside a transaction is never retried
// half-way: the whole transaction fails, and the operator saves again. A transaction keeps its first
// error; nothing runs in it after that, and a rollback's own error never replaces it.
//
// What the operator is told goes to the notices: that the server is away, that the connection dropped
// during the work, that another workstation holds the lock.
class ConnectionKeeper
{
public:
    ConnectionKeeper(QSqlDatabase& db, ConnectionNotices& notices);

    // The connection was opened: statements now run with the dialect, and the session statements run
    // again on every reopening.
    void start(const SqlDialect& dialect, const QStringList& sessionStatements);
    // The connection was closed on purpose: nothing to reopen.
    void stop();

    // Runs the statement, values bound by name; a query set forward only before the call stays so.
    bool run(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error);
    void noteServerAway();

    // The transaction. On a failed begin or commit the connection's lastError() holds why, too.
    bool begin(QString* why);
    bool commit(QString* why);
    void rollback();
    // The first error of the open transaction; empty while nothing failed.
    const QString& transactionError() const { return m_transaction.firstError; }

private:
    struct Transaction {
        bool open = false;
        bool failed = false; // a statement or the commit failed: the rest is refused
        bool lost = false; // the connection went with its work: nothing to roll back
        QString firstError;
    };

    bool execute(QSqlQuery& query, const QString& sql, const QVariantMap& params);
    bool recoverLost(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* why);
    bool ensureOpen(QString* why);
    bool reconnect(QString* why);
    void runSessionStatements();
    void noteFailure(const QSqlError& error, bool connectionLost);

    QSqlDatabase& m_db;
    ConnectionNotices& m_notices;
    const SqlDialect* m_dialect = nullptr;
    QStringList m_sessionStatements;
    Transaction m_transaction;
    QDeadlineTimer m_holdOff; // after a failed reconnect the next statements fail at once
    QString m_reconnectError;
};

// Opens a connection again after it was lost: a few tries a moment apart, as a restarting server takes
// a little while. Gives false with the last reason when none succeeded.
bool reopenConnection(QSqlDatabase& db, QString* error);
