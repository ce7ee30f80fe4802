// A restore brings back the program's rows, never someone else's schema; what an interrupted backup left
// behind is cleared by the next one.
#include "core/backup.h"
#include "core/backupfiles.h"
#include "schema/schemaupgrade.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

void changeFile(const QString& file, const QStringList& statements)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"crafted"_s);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const QString& sql : statements)
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(u"crafted"_s);
}

const QString deleteRepairs = u" after insert on t_client begin delete from t_WXrec; end"_s;

class PlantedObjects : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C1')"_s));
        ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_cltcode, F_reason) values ('C1', '漏水')"_s));
        file = dailyBackupFileName(home->path(), clock.today());
        const BackupResult backup = BackupService(*database).backupTo(file);
        ASSERT_TRUE(backup.ok) << backup.error.toStdString();
        ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_cltcode, F_reason) values ('C1', '异响')"_s));
    }

    // The restore is refused for the named object, and the archive is as it was and keeps working.
    void expectRefused(const QString& named)
    {
        const BackupResult restore = BackupService(*database).restoreFrom(file, home->filePath(u"safety"_s));
        EXPECT_FALSE(restore.ok);
        EXPECT_TRUE(restore.error.contains(named)) << restore.error.toStdString();
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C2')"_s));
        EXPECT_EQ(rows(u"select count(*) from t_WXrec"_s), QList<QStringList> {{u"2"_s}});
        EXPECT_EQ(rows(u"select count(*) from t_client"_s), QList<QStringList> {{u"2"_s}});
    }

    QString file;
};

TEST_P(PlantedObjects, AFileWithATriggerOfItsOwnIsRefused)
{
    changeFile(file, {u"create trigger planted"_s + deleteRepairs});
    const BackupFileReport report = verifyBackupFile(file);
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.error.contains(u"触发器 planted"_s)) << report.error.toStdString();
    expectRefused(u"触发器 planted"_s);
}

// An older file's objects of later versions are made anew by its upgrade; the program's own trigger
// changed in it is found in the upgraded copy.
TEST_P(PlantedObjects, AnOlderFileWithTheProgramsTriggerChangedIsRefused)
{
    changeFile(file,
        {u"drop trigger client_fts_ai"_s, u"create trigger client_fts_ai"_s + deleteRepairs,
            u"update SchemaInfo set F_version = %1"_s.arg(CurrentSchemaVersion - 1)});
    expectRefused(u"触发器 client_fts_ai"_s);
}

INSTANTIATE_FOR_ENGINES(PlantedObjects);

// What only the embedded archive's file can meet.
class EmbeddedArchive : public EngineTest
{
};

// The archive's own file chosen as the backup to restore from.
TEST_P(EmbeddedArchive, ItsOwnFileIsRefusedAsTheBackupToRestoreFrom)
{
    const BackupResult restore = BackupService(*database).restoreFrom(
        database->connection().databaseName(), home->filePath(u"safety"_s));
    EXPECT_FALSE(restore.ok);
    EXPECT_TRUE(restore.error.contains(u"就是正在使用的数据库"_s)) << restore.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home->filePath(u"safety"_s)));
}

// Temporary files in a backup folder: stale ones are removed by the next backup, the rest stay.
TEST_P(EmbeddedArchive, TheNextBackupRemovesTheTemporaryFilesNoRunningProcessOwns)
{
    const QString folder = home->filePath(u"bak"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString day = dailyBackupFileName(folder, QDate(2026, 12, 1));

    // One that this process holds while the backup runs, and the name another process would give it.
    BackupFiles::TemporaryFile running(day);
    ASSERT_TRUE(running.created());
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const QString own = u'.' + QString::number(::getpid()) + u'.';
    const QString ended = QString(running.path()).replace(own, u'.' + QString::number(child) + u'.');
    const QString prefix = folder + u"/.dp20261201.back."_s;
    const QString host = running.path().mid(prefix.size()).section(own, 0, 0);
    ASSERT_FALSE(host.isEmpty()) << running.path().toStdString();
    const QString elsewhere = QString(ended).replace(u'.' + host + u'.', u".another-pc."_s);

    const struct {
        QString name;
        bool stays;
        bool old;
    } cases[] = {
        {ended, false, false},
        {ended + u"-journal"_s, false, false},
        {running.path(), true, false},
        {elsewhere, true, false}, // another machine's process, on a shared folder
        {folder + u"/.dp20261130.back.AbC123.tmp"_s, false, true}, // an earlier version's, long untouched
        {folder + u"/.dp20261130.back.XyZ789.tmp"_s, true, false}, // an earlier version's, still written
        {folder + u"/notes.tmp"_s, true, true},
    };
    for (const auto& c : cases) {
        QFile file(c.name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name.toStdString();
        file.write("x");
        file.close();
        if (c.old) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite)
                && file.setFileTime(
                    QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        }
    }

    const BackupResult backup = BackupService(*database).backupTo(dailyBackupFileName(folder, clock.today()));
    ASSERT_TRUE(backup.ok) << backup.error.toStdString();
    for (const auto& c : cases)
        EXPECT_EQ(QFile::exists(c.name), c.stays) << c.name.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sqlite, EmbeddedArchive, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
