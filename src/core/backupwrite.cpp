// Writing a backup file: the snapshot of a SQLite archive or of a PostgreSQL one, both into an SQLite file
// with the program's schema.
#include "core/backupfiles.h"
#include "core/database.h"
#include "schema/dialect.h"
#include "schema/tables.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QThread>
#include <QUuid>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace BackupFiles
{

namespace
{

constexpr int pagesPerStep = 2048; // 8 MB of 4 KB pages between two looks at the progress
constexpr int rowsPerFetch = 5000;
constexpr int busyPatienceMs = 30000;

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QString lastError(sqlite3* db)
{
    return describeSqliteFailure(sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
}

} // namespace

bool copyPages(sqlite3* source, sqlite3* target, const BackupProgress& progress, QString* error,
    bool* cancelled, const std::function<bool()>& beforeCommit)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup)
        return fail(error, lastError(target));
    int rc = SQLITE_OK;
    // The step that copies the last page also commits: with a gate, the first step copies nothing and
    // only tells how many pages there are, so that the gate is asked before the step that would commit.
    bool sized = !beforeCommit;
    bool mayCommit = !beforeCommit;
    // Another program holding the lock a while is waited for, not for ever.
    QDeadlineTimer patience(busyPatienceMs);
    while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (sized && !mayCommit && sqlite3_backup_remaining(backup) <= pagesPerStep) {
            if (!beforeCommit()) {
                *cancelled = true;
                sqlite3_backup_finish(backup);
                return false;
            }
            mayCommit = true;
        }
        rc = sqlite3_backup_step(backup, sized ? pagesPerStep : 0);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (patience.hasExpired())
                break;
            QThread::msleep(50);
            continue;
        }
        sized = true;
        patience.setRemainingTime(busyPatienceMs);
        const int total = sqlite3_backup_pagecount(backup);
        const bool goOn = !progress || progress(total - sqlite3_backup_remaining(backup), total);
        if (!goOn)
            *cancelled = true;
        if (rc == SQLITE_OK && !goOn) {
            sqlite3_backup_finish(backup);
            return false;
        }
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return fail(error, describeSqliteFailure(rc, QString::fromUtf8(sqlite3_errstr(rc))));
    if (finished != SQLITE_OK)
        return fail(error, lastError(target));
    return true;
}

namespace
{

// A backup file is one self-contained file: no write-ahead log beside it.
bool closeAsSingleFile(SqliteFile& target, QString* error)
{
    if (!target.exec(u"PRAGMA journal_mode=DELETE"_s))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    if (!target.close())
        return fail(error, u"无法关闭备份文件。"_s);
    return true;
}

} // namespace

void readThroughMemoryMap(SqliteFile& file, const QString& path, const QString& archive)
{
    if (onNetworkFileSystem(path))
        return;
    if (path != archive) {
        struct stat fileStat {
        };
        struct stat archiveStat {
        };
        if (::stat(QFile::encodeName(path).constData(), &fileStat) != 0
            || ::stat(QFile::encodeName(archive).constData(), &archiveStat) != 0
            || fileStat.st_dev != archiveStat.st_dev)
            return;
    }
    file.exec(u"PRAGMA mmap_size=1099511627776"_s);
}

namespace
{

// Writes what is in the write-ahead log into the archive's file as far as every reader lets it; true when
// nothing is left over. A database without a log (on a shared folder) has nothing to write and says true.
bool logWrittenThrough(QSqlDatabase& live)
{
    sqlite3* db = sqliteHandle(live);
    int logFrames = 0;
    int writtenFrames = 0;
    return db
        && sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &logFrames, &writtenFrames)
        == SQLITE_OK
        && logFrames == writtenFrames;
}

// The length of the archive's file when the file itself holds exactly the moment that `source` reads,
// and keeps it while that read transaction lasts; 0 when it does not (the pages are copied then).
//
// With a write-ahead log, changes reach the file only when a checkpoint writes them through, and no
// checkpoint writes past the moment of a reader that is still reading. So once a checkpoint that ran after
// `source` began has left nothing over, every change up to that moment is in the file and nothing later
// can be. Without a log, the reader's lock keeps every writer out of the file.
qint64 lengthHoldingTheSnapshot(SqliteFile& source, QSqlDatabase& live)
{
    bool havePages = false;
    bool haveSize = false;
    const qint64 pages = source.queryInt(u"PRAGMA page_count"_s, &havePages); // the moment begins here
    const qint64 pageSize = source.queryInt(u"PRAGMA page_size"_s, &haveSize);
    if (!havePages || !haveSize || !logWrittenThrough(live))
        return 0;
    const qint64 length = pages * pageSize;
    return QFileInfo(live.databaseName()).size() >= length ? length : 0;
}

// The integrity check and the row counts of the snapshot that `source` reads, on a thread of their own
// while its file is copied and read back: the copy is that snapshot byte for byte, so what the check finds
// holds for both.
class SnapshotCheck
{
public:
    SnapshotCheck(SqliteFile& source, const QString& path)
        : m_source(source)
        , m_thread([this, path] { run(path); })
    {
    }
    ~SnapshotCheck()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        sqlite3_progress_handler(m_source.handle(), 0, nullptr, nullptr);
    }
    SnapshotCheck(const SnapshotCheck&) = delete;
    SnapshotCheck& operator=(const SnapshotCheck&) = delete;

    // Waits for the check; false with the reason when the snapshot is damaged or could not be counted.
    bool finish(QMap<QString, qint64>& counts, QString* error)
    {
        m_thread.join();
        if (!m_problems.isEmpty())
            return fail(error, u"数据库本身已损坏，无法得到完好的备份。\n检查结果：%1"_s.arg(m_problems));
        counts = m_counts;
        return true;
    }

private:
    void run(const QString& path)
    {
        sqlite3_progress_handler(m_source.handle(), 10000, stopRequested, &m_stop);
        readIntoCache(path, &m_stop);
        m_problems = contentProblems(m_source, BackupCheck::Quick);
        QString why;
        if (m_problems.isEmpty() && !countRows(m_source, m_counts, &why))
            m_problems = why;
    }

    SqliteFile& m_source;
    std::atomic_bool m_stop {false};
    QString m_problems;
    QMap<QString, qint64> m_counts;
    std::thread m_thread; // last: it starts once the members it uses exist
};

// The archive's file copied whole; with `proof`, read back and compared while the snapshot is checked.
bool copyWholeFile(SqliteFile& source, const QString& path, qint64 length, const QString& temporary,
    QMap<QString, qint64>* proof, const BackupProgress& progress, QString* error, bool* cancelled)
{
    std::optional<SnapshotCheck> check;
    if (proof)
        check.emplace(source, path);
    const int stages = proof ? 2 : 1;
    if (!copyDatabaseFile(path, temporary, length, stageProgress(progress, 0, stages), error, cancelled)
        || *cancelled)
        return false;
    if (proof
        && (!sameDatabaseBytes(path, temporary, length, stageProgress(progress, 1, stages), error, cancelled)
            || *cancelled || !check->finish(*proof, error)))
        return false;
    SqliteFile target;
    if (!target.open(temporary, SqliteFile::Mode::ReadWrite))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    return closeAsSingleFile(target, error);
}

} // namespace

bool writeSqliteSnapshot(QSqlDatabase& live, const QString& temporary, QMap<QString, qint64>& counts,
    bool count, const BackupProgress& progress, QString* error, bool* cancelled, bool* wholeFile)
{
    // A connection of its own: its read transaction pins one moment of the archive for the counts and
    // every byte copied, while the program's connection and other workstations go on writing.
    SqliteFile source;
    if (!source.open(live.databaseName(), SqliteFile::Mode::ReadOnly))
        return fail(error, u"无法打开数据库：%1"_s.arg(source.errorText()));
    readThroughMemoryMap(source, live.databaseName(), live.databaseName());
    logWrittenThrough(live); // what the log holds now goes into the file before the moment is taken
    if (!source.exec(u"BEGIN"_s))
        return fail(error, describeSqliteFailure(source.errorCode(), source.errorText()));
    const qint64 length = lengthHoldingTheSnapshot(source, live);
    *wholeFile = length > 0;
    if (*wholeFile)
        return copyWholeFile(source, live.databaseName(), length, temporary, count ? &counts : nullptr,
            progress, error, cancelled);

    QString why;
    if (count && !countRows(source, counts, &why))
        return fail(error, why);
    SqliteFile target;
    if (!target.open(temporary, SqliteFile::Mode::Create) || !target.exec(u"PRAGMA synchronous=OFF"_s))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    // A cancel at the last step still drops the file: it has not taken its name yet.
    if (!copyPages(source.handle(), target.handle(), progress, error, cancelled) || *cancelled)
        return false;
    source.exec(u"COMMIT"_s);
    return closeAsSingleFile(target, error);
}

namespace
{

void bindValue(sqlite3_stmt* statement, int index, const QVariant& value, ColumnKind kind)
{
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
        return;
    }
    switch (kind) {
    case ColumnKind::Key:
    case ColumnKind::Long:
        sqlite3_bind_int64(statement, index, value.toLongLong());
        return;
    case ColumnKind::Bool:
        sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
        return;
    case ColumnKind::Double:
        sqlite3_bind_double(statement, index, value.toDouble());
        return;
    case ColumnKind::Date: {
        const QDateTime when = SqlDialect::readDateTime(value);
        if (!when.isValid()) {
            sqlite3_bind_null(statement, index);
            return;
        }
        const QByteArray text = when.toString(u"yyyy-MM-dd hh:mm:ss"_s).toUtf8();
        sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case ColumnKind::Text:
    case ColumnKind::Memo:
        break;
    }
    const QByteArray text = value.toString().toUtf8();
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

struct RowCopy {
    qint64 done = 0;
    qint64 total = 0;
    const BackupProgress& progress;
};

// One table's rows from the server's snapshot into the file, a batch at a time through a cursor.
bool copyTable(QSqlDatabase& pg, SqliteFile& target, const TableDef& table, RowCopy& copy, QString* error,
    bool* cancelled)
{
    QStringList names;
    QStringList marks;
    for (const ColumnDef& c : table.columns) {
        names << c.name.toString();
        marks << u"?"_s;
    }
    const QString tableName = table.name.toString();
    QSqlQuery q(pg);
    if (!q.exec(u"DECLARE backup_rows NO SCROLL CURSOR FOR SELECT "_s % names.join(u", "_s) % u" FROM "_s
            % tableName))
        return fail(error, u"无法读取数据表 %1：%2"_s.arg(tableName, q.lastError().text()));
    const QByteArray insert = (u"INSERT INTO "_s % tableName % u" ("_s % names.join(u", "_s) % u") VALUES ("_s
        % marks.join(u", "_s) % u')')
                                  .toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(target.handle(), insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    bool ok = true;
    for (bool more = true; ok && more;) {
        QSqlQuery batch(pg);
        batch.setForwardOnly(true);
        if (!batch.exec(u"FETCH FORWARD %1 FROM backup_rows"_s.arg(rowsPerFetch))) {
            ok = fail(error, u"无法读取数据表 %1：%2"_s.arg(tableName, batch.lastError().text()));
            break;
        }
        int rows = 0;
        while (ok && batch.next()) {
            ++rows;
            for (int i = 0; i < int(table.columns.size()); ++i)
                bindValue(statement, i + 1, batch.value(i), table.columns[size_t(i)].kind);
            if (sqlite3_step(statement) != SQLITE_DONE)
                ok = fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
            sqlite3_reset(statement);
        }
        more = rows == rowsPerFetch;
        copy.done += rows;
        if (ok && copy.progress && !copy.progress(copy.done, copy.total)) {
            *cancelled = true;
            ok = false;
        }
    }
    sqlite3_finalize(statement);
    q.exec(u"CLOSE backup_rows"_s);
    return ok;
}

// The indexes and the search index of the archive, built once the rows are in (faster than row by row).
bool addIndexes(SqliteFile& target, const SqlDialect& dialect, QString* error)
{
    QStringList statements;
    for (const IndexDef& index : schemaIndexes()) {
        if (dialect.hasIndex(index))
            statements << dialect.createIndexStatement(index);
    }
    statements << dialect.searchIndexStatements();
    for (const QString& s : statements) {
        if (!target.exec(s))
            return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    }
    // The search indexes take in the customers they were created after: every F_ID is above 0.
    for (QString fill : dialect.searchIndexFillStatements()) {
        if (!target.exec(fill.replace(u":fromId"_s, u"0"_s)))
            return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    }
    return true;
}

bool copyServerTables(QSqlDatabase& pg, SqliteFile& target, QMap<QString, qint64>& counts,
    const BackupProgress& progress, QString* error, bool* cancelled)
{
    const std::unique_ptr<SqlDialect> dialect = SqlDialect::forDriver(u"QSQLITE"_s);
    if (!target.exec(u"PRAGMA journal_mode=OFF"_s) || !target.exec(u"PRAGMA synchronous=OFF"_s)
        || !target.exec(u"BEGIN"_s))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    for (const TableDef& table : schemaTables()) {
        if (!target.exec(dialect->createTableStatement(table)))
            return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    }
    RowCopy copy {0, 0, progress};
    for (const qint64 n : std::as_const(counts))
        copy.total += n;
    for (const TableDef& table : schemaTables()) {
        if (!copyTable(pg, target, table, copy, error, cancelled))
            return false;
    }
    if (!addIndexes(target, *dialect, error))
        return false;
    if (!target.exec(u"COMMIT"_s))
        return fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
    return true;
}

} // namespace

bool writePostgresSnapshot(QSqlDatabase& live, const QString& temporary, QMap<QString, qint64>& counts,
    const BackupProgress& progress, QString* error, bool* cancelled)
{
    const QString name = u"quimbrel-backup-"_s % QUuid::createUuid().toString(QUuid::WithoutBraces);
    bool ok = false;
    {
        QSqlDatabase pg = QSqlDatabase::cloneDatabase(live, name);
        if (!pg.open())
            return fail(error, u"无法连接数据库：%1"_s.arg(pg.lastError().text()));
        QSqlQuery q(pg);
        // One snapshot for the counts and every row; reading only, so it never waits for a writer.
        if (!q.exec(u"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"_s)) {
            ok = fail(error, u"无法读取数据库（%1）"_s.arg(q.lastError().text()));
        } else {
            ok = true;
            for (const TableDef& table : schemaTables()) {
                if (!q.exec(u"select count(*) from "_s % table.name.toString()) || !q.next()) {
                    ok = fail(
                        error, u"无法读取数据表 %1：%2"_s.arg(table.name.toString(), q.lastError().text()));
                    break;
                }
                counts.insert(table.name.toString(), q.value(0).toLongLong());
            }
            SqliteFile target;
            if (ok && !target.open(temporary, SqliteFile::Mode::Create))
                ok = fail(error, describeSqliteFailure(target.errorCode(), target.errorText()));
            ok = ok && copyServerTables(pg, target, counts, progress, error, cancelled)
                && closeAsSingleFile(target, error);
            q.exec(u"ROLLBACK"_s);
        }
        pg.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace BackupFiles
