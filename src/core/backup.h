#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class AppIni;
class Database;

// Backups of the archive. A backup file is an ordinary SQLite database with this program's schema
// (the same tables and the schema version in SchemaInfo), whatever engine the archive runs on: a
// SQLite archive is snapshotted with SQLite's online backup, a PostgreSQL archive is copied table by
// table inside one REPEATABLE READ transaction. So a backup from one engine restores into the other.
//
// No widgets here: the backup window, the start-up backup and quimbrel-admin share these.

// Called during long work with the rows (or pages) done so far and the total; false cancels.
using BackupProgress = std::function<bool(qint64 done, qint64 total)>;

// What a backup file holds, as found by verifyBackupFile.
struct BackupFileReport {
    bool ok = false;
    QString error; // why the file is not a usable backup, in Chinese
    int schemaVersion = 0;
    QMap<QString, qint64> rowCounts; // per table, the program's tables only
};

// How long one step of a backup or a restore took: wall time, and the processor time of the thread that
// ran it (steps of a restore run side by side on two threads).
struct BackupStepTime {
    QString step;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

struct BackupResult {
    bool ok = false;
    bool cancelled = false; // the operator cancelled; nothing was changed
    QString file; // the backup written (or, for a restore, the safety backup written first)
    QString error; // why it failed, in Chinese; empty on success and on cancel
    QStringList removed; // older backups removed by the retention after this one was verified
    QList<BackupStepTime> steps; // in the order they ended
};

// The day's backup file in a folder: <folder>/dpYYYYMMDD.back.
QString dailyBackupFileName(const QString& folder, const QDate& day);

// Does the start-up schedule ([config] ibak: 0 none, 1 every start, 2 on Mondays, 3 on the first of
// the month) call for a backup today?
bool scheduledBackupDue(int mode, const QDate& today);

// [backup] keep in config.ini: how many daily backups a folder keeps ("保留最近 N 份备份"), default 30;
// 0 keeps every one. A negative or unreadable value counts as the default.
int backupKeepCount(const AppIni& ini);
bool setBackupKeepCount(AppIni& ini, int keep);
// [backup] lastFailedDay: the day the last automatic backup failed (yyyyMMdd), so that a failure is told
// once; a null date when none is noted. Setting a null date clears it.
QDate backupLastFailedDay(const AppIni& ini);
bool setBackupLastFailedDay(AppIni& ini, const QDate& day);

// The folder backups go to: SysInfo's F_BakPath (trimmed) when set, else <home>/backup.
QString defaultBackupFolder(Database& database, const QString& home);

// The safety backup a restore writes first: <folder>/dpYYYYMMDD-HHmmss-before-restore.back.
QString safetyBackupFileName(const QString& folder, const QDateTime& when);

// Removes the oldest dpYYYYMMDD.back files of the folder beyond the newest `keep` (nothing when keep is
// 0); other files, safety backups among them, are never touched. Gives the files removed.
QStringList removeOldBackups(const QString& folder, int keep);

// How thoroughly the engine's own structures are checked: SQLite's integrity_check, or its quick_check,
// which reads every page and row but leaves out comparing each index with its table (minutes against
// seconds at a million customers). Backups and restores use the quick one; `verify` the full one.
// Outline reads no rows at all: the file's header and length, the version, every table and column — a
// look of a moment before the operator is asked, the deep check following in the restore itself.
enum class BackupCheck { Full, Quick, Outline };

// Checks a file without changing it: opens it read-only as SQLite, runs the integrity check, reads
// the schema version (not newer than this program's), finds every table of the schema, counts rows
// (Outline: neither the integrity check nor the counts).
BackupFileReport verifyBackupFile(const QString& file, BackupCheck check = BackupCheck::Full);

// How many other sessions use the archive right now (PostgreSQL: other connections to the same
// database; SQLite: -1 when it cannot be told). Used to warn before a restore. The server cannot tell
// which program a connection belongs to: the reading connections of this program's own lists count too.
int otherSessionCount(Database& database);

class BackupService
{
public:
    explicit BackupService(Database& database);

    // Writes a consistent snapshot of the archive in use to `file`: under a temporary name in the same
    // folder, verified (integrity, schema version, row counts equal to the source's), then renamed over
    // `file`. A failure leaves an existing `file` as it was and removes the temporary file. The folder
    // must exist. keep > 0 removes the oldest dpYYYYMMDD.back files of the folder beyond the newest
    // `keep`, only after the new backup was verified.
    BackupResult backupTo(const QString& file, int keep = 0, const BackupProgress& progress = {});

    // Replaces the whole archive by the backup in `file`: verifies the file (nothing changes when it
    // is not a usable backup) while it writes a safety backup of the current data into `safetyFolder`
    // (dpYYYYMMDD-HHmmss-before-restore.back, never removed by the retention) on a second thread; only
    // when both are done and good does it replace every table's rows in one transaction (sequences and
    // counters set past the restored keys). A file that fails the check leaves no safety backup behind.
    // On failure or cancel the archive is as it was. A backup of an older schema version is brought up
    // to this program's version as part of the restore. The progress is called on the calling thread.
    BackupResult restoreFrom(
        const QString& file, const QString& safetyFolder, const BackupProgress& progress = {});

    // VACUUM (SQLite) or VACUUM ANALYZE (PostgreSQL); the connection is opened again afterwards.
    bool compact(QString* error);

private:
    // How a freshly written backup is checked before it takes its name.
    enum class Proof {
        // Quick check and row counts equal to the archive's in the snapshot: the daily backup.
        Counts,
        // The safety backup of a restore on SQLite: a copy of the archive in use (its file byte for byte,
        // or its pages through SQLite's online backup) that ended without an error and reached the disk;
        // checked for its header, length, version and tables, not read through again. Its job is to keep
        // what is there now, damaged or not: a restore meant to mend a damaged archive must not be refused
        // for the damage.
        Outline,
    };
    BackupResult writeBackup(const QString& file, int keep, const BackupProgress& progress, Proof proof);
    // The second half of a restore, once the safety backup is written: every table replaced in one
    // transaction. On SQLite `beforeCommit` is asked once every page but the last few is copied, and false
    // rolls the copy back; the server's replace starts only once its caller has checked the file.
    void replaceFrom(const QString& file, const BackupFileReport& report, const BackupProgress& progress,
        const std::function<bool()>& beforeCommit, BackupResult& result);

    Database& m_database;
};
