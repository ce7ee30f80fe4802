// quimbrel-backupbench: backup, check and restore of a generated archive (bench/archive.*) on SQLite and,
// given a server, on PostgreSQL.
//
// quimbrel-backupbench [--archive-dir=DIR] [--customers=N] [--records=N]
//                      [--pg-host=H --pg-port=P --pg-user=U [--pg-customers=N]] [--no-sqlite] [--full-check]
//
// SQLite: a copy of the archive DIR/customers-N-records-R.db (customers-N.db with one record; written when
// missing) is backed up, the backup checked, and the copy restored from it; the shared archive is only read.
// PostgreSQL: a generated archive of --pg-customers customers is restored into a new database of the server,
// backed up from there and restored again.
#include "archive.h"
#include "core/appini.h"
#include "core/backup.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/processsetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

struct Options {
    QString archiveDir = QDir::tempPath() + u"/quimbrel-bench"_s;
    int customers = 1000000;
    int records = 3;
    QString pgHost;
    int pgPort = 5432;
    QString pgUser;
    int pgCustomers = 100000;
    bool fullCheck = false; // integrity_check too: many minutes at a million customers
};

template <typename F> double seconds(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.elapsed()) / 1000.0;
}

qint64 totalRows(const BackupFileReport& report)
{
    qint64 n = 0;
    for (const qint64 c : report.rowCounts)
        n += c;
    return n;
}

// Each step's wall time and the processor time of the thread that ran it, and the load when it ended.
void printSteps(const char* engine, const BackupResult& result)
{
    double load[3] = {};
    getloadavg(load, 3);
    for (const BackupStepTime& step : result.steps)
        std::printf("%-10s   %-22s %7.1f s wall %7.1f s cpu\n", engine, qPrintable(step.step),
            step.wallSeconds, step.cpuSeconds);
    std::printf("%-10s   load average %.2f %.2f %.2f\n", engine, load[0], load[1], load[2]);
}

bool exec(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

QStringList column(QSqlDatabase& db, const QString& sql, int index)
{
    QStringList values;
    QSqlQuery q(db);
    q.exec(sql);
    while (q.next())
        values << q.value(index).toString();
    return values;
}

// Repeats every record of the archive until each customer has `records` of each kind, the record tables'
// indexes built once afterwards.
bool repeatRecords(QSqlDatabase& db, int records)
{
    if (!exec(db, u"PRAGMA journal_mode=OFF"_s) || !exec(db, u"PRAGMA synchronous=OFF"_s)
        || !exec(db, u"BEGIN"_s))
        return false;
    for (const QString& table : {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s}) {
        const QString filter
            = u"where tbl_name = '"_s % table % u"' and type = 'index' and sql is not null"_s;
        const QStringList indexes = column(db, u"select sql from sqlite_master "_s % filter, 0);
        for (const QString& name : column(db, u"select name from sqlite_master "_s % filter, 0)) {
            if (!exec(db, u"DROP INDEX "_s % name))
                return false;
        }
        QStringList columns = column(db, u"PRAGMA table_info("_s % table % u')', 1);
        columns.removeAll(u"F_ID"_s);
        const QString list = columns.join(u", "_s);
        const QString last = column(db, u"select max(F_ID) from "_s % table, 0).value(0);
        for (int i = 1; i < records; ++i) {
            if (!exec(db,
                    u"INSERT INTO "_s % table % u" ("_s % list % u") SELECT "_s % list % u" FROM "_s % table
                        % u" WHERE F_ID <= "_s % last))
                return false;
        }
        for (const QString& sql : indexes) {
            if (!exec(db, sql))
                return false;
        }
    }
    return exec(db, u"COMMIT"_s) && exec(db, u"ANALYZE"_s) && exec(db, u"PRAGMA journal_mode=WAL"_s);
}

// The other benchmarks' archives have one record of each kind per customer.
QString archivePath(const QString& dir, int customers, int records)
{
    const QString single = dir % u"/customers-"_s % QString::number(customers);
    if (records == 1)
        return single % u".db"_s;
    return single % u"-records-"_s % QString::number(records) % u".db"_s;
}

// The generator writes every row through the program's indexes, which takes an hour or more at three
// million records per table on a busy machine. When the archive with one record of each kind per customer
// is there (the other benchmarks' archive), a copy of it with its records repeated serves instead.
bool ensureArchive(const QString& file, int customers, int records)
{
    if (QFileInfo::exists(file))
        return true;
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString single
        = QFileInfo(file).absolutePath() % u"/customers-"_s % QString::number(customers) % u".db"_s;
    if (records > 1 && QFileInfo::exists(single)) {
        std::fprintf(stderr, "writing %s from %s ...\n", qPrintable(file), qPrintable(single));
        const QString temporary = file % u".part"_s;
        QFile::remove(temporary);
        bool ok = QFile::copy(single, temporary);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"derive"_s);
            db.setDatabaseName(temporary);
            ok = ok && db.open() && repeatRecords(db, records);
            db.close();
        }
        QSqlDatabase::removeDatabase(u"derive"_s);
        return ok && QFile::rename(temporary, file);
    }
    std::fprintf(stderr, "writing %s ...\n", qPrintable(file));
    QString error;
    if (writeArchive({file, customers, records}, &error))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}

// Backs the open archive up into the folder, checks the file both ways and restores the archive from it.
bool measure(Database& database, const QString& folder, const char* engine, bool fullCheck)
{
    BackupService service(database);
    const QString file = dailyBackupFileName(folder, database.clock().today());
    BackupResult backup;
    const double backupTime = seconds([&] { backup = service.backupTo(file); });
    if (!backup.ok) {
        std::fprintf(stderr, "backup failed: %s\n", qPrintable(backup.error));
        return false;
    }
    BackupFileReport report;
    const double quickCheck = seconds([&] { report = verifyBackupFile(file, BackupCheck::Quick); });

    std::printf("%-10s backup  %8.1f s   %lld rows, %.0f MB\n", engine, backupTime,
        static_cast<long long>(totalRows(report)), double(QFileInfo(file).size()) / 1e6);
    printSteps(engine, backup);
    std::printf("%-10s check   %8.1f s   (quick_check, row counts)\n", engine, quickCheck);
    if (fullCheck) {
        const double full = seconds([&] { verifyBackupFile(file, BackupCheck::Full); });
        std::printf("%-10s check   %8.1f s   (integrity_check, row counts)\n", engine, full);
    }

    BackupResult restore;
    const double restoreTime
        = seconds([&] { restore = service.restoreFrom(file, QDir(folder).filePath(u"safety"_s)); });
    if (!restore.ok) {
        std::fprintf(stderr, "restore failed: %s\n", qPrintable(restore.error));
        return false;
    }
    std::printf("%-10s restore %8.1f s   (check, safety backup, then replace)\n", engine, restoreTime);
    printSteps(engine, restore);
    QFile::remove(restore.file);
    QFile::remove(file);
    return true;
}

int benchSqlite(const Options& options, Prompter& prompter, Clock& clock)
{
    const QString archive = archivePath(options.archiveDir, options.customers, options.records);
    if (!ensureArchive(archive, options.customers, options.records))
        return 1;
    // The restore writes into the archive it measures: a copy of the shared one, removed with the folder.
    QTemporaryDir work(options.archiveDir % u"/backupbench-XXXXXX"_s);
    const QString copy = work.filePath(u"archive.db"_s);
    std::fprintf(stderr, "copying %s ...\n", qPrintable(archive));
    if (!QFile::copy(archive, copy)) {
        std::fprintf(stderr, "cannot copy %s into %s\n", qPrintable(archive), qPrintable(work.path()));
        return 1;
    }
    // The copy's gigabytes on their way to the disk would otherwise be written while the backup runs
    // and be counted as its time: an archive in use has no such backlog.
    {
        QFile written(copy);
        if (!written.open(QIODevice::ReadOnly) || ::fsync(written.handle()) != 0) {
            std::fprintf(stderr, "cannot write %s to the disk\n", qPrintable(copy));
            return 1;
        }
    }
    AppIni ini(work.filePath(u"config.ini"_s));
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = copy;
    QString why;
    if (!database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("SQLite archive %s: %d customers, %d records of each kind per customer\n",
        qPrintable(archive), options.customers, options.records);
    return measure(database, work.path(), "SQLite", options.fullCheck) ? 0 : 1;
}

bool createServerDatabase(const Options& options, const QString& name)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"bench-admin"_s);
        db.setHostName(options.pgHost);
        db.setPort(options.pgPort);
        db.setUserName(options.pgUser);
        db.setDatabaseName(u"postgres"_s);
        QSqlQuery q(db);
        ok = db.open() && q.exec(u"DROP DATABASE IF EXISTS "_s % name)
            && q.exec(u"CREATE DATABASE "_s % name % u" TEMPLATE template0 ENCODING 'UTF8'"_s);
        if (!ok)
            std::fprintf(
                stderr, "%s %s\n", qPrintable(db.lastError().text()), qPrintable(q.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"bench-admin"_s);
    return ok;
}

int benchPostgres(const Options& options, Prompter& prompter, Clock& clock)
{
    const QString archive = archivePath(options.archiveDir, options.pgCustomers, options.records);
    if (!ensureArchive(archive, options.pgCustomers, options.records))
        return 1;
    const QString name = u"backupbench"_s;
    if (!createServerDatabase(options, name))
        return 1;
    QTemporaryDir work(options.archiveDir % u"/backupbench-XXXXXX"_s);
    AppIni ini(work.filePath(u"config.ini"_s));
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.engine = ConnectionTarget::Engine::Postgres;
    target.pgHost = options.pgHost;
    target.pgPort = options.pgPort;
    target.pgUser = options.pgUser;
    target.pgDatabase = name;
    QString why;
    if (!database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::printf("PostgreSQL %s:%d: %d customers, %d records of each kind per customer\n",
        qPrintable(options.pgHost), options.pgPort, options.pgCustomers, options.records);
    BackupResult load;
    const double loadTime
        = seconds([&] { load = BackupService(database).restoreFrom(archive, work.filePath(u"safety"_s)); });
    if (!load.ok) {
        std::fprintf(stderr, "restore of the generated archive failed: %s\n", qPrintable(load.error));
        return 1;
    }
    std::printf("%-10s restore %8.1f s   (the generated SQLite archive into an empty database)\n",
        "PostgreSQL", loadTime);
    return measure(database, work.path(), "PostgreSQL", options.fullCheck) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess(argv);
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    Options options;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        const QString value = arg.section(u'=', 1);
        if (arg.startsWith(u"--archive-dir="_s))
            options.archiveDir = value;
        else if (arg.startsWith(u"--customers="_s))
            options.customers = value.toInt();
        else if (arg.startsWith(u"--records="_s))
            options.records = value.toInt();
        else if (arg.startsWith(u"--pg-host="_s))
            options.pgHost = value;
        else if (arg.startsWith(u"--pg-port="_s))
            options.pgPort = value.toInt();
        else if (arg.startsWith(u"--pg-user="_s))
            options.pgUser = value;
        else if (arg.startsWith(u"--pg-customers="_s))
            options.pgCustomers = value.toInt();
        else if (arg == u"--full-check"_s)
            options.fullCheck = true;
        else if (arg == u"--no-sqlite"_s)
            options.customers = 0;
    }
    ConsolePrompter prompter;
    Clock clock;
    clock.setNow(QDateTime(archiveToday(), QTime(22, 0)));
    int status = options.customers > 0 ? benchSqlite(options, prompter, clock) : 0;
    if (status == 0 && !options.pgHost.isEmpty())
        status = benchPostgres(options, prompter, clock);
    return status;
}
