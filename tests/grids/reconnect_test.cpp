/*
 * Checks that a database server that disappears is reported to the user once, and that paged
 * lists, services and an open client editor work again once the server returns. The first test
 * stops and restarts a whole cluster and runs only where one can be started. The second test keeps
 * the server running but refuses and drops connections to the scratch database, and runs on
 * Postgres only. Both tests wait out the reconnect hold-off before expecting success again.
 */
#include "grids/sqlpagedmodel.h"
#include "support/testcluster.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace
{

// A failed reconnect holds off the next try for a moment.
void waitOutTheHoldOff()
{
    // Waits a little over a second so the next attempt falls after the hold-off.
    QThread::msleep(1100);
}

TEST(ServerRestart, ListsAndServicesWorkAgainOnceTheServerIsBack)
{
    TestCluster cluster;
    // Without a cluster the test is skipped, unless QUIMBREL_TEST_PG_REQUIRED is 1, in which case
    // it fails.
    if (!cluster.problem().isEmpty()) {
        if (qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") == 1)
            FAIL() << cluster.problem().toStdString();
        GTEST_SKIP() << cluster.problem().toStdString();
    }
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    ScriptedPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    QString why;
    ASSERT_TRUE(database.open(cluster.target(), &why)) << why.toStdString();
    // Codes are zero-padded (C01 to C30), so ordering by F_code as text matches the numbers.
    for (int i = 1; i <= 30; ++i)
        ASSERT_TRUE(database.execSql(u"insert into t_client (F_code, F_name) values (:c, '客户')"_s,
            {{u"c"_s, u"C%1"_s.arg(i, 2, 10, QChar(u'0'))}}));
    SqlPagedModel model(database);
    // With ten rows per page, the thirty rows span three pages.
    model.setPageSize(10);
    ASSERT_TRUE(model.setQuery(u"select F_ID, F_code from t_client order by F_code"_s));
    model.waitForLoaded();
    ASSERT_EQ(model.rowCount(), 30);

    ASSERT_TRUE(cluster.stop()) << cluster.problem().toStdString();
    // The list and a service of the same action: one message.
    EXPECT_FALSE(model.refresh());
    EXPECT_FALSE(database.execSql(u"insert into t_client (F_code) values ('C31')"_s));
    // The failed refresh and the failed insert belong to one action, so they produce a single
    // message.
    EXPECT_EQ(prompter.messages(), QStringList {DbMessages::serverAway()});

    ASSERT_TRUE(cluster.start()) << cluster.problem().toStdString();
    waitOutTheHoldOff();
    // The service reconnects on its own connection after the hold-off.
    EXPECT_TRUE(database.execSql(u"insert into t_client (F_code) values ('C31')"_s));
    // The list's loader reads on a connection of its own, lost in the restart too.
    ASSERT_TRUE(model.refresh());
    model.waitForLoaded();
    EXPECT_EQ(model.rowCount(), 31);
    // C31 sorts last, at row 30. Row 15 lies on the second page, so every page was reread after
    // the reconnect.
    EXPECT_EQ(model.value(30, u"F_code"_s).toString(), u"C31"_s);
    EXPECT_EQ(model.value(15, u"F_code"_s).toString(), u"C16"_s);
    // Recovering adds no message.
    EXPECT_EQ(prompter.messages().size(), 1);
}

// The server is away while an editor is open.
class EditorWithoutServer : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name) values ('00000001', '客户1')"_s));
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        window->show();
        list = &window->clientList();
        list->model()->waitForLoaded();
        // The editor is created with the window as its parent.
        editor = std::make_unique<ClientEditor>(*database, *list, window.get());
    }

    void TearDown() override
    {
        // The editor is released before the window, so the window does not delete its child before
        // the unique_ptr does.
        editor.reset();
        window.reset();
        EngineTest::TearDown();
    }

    void setServerAway(bool away)
    {
        const TestServer server = TestServer::fromEnvironment();
        const QString name = scratch->target().pgDatabase;
        // Refusing new connections alone would leave the open ones working, so when the server
        // goes away the existing ones are dropped as well.
        ASSERT_TRUE(server.allowConnections(name, !away));
        if (away)
            ASSERT_TRUE(server.dropConnections(name));
        else
            waitOutTheHoldOff();
    }

    QLineEdit* edit(const QString& name) const { return editor->findChild<QLineEdit*>(name); }
    void save() const { QTest::mouseClick(editor->findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton); }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    std::unique_ptr<ClientEditor> editor;
};

TEST_P(EditorWithoutServer, AFailedSaveKeepsTheInputAndTheSaveWorksOnceTheServerIsBack)
{
    ASSERT_TRUE(editor->prepare(0));
    edit(u"edtcode"_s)->setText(u"00000002"_s);
    edit(u"edtName"_s)->setText(u"新客户"_s);
    setServerAway(true);
    save();
    EXPECT_EQ(prompter.messages(), QStringList {DbMessages::serverAway()});
    // The failed save leaves the dialog open with the typed code and name.
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(edit(u"edtcode"_s)->text(), u"00000002"_s);
    EXPECT_EQ(edit(u"edtName"_s)->text(), u"新客户"_s);

    setServerAway(false);
    // The same click saves the input once connections are allowed again.
    save();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(rows(u"select F_code, F_name from t_client order by F_code"_s),
        (QList<QStringList> {{u"00000001"_s, u"客户1"_s}, {u"00000002"_s, u"新客户"_s}}));
    // The list, on its loader's fresh connection, shows the new customer as the current one.
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentValue(u"F_name"_s).toString(), u"新客户"_s);
    EXPECT_EQ(prompter.messages().size(), 1);
}

// Only Postgres is used, since allowing and dropping connections needs a server.
INSTANTIATE_TEST_SUITE_P(Engines, EditorWithoutServer, ::testing::Values(TestEngine::Postgres), engineName);

} // namespace
