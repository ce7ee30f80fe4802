/*
 * Tests the admin tool's reset-password command on an init-created SQLite home that holds one
 * extra operator, Li. The fixture keeps its own connection open for the whole test to read the
 * stored password value and the log, and closes it in TearDown. One test checks that a password
 * read from standard input is stored as typed and logged. The other checks that each refusal gives
 * its exit code and message and leaves the stored value exactly as it was.
 */
#include "app/adminrun.h"
#include "core/passwords.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

class AdminPassword : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        // This connection stays open while the tool runs and is released only in TearDown.
        db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminpassword"_s);
        db.setDatabaseName(home.filePath(u"data/Service.db"_s));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The stored value is plain text, not a hash, so any rewrite by the tool shows up as a
        // changed string.
        ASSERT_TRUE(q.exec(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                           "values ('Li', 'forgotten', '', 1, 0)"_s));
    }

    void TearDown() override
    {
        db.close();
        // The handle is reset before removeDatabase so no copy of the connection is still alive
        // when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"adminpassword"_s);
    }

    QString storedHash(const QString& name)
    {
        QSqlQuery q(db);
        q.prepare(u"select F_PassWord from OperList where F_Name = ?"_s);
        q.addBindValue(name);
        // An empty string when the operator is not found or the query fails.
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

    QTemporaryDir home;
    QSqlDatabase db;
};

TEST_F(AdminPassword, ResetFromStandardInputTakesTheLineAsTyped)
{
    // The name is given as "li" yet Li's password is set, and only the first line is taken: spaces
    // inside it are kept while the line break is dropped.
    const RunResult r
        = runAdmin(home.path(), {u"reset-password"_s, u"li"_s, u"--stdin"_s}, " 新 密\r\nignored\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"已为操作员“Li”设置新密码"_s)) << r.out.toStdString();
    // The operator stays disabled, and is told so.
    EXPECT_TRUE(r.out.contains(u"该操作员已被禁用"_s)) << r.out.toStdString();
    EXPECT_TRUE(verifyPassword(u" 新 密"_s, storedHash(u"Li"_s)));

    QSqlQuery q(db);
    // The reset is logged with the tool's name as the actor and the operator's name in the action
    // text.
    ASSERT_TRUE(q.exec(u"select F_EmpName, F_OperType from LogRec"_s));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"quimbrel-admin"_s);
    EXPECT_EQ(q.value(1).toString(), u"重设操作员密码：Li"_s);
}

TEST_F(AdminPassword, RefusalsLeaveThePasswordAlone)
{
    struct Case {
        const char* title;
        QStringList args;
        QByteArray input;
        int exitCode;
        QString error;
    };
    // 1 for a refused request (unknown operator, empty input, input that is not a terminal without
    // --stdin), 2 for wrong usage (no name, an unknown option).
    const QList<Case> cases {
        {"unknown operator", {u"reset-password"_s, u"Nobody"_s, u"--stdin"_s}, "x\n", 1,
            u"没有名为“Nobody”的操作员"_s},
        {"nothing on standard input", {u"reset-password"_s, u"Li"_s, u"--stdin"_s}, {}, 1,
            u"没有从标准输入读到新密码"_s},
        {"no terminal and no --stdin", {u"reset-password"_s, u"Li"_s}, "x\nx\n", 1, u"标准输入不是终端"_s},
        {"no name", {u"reset-password"_s}, {}, 2, u"reset-password 操作员名"_s},
        {"unknown option", {u"reset-password"_s, u"Li"_s, u"--echo"_s}, {}, 2, u"用法"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const RunResult r = runAdmin(home.path(), c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    }
    // Still the original plain value, after all five refusals.
    EXPECT_EQ(storedHash(u"Li"_s), u"forgotten"_s);
}

} // namespace
