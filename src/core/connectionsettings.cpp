/*
 * Turns the ini's connection settings into a target (a SQLite file under the program's home or a
 * PostgreSQL server), checks and saves typed settings, and tests a target before it is used.
 * fromIni reads the values, target resolves them, settingsProblem checks them and
 * saveConnectionSettings writes them back under "config". testConnection opens a throwaway
 * ScratchConnection to the target, read-only for SQLite, and checkContents then judges whether the
 * database is the program's own, empty, newer or foreign, filling the ConnectionCheck message.
 * explainConnectionFailure turns libpq's failure text into the operator's words.
 */
#include "core/connectionsettings.h"

#include "core/appini.h"
#include "core/nativehandles.h"
#include "core/storagefaults.h"
#include "schema/dialect.h"
#include "schema/schemaupgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QUuid>
#include <libpq-fe.h>
#include <pg_config_manual.h>

using namespace Qt::StringLiterals;

ConnectionSettings ConnectionSettings::fromIni(const AppIni& ini)
{
    ConnectionSettings s;
    const QString driver = ini.driver();
    // Only these three driver names pick the server; any other driver, an empty one included,
    // means the local SQLite file.
    s.server = driver == u"postgresql"_s || driver == u"postgres"_s || driver == u"psql"_s;
    s.dataFolder = ini.dataFolder().trimmed();
    s.pgService = ini.pgService().trimmed();
    // A non-empty service name outranks host, port, database and user: those are still read, but
    // target passes on only the service.
    s.useService = !s.pgService.isEmpty();
    s.pgHost = ini.pgHost().trimmed();
    s.pgPort = ini.pgPort();
    s.pgDatabase = ini.pgDatabase().trimmed();
    s.pgUser = ini.pgUser().trimmed();
    return s;
}

ConnectionTarget ConnectionSettings::target(const QString& home) const
{
    ConnectionTarget t;
    if (!server) {
        // Only the default location, the data folder under home, is marked as one whose file may
        // be created; a folder the operator chose must already hold Service.db.
        if (dataFolder.isEmpty()) {
            t.sqliteFile = QDir(home).filePath(u"data/Service.db"_s);
            t.createIfMissing = true;
        } else {
            // A relative folder is taken from home and an absolute one stands as it is, e.g.
            // dataFolder "shared" with home "/opt/app" gives "/opt/app/shared/Service.db".
            t.sqliteFile = QDir(QDir(home).absoluteFilePath(QDir::fromNativeSeparators(dataFolder)))
                               .filePath(u"Service.db"_s);
        }
        return t;
    }
    t.engine = ConnectionTarget::Engine::Postgres;
    if (useService) {
        t.pgService = pgService;
    } else {
        t.pgHost = pgHost;
        t.pgPort = pgPort;
        t.pgDatabase = pgDatabase;
        t.pgUser = pgUser;
    }
    return t;
}

QString settingsProblem(const ConnectionSettings& settings, const QString& home)
{
    if (!settings.server) {
        // The default file may not exist yet, so an empty folder always passes.
        if (settings.dataFolder.isEmpty())
            return {};
        const QString file = settings.target(home).sqliteFile;
        if (!QFileInfo(file).isFile())
            return u"文件夹 %1 中没有数据库文件 Service.db。\n请选择数据库文件所在的文件夹，或清空这一栏使用默认的数据库。"_s
                .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath()));
        return {};
    }
    // fromIni turns useService on only for a non-empty name, so this message can only come from
    // settings filled in some other way, with the flag on and no name.
    if (settings.useService)
        return settings.pgService.isEmpty() ? u"请输入服务名！"_s : QString();
    if (settings.pgDatabase.isEmpty())
        return u"请输入数据库名！"_s;
    // Host and user may stay empty; only the database name and a port in range are required.
    if (settings.pgPort < 1 || settings.pgPort > 65535)
        return u"端口应在 1 到 65535 之间！"_s;
    return {};
}

bool saveConnectionSettings(AppIni& ini, const ConnectionSettings& settings, QString* error)
{
    QList<std::pair<QString, QString>> values;
    if (!settings.server) {
        // The local choice writes only driver and ds; the server keys already in the ini stay as
        // they were.
        values = {{u"driver"_s, u"sqlite"_s}, {u"ds"_s, settings.dataFolder}};
    } else if (settings.useService) {
        // Host, database and user are blanked so they cannot mix with the service's definition;
        // pgport is not among the keys, so the stored port stays.
        values = {{u"driver"_s, u"postgresql"_s}, {u"pgservice"_s, settings.pgService}, {u"pghost"_s, {}},
            {u"pgdatabase"_s, {}}, {u"pguser"_s, {}}};
    } else {
        values = {{u"driver"_s, u"postgresql"_s}, {u"pgservice"_s, {}}, {u"pghost"_s, settings.pgHost},
            {u"pgport"_s, QString::number(settings.pgPort)}, {u"pgdatabase"_s, settings.pgDatabase},
            {u"pguser"_s, settings.pgUser}};
    }
    if (ini.writeStrings(u"config"_s, values))
        return true;
    if (error)
        *error = ini.lastError();
    return false;
}

namespace
{

// A connection of the test's own, gone with the object.
class ScratchConnection
{
public:
    // A fresh UUID in the name keeps each test's connection apart from every other named
    // connection in Qt's registry.
    explicit ScratchConnection(const QString& driver)
        : m_name(u"quimbrel-test-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        m_db = QSqlDatabase::addDatabase(driver, m_name);
    }
    ~ScratchConnection()
    {
        // removeDatabase expects no QSqlDatabase copy of the connection to remain, so the handle
        // is closed and dropped first.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase& db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

QString firstLine(const QString& text)
{
    // The first non-empty line, trimmed, e.g. "\n FATAL: x\nDETAIL: y" gives "FATAL: x"; an empty
    // or blank text gives an empty one.
    const QStringList lines = text.trimmed().split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.first().trimmed();
}

QString quoted(const QString& message, const QString& pattern)
{
    // Gives capture group 1 of the first match; no match gives an empty text.
    const QRegularExpressionMatch m = QRegularExpression(pattern).match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

// What libpq used for the connection, as its password file lookup sees it: a connection through
// the default socket folder (or without a host) is "localhost".
PgPassEntry usedEntry(QSqlDatabase& db)
{
    PgPassEntry entry;
    PGconn* conn = postgresHandle(db);
    // Without a libpq handle the entry stays empty.
    if (!conn)
        return entry;
    QString host;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        // PQconninfo's array ends at a null keyword and must be freed with PQconninfoFree; a host
        // option without a value leaves host empty.
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (qstrcmp(o->keyword, "host") == 0 && o->val)
                host = QString::fromUtf8(o->val);
        }
        PQconninfoFree(options);
    }
    const QString defaultSocket = QString::fromUtf8(DEFAULT_PGSOCKET_DIR);
    entry.host = host.isEmpty() || host == defaultSocket ? u"localhost"_s : host;
    entry.port = QString::fromUtf8(PQport(conn));
    entry.database = QString::fromUtf8(PQdb(conn));
    entry.user = QString::fromUtf8(PQuser(conn));
    return entry;
}

QString queryValue(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    // An error or an empty result gives an empty text, so each comparison with "true" treats a
    // failed query as a missing right.
    return q.exec(sql) && q.next() ? q.value(0).toString() : QString();
}

// Why a server database that is empty could not receive the tables; empty when it can.
QString emptyDatabaseProblem(QSqlDatabase& db, const PgPassEntry& used)
{
    QSqlQuery q(db);
    if (!q.exec(u"select e.name, e.installed_version is not null from pg_available_extensions e "
                "where e.name in ('citext', 'pg_trgm')"_s))
        return u"无法查询数据库服务器的扩展：%1"_s.arg(firstLine(q.lastError().databaseText()));
    QStringList missing {u"citext"_s, u"pg_trgm"_s};
    QStringList toCreate;
    // Each extension the server offers is struck off the missing list; one offered but not
    // installed still has to be created.
    while (q.next()) {
        missing.removeAll(q.value(0).toString());
        if (!q.value(1).toBool())
            toCreate << q.value(0).toString();
    }
    if (!missing.isEmpty())
        return u"数据库服务器缺少扩展 %1。\n请在服务器上安装 postgresql-contrib 软件包。"_s.arg(
            missing.join(u"、"_s));
    const bool superuser
        = queryValue(db, u"select rolsuper from pg_roles where rolname = current_user"_s) == u"true"_s;
    // A superuser may create both extensions and tables, so the privilege checks are skipped.
    if (superuser)
        return {};
    // The database's CREATE privilege is asked for only when an extension still needs creating.
    if (!toCreate.isEmpty()
        && queryValue(db, u"select has_database_privilege(current_database(), 'CREATE')"_s) != u"true"_s)
        return u"用户 %1 无权在数据库 %2 中创建扩展 %3。\n请数据库管理员先在该数据库中执行 CREATE EXTENSION，"
               "或把数据库的 CREATE 权限授予该用户。"_s.arg(used.user, used.database, toCreate.join(u"、"_s));
    if (queryValue(db, u"select has_schema_privilege('public', 'CREATE')"_s) != u"true"_s)
        return u"用户 %1 无权在数据库 %2 的 public 模式中建立数据表。\n请数据库管理员授予该权限，或让该用户成为数据库的所有者。"_s
            .arg(used.user, used.database);
    return {};
}

// Whether the open database can serve the program; fills the result's message.
void checkContents(QSqlDatabase& db, const QString& driver, const QString& where, ConnectionCheck& result)
{
    const auto dialect = SqlDialect::forDriver(driver);
    const QStringList tables = dialect->existingTables(db);
    const int version = readSchemaVersion(db, *dialect);
    // Tables without a schema version belong to something else; an empty database passes, as it
    // has no tables and version 0.
    if (!tables.isEmpty() && version <= 0) {
        result.message = u"连接成功，但 %1 不是本系统的数据库（其中已有别的数据表）。"_s.arg(where);
        return;
    }
    if (version > CurrentSchemaVersion) {
        result.message
            = u"连接成功，但 %1 的版本（%2）高于本程序所支持的版本（%3），请升级程序。"_s.arg(where)
                  .arg(version)
                  .arg(CurrentSchemaVersion);
        return;
    }
    // The encoding and empty-database checks run for the server only.
    if (driver == u"QPSQL"_s) {
        const QString encoding = queryValue(db, u"show server_encoding"_s);
        if (encoding.compare(u"UTF8"_s, Qt::CaseInsensitive) != 0) {
            result.message = u"连接成功，但数据库 %1 的编码是 %2，本系统需要 UTF8 编码的数据库。"_s.arg(
                result.passwordEntry.database, encoding);
            return;
        }
        // Version 0 here always means no tables, as a version of 0 or less beside existing tables
        // returned above.
        if (version == 0) {
            const QString problem = emptyDatabaseProblem(db, result.passwordEntry);
            if (!problem.isEmpty()) {
                result.message = u"连接成功，但数据库是空的，程序无法在其中建立数据表：\n"_s % problem;
                return;
            }
        }
    }
    result.ok = true;
    result.message = version == 0
        ? u"连接成功！\n%1 还是空的，程序下次启动时将在其中建立数据表。"_s.arg(where)
        : u"连接成功！\n%1 是本系统的数据库。"_s.arg(where);
}

ConnectionCheck testLocal(const ConnectionTarget& target)
{
    ConnectionCheck result;
    const QString file = QDir::toNativeSeparators(target.sqliteFile);
    const QFileInfo info(target.sqliteFile);
    // A missing file counts as fine only at the default location, where it may be created at
    // start-up.
    if (!info.exists()) {
        result.ok = target.createIfMissing;
        result.message = target.createIfMissing
            ? u"数据库文件 %1 还不存在，程序启动时将询问是否新建。"_s.arg(file)
            : u"找不到数据库文件：%1"_s.arg(file);
        return result;
    }
    if (!info.isFile()) {
        result.message = u"不是数据库文件：%1"_s.arg(file);
        return result;
    }
    ScratchConnection connection(u"QSQLITE"_s);
    QSqlDatabase& db = connection.db();
    db.setDatabaseName(info.absoluteFilePath());
    // Read-only, so the test neither creates nor changes the file.
    db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
    QSqlQuery probe(db);
    // The count makes SQLite actually read the file, which opening may not do by itself.
    if (!db.open() || !probe.exec(u"select count(*) from sqlite_master"_s)) {
        // A file that cannot be read where it is (a folder without write permission for SQLite's shared
        // memory, a full disk) is not taken for a damaged one.
        const QSqlError error = db.isOpen() ? probe.lastError() : db.lastError();
        const StorageProblem problem = sqliteProblem(db, error, info.absoluteFilePath());
        // An unclassified failure is reported as a damaged or foreign file, the same as a known
        // damaged one.
        result.message = problem.fault == StorageFault::None || problem.fault == StorageFault::Damaged
            ? u"文件不是有效的数据库：%1\n它不是本程序的数据库文件，或者已损坏。"_s.arg(file)
            : u"无法打开数据库文件 %1。\n\n%2"_s.arg(file, describeStorageProblem(problem));
        return result;
    }
    // The probe's result is released before checkContents runs its own queries on the connection.
    probe.finish();
    checkContents(db, u"QSQLITE"_s, u"数据库文件 "_s % file, result);
    // Readable but not writable: the program will open it read-only.
    const StorageProblem unwritable = writeProblem(info.absoluteFilePath());
    // The read-only note is added only to a check that passed.
    if (result.ok
        && (unwritable.fault == StorageFault::ReadOnly || unwritable.fault == StorageFault::NoPermission)) {
        result.message
            += u"\n\n注意：程序将以只读方式打开它，不能保存修改。"_s % describeStorageProblem(unwritable);
    }
    return result;
}

} // namespace

QString explainConnectionFailure(const QString& libpqMessage, const ConnectionTarget& target)
{
    const QString m = libpqMessage;
    // Case-insensitive substring test; the checks below run in order and the first that matches
    // decides.
    auto has = [&](const char16_t* text) { return m.contains(QStringView(text), Qt::CaseInsensitive); };
    const QString host = target.pgHost.isEmpty() ? u"本机"_s : target.pgHost;
    // E.g. 'password authentication failed for user "ann"' names ann; with no quoted user the name
    // is left empty.
    if (has(u"password authentication failed"))
        return u"密码错误：服务器拒绝了用户 %1 的密码。"_s.arg(quoted(m, u"for user \"([^\"]*)\""_s));
    if (has(u"no password supplied"))
        return u"服务器要求输入密码，但没有提供密码。\n请输入密码，或把密码保存在 .pgpass 文件中。"_s;
    // Both parts must appear, so a missing role is not reported as a missing database.
    if (has(u"does not exist") && has(u"database \""))
        return u"数据库服务器上没有数据库 %1。"_s.arg(quoted(m, u"database \"([^\"]*)\""_s));
    if (has(u"does not exist") && has(u"role \""))
        return u"数据库服务器上没有用户 %1。"_s.arg(quoted(m, u"role \"([^\"]*)\""_s));
    if (has(u"could not translate host name") || has(u"Name or service not known")
        || has(u"nodename nor servname") || has(u"Temporary failure in name resolution"))
        return u"找不到数据库服务器 %1：无法解析这个主机名，请检查服务器地址。"_s.arg(host);
    if (has(u"definition of service") || (has(u"service file") && has(u"not found")))
        return u"找不到服务名 %1 的定义，请检查 pg_service.conf 文件。"_s.arg(target.pgService);
    if (has(u"no pg_hba.conf entry"))
        return u"数据库服务器不允许本工作站以这个用户连接这个数据库（服务器的 pg_hba.conf 中没有相应的设置）。"_s;
    if (has(u"timeout expired"))
        return u"连接数据库服务器 %1 超时：服务器没有应答，请检查网络和服务器地址。"_s.arg(host);
    if (has(u"Connection refused") || has(u"No such file or directory") || has(u"No route to host")
        || has(u"Network is unreachable"))
        return u"数据库服务器 %1 没有响应：服务器没有启动，或者地址、端口不正确。"_s.arg(host);
    if (has(u"too many connections") || has(u"remaining connection slots"))
        return u"数据库服务器的连接数已满，请稍后再试。"_s;
    if (has(u"starting up") || has(u"shutting down"))
        return u"数据库服务器正在启动或关闭，请稍后再试。"_s;
    return u"无法连接数据库服务器。"_s;
}

ConnectionCheck testConnection(const ConnectionTarget& target, const QString& password)
{
    if (target.engine == ConnectionTarget::Engine::Sqlite)
        return testLocal(target);

    ConnectionCheck result;
    if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s)) {
        result.message = u"缺少数据库驱动 QPSQL，请安装后再试。"_s;
        return result;
    }
    ScratchConnection connection(u"QPSQL"_s);
    QSqlDatabase& db = connection.db();
    configurePostgres(db, target);
    // An empty password is not set, leaving whatever configurePostgres set or libpq's own password
    // lookup to stand.
    if (!password.isEmpty())
        db.setPassword(password);
    if (!db.open()) {
        // Only the first line of the driver's database text is shown; when it is empty the error's
        // full text is used instead.
        const QString raw = firstLine(db.lastError().databaseText());
        result.message = u"连接失败：%1\n\n服务器的回答：%2"_s.arg(
            explainConnectionFailure(raw, target), raw.isEmpty() ? db.lastError().text() : raw);
        return result;
    }
    // The entry is read from the live connection, so the names in checkContents' messages are
    // those libpq actually used.
    result.passwordEntry = usedEntry(db);
    checkContents(db, u"QPSQL"_s, u"数据库 "_s % result.passwordEntry.database, result);
    return result;
}
