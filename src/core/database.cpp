/*
 * Opens and holds one named Qt SQL connection to a local SQLite file or a PostgreSQL server, and
 * passes every statement, transaction and file watch through the keeper member. open checks the
 * driver, opens the file or server, and checks for damage before any schema write. It then starts
 * the keeper and only after that upgrades the schema; any failure closes everything but keeps the
 * storage fault found. The query helpers report failures to the operator through the notices
 * member. DbTransaction begins when constructed and rolls back when destroyed unless committed.
 */
#include "core/database.h"

#include "core/appini.h"
#include "core/backgroundfilecheck.h"
#include "core/clock.h"
#include "core/connectionsettings.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "core/storagefaults.h"
#include "schema/schemaupgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QStorageInfo>
#include <QStringBuilder>
#include <QUuid>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace
{

// A new local archive is the operator's alone: the folder made for it and the empty file SQLite then
// fills (it gives its journal and WAL files the database file's own permissions).
bool createPrivateFile(const QFileInfo& file)
{
    // Whether the folder existed is noted before mkpath, so only a folder made here has its
    // permissions narrowed.
    const QString folder = file.absolutePath();
    const bool newFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder))
        return false;
    if (newFolder)
        makeOwnerOnly(folder);
    QFile created(file.absoluteFilePath());
    // Opening for writing creates an empty file, which is closed at once and narrowed before
    // SQLite writes anything to it.
    if (!created.open(QIODevice::WriteOnly))
        return false;
    created.close();
    makeOwnerOnly(created.fileName());
    return true;
}

QString damagedMessage(const ConnectionTarget& target, const QString& problems)
{
    // Only the first five lines of the check result are shown; a twelve-line report shows lines
    // one to five.
    const QStringList lines = problems.split(u'\n');
    return u"数据库文件 %1 已损坏，程序没有使用它，也没有向其中写入任何内容。\n"
           "请从备份恢复数据库，或运行 quimbrel-admin check 查看详细情况。\n\n检查结果：%2"_s.arg(
               target.describe(), lines.mid(0, 5).join(u'\n'));
}

// The first row of every table read: a file whose tables cannot be reached at all is refused at once,
// without reading the whole of a large archive.
QString firstRowsProblem(QSqlDatabase& db, const SqlDialect& dialect)
{
    QSqlQuery q(db);
    for (const QString& table : dialect.existingTables(db)) {
        // Quoting the table name keeps mixed-case names and reserved words intact; limit 1 reads
        // at most one row per table.
        if (!q.exec(u"select * from \""_s % table % u"\" limit 1"_s))
            return q.lastError().text();
        // Fetching can fail even after exec succeeded, so the error is checked after next as well.
        // An empty table yields no row and counts as no problem.
        q.next();
        if (q.lastError().isValid())
            return q.lastError().text();
        q.finish();
    }
    return {};
}

// Why the archive at `path` is opened read-only (its file or its folder may not be written); empty when
// it may be written.
QString readOnlyReasonFor(const QString& path)
{
    const StorageProblem problem = writeProblem(path);
    // Only read-only storage and missing permission lead to a read-only open; any other fault
    // gives an empty reason.
    if (problem.fault != StorageFault::ReadOnly && problem.fault != StorageFault::NoPermission)
        return {};
    return u"数据库以只读方式打开，不能保存修改。"_s % describeStorageProblem(problem);
}

QString sqliteOptions(bool readOnly)
{
    // Both variants wait up to 5000 ms on a locked database; the read-only one also opens SQLite
    // without write access.
    return readOnly ? u"QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"_s : u"QSQLITE_BUSY_TIMEOUT=5000"_s;
}

} // namespace

// Whether the file lies on a network file system (a shared folder of another workstation).
bool onNetworkFileSystem(const QString& path)
{
    // Paths beginning with two slashes or two backslashes count as network paths without asking
    // the file system.
    if (path.startsWith(u"//"_s) || path.startsWith(u"\\\\"_s))
        return true;
    static const QStringList network {u"nfs"_s, u"nfs4"_s, u"cifs"_s, u"smb"_s, u"smb2"_s, u"smb3"_s,
        u"smbfs"_s, u"9p"_s, u"afs"_s, u"ncpfs"_s, u"davfs"_s, u"fuse.sshfs"_s, u"glusterfs"_s, u"ceph"_s};
    // The file system type is looked up for the file's folder, so an answer comes even before the
    // file exists. The comparison ignores case.
    const QString type = QString::fromLatin1(QStorageInfo(QFileInfo(path).absolutePath()).fileSystemType());
    return network.contains(type.toLower());
}

QString ConnectionTarget::describe() const
{
    // A service name, when set, is shown instead of host, port and database. An empty host shows
    // as the default marker, e.g. "PostgreSQL (默认):5432/shop".
    if (engine == Engine::Sqlite)
        return QDir::toNativeSeparators(sqliteFile);
    if (!pgService.isEmpty())
        return u"PostgreSQL service=%1"_s.arg(pgService);
    return u"PostgreSQL %1:%2/%3"_s.arg(pgHost.isEmpty() ? u"(默认)"_s : pgHost).arg(pgPort).arg(pgDatabase);
}

void configurePostgres(QSqlDatabase& db, const ConnectionTarget& target)
{
    // connect_timeout=5 limits each attempt to five seconds; options are joined with semicolons
    // for the QPSQL driver.
    QStringList options {u"connect_timeout=5"_s};
    if (!target.pgService.isEmpty())
        options << u"service="_s % target.pgService;
    db.setConnectOptions(options.join(u';'));
    if (!target.pgHost.isEmpty())
        db.setHostName(target.pgHost);
    // The port is set only without a service, so the service's own port is not overridden. Empty
    // fields are left unset.
    if (target.pgPort > 0 && target.pgService.isEmpty())
        db.setPort(target.pgPort);
    if (!target.pgDatabase.isEmpty())
        db.setDatabaseName(target.pgDatabase);
    if (!target.pgUser.isEmpty())
        db.setUserName(target.pgUser);
}

// Each instance gets its own connection name from a fresh UUID, so two instances do not share a Qt
// connection.
Database::Database(AppIni& ini, Prompter& prompter, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_ini(ini)
    , m_notices(prompter)
    , m_clock(clock)
    , m_connectionName(u"quimbrel-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_keeper(m_db, m_notices)
{
    // The notices member reaches reopenArchive through this callback.
    m_notices.setReconnect([this](QString* why) { return reopenArchive(why); });
}

Database::~Database()
{
    close();
}

void Database::close()
{
    // Resetting the background check first means its finished handler cannot report on an archive
    // being closed.
    m_fileCheck.reset();
    if (m_db.isValid()) {
        QString why;
        // emptyLogOfMovedFile runs while the connection is still open; any reason it gives is
        // dropped.
        m_keeper.emptyLogOfMovedFile(&why);
        m_db.close();
        // The handle is emptied before removeDatabase, because Qt removes a connection cleanly
        // only when no QSqlDatabase copy still refers to it.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    m_keeper.stop();
    // After this the object is fully unconnected, so open can start afresh.
    m_dialect.reset();
    m_connected = false;
    m_openFault = StorageFault::None;
    m_readOnlyReason.clear();
}

bool Database::open(const ConnectionTarget& target, QString* error, SchemaReport* report)
{
    close();
    // close clears the storage fault, so fail restores it afterwards and callers can still read
    // why the open failed.
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        const StorageFault fault = m_openFault;
        close();
        m_openFault = fault;
        return false;
    };

    const bool sqlite = target.engine == ConnectionTarget::Engine::Sqlite;
    const QString driver = sqlite ? u"QSQLITE"_s : u"QPSQL"_s;
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(u"缺少数据库驱动 %1，请安装后再试。"_s.arg(driver));
    // The dialect is chosen before anything runs, because the damage checks, session statements
    // and schema upgrade all go through it.
    m_dialect = SqlDialect::forDriver(driver);
    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);

    if (sqlite) {
        QString why;
        if (!openSqliteFile(target, &why))
            return fail(why);
    } else {
        configurePostgres(m_db, target);
        // libpq answers in English: the operator reads why in Chinese first.
        if (!m_db.open()) {
            return fail(u"无法连接数据库 %1：%2\n\n服务器的回答：%3"_s.arg(target.describe(),
                explainConnectionFailure(m_db.lastError().databaseText(), target), m_db.lastError().text()));
        }
    }

    if (target.upgradeSchema) {
        // Before anything is written: a damaged file is left exactly as it is. Reading the whole file
        // takes seconds at archive scale, so it is read through here only before an upgrade writes to
        // it; a file already up to date has its tables' first rows read, and checkFileInBackground
        // reads the rest while the program goes on.
        const bool upgrading = readSchemaVersion(m_db, *m_dialect) != CurrentSchemaVersion;
        // An archive that needs an upgrade but can only be read is refused, because the upgrade
        // would have to write.
        if (upgrading && !m_readOnlyReason.isEmpty()) {
            return fail(u"数据库 %1 要先升级到本程序的版本才能使用，但它不能写入。\n\n%2"_s.arg(
                target.describe(), m_readOnlyReason));
        }
        const QString damage
            = upgrading ? m_dialect->quickCheckProblem(m_db) : firstRowsProblem(m_db, *m_dialect);
        if (!damage.isEmpty()) {
            m_openFault = StorageFault::Damaged;
            return fail(damagedMessage(target, damage));
        }
        // The session statements depend on whether the SQLite file lies on a network file system.
        // A PostgreSQL target always passes false.
        m_keeper.start(
            *m_dialect, m_dialect->sessionStatements(sqlite && onNetworkFileSystem(target.sqliteFile)));
    } else {
        m_keeper.start(*m_dialect, {});
    }

    SchemaReport done;
    QString why;
    if (target.upgradeSchema && !bringSchemaUpToDate(m_db, *m_dialect, done, &why)) {
        // A full disk or a folder without write permission is named before the engine's words.
        const StorageProblem problem = sqlite ? writeProblem(target.sqliteFile) : StorageProblem();
        m_openFault = problem.fault;
        const QString reason = describeStorageProblem(problem);
        return fail(u"数据库 %1 无法使用：%2"_s.arg(
            target.describe(), reason.isEmpty() ? why : reason % u"\n\n"_s % why));
    }
    // report is written only on success.
    if (report)
        *report = done;
    // m_connected is set last, so helpers that check it see false throughout a failed open.
    m_description = target.describe();
    m_connected = true;
    return true;
}

// Opens the local archive: read-only when it may not be written, its identity taken at once, and refused
// when it is no database. The failure names the fault of the file's storage where there is one.
bool Database::openSqliteFile(const ConnectionTarget& target, QString* error)
{
    const QFileInfo file(target.sqliteFile);
    const QString path = file.absoluteFilePath();
    auto fail = [&](const QString& why, const StorageProblem& problem = {}) {
        m_openFault = problem.fault;
        const QString reason = describeStorageProblem(problem);
        *error = reason.isEmpty() ? why : why % u"\n\n"_s % reason;
        return false;
    };
    if (!file.exists()) {
        if (!target.createIfMissing)
            return fail(u"找不到数据库文件：%1"_s.arg(QDir::toNativeSeparators(path)));
        if (!createPrivateFile(file)) {
            // errno is saved right after the failing call, before anything can overwrite it, and
            // passed to writeProblem to name the fault.
            const int code = errno;
            return fail(u"无法创建数据文件夹：%1"_s.arg(QDir::toNativeSeparators(file.absolutePath())),
                writeProblem(path, code));
        }
    } else if (!file.isFile()) {
        // A directory or other non-regular entry at the path is refused before SQLite sees it.
        return fail(u"不是数据库文件：%1"_s.arg(QDir::toNativeSeparators(path)));
    }
    // Read-only access is decided from the storage before opening, and the same reason is handed
    // to the keeper's file watch.
    m_readOnlyReason = readOnlyReasonFor(path);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(sqliteOptions(!m_readOnlyReason.isEmpty()));
    if (!m_db.open()) {
        // sqliteProblem maps the open error to a storage fault. When it finds none, the driver's
        // own text is shown instead.
        const StorageProblem problem = sqliteProblem(m_db, m_db.lastError(), path);
        if (problem.fault == StorageFault::None)
            return fail(u"无法连接数据库 %1：%2"_s.arg(target.describe(), m_db.lastError().text()));
        return fail(u"无法打开数据库 %1。"_s.arg(target.describe()), problem);
    }
    m_keeper.watchFile(path, m_readOnlyReason);
    return checkOpenedFile(target, error);
}

// SQLite opens any file lazily; reading the catalogue tells a database from other files, and a file
// that cannot be read for its storage from a damaged one.
bool Database::checkOpenedFile(const ConnectionTarget& target, QString* error)
{
    QSqlQuery probe(m_db);
    if (probe.exec(u"select count(*) from sqlite_master"_s))
        return true;
    const StorageProblem problem = sqliteProblem(m_db, probe.lastError(), target.sqliteFile);
    m_openFault = problem.fault;
    // None and Damaged get the same message, since such a file cannot be told from a non-database;
    // other faults name the storage problem.
    if (problem.fault == StorageFault::None || problem.fault == StorageFault::Damaged) {
        *error = u"文件不是有效的数据库：%1\n它不是本程序的数据库文件，或者已损坏。"_s.arg(target.describe());
        return false;
    }
    *error = u"无法打开数据库 %1。\n\n%2"_s.arg(target.describe(), describeStorageProblem(problem));
    return false;
}

bool Database::reopenArchive(QString* error)
{
    // A PostgreSQL connection or a closed database cannot be reopened this way.
    if (!m_connected || m_db.driverName() != u"QSQLITE"_s) {
        *error = u"数据库未连接"_s;
        return false;
    }
    m_fileCheck.reset();
    const QString path = m_db.databaseName();
    // The new read-only reason is held aside until every check passes, so a failed reopen leaves
    // the previous reason in place.
    const QString readOnly = readOnlyReasonFor(path);
    m_db.setConnectOptions(sqliteOptions(!readOnly.isEmpty()));
    ConnectionTarget target;
    target.sqliteFile = path;
    if (!m_keeper.reopenFile(error) || !checkOpenedFile(target, error))
        return false;
    // A file of another schema version is refused rather than upgraded, unlike in open.
    const int version = readSchemaVersion(m_db, *m_dialect);
    if (version != CurrentSchemaVersion) {
        *error = u"这个位置上的文件不是本程序这一版本的数据库（版本 %1）。请重新启动程序。"_s.arg(version);
        return false;
    }
    if (const QString damage = firstRowsProblem(m_db, *m_dialect); !damage.isEmpty()) {
        *error = damagedMessage(target, damage);
        return false;
    }
    // Only now are writes let through to the new file.
    m_readOnlyReason = readOnly;
    m_keeper.watchFile(path, m_readOnlyReason);
    checkFileInBackground();
    return true;
}

void Database::checkFileInBackground()
{
    if (!m_connected || m_db.driverName() != u"QSQLITE"_s)
        return;
    // A new check replaces any earlier one. Its handler does nothing for an empty result and
    // otherwise shows the first five lines of problems.
    m_fileCheck = std::make_unique<BackgroundFileCheck>();
    connect(m_fileCheck.get(), &BackgroundFileCheck::finished, this, [this](const QString& problems) {
        if (problems.isEmpty())
            return;
        const QStringList lines = problems.split(u'\n');
        m_notices.showMessage(
            u"数据库文件 %1 已损坏，继续使用可能丢失数据。\n"
            "请尽快从备份恢复数据库，或运行 quimbrel-admin check 查看详细情况。\n\n检查结果：%2"_s.arg(
                m_description, lines.mid(0, 5).join(u'\n')),
            MessKind::Error);
    });
    // The check is given the file path, not this connection.
    m_fileCheck->start(m_db.databaseName());
}

bool Database::fileCheckRunning() const
{
    return m_fileCheck && m_fileCheck->isRunning();
}

int Database::schemaVersion()
{
    // Gives 0 when not connected, so no dialect is needed.
    return m_connected ? readSchemaVersion(m_db, *m_dialect) : 0;
}

bool Database::run(QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error)
{
    return m_keeper.run(query, sql, params, error);
}

void Database::noteServerAway()
{
    m_keeper.noteServerAway();
}

// The SQL and the reason go to the debug log; the operator sees only the given message.
bool Database::runMessage(
    const QString& sql, const SqlParams& params, QSqlQuery& query, const QString& message)
{
    QString why;
    if (run(query, sql, params, &why))
        return true;
    qWarning("SQL failed: %s\n%s", qPrintable(sql), qPrintable(why));
    m_notices.showMessage(message, MessKind::Error);
    return false;
}

bool Database::execSql(const QString& sql, const SqlParams& params)
{
    QSqlQuery q;
    return runMessage(sql, params, q, DbMessages::operationFailed());
}

bool Database::deleteById(const QString& table, qint64 id)
{
    // The table name is part of the statement, so only a plain name is accepted.
    static const QRegularExpression plainName(u"^[A-Za-z_][A-Za-z0-9_]*$"_s);
    QSqlQuery q;
    if (!plainName.match(table).hasMatch()) {
        m_notices.showMessage(DbMessages::deleteFailed(), MessKind::Error);
        return false;
    }
    return runMessage(
        u"delete from "_s % table % u" where F_ID = :id"_s, {{u"id"_s, id}}, q, DbMessages::deleteFailed());
}

QString Database::queryText(const QString& sql, const SqlParams& params)
{
    QSqlQuery q;
    if (!runMessage(sql, params, q, DbMessages::operationFailed()) || !q.next())
        return {};
    const QVariant v = q.value(0);
    if (v.isNull())
        return {};
    // Date-times are formatted as yyyy-MM-dd hh:mm:ss. A failure, no row and a null value all give
    // empty text, the same as an empty value.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    return v.toString();
}

int Database::queryInt(const QString& sql, const SqlParams& params)
{
    QSqlQuery q;
    if (!runMessage(sql, params, q, DbMessages::operationFailed()) || !q.next())
        return 0;
    // A failure, no row and a non-numeric value all give 0.
    return q.value(0).toInt();
}

bool Database::queryBool(const QString& sql, const SqlParams& params)
{
    QSqlQuery q;
    if (!runMessage(sql, params, q, DbMessages::operationFailed()) || !q.next())
        return false;
    return q.value(0).toBool();
}

bool Database::openQuery(QSqlQuery& query, const QString& sql, const SqlParams& params)
{
    return runMessage(sql, params, query, DbMessages::openFailed());
}

bool Database::pickListItems(const QString& sql, const SqlParams& params, QStringList& items)
{
    QSqlQuery q;
    if (!runMessage(sql, params, q, DbMessages::operationFailed()))
        return false;
    // The list starts with one empty entry, so the pick list always offers a blank choice. Blank
    // and whitespace-only values are dropped, and on failure items is left unchanged.
    QStringList result {QString()};
    while (q.next()) {
        const QString v = q.value(0).toString();
        if (!v.trimmed().isEmpty())
            result << v;
    }
    items = result;
    return true;
}

void Database::writeLog(const QString& description, const QString& who)
{
    const QDateTime now = m_clock.now();
    QSqlQuery q;
    // The log never interrupts the work it records: a failure here is dropped.
    run(q,
        u"insert into LogRec (F_EmpName, F_OperType, F_OperDate, F_OperTime) "
        "values (:EmpName, :OperType, :OperDate, :OperTime)"_s,
        {{u"EmpName"_s, who.isEmpty() ? m_login.currentOperator : who}, {u"OperType"_s, description},
            {u"OperDate"_s, now.toString(u"yyyy-MM-dd"_s)}, {u"OperTime"_s, now.toString(u"hh:mm:ss"_s)}});
}

bool Database::hasPermission(const QString& code)
{
    // The operator named admin, in any letter case, has every permission without a query.
    if (m_login.currentOperator.compare(u"admin"_s, Qt::CaseInsensitive) == 0)
        return true;
    // A permission exists when an OperLimit row for this operator joins a Limits row with the
    // code. A failed query is reported and gives 0, so no permission.
    return queryInt(u"select o.F_ID from OperLimit o left join Limits l on o.F_lmtName = l.F_name "
                    "where o.F_OperName = :oper and l.F_code = :code"_s,
               {{u"oper"_s, m_login.currentOperator}, {u"code"_s, code}})
        > 0;
}

Database::NextCodeResult Database::nextCode(const QString& sql, int digits, const SqlParams& params)
{
    NextCodeResult result;
    QSqlQuery q;
    QString why;
    if (!run(q, sql, params, &why)) {
        result.error = why;
        return result;
    }
    // The first column of the first row is taken as the largest code. With digits 4: "KH0099"
    // splits into "KH" and "0099" and gives "KH0100". "12" gives "13", no row gives "0001", and
    // "9999" wraps to "0000".
    const QString largest = q.next() ? q.value(0).toString() : QString();
    QString prefix;
    QString suffix;
    if (largest.isEmpty()) {
        suffix = QString(digits, u'0');
    } else if (largest.size() <= digits) {
        suffix = largest;
    } else {
        prefix = largest.left(largest.size() - digits);
        suffix = largest.right(digits);
    }
    for (const QChar c : suffix) {
        // Only ASCII digits count; a suffix with any other character stops with an error and ok
        // stays false.
        if (c < u'0' || c > u'9') {
            result.error
                = u"编号“%1”的末尾%2位不全是数字，无法自动生成下一个编号。"_s.arg(largest).arg(digits);
            return result;
        }
    }
    // Add one in decimal, keeping the width; a carry out of the first digit is dropped.
    for (qsizetype i = suffix.size() - 1; i >= 0; --i) {
        if (suffix[i] == u'9') {
            suffix[i] = u'0';
        } else {
            suffix[i] = QChar(suffix[i].unicode() + 1);
            break;
        }
    }
    result.ok = true;
    result.code = prefix % suffix;
    return result;
}

bool Database::compactDatabase()
{
    // Without a dialect, plain VACUUM runs. Statements run in turn and the first failure stops the
    // rest.
    const QStringList statements = m_dialect ? m_dialect->compactStatements() : QStringList {u"VACUUM"_s};
    for (const QString& statement : statements) {
        QSqlQuery q;
        if (!runMessage(statement, {}, q, DbMessages::operationFailed()))
            return false;
    }
    return true;
}

DbTransaction::DbTransaction(Database& database)
    : m_database(database)
{
    // The transaction begins here, and m_started records whether it did.
    m_started = database.m_keeper.begin(&m_error);
}

DbTransaction::~DbTransaction()
{
    // A transaction that was started but never committed is rolled back when the object goes out
    // of scope.
    if (m_started && !m_done)
        m_database.m_keeper.rollback();
}

bool DbTransaction::commit()
{
    if (!m_started || m_done)
        return false;
    // m_done is set before commit runs, so the destructor does not roll back after a failed
    // commit.
    m_done = true;
    return m_database.m_keeper.commit(&m_error);
}

QString DbTransaction::error() const
{
    // While the transaction is open, this gives the keeper's current transaction error; after
    // commit, or when begin failed, it gives the error stored here.
    return m_started && !m_done ? m_database.m_keeper.transactionError() : m_error;
}

QString likeContains(const QString& text)
{
    // The escaped text is wrapped in % on both sides to match anywhere; likePrefix adds % only at
    // the end.
    return u'%' % escapeLike(text) % u'%';
}

QString likePrefix(const QString& text)
{
    return escapeLike(text) % u'%';
}

// Unlike writeLog, a failure is returned with its reason so the caller's transaction can fail with
// it. The operator is always the current one.
bool Database::writeLogInTransaction(const QString& description, QString* error)
{
    const QDateTime now = m_clock.now();
    QSqlQuery q;
    return run(q,
        u"insert into LogRec (F_EmpName, F_OperType, F_OperDate, F_OperTime) "
        "values (:EmpName, :OperType, :OperDate, :OperTime)"_s,
        {{u"EmpName"_s, m_login.currentOperator}, {u"OperType"_s, description},
            {u"OperDate"_s, now.toString(u"yyyy-MM-dd"_s)}, {u"OperTime"_s, now.toString(u"hh:mm:ss"_s)}},
        error);
}
