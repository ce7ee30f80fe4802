/*
 * Runs the built programs as child processes on temporary homes. The main program is started
 * without a display and watched until the admin tool's check passes on the database it made; the
 * other tests drive the admin tool's init, check and due commands and an unknown command, judging
 * each run by exit code and printed text. Databases are altered between runs through short-lived
 * named SQLite connections.
 */
#include "app/adminrun.h"
#include "schema/schemaupgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

TEST(Program, StartsHeadlessOnAnEmptyHomeAndCreatesAWorkingDatabase)
{
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUIMBREL_HOME"_s, home.path());
    // The offscreen platform lets the window program run where no display exists.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    app.setProcessEnvironment(env);
    app.start(QString::fromUtf8(QUIMBREL_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The program keeps running with its main window while the database it created checks out.
    RunResult check;
    // Polls every 250 ms for up to 60 rounds, about 15 seconds; RunResult starts at exit code -1,
    // so the loop runs at least once and stops as soon as a check passes. Every round requires the
    // program to still be running, and check runs only once the database file exists.
    for (int i = 0; i < 60 && check.exitCode != 0; ++i) {
        QTest::qWait(250);
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        if (QFile::exists(home.filePath(u"data/Service.db"_s)))
            check = runAdmin(home.path(), {u"check"_s});
    }
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    // The program does not end by itself, so it is killed and then reaped.
    app.kill();
    app.waitForFinished(10000);
}

TEST(AdminTool, InitCreatesThenFindsNothingToDoAndCheckPasses)
{
    QTemporaryDir home;
    RunResult r = runAdmin(home.path(), {u"check"_s});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"找不到数据库文件"_s)) << r.err.toStdString();
    // A failed check must not create the database as a side effect.
    EXPECT_FALSE(QFile::exists(home.filePath(u"data/Service.db"_s)));

    r = runAdmin(home.path(), {u"init"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"已创建新数据库"_s)) << r.out.toStdString();

    // A second init on a current database reports nothing to change and still succeeds.
    r = runAdmin(home.path(), {u"init"_s});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(u"无需改动"_s)) << r.out.toStdString();

    r = runAdmin(home.path(), {u"check"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"检查通过"_s));
}

TEST(AdminTool, CheckRejectsAFileThatIsNotADatabase)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(u"data"_s);
    QFile f(home.filePath(u"data/Service.db"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2048 bytes of one letter, so the file lacks SQLite's header.
    f.write(QByteArray(2048, 'z'));
    f.close();
    const RunResult r = runAdmin(home.path(), {u"check"_s});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"不是有效的数据库"_s)) << r.err.toStdString();
}

TEST(AdminTool, CheckOfADatabaseOfANewerProgramSaysToUpdateTheProgram)
{
    QTemporaryDir home;
    ASSERT_EQ(runAdmin(home.path(), {u"init"_s}).exitCode, 0);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
        db.setDatabaseName(home.filePath(u"data/Service.db"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(u"update SchemaInfo set F_version = ?"_s));
        // One past the schema version this build knows, as a newer program would leave it.
        q.addBindValue(CurrentSchemaVersion + 1);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_s);

    const RunResult r = runAdmin(home.path(), {u"check"_s});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"请先把本程序更新到新版本"_s)) << r.err.toStdString();
    // The message must not suggest running init, which cannot help with a newer database.
    EXPECT_FALSE(r.err.contains(u"可用 quimbrel-admin init"_s)) << r.err.toStdString();
}

// Due and overdue maintenance for a cron job: the look-aheads of the reminder window's settings unless
// --days says otherwise; readable text or CSV; nothing due is no failure; bad arguments are.
TEST(AdminTool, DueListsOverdueAndDueWorkOfBothLists)
{
    QTemporaryDir home;
    RunResult r = runAdmin(home.path(), {u"due"_s});
    // Without a database, due exits with 1, a failed run rather than a usage error.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(u"找不到数据库文件"_s)) << r.err.toStdString();

    ASSERT_EQ(runAdmin(home.path(), {u"init"_s}).exitCode, 0);
    r = runAdmin(home.path(), {u"due"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // On an empty database both counts are zero, with a one-day window for the client list.
    EXPECT_TRUE(r.out.contains(u"售后服务提醒：逾期 0 条，1 天内到期 0 条"_s)) << r.out.toStdString();

    const QDate today = QDate::currentDate();
    auto day = [&](int offset) { return today.addDays(offset).toString(u"yyyy-MM-dd"_s); };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"due"_s);
        db.setDatabaseName(home.filePath(u"data/Service.db"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Each row holds a code, the next maintenance date as an offset from today and the stopped
        // flag: K1 overdue by 2, K2 due in 2, K3 in 5, K4 due today but stopped.
        const QString clients[][3] = {{u"K1"_s, day(-2), u"0"_s}, {u"K2"_s, day(2), u"0"_s},
            {u"K3"_s, day(5), u"0"_s}, {u"K4"_s, day(0), u"1"_s}};
        for (const auto& c : clients) {
            ASSERT_TRUE(q.exec(u"insert into t_client (F_code, F_name, F_phone, F_WH, F_WHdate, F_WHendDate, "
                               "F_useFlag) values ('%1', '客户,%1', '010-1', 1, 30, '%2 00:00:00', %3)"_s.arg(
                                   c[0], c[1], c[2])));
        }
        // Two repair records of K1, due in 1 and in 3 days.
        ASSERT_TRUE(
            q.exec(u"insert into t_WXrec (F_cltcode, F_billcode, F_xinghao, F_WH, F_WHendDate) values "
                   "('K1', 'R1', 'KF-35', 1, '%1 00:00:00'), ('K1', 'R2', 'KF-35', 1, '%2 00:00:00')"_s.arg(
                       day(1), day(3))));
        db.close();
    }
    QSqlDatabase::removeDatabase(u"due"_s);
    QFile config(home.filePath(u"config.ini"_s));
    ASSERT_TRUE(config.open(QIODevice::Append));
    // awokeday widens only the client list's look-ahead, to 3 days; the repair list keeps its one
    // day.
    config.write("[set]\nawokeday=3\n");
    config.close();

    r = runAdmin(home.path(), {u"due"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Clients: K1 overdue and K2 within 3 days, while K3 lies beyond and K4 is left out as
    // stopped. Repairs: R1 within its one day, R2 at 3 days beyond it.
    EXPECT_TRUE(r.out.contains(u"售后服务提醒：逾期 1 条，3 天内到期 1 条"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"定期维修提醒：逾期 0 条，1 天内到期 1 条"_s)) << r.out.toStdString();
    // A text line holds the signed day count, the date, the code and the name, separated by two
    // spaces.
    EXPECT_TRUE(r.out.contains(u"  -2  "_s % day(-2) % u"  K1  客户,K1"_s)) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(u"K3"_s));
    EXPECT_FALSE(r.out.contains(u"K4"_s));
    EXPECT_FALSE(r.out.contains(u"R2"_s));

    // --days 3 applies to both lists, so R2 shows too; K3 at 5 days and stopped K4 still do not.
    r = runAdmin(home.path(), {u"due"_s, u"--csv"_s, u"--days"_s, u"3"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The name is quoted for its comma; the empty mobile, bill number and model leave empty
    // fields, and the final newline leaves an empty last piece after split.
    EXPECT_EQ(r.out.split(u'\n'),
        (QStringList {u"类别,天数,下次维护日期,合同编号,用户名称,固定电话,手机,维修单号,主机型号"_s,
            u"客户,-2,"_s % day(-2) % u",K1,\"客户,K1\",010-1,,,"_s,
            u"客户,2,"_s % day(2) % u",K2,\"客户,K2\",010-1,,,"_s,
            u"维修,1,"_s % day(1) % u",K1,\"客户,K1\",010-1,,R1,KF-35"_s,
            u"维修,3,"_s % day(3) % u",K1,\"客户,K1\",010-1,,R2,KF-35"_s, u""_s}));

    // A zero day count, a value that is no number, a missing value and an unknown option each give
    // usage text and exit code 2.
    for (const QStringList& bad : {QStringList {u"--days"_s, u"0"_s}, QStringList {u"--days=x"_s},
             QStringList {u"--days"_s}, QStringList {u"--all"_s}}) {
        r = runAdmin(home.path(), QStringList {u"due"_s} + bad);
        EXPECT_EQ(r.exitCode, 2) << bad.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(u"用法"_s));
    }
}

TEST(AdminTool, UnknownCommandShowsUsage)
{
    QTemporaryDir home;
    const RunResult r = runAdmin(home.path(), {u"frobnicate"_s});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u"用法"_s));
}

} // namespace
