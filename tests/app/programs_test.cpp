#include "schema/schemaupgrade.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

RunResult runAdmin(const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUIMBREL_HOME"_s, home);
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(QUIMBREL_ADMIN_EXE), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
        QString::fromUtf8(p.readAllStandardError())};
}

TEST(Program, StartsHeadlessOnAnEmptyHomeAndCreatesAWorkingDatabase)
{
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUIMBREL_HOME"_s, home.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    app.setProcessEnvironment(env);
    app.start(QString::fromUtf8(QUIMBREL_EXE), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The program keeps running with its main window while the database it created checks out.
    RunResult check;
    for (int i = 0; i < 60 && check.exitCode != 0; ++i) {
        QTest::qWait(250);
        ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        if (QFile::exists(home.filePath(u"data/Service.db"_s)))
            check = runAdmin(home.path(), {u"check"_s});
    }
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    EXPECT_EQ(app.state(), QProcess::Running);
    app.kill();
    app.waitForFinished(10000);
}

TEST(AdminTool, InitCreatesThenFindsNothingToDoAndCheckPasses)
{
    QTemporaryDir home;
    RunResult r = runAdmin(home.path(), {u"check"_s});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"找不到数据库文件"_s)) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(u"data/Service.db"_s)));

    r = runAdmin(home.path(), {u"init"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"已创建新数据库"_s)) << r.out.toStdString();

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
        q.addBindValue(CurrentSchemaVersion + 1);
        ASSERT_TRUE(q.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(u"newer"_s);

    const RunResult r = runAdmin(home.path(), {u"check"_s});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(u"请先把本程序更新到新版本"_s)) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(u"可用 quimbrel-admin init"_s)) << r.err.toStdString();
}

TEST(AdminTool, UnknownCommandShowsUsage)
{
    QTemporaryDir home;
    const RunResult r = runAdmin(home.path(), {u"frobnicate"_s});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(u"用法"_s));
}

} // namespace
