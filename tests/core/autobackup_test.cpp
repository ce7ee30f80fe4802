/*
 * Checks the backup made when the program starts. Each run sets the fixture's clock to 8:00 on a
 * chosen day, builds a new StartupBackup on the open archive and returns its outcome. SetUp points
 * the environment variable at the fixture's home folder for the whole test, so the default backup
 * folder is home/backup. It also inserts one customer, so the archive has a row to copy. The tests
 * drive the schedule mode in the ini, the folder column in SysInfo and the operator's scripted
 * answers, and they read back the outcome, the files written and the messages shown.
 */
#include "core/autobackup.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace
{

// 2024-03-04 is a Monday and 2024-03-05 the day after it; the Monday-schedule cases depend on
// that.
const QDate monday(2024, 3, 4);
const QDate tuesday(2024, 3, 5);

class StartupBackupTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves no usable database, so the inserts below
        // are not tried.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Held in a member so the variable stays set until TearDown; defaultFolder() assumes the
        // backup folder sits under this home.
        env = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('C1', '客户')"_s));
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the variable first, then the base fixture.
        env.reset();
        EngineTest::TearDown();
    }

    StartupBackup::Outcome runOn(const QDate& day)
    {
        // Only the day matters to the schedule and the file name; 8:00 is just a time within that
        // day.
        clock.setNow(QDateTime(day, QTime(8, 0)));
        // A new object on every call, so whatever makes a second run on the same day report
        // AlreadyDone must have been left outside the object by the first run.
        StartupBackup backup(*database);
        return backup.run();
    }
    void setFolder(const QString& folder)
    {
        // The path is bound as a parameter, so any folder text is stored as it is.
        ASSERT_TRUE(database->execSql(u"update SysInfo set F_BakPath = :p"_s, {{u"p"_s, folder}}));
    }
    QStringList backups(const QString& folder)
    {
        // Only *.back files, sorted by name, so the comparison with a one-item list is exact.
        return QDir(folder).entryList({u"*.back"_s}, QDir::Files, QDir::Name);
    }
    QString defaultFolder() { return home->filePath(u"backup"_s); }

    std::unique_ptr<ScopedEnv> env;
};

TEST_P(StartupBackupTest, TheScheduleMakesAtMostOneBackupADay)
{
    using O = StartupBackup::Outcome;
    const struct {
        const char* name;
        int mode;
        QDate day;
        O first;
    } cases[] = {
        {"none", 0, monday, O::NotDue},
        {"every start", 1, tuesday, O::Written},
        {"Mondays, on a Monday", 2, monday, O::Written},
        {"Mondays, on a Tuesday", 2, tuesday, O::NotDue},
        {"first of the month", 3, QDate(2024, 4, 1), O::Written},
        {"first of the month, on the 2nd", 3, QDate(2024, 4, 2), O::NotDue},
        {"unknown mode", 7, monday, O::NotDue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no default folder, so the expected list holds only what that case
        // wrote.
        QDir(defaultFolder()).removeRecursively();
        ini->setBackupSchedule(c.mode);
        // For example, mode 2 on Monday 2024-03-04 gives Written and then AlreadyDone; on Tuesday
        // both runs give NotDue and the folder stays empty.
        EXPECT_EQ(runOn(c.day), c.first);
        // Starting again the same day makes no second backup.
        EXPECT_EQ(runOn(c.day), c.first == O::Written ? O::AlreadyDone : O::NotDue);
        // The day's file is dp, then the day as yyyyMMdd, then .back; for the first-of-the-month
        // case that is dp20240401.back.
        const QStringList expected = c.first == O::Written
            ? QStringList {u"dp"_s + c.day.toString(u"yyyyMMdd"_s) + u".back"_s}
            : QStringList {};
        EXPECT_EQ(backups(defaultFolder()), expected);
    }
    // The default folder was made without a question; a success says nothing.
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(StartupBackupTest, TheBackupIsAVerifiedSnapshotOfTheArchive)
{
    // runOn is not called here, so the file is named for the day the base fixture's clock stands
    // on, which the expected name shows to be Tuesday.
    ini->setBackupSchedule(1);
    StartupBackup backup(*database);
    ASSERT_EQ(backup.run(), StartupBackup::Outcome::Written);
    EXPECT_EQ(backup.file(), dailyBackupFileName(defaultFolder(), tuesday));
    // Verification reopens the written file and counts the rows of each table; the one customer
    // from SetUp must be among them.
    const BackupFileReport report = verifyBackupFile(backup.file());
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    EXPECT_EQ(report.rowCounts.value(u"t_client"_s, -1), 1);
}

TEST_P(StartupBackupTest, ANamedFolderThatIsMissingIsMadeOnlyWhenTheOperatorAgrees)
{
    ini->setBackupSchedule(1);
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"nightly/bak"_s);
    setFolder(folder);
    const QString question = u"当前目录"_s + folder + u" 不存在，是否创建！"_s;

    // With a no the run ends without a folder and creates nothing; the question is the only
    // message.
    prompter.answerNo();
    EXPECT_EQ(runOn(tuesday), StartupBackup::Outcome::NoFolder);
    EXPECT_EQ(prompter.messages(), QStringList {question});
    EXPECT_FALSE(QFileInfo::exists(folder));

    prompter.clear();
    // With a yes the nested path nightly/bak is created in one go and the day's file is written
    // into it.
    prompter.answerYes();
    EXPECT_EQ(runOn(tuesday), StartupBackup::Outcome::Written);
    EXPECT_EQ(prompter.messages(), QStringList {question});
    EXPECT_EQ(backups(folder), QStringList {u"dp20240305.back"_s});

    // A folder that cannot be made: a file stands where it should go.
    QFile blocker(dir.filePath(u"file"_s));
    // An empty plain file named "file" stands where the folder should go, so creating file/bak
    // fails even after a yes, and the last message names that path.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setFolder(dir.filePath(u"file/bak"_s));
    prompter.clear();
    prompter.answerYes();
    EXPECT_EQ(runOn(tuesday), StartupBackup::Outcome::NoFolder);
    EXPECT_EQ(prompter.messages().last(),
        u"目录"_s + dir.filePath(u"file/bak"_s) + u" 创建失败,请检测路径是否合法!"_s);
}

TEST_P(StartupBackupTest, AFailureIsToldOnceADay)
{
    ini->setBackupSchedule(1);
    const struct {
        const char* name;
        QString blocked; // a path made a folder or a file so that the backup cannot be written
        bool asFolder;
    } cases[] = {
        // The default folder cannot be made: a file named "backup" is in its place.
        {"default folder", home->filePath(u"backup"_s), false},
        // The engine cannot put the day's file in place: a folder has its name.
        {"day's file", home->filePath(u"backup/dp%1.back"_s), true},
    };
    // The day moves on by one after each failing run and carries over between cases. This way
    // every case begins on a day that has no failure recorded yet, and its first failure is still
    // told.
    QDate day = tuesday;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        // Both a folder and a file are removed at the default path: the first case leaves a file
        // there, and the second case needs the path free.
        QDir(defaultFolder()).removeRecursively();
        QFile::remove(defaultFolder());
        const auto block = [&](const QDate& on) {
            // %1 takes the day, so on Tuesday the second case blocks backup/dp20240305.back; a
            // path without %1 is used as it is.
            const QString path
                = c.blocked.contains(u"%1"_s) ? c.blocked.arg(on.toString(u"yyyyMMdd"_s)) : c.blocked;
            if (c.asFolder) {
                // mkpath creates the backup folder as well, so only the day's file name is
                // blocked.
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                QFile file(path);
                // Opening for writing creates an empty file at the path.
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        };
        block(day);
        EXPECT_EQ(runOn(day), StartupBackup::Outcome::Failed);
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_TRUE(prompter.messages().first().startsWith(u"数据备份失败！\n"_s));
        EXPECT_GT(prompter.messages().first().size(), QStringLiteral("数据备份失败！\n").size()); // and why
        // A failure is shown as an error, not merely as a message.
        EXPECT_EQ(prompter.shown().first().kind, int(MessKind::Error));

        // Failing again at the next start of the day is not told again; the next day it is.
        EXPECT_EQ(runOn(day), StartupBackup::Outcome::Failed);
        EXPECT_EQ(prompter.messages().size(), 1);
        day = day.addDays(1);
        // The second case's blocking path carries the date, so the new day needs a block of its
        // own before it fails again.
        block(day);
        EXPECT_EQ(runOn(day), StartupBackup::Outcome::Failed);
        EXPECT_EQ(prompter.messages().size(), 2);
        day = day.addDays(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StartupBackupTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
