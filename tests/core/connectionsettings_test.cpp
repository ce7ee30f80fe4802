/*
 * Tests saving and reading connection settings, writing the libpq password file, and checking a
 * connection before it is used. The password-file tests work on temporary files. The settings
 * tests write an AppIni in a temporary home, then read it back through a second AppIni and
 * targetFromSettings, as start-up would. testConnection is tried against local SQLite files and,
 * in ServerConnectionTest, against one TestCluster that SetUpTestSuite builds before any test runs
 * and that the whole suite shares. Each server test is skipped when that cluster could not be set
 * up, or fails instead when the environment demands a server.
 */
#include "core/appini.h"
#include "core/clock.h"
#include "core/connectionsettings.h"
#include "core/pgpass.h"
#include "core/startup.h"
#include "support/scopedenv.h"
#include "support/scriptedprompter.h"
#include "support/testcluster.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier contents, since opening a QFile WriteOnly truncates it.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The starting file holds a comment, an entry with the same host, port, database and user as the
// first write, and a wildcard entry. The group- and world-readable mode set next must be narrowed
// by the write.
TEST(PgPassFile, ReplacesTheMatchingLineKeepsTheOthersAndIsOwnerOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"pgpass"_s);
    writeFile(path,
        "# servers of the office\n"
        "db1:5432:quimbrel:service:old\\:secret\n"
        "*:*:*:postgres:admin\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    QString why;
    // Colons and backslashes inside a field are escaped with a backslash, so the password n:e\w is
    // expected on disk as n\:e\\w. It replaces the old entry's line in place.
    ASSERT_TRUE(writePgPassEntry(path, {u"db1"_s, u"5432"_s, u"quimbrel"_s, u"service"_s, u"n:e\\w"_s}, &why))
        << why.toStdString();
    // No line matches this host, so the entry is appended after the others, with its host c:\x
    // written as c\:\\x.
    ASSERT_TRUE(writePgPassEntry(path, {u"c:\\x"_s, u"5433"_s, u"other"_s, u"u"_s, u"p"_s}, &why));
    EXPECT_EQ(readAll(path),
        "# servers of the office\n"
        "db1:5432:quimbrel:service:n\\:e\\\\w\n"
        "*:*:*:postgres:admin\n"
        "c\\:\\\\x:5433:other:u:p\n");
    // With the current-user bits masked out, only owner read and write may remain; the group and
    // other read bits set above must be gone.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser),
        QFile::ReadOwner | QFile::WriteOwner);
}

// pgPassPath honours the PGPASSFILE variable, which ScopedEnv sets for this scope only.
TEST(PgPassFile, FollowsPgPassFile)
{
    QTemporaryDir dir;
    const ScopedEnv env("PGPASSFILE", dir.filePath(u"mine"_s));
    EXPECT_EQ(pgPassPath(), dir.filePath(u"mine"_s));
}

// A reminder flag and a stale host are written first, to see which keys a save keeps and which it
// clears.
TEST(ConnectionSettingsFile, SavedInOneWriteAndReadBackByStartUp)
{
    QTemporaryDir home;
    AppIni ini(configPath(home.path()));
    ASSERT_TRUE(ini.writeString(u"set"_s, u"awokeflag"_s, u"1"_s));
    ASSERT_TRUE(ini.writeString(u"config"_s, u"pghost"_s, u"old-host"_s));

    ConnectionSettings s;
    s.server = true;
    s.useService = true;
    s.pgService = u"quimbrel"_s;
    QString why;
    // A service connection: the saved file must drop the old host yet keep the reminder flag
    // written before.
    ASSERT_TRUE(saveConnectionSettings(ini, s, &why)) << why.toStdString();
    AppIni reread(ini.path());
    // A host left behind would override the service's own.
    EXPECT_EQ(reread.pgHost(), QString());
    EXPECT_TRUE(reread.remindAtStartup());
    // targetFromSettings is what start-up uses, so this checks that the saved keys bring up a
    // Postgres target by service name.
    const ConnectionTarget t = targetFromSettings(reread, home.path());
    EXPECT_EQ(t.engine, ConnectionTarget::Engine::Postgres);
    EXPECT_EQ(t.pgService, u"quimbrel"_s);
    EXPECT_EQ(ConnectionSettings::fromIni(reread), s);

    // Switches to host, port, database and user. The save goes through the same ini object, and
    // reload makes the second reader see it.
    s.useService = false;
    s.pgService.clear();
    s.pgHost = u"192.0.2.10"_s;
    s.pgPort = 6543;
    s.pgDatabase = u"archive"_s;
    s.pgUser = u"service"_s;
    ASSERT_TRUE(saveConnectionSettings(ini, s, &why));
    reread.reload();
    EXPECT_EQ(ConnectionSettings::fromIni(reread), s);

    // Back to the local database: the server keys stay for the next time.
    s.server = false;
    // The folder is relative and ends in a slash; the target must resolve it under home and append
    // Service.db.
    s.dataFolder = u"shared/"_s;
    ASSERT_TRUE(saveConnectionSettings(ini, s, &why));
    reread.reload();
    EXPECT_EQ(targetFromSettings(reread, home.path()).sqliteFile,
        QDir(home.path()).filePath(u"shared/Service.db"_s));
    EXPECT_EQ(reread.pgHost(), u"192.0.2.10"_s);
}

// settingsProblem returns an empty string when the settings can be used, and otherwise the message
// to show.
TEST(ConnectionSettingsFile, RefusesWhatCannotBeUsed)
{
    QTemporaryDir home;
    // This folder exists but holds no Service.db and is refused, while the default folder is
    // accepted even without the file.
    QDir(home.path()).mkpath(u"empty"_s);
    ConnectionSettings local;
    local.dataFolder = u"empty"_s;
    EXPECT_TRUE(settingsProblem(local, home.path()).contains(u"没有数据库文件 Service.db"_s));
    local.dataFolder.clear(); // the default folder, where start-up may create the database
    EXPECT_EQ(settingsProblem(local, home.path()), QString());

    ConnectionSettings server;
    server.server = true;
    server.useService = true;
    // With useService on, the empty service name is reported; with it off, the empty database name
    // is reported instead.
    EXPECT_EQ(settingsProblem(server, home.path()), u"请输入服务名！"_s);
    server.useService = false;
    EXPECT_EQ(settingsProblem(server, home.path()), u"请输入数据库名！"_s);
}

// Checks three states of the same path: missing, present but not a database, and created by
// Database::open.
TEST(ConnectionTest, LocalDatabaseFile)
{
    QTemporaryDir home;
    ConnectionTarget target;
    target.sqliteFile = home.filePath(u"Service.db"_s);
    EXPECT_FALSE(testConnection(target).ok);
    EXPECT_TRUE(testConnection(target).message.contains(u"找不到数据库文件"_s));

    // 4096 bytes of 'x' make a file that exists but is no SQLite database.
    writeFile(target.sqliteFile, QByteArray(4096, 'x'));
    EXPECT_FALSE(testConnection(target).ok);
    EXPECT_TRUE(testConnection(target).message.contains(u"不是有效的数据库"_s));
    // testConnection must only look, so the bytes on disk are compared again after the check.
    EXPECT_EQ(readAll(target.sqliteFile), QByteArray(4096, 'x')) << "the test must change nothing";

    QFile::remove(target.sqliteFile);
    AppIni ini(configPath(home.path()));
    ScriptedPrompter prompter;
    Clock clock;
    {
        Database database(ini, prompter, clock);
        target.createIfMissing = true;
        QString why;
        ASSERT_TRUE(database.open(target, &why)) << why.toStdString();
    }
    // With the schema that open created, the check recognises the file as this system's database.
    const ConnectionCheck check = testConnection(target);
    EXPECT_TRUE(check.ok) << check.message.toStdString();
    EXPECT_TRUE(check.message.contains(u"是本系统的数据库"_s));
}

class ServerConnectionTest : public ::testing::Test
{
protected:
    // Each setup step runs only while problem() is still empty, so the first failure is the one
    // SetUp reports.
    static void SetUpTestSuite()
    {
        s_cluster = std::make_unique<TestCluster>();
        if (s_cluster->problem().isEmpty())
            s_cluster->addPasswordUser(u"clerk"_s, u"s3cret:pw"_s);
        if (s_cluster->problem().isEmpty())
            s_cluster->exec(u"create role plain login"_s);
        if (s_cluster->problem().isEmpty())
            s_cluster->exec(u"create database emptydb"_s);
        if (s_cluster->problem().isEmpty())
            s_cluster->exec(u"create database clerkdb owner clerk"_s);
    }
    static void TearDownTestSuite() { s_cluster.reset(); }

    // Does nothing when the cluster is ready. Otherwise the test fails if the environment variable
    // is set to 1, and is skipped in every other case.
    void SetUp() override
    {
        if (s_cluster->problem().isEmpty())
            return;
        if (qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") == 1)
            FAIL() << s_cluster->problem().toStdString();
        GTEST_SKIP() << s_cluster->problem().toStdString();
    }

    // Starts from the cluster's own target, so host and port follow the cluster, and replaces only
    // the user and the database.
    static ConnectionTarget as(const QString& user, const QString& database = u"emptydb"_s)
    {
        ConnectionTarget t = s_cluster->target();
        t.pgUser = user;
        t.pgDatabase = database;
        return t;
    }

    static std::unique_ptr<TestCluster> s_cluster;
};

std::unique_ptr<TestCluster> ServerConnectionTest::s_cluster;

TEST_F(ServerConnectionTest, SaysWhyInChinese)
{
    // A host given as a directory path makes libpq look for a Unix socket there, and the empty
    // temporary folder has none.
    QTemporaryDir nowhere; // a folder without the server's socket
    ConnectionTarget away = as(u"quimbrel"_s);
    away.pgHost = nowhere.path();
    ConnectionTarget unknownHost = as(u"quimbrel"_s);
    // Names under .invalid are reserved and never resolve.
    unknownHost.pgHost = u"no-such-host.invalid"_s;
    const QString noPasswordFile = nowhere.filePath(u"none"_s);
    // Points the password file at a file that does not exist, so no stored password can stand in
    // for the ones the cases give.
    const ScopedEnv env("PGPASSFILE", noPasswordFile);

    // Each case gives a target, an optional password and a fragment the Chinese message must
    // contain; the name labels any failure.
    const struct {
        const char* name;
        ConnectionTarget target;
        QString password;
        QString reason;
    } cases[] = {
        {"wrong password", as(u"clerk"_s), u"guess"_s, u"密码错误：服务器拒绝了用户 clerk 的密码。"_s},
        {"no password", as(u"clerk"_s), {}, u"服务器要求输入密码，但没有提供密码。"_s},
        {"database missing", as(u"quimbrel"_s, u"nosuchdb"_s), {}, u"数据库服务器上没有数据库 nosuchdb。"_s},
        {"role missing", as(u"nobody"_s), {}, u"数据库服务器上没有用户 nobody。"_s},
        {"server away", away, {}, u"没有响应"_s},
        {"unknown host", unknownHost, {}, u"找不到数据库服务器 no-such-host.invalid"_s},
        {"extensions not creatable", as(u"plain"_s), {}, u"用户 plain 无权在数据库 emptydb 中创建扩展"_s},
    };
    // The plain role can log in, so its case fails only because testConnection also checks the
    // right to create extensions in the database.
    for (const auto& c : cases) {
        const ConnectionCheck check = testConnection(c.target, c.password);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_TRUE(check.message.contains(c.reason)) << c.name << ": " << check.message.toStdString();
    }
}

TEST_F(ServerConnectionTest, GoodCredentialsAndTheEntryLibpqLooksUp)
{
    // clerkdb is owned by clerk and has no tables yet, so the check succeeds and says the database
    // is still empty.
    const ConnectionCheck check = testConnection(as(u"clerk"_s, u"clerkdb"_s), u"s3cret:pw"_s);
    EXPECT_TRUE(check.ok) << check.message.toStdString();
    EXPECT_TRUE(check.message.contains(u"还是空的"_s)) << check.message.toStdString();
    // passwordEntry records the host, port, database and user the connection actually used, which
    // is the line libpq would look up in its password file.
    const PgPassEntry entry = check.passwordEntry;
    EXPECT_EQ(entry.host, s_cluster->target().pgHost);
    EXPECT_EQ(entry.port, u"5432"_s);
    EXPECT_EQ(entry.database, u"clerkdb"_s);
    EXPECT_EQ(entry.user, u"clerk"_s);

    // The password written there lets libpq connect without being given one.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"pgpass"_s);
    // PGPASSFILE is set for this scope only, so the later connection reads exactly the file just
    // written.
    const ScopedEnv env("PGPASSFILE", file);
    PgPassEntry withPassword = entry;
    withPassword.password = u"s3cret:pw"_s;
    QString why;
    ASSERT_TRUE(writePgPassEntry(file, withPassword, &why)) << why.toStdString();
    // No password is passed this time. Success shows that the written line matches and that its
    // escaped colon reads back.
    const ConnectionCheck again = testConnection(as(u"clerk"_s, u"clerkdb"_s));
    EXPECT_TRUE(again.ok) << again.message.toStdString();
}

TEST_F(ServerConnectionTest, ServiceNameAndAnArchiveOfThisProgram)
{
    // archive is opened once through Database::open, which lays down this program's tables before
    // the service check.
    ASSERT_TRUE(s_cluster->exec(u"create database archive"_s)) << s_cluster->problem().toStdString();
    {
        QTemporaryDir home;
        AppIni ini(configPath(home.path()));
        ScriptedPrompter prompter;
        Clock clock;
        Database database(ini, prompter, clock);
        QString why;
        ASSERT_TRUE(database.open(as(u"quimbrel"_s, u"archive"_s), &why)) << why.toStdString();
    }
    QTemporaryDir dir;
    const QString services = dir.filePath(u"pg_service.conf"_s);
    // A minimal service file whose office section names the cluster's host and the archive
    // database.
    writeFile(services,
        "[office]\nhost=" + s_cluster->target().pgHost.toUtf8()
            + "\nport=5432\ndbname=archive\nuser=quimbrel\n");
    // libpq reads services from PGSERVICEFILE for as long as env lives.
    const ScopedEnv env("PGSERVICEFILE", services);

    ConnectionTarget byService;
    byService.engine = ConnectionTarget::Engine::Postgres;
    byService.pgService = u"office"_s;
    // Only the service name is set. Host and database must come from the service file, as the
    // password entry shows.
    const ConnectionCheck check = testConnection(byService);
    EXPECT_TRUE(check.ok) << check.message.toStdString();
    EXPECT_TRUE(check.message.contains(u"是本系统的数据库"_s)) << check.message.toStdString();
    EXPECT_EQ(check.passwordEntry.database, u"archive"_s);
    EXPECT_EQ(check.passwordEntry.host, s_cluster->target().pgHost);

    // A name with no section in the file must be reported as undefined, not as an unreachable
    // server.
    byService.pgService = u"elsewhere"_s;
    const ConnectionCheck missing = testConnection(byService);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.contains(u"找不到服务名 elsewhere 的定义"_s))
        << missing.message.toStdString();
}

} // namespace
