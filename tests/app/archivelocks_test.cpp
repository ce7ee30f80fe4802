// The program's own work on the archive (backups, restores, checks) never takes SQLite's locks from under
// its connection. Were they dropped, the next program to open and close the archive would take it for
// unused and delete its write-ahead log, and every later save of this one would be lost.
#include "app/adminrun.h"
#include "core/appini.h"
#include "core/autobackup.h"
#include "core/backup.h"
#include "core/clock.h"
#include "core/database.h"
#include "support/scriptedprompter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

struct ArchiveWork {
    const char* name;
    std::function<void(Database&, const QString& home)> run;
};

void backUpByHand(Database& database, const QString& home)
{
    const BackupResult result
        = BackupService(database).backupTo(dailyBackupFileName(home + u"/bak"_s, QDate::currentDate()));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
}

void backUpAtStart(Database& database, const QString&)
{
    ASSERT_EQ(StartupBackup(database).run(), StartupBackup::Outcome::Written);
}

void restore(Database& database, const QString& home)
{
    // Written by another process: the restore's own safety backup is the one under test.
    const RunResult backup = runAdmin(home, {u"backup"_s, u"--to"_s, home + u"/other"_s});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    const QString file = dailyBackupFileName(home + u"/other"_s, QDate::currentDate());
    const BackupResult result = BackupService(database).restoreFrom(file, home + u"/bak"_s);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
}

// The archive itself chosen as the file to check or restore from.
void verifyTheArchive(Database& database, const QString&)
{
    EXPECT_TRUE(verifyBackupFile(database.connection().databaseName()).ok);
}

void compact(Database& database, const QString&)
{
    QString why;
    ASSERT_TRUE(BackupService(database).compact(&why)) << why.toStdString();
}

class ArchiveLocksHarness : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.filePath(u"bak"_s)) && QDir().mkpath(home.filePath(u"other"_s)));
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        ini = std::make_unique<AppIni>(home.filePath(u"config.ini"_s));
        ini->setBackupSchedule(1);
        database = std::make_unique<Database>(*ini, prompter, clock);
        ConnectionTarget target;
        target.sqliteFile = home.filePath(u"data/Service.db"_s);
        QString why;
        ASSERT_TRUE(database->open(target, &why)) << why.toStdString();
        // The start-up backup goes to the folder of 公司信息, inside this test's home.
        ASSERT_TRUE(
            database->execSql(u"update SysInfo set F_BakPath = :p"_s, {{u"p"_s, home.filePath(u"bak"_s)}}));
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('before')"_s));
    }

    // The customers' codes as another process reads them from the archive.
    QString codesSeenByAnotherProcess()
    {
        const QString csv = home.filePath(u"clients.csv"_s);
        const RunResult exported = runAdmin(home.path(), {u"export"_s, u"clients"_s, csv});
        EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
        QFile file(csv);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home;
    ScriptedPrompter prompter;
    Clock clock;
    std::unique_ptr<AppIni> ini;
    std::unique_ptr<Database> database;
};

class ArchiveLocks : public ArchiveLocksHarness, public ::testing::WithParamInterface<ArchiveWork>
{
};

TEST_P(ArchiveLocks, AnotherProgramOpeningTheArchiveAfterwardsLosesNothing)
{
    GetParam().run(*database, home.path());
    if (HasFatalFailure())
        return;
    // Another program opens the archive and closes it again; this one saves afterwards.
    const RunResult check = runAdmin(home.path(), {u"check"_s});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('afterwards')"_s));
    EXPECT_TRUE(QFile::exists(home.filePath(u"data/Service.db-wal"_s)));

    const QString codes = codesSeenByAnotherProcess();
    EXPECT_TRUE(codes.contains(u"afterwards"_s)) << codes.toStdString();
    const RunResult again = runAdmin(home.path(), {u"check"_s});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    database->close();
    const RunResult closed = runAdmin(home.path(), {u"check"_s});
    EXPECT_EQ(closed.exitCode, 0) << closed.err.toStdString();
    EXPECT_TRUE(codesSeenByAnotherProcess().contains(u"afterwards"_s));
}

// What the test above guards against, done on purpose: one plain open and close of the archive's file in
// this process, and the next save is lost to every other program. Without this the test above could pass
// for a reason of its own.
TEST_F(ArchiveLocksHarness, APlainOpenAndCloseOfTheArchiveLosesTheNextSave)
{
    QFile file(home.filePath(u"data/Service.db"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    file.close();
    const RunResult check = runAdmin(home.path(), {u"check"_s});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('afterwards')"_s));
    EXPECT_FALSE(codesSeenByAnotherProcess().contains(u"afterwards"_s));
}

INSTANTIATE_TEST_SUITE_P(Work, ArchiveLocks,
    ::testing::Values(ArchiveWork {"BackupByHand", backUpByHand},
        ArchiveWork {"BackupAtStart", backUpAtStart}, ArchiveWork {"Restore", restore},
        ArchiveWork {"VerifyTheArchiveItself", verifyTheArchive}, ArchiveWork {"Compact", compact}),
    [](const ::testing::TestParamInfo<ArchiveWork>& work) { return std::string(work.param.name); });

} // namespace
