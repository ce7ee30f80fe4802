// Restoring the archive from a backup file: checked while a safety backup is written, then the whole
// archive replaced in one transaction.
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
#include <sys/stat.h>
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

// Whether two paths name one file.
bool sameFile(const QString& first, const QString& second)
{
    struct stat a {
    };
    struct stat b {
    };
    return ::stat(QFile::encodeName(first).constData(), &a) == 0
        && ::stat(QFile::encodeName(second).constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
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

// A page cache big enough for the whole copy while it lasts. The pages the copy changes then wait in
// memory for the commit instead of going into the write-ahead log one by one before it: the copy looks
// every page up in the log first, and a log that grows through the copy makes those look-ups most of its
// time (half the processor time of a 4.7 GB archive). At most half the memory the machine has free; a
// bigger archive spills the rest as before.
class CopyCache
{
public:
    CopyCache(sqlite3* live, qint64 pages, qint64 pageSize)
        : m_live(live)
        , m_previous(pragmaInt(live, "PRAGMA cache_size"))
    {
        const qint64 wanted = pages * (pageSize + 256) / 1024; // with SQLite's own bytes per page
        const qint64 bound = availableMemory() / 2 / 1024;
        const qint64 kilobytes = qMin(wanted, bound);
        if (kilobytes > 0)
            exec(-kilobytes);
    }
    ~CopyCache() { exec(m_previous); }
    CopyCache(const CopyCache&) = delete;
    CopyCache& operator=(const CopyCache&) = delete;

private:
    void exec(qint64 size)
    {
        const QByteArray sql = "PRAGMA cache_size=" + QByteArray::number(size);
        sqlite3_exec(m_live, sql.constData(), nullptr, nullptr, nullptr);
    }

    sqlite3* m_live;
    qint64 m_previous;
};

// SQLite: every page of the backup into the live archive in one write transaction of its connection;
// the program's other connections read the old archive until it commits, and it commits only when
// `beforeCommit` agrees.
bool replaceSqlite(Database& database, const QString& source, const BackupProgress& progress,
    const std::function<bool()>& beforeCommit, QList<BackupStepTime>& steps, QString* error, bool* cancelled)
{
    sqlite3* live = sqliteHandle(database.connection());
    if (!live)
        return fail(error, u"数据库未连接。"_s);
    if (!sqlite3_get_autocommit(live))
        return fail(error, u"数据库正在保存其他内容，请稍后再试。"_s);
    SqliteFile file;
    if (!file.open(source, SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开备份文件（%1）"_s.arg(file.errorText()));
    readThroughMemoryMap(file, source, database.connection().databaseName());
    const StepClock copying;
    bool copied = false;
    {
        const CopyCache cache(live, pragmaInt(file.handle(), "PRAGMA page_count"),
            pragmaInt(file.handle(), "PRAGMA page_size"));
        copied = copyPages(file.handle(), live, progress, error, cancelled, beforeCommit);
    }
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

// The deep check of the chosen file on a thread of its own, so that a cancel is heard while SQLite reads.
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

    // Waits for the check to end, asking `goOn` now and then; false when it said stop. Again after it has
    // ended: at once.
    bool wait(const std::function<bool()>& goOn)
    {
        while (!m_finished.load()) {
            if (!goOn()) {
                m_stop = true;
                if (m_thread.joinable())
                    m_thread.join();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_thread.joinable())
            m_thread.join();
        return !m_stop;
    }
    bool finished() const { return m_finished.load() && !m_stop; }
    // Whether the check has ended, not stopped, and found the file unfit.
    bool refused() const { return finished() && !m_report.ok; }
    // After wait().
    const BackupFileReport& report() const { return m_report; }
    const BackupStepTime& time() const { return m_time; }

private:
    void run(const QString& file)
    {
        const StepClock clock;
        m_report = checkBackupFile(file, BackupCheck::Quick, &m_stop);
        m_time = clock.stop(u"check"_s);
        m_finished = true;
    }

    std::atomic_bool m_stop {false};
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
    if (sqliteHandle(m_database.connection()) && sameFile(file, m_database.connection().databaseName())) {
        result.error
            = u"文件 %1 就是正在使用的数据库，不能用它来恢复。"_s.arg(QDir::toNativeSeparators(file));
        return result;
    }
    if (!QDir().mkpath(safetyFolder)) {
        result.error = u"无法创建文件夹 %1，数据没有改动。"_s.arg(QDir::toNativeSeparators(safetyFolder));
        return result;
    }

    // The chosen file's deep check runs on a thread of its own beside the safety backup and, on SQLite,
    // beside the copying of its pages into the archive too: the copy stays uncommitted, out of sight of
    // every other connection, until the check has passed. The check reads the file in order and then works
    // the processor; the safety copy of an embedded archive moves its bytes past the page cache. A file the
    // check refuses stops whatever runs beside it and leaves nothing behind, not even the safety backup.
    BackgroundCheck check(file);
    const bool sqlite = sqliteHandle(m_database.connection()) != nullptr;
    auto stage = [&](qint64 from, qint64 width) -> BackupProgress {
        return [&, from, width](qint64 done, qint64 total) {
            return !check.refused()
                && (!progress || progress(from + (total > 0 ? done * width / total : 0), 3000));
        };
    };
    auto checkPassed = [&](qint64 at) {
        return check.wait([&] { return !progress || progress(at, 3000); }) && check.report().ok;
    };
    const BackupResult safety = writeBackup(safetyBackupFileName(safetyFolder, m_database.clock().now()), 0,
        stage(0, 1000), sqlite ? Proof::Outline : Proof::Counts);
    for (const BackupStepTime& step : safety.steps)
        result.steps << BackupStepTime {u"safety "_s % step.step, step.wallSeconds, step.cpuSeconds};
    if (safety.ok) {
        result.file = safety.file;
        // The server's replace is one transaction of its own that starts once the check has passed.
        if (sqlite || checkPassed(1000))
            replaceFrom(
                file, sqlite ? outline : check.report(), stage(1000, 2000), [&] { return checkPassed(2999); },
                result);
    }
    if (safety.ok && !result.ok && !result.error.isEmpty())
        check.wait([] { return true; }); // a damaged file is told as such, not by what it made fail
    if (check.finished())
        result.steps.prepend(check.time());
    if (check.refused()) {
        // Whatever ran beside the check stopped or was rolled back: the refusal is what the operator hears.
        if (safety.ok)
            QFile::remove(safety.file);
        result.file.clear();
        result.cancelled = false;
        result.error = check.report().error;
        return result;
    }
    if (!safety.ok) {
        result.cancelled = safety.cancelled;
        if (!result.cancelled)
            result.error = u"无法写入恢复前的安全备份，数据没有改动：%1"_s.arg(safety.error);
    } else if (!result.ok && result.error.isEmpty()) {
        result.cancelled = true;
    }
    return result;
}

void BackupService::replaceFrom(const QString& file, const BackupFileReport& report,
    const BackupProgress& progress, const std::function<bool()>& beforeCommit, BackupResult& result)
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
        // The upgrade made the later versions' objects anew: now every object is held to this version's.
        SqliteFile upgraded;
        const QString foreign = !upgrade ? QString()
            : upgraded.open(working->path(), SqliteFile::Mode::ReadOnly)
            ? foreignObjectsProblem(upgraded, QDir::toNativeSeparators(file), CurrentSchemaVersion)
            : u"无法打开临时文件（%1）"_s.arg(upgraded.errorText());
        upgraded.close();
        if (!foreign.isEmpty()) {
            result.error = u"恢复失败，数据没有改动：%1"_s.arg(foreign);
            return;
        }
        source = working->path();
        result.steps << preparing.stop(u"working copy"_s);
    }

    qint64 total = 0;
    for (const qint64 n : report.rowCounts)
        total += n;
    bool cancelled = false;
    const StepClock replacing;
    const bool replaced = live
        ? replaceSqlite(m_database, source, progress, beforeCommit, result.steps, &why, &cancelled)
        : replaceServer(m_database, source, total, progress, &why, &cancelled);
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
