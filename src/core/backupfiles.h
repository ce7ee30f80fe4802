#pragma once

// What the backup, its verification and the restore share: SQLite files opened directly through
// SQLite's own interface, the temporary file beside a target, and the durable replacement of a file.
// Not for other callers: use backup.h.

#include "core/backup.h"
#include "core/nativehandles.h"

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <functional>

struct sqlite3;
struct sqlite3_file;
class Database;
class QSqlDatabase;

namespace BackupFiles
{

// An SQLite database opened directly; closed with the object.
class SqliteFile
{
public:
    SqliteFile() = default;
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    enum class Mode { ReadOnly, ReadWrite, Create };
    bool open(const QString& path, Mode mode);
    bool close(); // false when SQLite could not close the file cleanly
    sqlite3* handle() const { return m_db; }
    // The last error of this connection, as SQLite words it.
    QString errorText() const;
    int errorCode() const;

    // Runs statements without results; false with errorText() on the first failure.
    bool exec(const QString& sql);
    // The first column of the first row, or a null value after a failure.
    qint64 queryInt(const QString& sql, bool* ok = nullptr);

private:
    sqlite3* m_db = nullptr;
};

// Reads a file's bytes through SQLite's own file layer, by a read-only connection of its own that never
// reads a page. In this process every database file that may be the archive in use is read this way and
// no other: POSIX locks belong to the process, and closing any descriptor of a file drops every lock the
// process holds on it, SQLite's included. SQLite keeps its descriptors of a file open while any of its
// connections in the process holds a lock there; a plain open and close would not.
class SqliteFileReader
{
public:
    bool open(const QString& path); // false with errorText()
    QString errorText() const { return m_file ? QString() : m_connection.errorText(); }
    qint64 size() const { return m_size; }
    // Reads up to `length` bytes at `offset`: the bytes read, 0 at the end, -1 on a failure to read.
    qint64 read(char* buffer, qint64 length, qint64 offset);

private:
    SqliteFile m_connection;
    sqlite3_file* m_file = nullptr;
    qint64 m_size = 0;
};

// Why SQLite failed, for the operator: a full disk and an unwritable folder say so; anything else
// quotes SQLite's words.
QString describeSqliteFailure(int code, const QString& sqliteText);

// A file that is removed again unless it was kept: the temporary name of a backup in its target's
// folder, so that the final rename never crosses file systems.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString& target);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool created() const { return !m_path.isEmpty(); }
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }
    // Flushes the file to the disk and renames it over the target (also flushed); false with error().
    bool replaceTarget();
    void remove();

private:
    QString m_target;
    QString m_path;
    QString m_error;
};

// Removes the temporary files of backups and restores in `folder` that no running process owns any more
// (left by a process that was killed or lost its power), with SQLite's journals beside them. Gives the
// files removed.
QStringList removeStaleTemporaries(const QString& folder);

// Flushes a file's contents to the disk.
bool syncFile(const QString& path);

// verifyBackupFile that gives up, as soon as SQLite looks at it, once `stop` is set (a check running beside
// other work that failed or was cancelled); the report then says it was stopped.
BackupFileReport checkBackupFile(const QString& file, BackupCheck depth, const std::atomic_bool* stop);

// Times one step on the thread that runs it: wall time and that thread's processor time.
class StepClock
{
public:
    StepClock();
    BackupStepTime stop(const QString& step) const;

private:
    QElapsedTimer m_wall;
    double m_cpuStart = 0;
};

// Counts the rows of the program's tables in an open SQLite file; false with the reason.
bool countRows(SqliteFile& file, QMap<QString, qint64>& counts, QString* error);

// What SQLite's integrity check (Full) or its quick check finds wrong in an open file, at most five
// lines; empty when nothing.
QString contentProblems(SqliteFile& db, BackupCheck depth);

// A progress handler for SQLite that stops the statement running once the std::atomic_bool behind `flag`
// is set.
int stopRequested(void* flag);

// The free memory of the machine in bytes, as the kernel estimates it; 0 when it cannot be told.
qint64 availableMemory();

// Reads a file from start to end, once, so that a check that jumps about in it (SQLite's integrity check
// follows its trees) finds it in memory: read at random from the disk, a file of gigabytes takes many
// times longer. Skipped for a file too big to stay in memory; stops early once `stop` is set.
void readIntoCache(const QString& path, const std::atomic_bool* stop);

// Copies every page of one SQLite database into another in one write transaction of the target, a step
// at a time with the progress between; a failure or a cancel rolls the target back. A cancel asked at
// the last report, when the target has committed already, still sets `cancelled` but gives true: a
// caller writing a new file can drop it, one replacing data has replaced it. `beforeCommit`, when given,
// is asked once every page but the last step's is copied: false rolls back as a cancel does.
bool copyPages(sqlite3* source, sqlite3* target, const BackupProgress& progress, QString* error,
    bool* cancelled, const std::function<bool()>& beforeCommit = {});

// Copies the first `length` bytes of the database file `from`, read through SQLite (SqliteFileReader),
// into the existing file `to`, written past the page cache where the file system lets it; 8 MB a step
// with the progress between. False with the reason, or with `cancelled` set.
bool copyDatabaseFile(const QString& from, const QString& to, qint64 length, const BackupProgress& progress,
    QString* error, bool* cancelled);
// Whether the first `length` bytes of the database file `original` (read through SQLite) are those of
// `copy` as the disk holds it (read past the cache where the file system lets it, not as the cache
// remembers writing it). False with the reason, or with `cancelled` set.
bool sameDatabaseBytes(const QString& original, const QString& copy, qint64 length,
    const BackupProgress& progress, QString* error, bool* cancelled);

// Lets SQLite read `path` through its memory map, which spares a system call per page and halves the
// time of a whole-file copy. Only where the file cannot vanish under the map, which would stop the
// program instead of giving an error: not on a shared folder, and, for a file other than the archive
// itself, only on the archive's own disk (a backup on a removable drive is read as before). SQLite
// caps the size at what it was built for.
void readThroughMemoryMap(SqliteFile& file, const QString& path, const QString& archive);

// Writes a consistent snapshot of the archive behind `live` into `temporary` (an empty file) and gives
// the row counts of the program's tables taken in the same snapshot (on SQLite only when `count` is set).
// SQLite: a connection of its own holds one read transaction throughout, and the archive's file is copied
// whole when it holds exactly that moment (`wholeFile` then set; with `count`, the copy is read back from
// the disk and compared while the snapshot gets the quick integrity check), else page by page through the
// online backup; PostgreSQL: every table copied inside one REPEATABLE READ READ ONLY transaction of a
// connection of its own. False with the reason, or with `cancelled` set when the progress asked to stop.
bool writeSqliteSnapshot(QSqlDatabase& live, const QString& temporary, QMap<QString, qint64>& counts,
    bool count, const BackupProgress& progress, QString* error, bool* cancelled, bool* wholeFile);
bool writePostgresSnapshot(QSqlDatabase& live, const QString& temporary, QMap<QString, qint64>& counts,
    const BackupProgress& progress, QString* error, bool* cancelled);

// PostgreSQL: every table of the archive behind `database` emptied and filled from the SQLite file `source`
// in one transaction of its connection, the key sequences set past the restored keys; `total` rows in
// all, for the progress. False with the reason, or with `cancelled` set; the archive is then unchanged.
bool replaceServer(Database& database, const QString& source, qint64 total, const BackupProgress& progress,
    QString* error, bool* cancelled);

// Why a backup file cannot be used for the objects in it that are not this program's own (a trigger, a
// view, a table or an index someone added or changed), naming them; empty when it holds only the
// program's. A file of an older `version` is held to the objects' names only: its upgrade makes the
// later ones anew, and the upgraded copy is to be checked again at the current version.
QString foreignObjectsProblem(SqliteFile& db, const QString& name, int version);

// Progress of one stage mapped into a share of the whole: stage `part` of `parts`.
BackupProgress stageProgress(const BackupProgress& whole, int part, int parts);

// The messages every part uses.
QString cancelledText();

} // namespace BackupFiles
