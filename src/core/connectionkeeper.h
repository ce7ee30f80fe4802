#pragma once

#include "core/storagefaults.h"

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
//
// The archive's file (SQLite) is watched: a write transaction or a single write statement is refused
// while the file at the archive's path is no longer the one the connection has open (deleted, or another
// file put in its place: what was written would vanish with the program), or while the archive was
// opened read-only. A failure that a full disk, a missing write permission or a damaged file caused is
// told in those words, both in the error given back and after the failure message.
class ConnectionKeeper
{
public:
    ConnectionKeeper(QSqlDatabase& db, ConnectionNotices& notices);

    // The connection was opened: statements now run with the dialect, and the session statements run
    // again on every reopening.
    void start(const SqlDialect& dialect, const QStringList& sessionStatements);
    // The connection was closed on purpose: nothing to reopen.
    void stop();
    // The connection has the local archive file `path` open, read-only when `readOnlyReason` says why.
    // Its identity is taken now (call right after the file was opened).
    void watchFile(const QString& path, const QString& readOnlyReason);
    // Opens the watched path again (the file now there); false with the reason. The caller takes the
    // new file's identity with watchFile once it has checked it.
    bool reopenFile(QString* why);
    // Before the connection lets go of a file deleted or replaced under it: SQLite leaves such a file's
    // write-ahead log behind, where it would be read as the log of the file now at the path. Its pages go
    // into the old file, and the log is emptied. False with the reason when that could not be done.
    bool emptyLogOfMovedFile(QString* why);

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
    void noteFailure(const QSqlError& error, bool connectionLost, QString* why);
    // Why a write may not start now (the file replaced, or opened read-only); empty when it may.
    QString writeRefusal();
    // The failure in the operator's words when the archive's file caused it; empty otherwise.
    QString storageReason(const QSqlError& error);

    QSqlDatabase& m_db;
    ConnectionNotices& m_notices;
    const SqlDialect* m_dialect = nullptr;
    QStringList m_sessionStatements;
    Transaction m_transaction;
    QDeadlineTimer m_holdOff; // after a failed reconnect the next statements fail at once
    QString m_reconnectError;
    FileIdentity m_file;
    QString m_readOnlyReason;
};

// Opens a connection again after it was lost: a few tries a moment apart, as a restarting server takes
// a little while. Gives false with the last reason when none succeeded.
bool reopenConnection(QSqlDatabase& db, QString* error);
