/*
 * Tests how Database behaves when its connection fails. On PostgreSQL the test server cuts live
 * connections or refuses new ones. A single statement then runs again on a fresh connection
 * without a message, while a cut transaction fails as a whole, keeping its first error, and the
 * next save succeeds. The operator is told once per failing action. On SQLite, a trigger rolls the
 * transaction back inside the engine, and the first error must survive the rollback that then
 * fails.
 */
#include "core/clientsave.h"
#include "support/testdatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{

const QString insertA = u"insert into t_client (F_code, F_name) values ('A', '甲')"_s;
const QString insertB = u"insert into t_client (F_code, F_name) values ('B', '乙')"_s;

ClientRecord customer(const QString& code, const QString& name)
{
    ClientRecord r;
    r.code = code;
    r.name = name;
    return r;
}

// The connection to the server is cut (as a server restart does), or the server stays away for a while.
class LostConnection : public EngineTest
{
protected:
    const QString& databaseName() const { return scratch->target().pgDatabase; }
    void cutConnections() { ASSERT_TRUE(server.dropConnections(databaseName())); }
    // New connections are refused before the live ones are cut, so the cut connections cannot come
    // straight back.
    void setServerAway(bool away)
    {
        ASSERT_TRUE(server.allowConnections(databaseName(), !away));
        if (away)
            cutConnections();
        else
            QThread::msleep(1100); // a failed reconnect holds off the next try for a moment
    }

    TestServer server = TestServer::fromEnvironment();
};

TEST_P(LostConnection, AStatementAfterTheConnectionWasCutRunsOnAFreshOneUntold)
{
    const int before = database->queryInt(u"select pg_backend_pid()"_s);
    cutConnections();
    EXPECT_TRUE(database->execSql(insertA));
    // A different backend PID shows that the statement ran on a new connection.
    EXPECT_NE(database->queryInt(u"select pg_backend_pid()"_s), before);
    EXPECT_EQ(rows(u"select F_code from t_client"_s), QList<QStringList> {{u"A"_s}});
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(LostConnection, ATransactionCutShortFailsAsAWholeAndTheNextOneSaves)
{
    {
        DbTransaction transaction(*database);
        ASSERT_TRUE(transaction.started());
        QSqlQuery q;
        QString first;
        ASSERT_TRUE(database->run(q, insertA, {}, &first));
        cutConnections();
        EXPECT_FALSE(database->run(q, insertB, {}, &first));
        EXPECT_TRUE(first.contains(u"terminating connection"_s)) << first.toStdString();
        // The fresh connection is outside the transaction: nothing more of it runs there.
        QString again;
        // Every later statement of the transaction fails with the first error instead of running,
        // and so does the commit.
        EXPECT_FALSE(database->run(q, u"insert into t_client (F_code) values ('C')"_s, {}, &again));
        EXPECT_EQ(again, first);
        EXPECT_FALSE(transaction.commit());
        EXPECT_EQ(transaction.error(), first);
        database->prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
    }
    // Only the connection-dropped message is recorded. The save-failed message shown in the same
    // action adds nothing, and the later save shows nothing more.
    EXPECT_EQ(prompter.messages(), QStringList {DbMessages::connectionDropped()});
    EXPECT_TRUE(rows(u"select F_code from t_client"_s).isEmpty());

    EXPECT_EQ(saveClient(*database, customer(u"D"_s, u"丁"_s), 0).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(rows(u"select F_code from t_client"_s), QList<QStringList> {{u"D"_s}});
    EXPECT_EQ(prompter.messages().size(), 1);
}

TEST_P(LostConnection, ACommitThatMeetsACutConnectionKeepsItsOwnError)
{
    DbTransaction transaction(*database);
    QSqlQuery q;
    ASSERT_TRUE(database->run(q, insertA, {}));
    cutConnections();
    EXPECT_FALSE(transaction.commit());
    EXPECT_TRUE(transaction.error().contains(u"terminating connection"_s))
        << transaction.error().toStdString();
    // The commit's own error is kept, and it matches the connection's last error rather than an
    // error from any later step.
    EXPECT_EQ(database->connection().lastError().text(), transaction.error());
    EXPECT_TRUE(database->execSql(insertB));
}

TEST_P(LostConnection, WhileTheServerIsAwayAnActionIsToldOnceAndWorksWhenItIsBack)
{
    setServerAway(true);
    // One action: a service, then a customer save with its several statements.
    EXPECT_FALSE(database->execSql(insertA));
    EXPECT_EQ(saveClient(*database, customer(u"B"_s, u"乙"_s), 0).outcome, ClientSaveOutcome::Failed);
    EXPECT_EQ(prompter.messages(), QStringList {DbMessages::serverAway()});

    setServerAway(false);
    // The message count stays at one, so the save once the server is back tells nothing more.
    EXPECT_EQ(saveClient(*database, customer(u"B"_s, u"乙"_s), 0).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(rows(u"select F_code from t_client"_s), QList<QStringList> {{u"B"_s}});
    EXPECT_EQ(prompter.messages().size(), 1);
}

// PostgreSQL only, since the tests need pg_backend_pid and a server that can cut connections.
INSTANTIATE_TEST_SUITE_P(Engines, LostConnection, ::testing::Values(TestEngine::Postgres), engineName);

// A failing statement after which the engine has already rolled the transaction back, as on a full
// disk: the rollback that follows fails too.
class FirstError : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The trigger is only added when the base setup ran and did not fail.
        if (IsSkipped() || HasFatalFailure())
            return;
        // raise(rollback) ends the whole transaction inside SQLite, so the rollback issued
        // afterwards fails as well.
        ASSERT_TRUE(
            database->execSql(u"create trigger full_disk before insert on t_client when new.F_name = '满' "
                              "begin select raise(rollback, 'database or disk is full'); end"_s));
    }
};

TEST_P(FirstError, StaysTheTransactionsErrorThroughTheFailingRollbackAndNothingMoreRuns)
{
    {
        DbTransaction transaction(*database);
        QSqlQuery q;
        QString first;
        ASSERT_TRUE(database->run(q, insertA, {}, &first));
        EXPECT_FALSE(
            database->run(q, u"insert into t_client (F_code, F_name) values ('X', '满')"_s, {}, &first));
        EXPECT_TRUE(first.contains(u"database or disk is full"_s)) << first.toStdString();
        // The engine is out of the transaction: a further statement would be saved on its own.
        QString again;
        EXPECT_FALSE(database->run(q, insertB, {}, &again));
        EXPECT_EQ(again, first);
        EXPECT_FALSE(transaction.commit());
        EXPECT_EQ(transaction.error(), first);
    }
    // The error of the failing rollback does not replace the first error as the connection's last
    // error.
    EXPECT_FALSE(database->connection().lastError().text().contains(u"rollback"_s))
        << database->connection().lastError().text().toStdString();
    EXPECT_TRUE(rows(u"select F_code from t_client"_s).isEmpty());
    EXPECT_TRUE(database->execSql(insertB));
}

// SQLite only, because the trigger uses SQLite's raise(rollback).
INSTANTIATE_TEST_SUITE_P(Engines, FirstError, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
