// Restoring the archive from a backup file: checked first, a safety backup next, then the whole archive
// replaced in one transaction.
#include "core/backup.h"
#include "core/backupfiles.h"
#include "core/clock.h"
#include "core/database.h"
#include "schema/dialect.h"
#include "schema/schemaupgrade.h"
#include "schema/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QUuid>
#include <chrono>
#include <optional>
#include <sqlite3.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace BackupFiles;

namespace
{

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

qint64 pragmaInt(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    qint64 value = 0;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Brings a copy of an older backup up to this program's schema with the program's own upgrade steps.
bool upgradeCopy(const QString& path, QString* error)
{
    const QString name = u"quimbrel-restore-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(u"QSQLITE"_s);
        SchemaReport report;
        QString why;
        if (!db.open())
            ok = fail(error, u"无法打开临时文件（%1）"_s.arg(db.lastError().text()));
        else if (!(ok = bringSchemaUpToDate(db, *dialect, report, &why)))
            fail(error, why);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A working copy of the backup that the live archive can take: at this program's version and, for an
// archive that keeps a write-ahead log (which cannot change its page size), with the archive's page size.
bool prepareWorkingCopy(const QString& file, const QString& copy, int pageSize, bool upgrade, QString* error)
{
    SqliteFile source;
    SqliteFile target;
    bool cancelled = false;
    if (!source.open(file, SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开备份文件（%1）"_s.arg(source.errorText()));
    if (!target.open(copy, SqliteFile::Mode::Create))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    if (!copyPages(source.handle(), target.handle(), {}, error, &cancelled))
        return false;
    source.close();
    if (pageSize > 0
        && (!target.exec(u"PRAGMA journal_mode=DELETE"_s)
            || !target.exec(u"PRAGMA page_size=%1"_s.arg(pageSize)) || !target.exec(u"VACUUM"_s)))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    if (!target.close())
        return fail(error, u"无法关闭临时文件。"_s);
    return !upgrade || upgradeCopy(copy, error);
}

// SQLite: every page of the backup into the live archive in one write transaction of its connection;
// the program's other connections read the old archive until it commits.
bool replaceSqlite(Database& database, const QString& source, const BackupProgress& progress,
    QList<BackupStepTime>& steps, QString* error, bool* cancelled)
{
    sqlite3* live = sqliteHandle(database.connection());
    if (!live)
        return fail(error, u"数据库未连接。"_s);
    if (!sqlite3_get_autocommit(live))
        return fail(error, u"数据库正在保存其他内容，请稍后再试。"_s);
    SqliteFile file;
    if (!file.open(source, SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开备份文件（%1）"_s.arg(file.errorText()));
    const StepClock copying;
    const bool copied = copyPages(file.handle(), live, progress, error, cancelled);
    steps << copying.stop(u"replace"_s);
    if (!copied)
        return false;
    *cancelled = false; // asked at the last step, once the archive was replaced: too late to matter
    // The whole archive went through the write-ahead log: give its space back now.
    const StepClock checkpoint;
    sqlite3_exec(live, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    steps << checkpoint.stop(u"checkpoint"_s);
    return true;
}

QVariant readValue(sqlite3_stmt* statement, int column, ColumnKind kind, const SqlDialect& dialect)
{
    const bool null = sqlite3_column_type(statement, column) == SQLITE_NULL;
    switch (kind) {
    case ColumnKind::Key:
    case ColumnKind::Long:
        return null ? QVariant(QMetaType::fromType<qlonglong>())
                    : QVariant(sqlite3_column_int64(statement, column));
    case ColumnKind::Double:
        return null ? QVariant(QMetaType::fromType<double>())
                    : QVariant(sqlite3_column_double(statement, column));
    case ColumnKind::Bool:
        return null ? QVariant(QMetaType::fromType<bool>())
                    : QVariant(sqlite3_column_int64(statement, column) != 0);
    case ColumnKind::Date:
    case ColumnKind::Text:
    case ColumnKind::Memo:
        break;
    }
    if (null)
        return QVariant(QMetaType::fromType<QString>());
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const QString value = QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
    if (kind != ColumnKind::Date)
        return value;
    const QDateTime when = SqlDialect::readDateTime(value);
    return when.isValid() ? dialect.bindable(when) : QVariant(QMetaType::fromType<QString>());
}

struct ServerCopy {
    Database& database;
    qint64 done = 0;
    qint64 total = 0;
    const BackupProgress& progress;
};

// A multi-row insert of `rows` rows into the table.
QString insertStatement(const TableDef& table, const QStringList& names, int rows)
{
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << u"?"_s;
    const QString one = u'(' % marks.join(u", "_s) % u')';
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << one;
    return u"INSERT INTO "_s % table.name.toString() % u" ("_s % names.join(u", "_s) % u") VALUES "_s
        % all.join(u", "_s);
}

// One table's rows from the file into the server, many rows per statement.
bool copyTableToServer(
    SqliteFile& file, const TableDef& table, ServerCopy& copy, QString* error, bool* cancelled)
{
    QStringList names;
    for (const ColumnDef& c : table.columns)
        names << c.name.toString();
    const int columns = int(names.size());
    const int batchRows = qMax(1, 2000 / columns);
    sqlite3_stmt* statement = nullptr;
    const QByteArray select
        = (u"SELECT "_s % names.join(u", "_s) % u" FROM "_s % table.name.toString()).toUtf8();
    if (sqlite3_prepare_v2(file.handle(), select.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(error, u"无法读取备份文件（%1）"_s.arg(file.errorText()));

    QSqlDatabase& pg = copy.database.connection();
    const SqlDialect& dialect = copy.database.dialect();
    QSqlQuery full(pg);
    bool ok = full.prepare(insertStatement(table, names, batchRows));
    QVariantList values;
    auto flush = [&](int rows) {
        QSqlQuery partial(pg);
        QSqlQuery& q = rows == batchRows ? full : partial;
        if (rows != batchRows && !partial.prepare(insertStatement(table, names, rows)))
            return false;
        for (const QVariant& v : std::as_const(values))
            q.addBindValue(v);
        values.clear();
        const bool done = q.exec();
        if (!done)
            fail(error, u"无法写入数据表 %1：%2"_s.arg(table.name.toString(), q.lastError().text()));
        return done;
    };
    int pending = 0;
    int rc = SQLITE_ROW;
    while (ok && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i)
            values << readValue(statement, i, table.columns[size_t(i)].kind, dialect);
        if (++pending == batchRows) {
            ok = flush(pending);
            copy.done += pending;
            pending = 0;
            if (ok && copy.progress && !copy.progress(copy.done, copy.total))
                ok = !(*cancelled = true);
        }
    }
    if (ok && rc != SQLITE_DONE)
        ok = fail(error, u"无法读取备份文件（%1）"_s.arg(file.errorText()));
    if (ok && pending > 0)
        ok = flush(pending);
    sqlite3_finalize(statement);
    return ok;
}

// PostgreSQL: every table emptied and filled from the file in one transaction of the program's
// connection, the key sequences set past the restored keys.
bool replaceServer(Database& database, const QString& source, qint64 total, const BackupProgress& progress,
    QString* error, bool* cancelled)
{
    SqliteFile file;
    if (!file.open(source, SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开备份文件（%1）"_s.arg(file.errorText()));
    DbTransaction transaction(database);
    if (!transaction.started())
        return fail(error, transaction.error());
    QStringList tables;
    for (const TableDef& table : schemaTables())
        tables << table.name.toString();
    QSqlQuery q;
    QString why;
    if (!database.run(q, u"TRUNCATE TABLE "_s % tables.join(u", "_s), {}, &why))
        return fail(error, why);
    ServerCopy copy {database, 0, total, progress};
    for (const TableDef& table : schemaTables()) {
        if (!copyTableToServer(file, table, copy, error, cancelled))
            return false;
        for (const ColumnDef& column : table.columns) {
            if (column.kind != ColumnKind::Key)
                continue;
            const QString key = column.name.toString();
            if (!database.run(q,
                    u"select setval(pg_get_serial_sequence(:t, :c), (select coalesce(max("_s % key
                        % u"), 0) + 1 from "_s % table.name.toString() % u"), false)"_s,
                    {{u"t"_s, table.name.toString().toLower()}, {u"c"_s, key.toLower()}}, &why))
                return fail(error, why);
        }
    }
    if (!transaction.commit())
        return fail(error, transaction.error());
    for (const QString& s : database.dialect().optimizeStatements())
        database.run(q, s, {}, nullptr);
    return true;
}

// The deep check of the chosen file on a thread of its own, beside the safety backup: the two read
// different files and each keeps one processor busy.
class BackgroundCheck
{
public:
    explicit BackgroundCheck(const QString& file)
        : m_thread([this, file] { run(file); })
    {
    }
    ~BackgroundCheck()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundCheck(const BackgroundCheck&) = delete;
    BackgroundCheck& operator=(const BackgroundCheck&) = delete;

    bool failed() const { return m_failed.load(); }

    // Waits for the check to end, asking `goOn` now and then; false when it said stop.
    bool wait(const std::function<bool()>& goOn)
    {
        while (!m_finished.load()) {
            if (!goOn()) {
                m_stop = true;
                m_thread.join();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_thread.join();
        return true;
    }
    // After wait().
    const BackupFileReport& report() const { return m_report; }
    const BackupStepTime& time() const { return m_time; }

private:
    void run(const QString& file)
    {
        const StepClock clock;
        m_report = checkBackupFile(file, BackupCheck::Quick, &m_stop);
        m_time = clock.stop(u"check"_s);
        m_failed = !m_report.ok;
        m_finished = true;
    }

    std::atomic_bool m_stop {false};
    std::atomic_bool m_failed {false};
    std::atomic_bool m_finished {false};
    BackupFileReport m_report;
    BackupStepTime m_time;
    std::thread m_thread; // last: it starts once the members it uses exist
};

} // namespace

BackupResult BackupService::restoreFrom(
    const QString& file, const QString& safetyFolder, const BackupProgress& progress)
{
    BackupResult result;
    // What is not a backup of this program at all is refused at once, before anything is written.
    const BackupFileReport outline = verifyBackupFile(file, BackupCheck::Outline);
    if (!outline.ok) {
        result.error = outline.error;
        return result;
    }
    if (!m_database.isConnected()) {
        result.error = u"数据库未连接。"_s;
        return result;
    }
    if (!QDir().mkpath(safetyFolder)) {
        result.error = u"无法创建文件夹 %1，数据没有改动。"_s.arg(QDir::toNativeSeparators(safetyFolder));
        return result;
    }

    // The file's deep check beside the safety backup; a failed check stops the safety backup.
    const bool sqlite = sqliteHandle(m_database.connection()) != nullptr;
    BackgroundCheck check(file);
    const BackupProgress safetyStage = stageProgress(progress, 0, 2);
    const BackupResult safety = writeBackup(
        safetyBackupFileName(safetyFolder, m_database.clock().now()), 0,
        [&](qint64 done, qint64 total) {
            return !check.failed() && (!safetyStage || safetyStage(done, total));
        },
        sqlite ? Proof::Outline : Proof::Counts);
    for (const BackupStepTime& step : safety.steps)
        result.steps << BackupStepTime {u"safety "_s % step.step, step.wallSeconds, step.cpuSeconds};
    const bool checked = check.wait([&] { return !progress || progress(1, 2); });
    result.steps << check.time();
    if (checked && !check.report().ok) {
        if (safety.ok)
            QFile::remove(safety.file); // nothing is replaced: the copy of the data in use is not needed
        result.error = check.report().error;
        return result;
    }
    if (!checked || !safety.ok) {
        if (safety.ok)
            QFile::remove(safety.file);
        result.cancelled = !checked || safety.cancelled;
        if (!result.cancelled)
            result.error = u"无法写入恢复前的安全备份，数据没有改动：%1"_s.arg(safety.error);
        return result;
    }
    result.file = safety.file;
    replaceFrom(file, check.report(), progress, result);
    return result;
}

void BackupService::replaceFrom(
    const QString& file, const BackupFileReport& report, const BackupProgress& progress, BackupResult& result)
{
    // The backup as the archive can take it: the file itself, or a working copy brought up to date.
    sqlite3* live = sqliteHandle(m_database.connection());
    const int livePageSize = live ? int(pragmaInt(live, "PRAGMA page_size")) : 0;
    const bool wal
        = live && m_database.queryText(u"PRAGMA journal_mode"_s).compare(u"wal"_s, Qt::CaseInsensitive) == 0;
    SqliteFile probe;
    const int filePageSize = probe.open(file, SqliteFile::Mode::ReadOnly)
        ? int(pragmaInt(probe.handle(), "PRAGMA page_size"))
        : 0;
    probe.close();
    const bool resize = wal && filePageSize != livePageSize;
    const bool upgrade = report.schemaVersion < CurrentSchemaVersion;
    std::optional<TemporaryFile> working;
    QString source = file;
    QString why;
    if (resize || upgrade) {
        const StepClock preparing;
        working.emplace(QFileInfo(result.file).absoluteDir().filePath(u"restore-working-copy.back"_s));
        if (!working->created()) {
            result.error = working->error();
            return;
        }
        if (!prepareWorkingCopy(file, working->path(), resize ? livePageSize : 0, upgrade, &why)) {
            result.error = u"无法升级备份文件的版本，数据没有改动：%1"_s.arg(why);
            return;
        }
        source = working->path();
        result.steps << preparing.stop(u"working copy"_s);
    }

    qint64 total = 0;
    for (const qint64 n : report.rowCounts)
        total += n;
    bool cancelled = false;
    const BackupProgress stage = stageProgress(progress, 1, 2);
    const StepClock replacing;
    const bool replaced = live ? replaceSqlite(m_database, source, stage, result.steps, &why, &cancelled)
                               : replaceServer(m_database, source, total, stage, &why, &cancelled);
    if (!live)
        result.steps << replacing.stop(u"replace"_s);
    if (!replaced) {
        result.cancelled = cancelled;
        if (!cancelled)
            result.error = u"恢复失败，数据没有改动：%1"_s.arg(why);
        return;
    }
    result.ok = true;
}
