/*
 * Holds the file naming, schedule and retention rules kept in the ini, and BackupService's writing
 * of a verified backup. writeBackup keeps a fixed order: clear stale temporaries, write a snapshot
 * into a TemporaryFile on the SQLite or PostgreSQL path, verify it, compare row counts and schema
 * version with the archive, rename it over the target, and only then apply retention. Every early
 * return lets the TemporaryFile remove itself, so the target is replaced only by a file that
 * passed. compact runs the dialect's statements and then reopens the connection.
 */
#include "core/backup.h"

#include "core/appini.h"
#include "core/backupfiles.h"
#include "core/database.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;
using namespace BackupFiles;

namespace
{

const QString backupSection = u"backup"_s;
constexpr int defaultKeepCount = 30;

bool onSqlite(Database& database)
{
    return database.dialect().qtDriver() == u"QSQLITE"_s;
}

// Which table's counts differ between the archive and the backup just written; empty when none does.
QString countMismatch(const QMap<QString, qint64>& source, const QMap<QString, qint64>& written)
{
    for (auto it = source.cbegin(); it != source.cend(); ++it) {
        // A table missing from the backup reads as -1, which no row count equals, so it is
        // reported as a mismatch.
        const qint64 inFile = written.value(it.key(), -1);
        if (inFile != it.value())
            return u"数据表 %1 在数据库中有 %2 行，备份文件中却有 %3 行。"_s.arg(it.key())
                .arg(it.value())
                .arg(inFile);
    }
    return {};
}

} // namespace

QString dailyBackupFileName(const QString& folder, const QDate& day)
{
    return QDir(folder).filePath(u"dp"_s % day.toString(u"yyyyMMdd"_s) % u".back"_s);
}

QString safetyBackupFileName(const QString& folder, const QDateTime& when)
{
    return QDir(folder).filePath(u"dp"_s % when.toString(u"yyyyMMdd-HHmmss"_s) % u"-before-restore.back"_s);
}

bool scheduledBackupDue(int mode, const QDate& today)
{
    switch (mode) {
    case 1:
        return true;
    case 2:
        // Qt's dayOfWeek gives 1 for Monday, so mode 2 is due on Mondays only and mode 3 on the
        // first of each month; 0 and any unknown mode are never due.
        return today.dayOfWeek() == Qt::Monday;
    case 3:
        return today.day() == 1;
    default:
        return false;
    }
}

int backupKeepCount(const AppIni& ini)
{
    bool ok = false;
    const int keep = ini.readString(backupSection, u"keep"_s).trimmed().toInt(&ok);
    // An empty, non-numeric or negative value yields 30; for example "abc" or "-2" give 30, while
    // "0" gives 0, which keeps every backup.
    return ok && keep >= 0 ? keep : defaultKeepCount;
}

bool setBackupKeepCount(AppIni& ini, int keep)
{
    return ini.writeInt(backupSection, u"keep"_s, qMax(0, keep));
}

QDate backupLastFailedDay(const AppIni& ini)
{
    return QDate::fromString(ini.readString(backupSection, u"lastFailedDay"_s).trimmed(), u"yyyyMMdd"_s);
}

bool setBackupLastFailedDay(AppIni& ini, const QDate& day)
{
    return ini.writeString(
        backupSection, u"lastFailedDay"_s, day.isValid() ? day.toString(u"yyyyMMdd"_s) : QString());
}

QString defaultBackupFolder(Database& database, const QString& home)
{
    const QString configured = database.queryText(u"select F_BakPath from SysInfo order by F_ID"_s).trimmed();
    return configured.isEmpty() ? QDir(home).filePath(u"backup"_s) : configured;
}

QStringList removeOldBackups(const QString& folder, int keep)
{
    // Zero or less removes nothing; backupKeepCount has already mapped negative values to the
    // default, so 0 is the keep-all case.
    if (keep <= 0)
        return {};
    static const QRegularExpression daily(u"^dp\\d{8}\\.back$"_s);
    QStringList names;
    for (const QString& name : QDir(folder).entryList({u"dp*.back"_s}, QDir::Files)) {
        if (daily.match(name).hasMatch())
            names << name;
    }
    // All names share the dp prefix and an eight-digit yyyyMMdd, so descending string order is
    // newest-first date order; with keep 2 and three daily files, only the third after sorting is
    // deleted.
    std::sort(names.begin(), names.end(), std::greater<>()); // newest day first
    QStringList removed;
    for (qsizetype i = keep; i < names.size(); ++i) {
        const QString path = QDir(folder).filePath(names.at(i));
        // A file that cannot be removed stays in the folder and is left out of the returned list.
        if (QFile::remove(path))
            removed << path;
    }
    return removed;
}

int otherSessionCount(Database& database)
{
    if (onSqlite(database))
        return -1; // SQLite keeps no list of the programs that have the file open
    QSqlQuery q(database.connection());
    // Counts client backends on the same database other than this session; a failed query gives
    // -1, the same as the SQLite case.
    if (!q.exec(u"select count(*) from pg_stat_activity where datname = current_database() "
                "and pid <> pg_backend_pid() and backend_type = 'client backend'"_s)
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

BackupService::BackupService(Database& database)
    : m_database(database)
{
}

BackupResult BackupService::backupTo(const QString& file, int keep, const BackupProgress& progress)
{
    return writeBackup(file, keep, progress, Proof::Counts);
}

BackupResult BackupService::writeBackup(
    const QString& file, int keep, const BackupProgress& progress, Proof proof)
{
    BackupResult result;
    // An absolute path puts the folder check and the temporary file in the target's own directory,
    // and the later rename works within that directory.
    result.file = QFileInfo(file).absoluteFilePath();
    const QString folder = QFileInfo(result.file).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        result.error = u"备份文件夹 %1 不存在。"_s.arg(QDir::toNativeSeparators(folder));
        return result;
    }
    if (!m_database.isConnected()) {
        result.error = u"数据库未连接。"_s;
        return result;
    }
    // Runs before the new temporary is made: leftovers of ended processes on this machine, or old
    // unowned ones, are cleared so they do not pile up.
    removeStaleTemporaries(folder);
    TemporaryFile temporary(result.file);
    if (!temporary.created()) {
        result.error = temporary.error();
        return result;
    }

    QMap<QString, qint64> counts;
    QString why;
    bool cancelled = false;
    const StepClock writing;
    bool wholeFile = false;
    const bool written = onSqlite(m_database) ? writeSqliteSnapshot(m_database.connection(), temporary.path(),
                             counts, proof == Proof::Counts, progress, &why, &cancelled, &wholeFile)
                                              : writePostgresSnapshot(m_database.connection(),
                                                  temporary.path(), counts, progress, &why, &cancelled);
    // wholeFile says whether the SQLite writer copied the file whole rather than page by page, and
    // the step is named to match.
    result.steps << writing.stop(onSqlite(m_database) && !wholeFile ? u"write pages"_s : u"write"_s);
    if (!written) {
        result.cancelled = cancelled;
        if (!cancelled)
            result.error = why;
        return result;
    }

    // The copy counts only once it reads back whole: every table, the version and (for the daily
    // backup) the same rows.
    // A file copied whole was compared with the archive's and the archive's snapshot checked and counted
    // meanwhile: what is left is to open the copy as the restore will.
    const StepClock checking;
    // Counts are compared only when the snapshot produced them and the file was not copied whole.
    // That covers the daily backup on either engine and any PostgreSQL backup; otherwise only the
    // outline check runs.
    const bool countsProved = (proof == Proof::Counts || !onSqlite(m_database)) && !wholeFile;
    const BackupFileReport check
        = verifyBackupFile(temporary.path(), countsProved ? BackupCheck::Quick : BackupCheck::Outline);
    result.steps << checking.stop(u"verify"_s);
    if (!check.ok) {
        result.error = u"刚写入的备份文件没有通过检查：%1"_s.arg(check.error);
        return result;
    }
    const QString mismatch = countsProved ? countMismatch(counts, check.rowCounts) : QString();
    // The schema version is compared even when counts are not, so a file at another version never
    // receives the target's name.
    if (!mismatch.isEmpty() || check.schemaVersion != m_database.schemaVersion()) {
        result.error
            = u"刚写入的备份文件与数据库不一致：%1"_s.arg(mismatch.isEmpty() ? u"版本号不同。"_s : mismatch);
        return result;
    }
    const StepClock syncing;
    const bool named = temporary.replaceTarget();
    result.steps << syncing.stop(u"sync"_s);
    if (!named) {
        result.error = temporary.error();
        return result;
    }
    // Retention runs only after the rename succeeded, so older backups are never removed because
    // of a new one that failed.
    result.removed = removeOldBackups(folder, keep);
    result.ok = true;
    return result;
}

bool BackupService::compact(QString* error)
{
    // The statistics are refreshed with the space: VACUUM ANALYZE on the server.
    const QStringList statements
        = m_database.dialect().compactStatements() + m_database.dialect().optimizeStatements();
    for (const QString& statement : statements) {
        QSqlQuery q(m_database.connection());
        QString why;
        if (!m_database.run(q, statement, {}, &why)) {
            if (error)
                *error = u"压缩数据库失败：%1"_s.arg(why);
            return false;
        }
    }
    // A fresh connection: the next statement opens it again with the session's settings.
    m_database.connection().close();
    // The probe both reopens the closed connection and proves it works; a failure here is reported
    // as a reconnect failure, not as a failed compaction.
    QSqlQuery probe(m_database.connection());
    QString why;
    if (!m_database.run(probe, u"select count(*) from SchemaInfo"_s, {}, &why)) {
        if (error)
            *error = u"压缩后无法重新连接数据库：%1"_s.arg(why);
        return false;
    }
    return true;
}
