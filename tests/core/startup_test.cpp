/*
 * Tests how connectAtStartup and targetFromSettings turn a temporary home's config.ini into a
 * connection, and what startup does when the database is missing, is not a database, cannot be
 * created, cannot be reached or is misconfigured. StartupConnection gives each test its own home,
 * ini, scripted prompter and Database. connect() reloads the ini before each attempt and records
 * every progress text. Scripted answers (cancel, a text, yes) take the operator's place, and
 * shown() lists each dialog with its kind and text. The server test skips when no PostgreSQL
 * server is available, unless an environment variable set to 1 requires it.
 */
#include "core/appini.h"
#include "core/clock.h"
#include "core/startup.h"
#include "schema/schemacheck.h"
#include "support/scriptedprompter.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

class StartupConnection : public ::testing::Test
{
protected:
    QString homePath() const { return home.path(); }
    // The ini is reloaded from its file first, so connectAtStartup reads what the test's setters
    // left there. Each progress text is appended in the order it is reported.
    bool connect()
    {
        ini.reload();
        return connectAtStartup(database, ini, home.path(), [this](const QString& t) { progress << t; });
    }
    // This is where a start with default settings keeps its database.
    QString dataFile() const { return home.filePath(u"data/Service.db"_s); }
    // A folder with a good database in it (made by a first connection on another home).
    QString makeDatabaseFolder()
    {
        // The static directory is created once and shared by every test in the process, so later
        // calls connect again to the same database rather than making a new one. The returned
        // folder has no closing separator.
        static QTemporaryDir other;
        AppIni otherIni(other.filePath(u"config.ini"_s));
        Database otherDm(otherIni, prompter, clock);
        EXPECT_TRUE(connectAtStartup(otherDm, otherIni, other.path()));
        return other.filePath(u"data"_s);
    }

    // Members are built in declaration order: home before ini, and ini, prompter and clock before
    // the database that is built from them.
    QTemporaryDir home;
    AppIni ini {home.filePath(u"config.ini"_s)};
    ScriptedPrompter prompter;
    Clock clock;
    Database database {ini, prompter, clock};
    QStringList progress;
};

// Exactly two progress steps are expected, with no dialog shown.
TEST_F(StartupConnection, FirstStartWithoutSettingsCreatesTheDatabase)
{
    ASSERT_FALSE(QFile::exists(ini.path()));
    ASSERT_TRUE(connect());
    EXPECT_TRUE(QFile::exists(dataFile()));
    EXPECT_TRUE(checkDatabase(database.connection(), database.dialect()).isEmpty());
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(progress, (QStringList {u"正在连接数据库 ....."_s, u"连接成功，正在登录 ..."_s}));
}

// A configured folder that lacks Service.db must not get a new one. The startup shows an error and
// then an open-file dialog, and cancelling that dialog ends with no connection and no file
// created.
TEST_F(StartupConnection, MissingDatabaseInAConfiguredFolderAsksForTheFileAndCancelEnds)
{
    QDir(homePath()).mkpath(u"elsewhere"_s);
    ini.setDataFolder(home.filePath(u"elsewhere/"_s));
    prompter.answerCancel();
    EXPECT_FALSE(connect());
    EXPECT_FALSE(database.isConnected());
    EXPECT_FALSE(QFile::exists(home.filePath(u"elsewhere/Service.db"_s)));
    ASSERT_EQ(prompter.shown().size(), 2);
    EXPECT_EQ(prompter.shown()[0].kind, static_cast<int>(MessKind::Error));
    EXPECT_TRUE(prompter.shown()[0].text.contains(u"找不到数据库文件"_s));
    EXPECT_EQ(prompter.shown()[1].what, u"open"_s);
    EXPECT_EQ(prompter.shown()[1].text, u"连接网络数据库"_s);
}

// Answering the file dialog selects that file's folder. A fresh AppIni read from the same path
// shows that the folder was written to the file with a closing separator, not just held in memory.
TEST_F(StartupConnection, PickedFileGivesItsFolderAndTheConnectionIsTriedAgain)
{
    const QString good = makeDatabaseFolder();
    ini.setDataFolder(home.filePath(u"nowhere"_s));
    // The picked file's name does not matter: the folder's Service.db is opened.
    prompter.answerText(good + u"/any-name.db"_s);
    ASSERT_TRUE(connect());
    EXPECT_TRUE(database.isConnected());
    AppIni fresh(ini.path());
    EXPECT_EQ(QDir::fromNativeSeparators(fresh.dataFolder()), good + u'/');
}

// makeDatabaseFolder returns its path without a closing separator, and the start must still find
// Service.db there without asking anything.
TEST_F(StartupConnection, FolderWithoutClosingSeparatorNamesTheSameFolder)
{
    ini.setDataFolder(makeDatabaseFolder());
    ASSERT_TRUE(connect());
    EXPECT_TRUE(prompter.shown().isEmpty());
}

// 4096 repeated bytes stand where the database should be. They must be reported and then read back
// unchanged, byte for byte.
TEST_F(StartupConnection, FileThatIsNotADatabaseIsReportedAndNotTouched)
{
    QDir(homePath()).mkpath(u"data"_s);
    QFile f(dataFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray junk(4096, 'x');
    f.write(junk);
    f.close();
    prompter.answerCancel();
    EXPECT_FALSE(connect());
    EXPECT_TRUE(prompter.messages().first().contains(u"不是有效的数据库"_s))
        << prompter.messages().first().toStdString();
    QFile again(dataFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), junk);
}

// Connecting is called directly with a home that is a plain file, so creating the data folder
// below it must fail whatever the permissions are.
TEST_F(StartupConnection, UnwritableHomeIsReportedInsteadOfCrashing)
{
    // A home folder below a plain file cannot hold a data folder, even for root.
    QFile blocker(home.filePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppIni blockedIni(home.filePath(u"blocker/config.ini"_s));
    Database blockedDm(blockedIni, prompter, clock);
    prompter.answerCancel();
    EXPECT_FALSE(connectAtStartup(blockedDm, blockedIni, home.filePath(u"blocker"_s)));
    EXPECT_TRUE(prompter.messages().first().contains(u"无法创建数据文件夹"_s))
        << prompter.messages().first().toStdString();
}

// Port 1 on the loopback address is expected to refuse the connection, which leads to one error
// dialog that gives both the general message and a reason.
TEST_F(StartupConnection, UnreachableServerIsReportedAndEndsTheRun)
{
    ini.setDriver(u"postgresql"_s);
    ini.setPgHost(u"127.0.0.1"_s);
    ini.setPgPort(1);
    ini.setPgDatabase(u"quimbrel"_s);
    EXPECT_FALSE(connect());
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_TRUE(prompter.shown()[0].text.contains(u"无法连接数据库"_s))
        << prompter.shown()[0].text.toStdString();
    // The reason in Chinese, before the server's own words.
    EXPECT_TRUE(prompter.shown()[0].text.contains(u"没有响应"_s)) << prompter.shown()[0].text.toStdString();
    EXPECT_EQ(prompter.shown()[0].kind, static_cast<int>(MessKind::Error));
}

// Each case must end with exactly one message that holds the expected text and is shorter than 200
// characters. The folder case thereby shows that the message quotes the length rather than the
// 20000-character value. No database may appear in the default place.
TEST_F(StartupConnection, SettingsProblemsEndTheRunWithoutOpeningAnything)
{
    struct Case {
        const char* title;
        QString driver;
        QString folder;
        QString says;
    };
    const QList<Case> cases {
        {"unknown driver", u"mysql"_s, QString(),
            u"请写 sqlite（本机数据库）或 postgresql（数据库服务器）"_s},
        {"absurd folder", QString(), QString(20000, u'x'), u"ds 的值过长（20000 个字符）"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Clears the previous case's messages so the size check counts this case alone.
        prompter.clear();
        ini.setDriver(c.driver);
        ini.setDataFolder(c.folder);
        EXPECT_FALSE(connect());
        ASSERT_EQ(prompter.messages().size(), 1);
        EXPECT_TRUE(prompter.messages().first().contains(c.says))
            << prompter.messages().first().toStdString();
        EXPECT_LT(prompter.messages().first().size(), 200);
        EXPECT_FALSE(QFile::exists(dataFile())) << "no new database instead of the configured one";
    }
}

// A successful first start plus a recorded operator name make the home count as used. After that,
// the missing database must lead to a yes/no/cancel question: cancel leaves no file, and yes
// creates a new one.
TEST_F(StartupConnection, AMissingDatabaseOfAUsedHomeIsNotReplacedUnasked)
{
    ASSERT_TRUE(connect()); // the first start creates it
    ini.setLastOperatorName(u"admin"_s); // the home has been used
    database.close();
    ASSERT_TRUE(QFile::remove(dataFile()));
    // The side files are removed without checking the result, since either may not exist.
    QFile::remove(dataFile() + u"-wal"_s);
    QFile::remove(dataFile() + u"-shm"_s);

    prompter.answerCancel();
    EXPECT_FALSE(connect());
    EXPECT_FALSE(QFile::exists(dataFile()));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().what, u"yesnocancel"_s);
    EXPECT_TRUE(prompter.shown().first().text.contains(u"不存在"_s));

    prompter.answerYes(); // the operator chooses a new, empty archive
    ASSERT_TRUE(connect());
    EXPECT_TRUE(QFile::exists(dataFile()));
}

// The -wal file must exist, because the open connection keeps it. The file, its WAL and the data
// folder must be readable by the owner, with no read or write access for group or others.
TEST_F(StartupConnection, ANewDatabaseIsTheOperatorsAlone)
{
    ASSERT_TRUE(connect());
    ASSERT_TRUE(QFile::exists(dataFile() + u"-wal"_s)) << "the write-ahead log is open beside the file";
    for (const QString& path : QStringList {dataFile(), dataFile() + u"-wal"_s, home.filePath(u"data"_s)}) {
        const QFile::Permissions p = QFile::permissions(path);
        EXPECT_TRUE(p & QFile::ReadOwner) << path.toStdString();
        EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))
            << path.toStdString();
    }
}

// Without a data folder the target is data/Service.db under the home, created if missing, and a
// folder of spaces counts as unset. A relative folder is resolved under the home and is not
// created. The driver name is matched without regard to case.
TEST(StartupSettings, TargetFollowsTheConnectionKeys)
{
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    ConnectionTarget t = targetFromSettings(ini, home.path());
    EXPECT_EQ(t.engine, ConnectionTarget::Engine::Sqlite);
    EXPECT_EQ(t.sqliteFile, home.filePath(u"data/Service.db"_s));
    EXPECT_TRUE(t.createIfMissing);

    ini.setDataFolder(u"  "_s);
    EXPECT_TRUE(targetFromSettings(ini, home.path()).createIfMissing);
    ini.setDataFolder(u"shared"_s);
    t = targetFromSettings(ini, home.path());
    EXPECT_EQ(t.sqliteFile, home.filePath(u"shared/Service.db"_s));
    EXPECT_FALSE(t.createIfMissing);

    ini.setDriver(u"PostgreSQL"_s);
    ini.setPgService(u"quimbrel"_s);
    t = targetFromSettings(ini, home.path());
    EXPECT_EQ(t.engine, ConnectionTarget::Engine::Postgres);
    EXPECT_EQ(t.pgService, u"quimbrel"_s);
}

} // namespace

namespace
{

// Writes a service file that holds the scratch server's host, port, user and database under one
// name, points PGSERVICEFILE at it, and connects by that name alone.
TEST(StartupServer, ConnectsThroughALibpqServiceName)
{
    ScratchDatabase scratch(TestEngine::Postgres);
    if (!scratch.problem().isEmpty()) {
        if (qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") != 1)
            GTEST_SKIP() << scratch.problem().toStdString();
        FAIL() << scratch.problem().toStdString();
    }
    QTemporaryDir home;
    QFile services(home.filePath(u"pg_service.conf"_s));
    ASSERT_TRUE(services.open(QIODevice::WriteOnly));
    const ConnectionTarget& t = scratch.target();
    // The two-argument arg() fills %3 and %4 in one call.
    services.write(u"[quimbreltest]\nhost=%1\nport=%2\nuser=%3\ndbname=%4\n"_s.arg(t.pgHost)
                       .arg(t.pgPort)
                       .arg(t.pgUser, t.pgDatabase)
                       .toUtf8());
    services.close();
    qputenv("PGSERVICEFILE", home.filePath(u"pg_service.conf"_s).toLocal8Bit());

    AppIni ini(home.filePath(u"config.ini"_s));
    ini.setDriver(u"postgresql"_s);
    ini.setPgService(u"quimbreltest"_s);
    ScriptedPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    const bool connected = connectAtStartup(database, ini, home.path());
    // The variable is cleared before the assertion, so a failure does not leave it set for later
    // tests.
    qunsetenv("PGSERVICEFILE");
    ASSERT_TRUE(connected) << prompter.messages().join(u'\n').toStdString();
    EXPECT_TRUE(checkDatabase(database.connection(), database.dialect()).isEmpty());
}

} // namespace
