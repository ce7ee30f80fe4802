/*
 * Tests RecordPanes, the record tabs that follow the customer list, without a MainWindow. The
 * fixture builds a plain widget holding MainCommands, a ClientListView and the panes. It adds two
 * customers with two t_WXrec rows, one t_HFrec row and one t_TSrec row, then prepares both views.
 * Panes are addressed by index: 0 reads t_WXrec, 1 reads t_HFrec and 2 reads t_TSrec, each limited
 * to the customer selected in the list. The tests cover that limiting, the toolbar buttons,
 * permissions, the Action903 delete and sorting.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/main/recordpanes.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

class RecordPanesTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [code, name] : QList<std::pair<QString, QString>> {
                 {u"00000001"_s, u"上海客户"_s}, {u"00000002"_s, u"北京客户"_s}}) {
            ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) "
                                          "values (:c, :n, false, false)"_s,
                {{u"c"_s, code}, {u"n"_s, name}}));
        }
        // B2 is inserted first but dated one day after B1, so pane 0 listing B1 first shows its
        // order is not insertion order.
        const QDateTime when(QDate(2024, 3, 1), QTime(10, 0));
        ASSERT_TRUE(
            database->execSql(u"insert into t_WXrec (F_cltcode, F_cltName, F_bxdate, F_billcode) values "
                              "('00000001', '上海客户', :d, 'B2'), ('00000001', '上海客户', :e, 'B1')"_s,
                {{u"d"_s, when.addDays(1)}, {u"e"_s, when}}));
        ASSERT_TRUE(database->execSql(
            u"insert into t_HFrec (F_cltcode, F_date, F_empname) values ('00000002', :d, '张三')"_s,
            {{u"d"_s, when}}));
        ASSERT_TRUE(database->execSql(
            u"insert into t_TSrec (F_cltcode, F_tsdate, F_jibie) values ('00000001', :d, '高')"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 5), QTime(14, 25))}}));
        database->login().currentOperator = u"admin"_s;
        window = std::make_unique<QWidget>();
        // The plain widget owns all three views. RecordPanes takes the commands and the client
        // list, so those two are created first.
        commands = new MainCommands(window.get());
        clients = new ClientListView(*database, window.get());
        panes = new RecordPanes(*database, *commands, *clients, window.get());
        // The list is prepared and loaded before any pane is read, so the panes have a customer to
        // follow.
        clients->prepareShow();
        panes->prepareShow();
        clients->model()->waitForLoaded();
    }

    void TearDown() override
    {
        // Deleting the widget destroys all three views before the base teardown runs.
        window.reset();
        EngineTest::TearDown();
    }

    QStringList listed(int kind, const QString& field)
    {
        SqlPagedModel* q = panes->query(kind);
        // Each pane's model is read only after it finishes loading.
        q->waitForLoaded();
        QStringList values;
        for (int i = 0; i < q->rowCount(); ++i)
            values << q->value(i, field).toString();
        return values;
    }

    void selectClient(int row)
    {
        clients->grid()->setCurrentRow(row);
        // Lets queued events run so the panes pick up the new current customer before they are
        // read.
        QCoreApplication::processEvents();
    }

    QToolButton* button(const QString& name) { return panes->findChild<QToolButton*>(name); }

    std::unique_ptr<QWidget> window;
    MainCommands* commands = nullptr;
    ClientListView* clients = nullptr;
    RecordPanes* panes = nullptr;
};

TEST_P(RecordPanesTest, FollowTheSelectedCustomer)
{
    selectClient(0);
    // Row 0 is 上海客户, which owns both repairs and the t_TSrec row; row 1 owns the single t_HFrec
    // row.
    EXPECT_EQ(listed(0, u"F_billcode"_s), (QStringList {u"B1"_s, u"B2"_s}));
    EXPECT_TRUE(listed(1, u"F_empname"_s).isEmpty());
    EXPECT_EQ(listed(2, u"F_jibie"_s), QStringList {u"高"_s});
    selectClient(1);
    EXPECT_TRUE(listed(0, u"F_billcode"_s).isEmpty());
    EXPECT_EQ(listed(1, u"F_empname"_s), QStringList {u"张三"_s});
    EXPECT_TRUE(listed(2, u"F_jibie"_s).isEmpty());
}

TEST_P(RecordPanesTest, ToolbarNewWantsACustomer)
{
    ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
    clients->refresh();
    clients->model()->waitForLoaded();
    panes->findChild<QTabWidget*>(u"rpcList"_s)->setCurrentIndex(2);
    // With no customers, tbdNew on tab 2 reports the message instead of adding, and pane 2 stays
    // empty.
    button(u"tbdNew"_s)->click();
    EXPECT_EQ(prompter.messages(), QStringList {u"请先选择要增加投诉记录的客户资料！"_s});
    EXPECT_TRUE(listed(2, u"F_jibie"_s).isEmpty());
}

TEST_P(RecordPanesTest, PopupFollowsPermissionsButToolbarStays)
{
    // The set leaves out whatever grants Action903, so Action903 is hidden while Action902 stays
    // visible. Action903 still belongs to the pmDetail popup, and the tbddel toolbar button stays
    // enabled and shown.
    commands->applyPermissions({201, 202, 204, 205, 206, 301});
    EXPECT_FALSE(commands->byName(u"Action903"_s)->isVisible());
    EXPECT_TRUE(commands->byName(u"Action902"_s)->isVisible());
    EXPECT_TRUE(
        panes->findChild<QMenu*>(u"pmDetail"_s)->actions().contains(commands->byName(u"Action903"_s)));
    EXPECT_TRUE(button(u"tbddel"_s)->isEnabled());
    EXPECT_FALSE(button(u"tbddel"_s)->isHidden());
}

TEST_P(RecordPanesTest, DeleteAnsweredBothWays)
{
    selectClient(0);
    listed(0, u"F_billcode"_s);
    // Row 0 of pane 0 is B1, dated 2024-03-01, which the question quotes.
    panes->grid(0)->setCurrentRow(0);
    prompter.answerNo();
    button(u"tbddel"_s)->click();
    EXPECT_EQ(prompter.messages(), QStringList {u"真的要删除当前报修日期为“2024-03-01”的维修记录吗？"_s});
    EXPECT_EQ(prompter.shown().first().kind, int(MessKind::RiskyQuestion)); // 否 by default
    EXPECT_EQ(listed(0, u"F_billcode"_s), (QStringList {u"B1"_s, u"B2"_s}));

    prompter.clear();
    prompter.answerYes();
    // Action903 runs the same delete as tbddel; with Yes, B1 goes and B2 remains.
    commands->byName(u"Action903"_s)->trigger();
    EXPECT_EQ(listed(0, u"F_billcode"_s), QStringList {u"B2"_s});

    panes->findChild<QTabWidget*>(u"rpcList"_s)->setCurrentIndex(2);
    listed(2, u"F_jibie"_s);
    panes->grid(2)->setCurrentRow(0);
    prompter.clear();
    prompter.answerYes();
    button(u"tbddel"_s)->click();
    // A t_TSrec date is quoted with its time of day.
    EXPECT_EQ(
        prompter.messages(), QStringList {u"真的要删除当前日期为“2024-03-05 14:25:00”的投诉记录吗？"_s});
    EXPECT_TRUE(listed(2, u"F_jibie"_s).isEmpty());
}

TEST_P(RecordPanesTest, CancelledSortGoesBackToThePanesOwnOrder)
{
    selectClient(0);
    // setOrderBy reverses pane 0 directly. Cancelling the sort dialog then restores the pane's own
    // order, not the order set just before.
    ASSERT_TRUE(panes->query(0)->setOrderBy(u"F_billcode DESC"_s));
    EXPECT_EQ(listed(0, u"F_billcode"_s), (QStringList {u"B2"_s, u"B1"_s}));
    prompter.answerDialog([](QDialog&) { return int(QDialog::Rejected); });
    button(u"tbdpx"_s)->click();
    EXPECT_EQ(listed(0, u"F_billcode"_s), (QStringList {u"B1"_s, u"B2"_s}));
}

INSTANTIATE_FOR_ENGINES(RecordPanesTest);

} // namespace
