#pragma once

#include "core/connectionkeeper.h"
#include "core/connectionnotices.h"
#include "core/loginstate.h"
#include "core/storagefaults.h"
#include "schema/dialect.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>
#include <memory>

class AppIni;
class BackgroundFileCheck;
class Clock;
struct SchemaReport;
class Prompter;

// Values bound to the named placeholders of a statement (":name" in the statement, "name" here).
using SqlParams = QVariantMap;

// Where the database is. SQLite: a file; PostgreSQL: a libpq service name or host, port, database
// and user (the password comes from libpq's password file).
struct ConnectionTarget {
    enum class Engine { Sqlite, Postgres };
    Engine engine = Engine::Sqlite;
    QString sqliteFile;
    bool createIfMissing = false; // SQLite: may a missing file be created?
    // Check the file quickly, set how the engine journals, and create or upgrade the schema on opening.
    // Off for the administrator's check, which changes nothing and checks everything itself.
    bool upgradeSchema = true;
    QString pgService;
    QString pgHost;
    int pgPort = 5432;
    QString pgDatabase;
    QString pgUser;

    QString describe() const;
};

// Sets a QPSQL connection up for the target the way the data module connects (the service name, a
// connection timeout; the password left to libpq's password file unless the caller sets one).
void configurePostgres(QSqlDatabase& db, const ConnectionTarget& target);

// Whether the file lies on a network file system (a shared folder of another workstation).
bool onNetworkFileSystem(const QString& path);

// The data module: owns the one connection of the process and the shared data services. Every
// service reports its own failures through the prompter, so callers only test the result.
//
// A connection that the server dropped (a restart) is opened again on the next statement; the failure
// message the operator sees says what happened, once (see ConnectionKeeper and ConnectionNotices).
class Database : public QObject
{
    Q_OBJECT
public:
    Database(AppIni& ini, Prompter& prompter, Clock& clock, QObject* parent = nullptr);
    ~Database() override;

    // Opens the connection and brings the schema up to date (creating it with the shipped contents
    // on an empty database). Gives false with a Chinese reason when that failed; nothing is left
    // half-created. A damaged SQLite file is refused before anything is written to it.
    bool open(const ConnectionTarget& target, QString* error, SchemaReport* report = nullptr);
    void close();
    bool isConnected() const { return m_connected; }
    // What kind of fault made the last open fail (a full disk, a missing write permission ...); None
    // when it did not fail for the file's storage.
    StorageFault openFault() const { return m_openFault; }
    // A local archive that may not be written (a read-only file, a folder without write permission) is
    // opened read-only: it can be browsed, checked and backed up, and every save is refused with this
    // reason. Empty when the archive may be written.
    const QString& readOnlyReason() const { return m_readOnlyReason; }
    // Opens the local archive's path again, where another program put a new file: the file is checked
    // as at opening (a database of this version, its tables readable). False with the reason; writes
    // then stay refused.
    bool reopenArchive(QString* error);

    QSqlDatabase& connection() { return m_db; }
    const SqlDialect& dialect() const { return *m_dialect; }
    AppIni& ini() { return m_ini; }
    // The program's prompter, telling connection troubles in place of the generic failure messages.
    Prompter& prompter() { return m_notices; }
    Clock& clock() { return m_clock; }
    LoginState& login() { return m_login; }
    DisplayState& display() { return m_display; }

    // Raw statement runner for code that reports failures itself (transactions, migrations). A query
    // set forward only before the call stays so. The error is the first one: inside a transaction that
    // failed already, every further statement is refused with the error that made it fail.
    bool run(QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error = nullptr);
    // A list's loader found the server away on a connection of its own: the failure message the
    // operator sees next says so.
    void noteServerAway();

    bool execSql(const QString& sql, const SqlParams& params = {});
    bool deleteById(const QString& table, qint64 id);
    QString queryText(const QString& sql, const SqlParams& params = {});
    int queryInt(const QString& sql, const SqlParams& params = {});
    bool queryBool(const QString& sql, const SqlParams& params = {});
    bool openQuery(QSqlQuery& query, const QString& sql, const SqlParams& params = {});
    // The items of a drop-down box filled from the statement's first column: an empty item first,
    // then each value in order, values that are blank left out. Gives false after a failure (which
    // is reported), and the caller leaves its box unchanged.
    bool pickListItems(const QString& sql, const SqlParams& params, QStringList& items);
    // A row of the operators' log; who defaults to the logged-in operator (a failed login names the
    // one that was tried).
    void writeLog(const QString& description, const QString& who = QString());
    // The log row of a change, written inside the caller's open transaction so that it commits or
    // rolls back with the change. Gives false with the reason; the caller then rolls back.
    bool writeLogInTransaction(const QString& description, QString* error);
    bool hasPermission(const QString& code);

    struct NextCodeResult {
        bool ok = false;
        QString code;
        QString error; // why there is no next code
    };
    NextCodeResult nextCode(const QString& sql, int digits, const SqlParams& params = {});

    // Reclaims the free space of the database.
    bool compactDatabase();

    // Schema version of the open database (0 when unknown).
    int schemaVersion();

    // SQLite: reads the whole file for damage off this thread (opening reads only what it needs) and
    // tells the operator if it is damaged. A server keeps its own structures: nothing to do there.
    void checkFileInBackground();
    bool fileCheckRunning() const;

private:
    friend class DbTransaction;

    bool runMessage(const QString& sql, const SqlParams& params, QSqlQuery& query, const QString& message);
    bool openSqliteFile(const ConnectionTarget& target, QString* error);
    bool checkOpenedFile(const ConnectionTarget& target, QString* error);

    AppIni& m_ini;
    ConnectionNotices m_notices;
    Clock& m_clock;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<SqlDialect> m_dialect;
    ConnectionKeeper m_keeper;
    std::unique_ptr<BackgroundFileCheck> m_fileCheck;
    QString m_description; // of the open database, for messages
    StorageFault m_openFault = StorageFault::None;
    QString m_readOnlyReason;
    bool m_connected = false;
    LoginState m_login;
    DisplayState m_display;
};

// Every whole-record write runs inside one of these: commit() at the end, the destructor rolls back
// whatever was not committed. One at a time per connection.
//
// When begin or commit fails, the connection's lastError() holds why; a rollback afterwards never
// replaces it.
class DbTransaction
{
public:
    explicit DbTransaction(Database& database);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    bool started() const { return m_started; }
    bool commit();
    // Why the transaction failed: the first error of its begin, a statement or the commit; empty while
    // nothing failed.
    QString error() const;

private:
    Database& m_database;
    bool m_started = false;
    bool m_done = false;
    QString m_error;
};

// The fixed failure messages of the data services.
namespace DbMessages
{
inline QString operationFailed()
{
    return QStringLiteral("操作失败，请检查数据连接... ");
}
inline QString deleteFailed()
{
    return QStringLiteral("删除操作失败，请检查数据连接... ");
}
inline QString openFailed()
{
    return QStringLiteral("打开操作失败，请检查数据连接... ");
}
inline QString saveFailed()
{
    return QStringLiteral("保存失败，请检测数据库连接！");
}
inline QString serverAway()
{
    return QStringLiteral("无法连接数据库服务器，请稍后再试。");
}
inline QString connectionDropped()
{
    return QStringLiteral("与数据库服务器的连接曾断开，现已重新连接；刚才的操作没有完成，请再试一次。");
}
inline QString anotherSaving()
{
    return QStringLiteral("另一个工作站正在保存，请稍后再试");
}
} // namespace DbMessages

// A LIKE pattern that finds the text anywhere, taking every character literally; use with
// "like :p escape '\'".
QString likeContains(const QString& text);
// A LIKE pattern for texts that start with the text, every character taken literally.
QString likePrefix(const QString& text);
