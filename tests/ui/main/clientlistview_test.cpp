/*
 * Drives the customer list inside a full MainWindow on each engine. It covers the default filter,
 * the search switches and text, the category table, row colours, deletion, the advanced search and
 * command permissions. The fixture adds five t_client rows that differ in salesman, type, stopped
 * flag and paid flag. It logs in as admin, shows the window, and waits for both the list and the
 * category names, which load separately. Commands are reached through grid shortcuts, runCommand
 * codes or named actions. Messages and dialogs all go to the scripted prompter, whose record the
 * tests compare. MainClientEditing reuses this fixture for the tests that open the customer
 * editor.
 */
#include "core/passwords.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

class MainClientList : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // stopped goes to F_useFlag and paid to F_IFshoukuan. The default list hides any row with
        // either flag set, so it shows only 00000001 and 00000004.
        struct Row {
            QString code, name, emp, type;
            bool stopped, paid;
        };
        const QList<Row> customers {
            {u"00000001"_s, u"上海浦东客户"_s, u"张三"_s, u"商用"_s, false, false},
            {u"00000002"_s, u"北京客户"_s, u"王五"_s, u"家用"_s, true, false},
            {u"00000003"_s, u"广州客户"_s, u"张三"_s, u"商用"_s, false, true},
            {u"00000004"_s, u"深圳客户"_s, u"王五"_s, u"家用"_s, false, false},
            {u"00000005"_s, u"杭州客户"_s, u"王五"_s, u"商用"_s, true, true},
        };
        for (const Row& r : customers) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_empName, F_type, F_useFlag, F_IFshoukuan) "
                "values (:c, :n, :e, :t, :s, :p)"_s,
                {{u"c"_s, r.code}, {u"n"_s, r.name}, {u"e"_s, r.emp}, {u"t"_s, r.type}, {u"s"_s, r.stopped},
                    {u"p"_s, r.paid}}));
        }
        // Set before the window is built, so the window opens for admin.
        database->login().currentOperator = u"admin"_s;
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        window->show();
        list = &window->clientList();
        list->model()->waitForLoaded();
        // Both waits are needed because the list model and the category names finish
        // independently.
        waitForCategories();
    }

    void TearDown() override
    {
        // The window is destroyed before the base teardown, so no view built on *database is still
        // alive when the fixture's own cleanup runs.
        window.reset();
        EngineTest::TearDown();
    }

    template <typename T> T* find(const QString& name) { return window->findChild<T*>(name); }

    // The category names are read beside the interface and arrive through its event loop.
    void waitForCategories()
    {
        // Fails if the names are still pending after 30 seconds.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !list->categoriesPending(); }, 30000));
    }

    QStringList categoryNames()
    {
        // Column 1 holds the category text, which is the only column read here.
        auto* categories = find<QTableWidget>(u"vleList"_s);
        QStringList n;
        for (int r = 0; r < categories->rowCount(); ++r)
            n << categories->item(r, 1)->text();
        return n;
    }

    QStringList listedNames()
    {
        list->model()->waitForLoaded();
        QStringList names;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            names << list->model()->value(i, u"F_name"_s).toString();
        return names;
    }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
};

TEST_P(MainClientList, StartsWithActiveUnpaidCustomersAndTheirCount)
{
    // Only the two customers that are neither stopped nor paid are listed, and the status panel
    // counts those two rather than all five.
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"深圳客户"_s}));
    EXPECT_EQ(find<QLabel>(u"StatusPanel2"_s)->text(), u"客户总数：2"_s);
    auto* categories = find<QTableWidget>(u"vleList"_s);
    ASSERT_EQ(categories->rowCount(), 3); // 全部, 商用, 家用 (of customers in use)
    EXPECT_EQ(categories->item(0, 1)->text(), u"全部"_s);
}

TEST_P(MainClientList, SearchSwitchesAndCategoriesRerunTheList)
{
    // CheckBox1 adds the stopped customers, so 北京客户 appears. CheckBox2 then adds the paid ones,
    // giving all five.
    QTest::keyClick(find<QCheckBox>(u"CheckBox1"_s), Qt::Key_Space);
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"北京客户"_s, u"深圳客户"_s}));
    QTest::keyClick(find<QCheckBox>(u"CheckBox2"_s), Qt::Key_Space);
    EXPECT_EQ(listedNames().size(), 5);

    find<QComboBox>(u"ComboBox1"_s)->setCurrentIndex(1); // 用户名称
    // Chinese arrives from the input method, not as key presses.
    QInputMethodEvent typed;
    typed.setCommitString(u"州客"_s);
    QApplication::sendEvent(find<QLineEdit>(u"Edit1"_s), &typed);
    // Polled because the search re-runs after the text arrives. With both switches on, 杭州客户 is
    // listed even though it is stopped and paid.
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), (QStringList {u"广州客户"_s, u"杭州客户"_s}), 5000);

    find<QLineEdit>(u"Edit1"_s)->clear();
    auto* categories = find<QTableWidget>(u"vleList"_s);
    QList<QTableWidgetItem*> found = categories->findItems(u"家用"_s, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // 家用 keeps 北京客户 and 深圳客户; row 0 (全部) then drops the category filter again.
    categories->setCurrentItem(found.first());
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), (QStringList {u"北京客户"_s, u"深圳客户"_s}), 5000);
    categories->setCurrentCell(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(listedNames().size(), 5, 5000);
}

TEST_P(MainClientList, CategoryNamesFollowTheCustomersAfterARefresh)
{
    auto* categories = find<QTableWidget>(u"vleList"_s);
    // A value typed without choosing a field searches the names.
    EXPECT_EQ(find<QComboBox>(u"ComboBox1"_s)->currentText(), u"用户名称"_s);

    // The new customer is in use and unpaid, so the default list shows it, and its type is not yet
    // a category.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_type, F_useFlag, F_IFshoukuan) "
                                  "values ('00000006', '苏州客户', '工装', false, false)"_s));
    // refresh also re-reads the category names, which is why waitForCategories follows it.
    list->refresh();
    waitForCategories();
    EXPECT_TRUE(categoryNames().contains(u"工装"_s)) << "a new name appears without 刷新列表";

    // The chosen name goes with its last customer: the list shows every category again.
    categories->setCurrentItem(categories->findItems(u"工装"_s, Qt::MatchExactly).first());
    QTRY_COMPARE_WITH_TIMEOUT(listedNames(), QStringList {u"苏州客户"_s}, 5000);
    // Once the only 工装 customer is gone, the refresh drops that name, moves the selection to row
    // 0, and the list falls back to the default two.
    ASSERT_TRUE(database->execSql(u"delete from t_client where F_code = '00000006'"_s));
    list->refresh();
    waitForCategories();
    EXPECT_FALSE(categoryNames().contains(u"工装"_s));
    EXPECT_EQ(categories->currentRow(), 0);
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"深圳客户"_s}));
}

TEST_P(MainClientList, CategoryNamesArriveAfterTheWindowShowsAndOnlyTheNewestCount)
{
    auto* kind = find<QComboBox>(u"cbbListType"_s);
    QSignalSpy arrived(list, &ClientListView::categoriesLoaded);
    // A second prepareShow starts the category read again, so the names are pending while the
    // customer list is already filled.
    window->prepareShow();
    // The window is ready before the names are read: "全部" and the customers, nothing else yet.
    EXPECT_TRUE(list->categoriesPending());
    EXPECT_EQ(categoryNames(), QStringList {u"全部"_s});
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"深圳客户"_s}));
    waitForCategories();
    EXPECT_EQ(categoryNames(), (QStringList {u"全部"_s, u"商用"_s, u"家用"_s}));

    // Three kinds chosen in quick succession: only the last one's names arrive, under its caption.
    arrived.clear();
    kind->setCurrentIndex(3); // 技术支持
    kind->setCurrentIndex(2); // 赠品名称
    kind->setCurrentIndex(0); // 类    型
    waitForCategories();
    EXPECT_EQ(categoryNames(), (QStringList {u"全部"_s, u"商用"_s, u"家用"_s}));
    // The heading shows the caption of the last kind chosen, index 0.
    EXPECT_EQ(find<QTableWidget>(u"vleList"_s)->horizontalHeaderItem(1)->text(), u"类    型"_s);
    // Answers come in the order asked: an older one would have come before the newest.
    EXPECT_EQ(arrived.size(), 1);
}

TEST_P(MainClientList, RestrictedOperatorSeesOwnCustomersWithoutTheSalesmanSearch)
{
    database->login().currentOperator = u"张三"_s;
    // With seeAllClients off, only this operator's customers are listed. Of 张三's two customers,
    // 广州客户 is paid and so hidden by default.
    database->login().seeAllClients = false;
    window->prepareShow();
    EXPECT_EQ(listedNames(), QStringList {u"上海浦东客户"_s});
    EXPECT_EQ(find<QComboBox>(u"ComboBox1"_s)->count(), 15); // "no field" and 14 fields
    EXPECT_EQ(find<QComboBox>(u"ComboBox1"_s)->findText(u"业 务 员"_s), -1);
}

TEST_P(MainClientList, RowColoursShowPaidAndStoppedCustomers)
{
    // Both switches are set directly so all five rows load; listedNames is called only to wait for
    // that load.
    find<QCheckBox>(u"CheckBox1"_s)->setChecked(true);
    find<QCheckBox>(u"CheckBox2"_s)->setChecked(true);
    listedNames();
    SqlPagedModel* m = list->model();
    auto colours = [&](const QString& name) {
        // findRow locates the row by name, so the check does not depend on row order.
        const int row = m->findRow(u"F_name"_s, name);
        const QModelIndex i = m->index(row, 0);
        return std::pair {m->data(i, Qt::ForegroundRole).value<QBrush>().color(),
            m->data(i, Qt::BackgroundRole).value<QBrush>().color()};
    };
    // 广州客户 is paid and in use, so it is blue on cyan. 北京客户 is stopped, so it is red on the
    // palette's button colour. 杭州客户 is stopped and paid and gets the stopped colours, so stopped
    // takes precedence.
    const QColor buttonFace = list->palette().color(QPalette::Button);
    EXPECT_EQ(colours(u"广州客户"_s), (std::pair {QColor(Qt::blue), QColor(Qt::cyan)}));
    EXPECT_EQ(colours(u"北京客户"_s), (std::pair {QColor(Qt::red), buttonFace}));
    EXPECT_EQ(colours(u"杭州客户"_s), (std::pair {QColor(Qt::red), buttonFace}));
}

TEST_P(MainClientList, DeleteAsksAndRemovesTheCustomerWithItsRecords)
{
    const int id = database->queryInt(u"select F_ID from t_client where F_code = '00000001'"_s);
    // A repair row tied to the customer by id and code shows that the delete reaches t_WXrec too.
    ASSERT_TRUE(database->execSql(
        u"insert into t_WXrec (F_mainID, F_cltcode) values (:m, '00000001')"_s, {{u"m"_s, id}}));
    list->grid()->setCurrentRow(0);

    prompter.answerNo();
    // Ctrl+S on the grid runs the delete. The first answer is No, so the question is shown but all
    // five customers remain.
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+S"_s));
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(prompter.messages().first(),
        u"删除当前售后记录，将删除当前记录所有相关内容，\n真的要删除当前用户上海浦东客户 的售后记录吗？"_s);
    EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::RiskyQuestion)); // 否 by default
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 5);

    prompter.answerYes();
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+S"_s));
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 4);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_WXrec"_s), 0);
    // Of the default two, only 深圳客户 is left, and the count panel follows.
    EXPECT_EQ(listedNames(), QStringList {u"深圳客户"_s});
    EXPECT_EQ(find<QLabel>(u"StatusPanel2"_s)->text(), u"客户总数：1"_s);
}

TEST_P(MainClientList, DeletedCustomerLeavesTheAdvancedSearchList)
{
    // The lambda takes the place of the query dialog, so SpeedButton2 applies this statement with
    // no user input.
    list->setQueryDialog([] {
        return SqlStatement {u"select * from t_client where F_name like '%客户'"_s, {}};
    });
    QTest::mouseClick(find<QToolButton>(u"SpeedButton2"_s), Qt::LeftButton);
    ASSERT_TRUE(list->advancedSearchActive());
    ASSERT_EQ(listedNames().size(), 5);
    list->grid()->setCurrentRow(0);
    prompter.answerYes();
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+S"_s));
    // The deleted row 0 (上海浦东客户) leaves, the rest of the advanced result stays, and the advanced
    // search is still active after the reload.
    EXPECT_EQ(listedNames(), (QStringList {u"北京客户"_s, u"广州客户"_s, u"深圳客户"_s, u"杭州客户"_s}));
    EXPECT_TRUE(list->advancedSearchActive());
}

TEST_P(MainClientList, AChangeOfOperatorRunsTheListForTheNewOperator)
{
    // 王五 may see only his own customers.
    ASSERT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                  "values ('王五', :p, '', false, true)"_s,
        {{u"p"_s, hashPassword(u"5"_s)}}));
    // Returns every customer, so the later listing shows the operator limit alone.
    list->setQueryDialog([] { return SqlStatement {u"select * from t_client"_s, {}}; });
    QTest::mouseClick(find<QToolButton>(u"SpeedButton2"_s), Qt::LeftButton);
    ASSERT_EQ(listedNames().size(), 5);

    prompter.answerDialog([](QDialog& d) {
        d.findChild<QComboBox*>(u"cbbOperName"_s)->setEditText(u"王五"_s);
        d.findChild<QLineEdit*>(u"edtPassWord"_s)->setText(u"5"_s);
        QTest::mouseClick(d.findChild<QPushButton*>(u"btnOk"_s), Qt::LeftButton);
        return d.result();
    });
    // actRelogin takes the queued login answer. Changing operator turns the advanced search off
    // and re-runs the default list for 王五.
    window->commands().byName(u"actRelogin"_s)->trigger();
    EXPECT_FALSE(list->advancedSearchActive());
    EXPECT_EQ(listedNames(), QStringList {u"深圳客户"_s}); // his, in use and not paid
    EXPECT_EQ(find<QLabel>(u"StatusPanel1"_s)->text(), u" 王五"_s);

    // The advanced search, too, keeps to his customers.
    QTest::mouseClick(find<QToolButton>(u"SpeedButton2"_s), Qt::LeftButton);
    // The lambda still returns every customer, yet only 王五's three appear, stopped and paid ones
    // included. The operator limit is therefore added on top of the advanced statement.
    EXPECT_EQ(listedNames(), (QStringList {u"北京客户"_s, u"深圳客户"_s, u"杭州客户"_s}));
}

TEST_P(MainClientList, TextBoxesKeepTheirEditingKeys)
{
    auto* search = find<QLineEdit>(u"Edit1"_s);
    search->setFocus();
    search->setText(u"abc"_s);
    search->deselect();
    // In the edit, Ctrl+A selects the text and opens nothing.
    QTest::keySequence(search, QKeySequence(u"Ctrl+A"_s));
    EXPECT_EQ(search->selectedText(), u"abc"_s);
    EXPECT_TRUE(prompter.shown().isEmpty()) << "no editor opened from the search box";
    // From the grid the same keys are the commands.
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+A"_s));
    // The same keys on the grid run the command, which opens one dialog.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().what, u"dialog"_s);
}

TEST_P(MainClientList, HiddenCommandsCannotBeReachedAnotherWay)
{
    // Only command 201 is permitted. The Ctrl+E and Ctrl+S shortcuts and runCommand(203) then show
    // nothing and delete nothing, and runCommand reports false.
    window->commands().applyPermissions({201});
    list->grid()->setCurrentRow(0);
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+E"_s));
    QTest::keySequence(list->grid()->view(), QKeySequence(u"Ctrl+S"_s));
    EXPECT_FALSE(window->runCommand(203));
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 5);
    // The File menu is hidden while the Edit menu stays visible.
    EXPECT_FALSE(find<QMenu>(u"menuFile"_s)->menuAction()->isVisible());
    EXPECT_TRUE(find<QMenu>(u"menuEdit"_s)->menuAction()->isVisible());
}

TEST_P(MainClientList, EmptyListCommandsSayWhy)
{
    ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
    list->refresh();
    listedNames();
    // All three commands report that they ran. 207 and 202 explain the empty list with different
    // message kinds, and 203 has nothing to ask about.
    EXPECT_TRUE(window->runCommand(207));
    EXPECT_TRUE(window->runCommand(202));
    EXPECT_TRUE(window->runCommand(203)); // nothing to delete: no question
    EXPECT_EQ(prompter.messages(),
        (QStringList {u"售后记录是空，不能复制！"_s, u"此表为空，没有售后记录需要修改！"_s}));
    EXPECT_EQ(prompter.shown()[0].kind, static_cast<int>(MessKind::Information));
    EXPECT_EQ(prompter.shown()[1].kind, static_cast<int>(MessKind::Error));
}

TEST_P(MainClientList, ClearingEmptyRowsReports)
{
    // A row with an empty code and an empty name is what actClearEmpty removes.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('', '')"_s));
    window->commands().byName(u"actClearEmpty"_s)->trigger();
    EXPECT_EQ(prompter.messages(), QStringList {u"清除客户空行成功！"_s});
    EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::Warning));
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_code = ''"_s), 0);
}

TEST_P(MainClientList, AdvancedSearchReplacesTheWholeStatementUntilReleased)
{
    auto* button = find<QToolButton>(u"SpeedButton2"_s);
    // The query dialog cancelled: the button comes up again and the list stays.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());
    // The dialog shown is the window's own query dialog, and its outcome leaves the button up.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().what, u"dialog"_s);
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"深圳客户"_s}));

    list->setQueryDialog([] {
        return std::optional<SqlStatement>(
            SqlStatement {u"select * from t_client where F_useFlag = true"_s, {}});
    });
    // The returned statement replaces the default filter entirely, so the two rows with F_useFlag
    // set are listed although the default list hides them.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(button->isChecked());
    // Red button text marks the advanced search as active.
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_EQ(listedNames(), (QStringList {u"北京客户"_s, u"杭州客户"_s}));
    EXPECT_EQ(find<QLabel>(u"StatusPanel2"_s)->text(), u"客户总数：2"_s);

    // A second click releases the button and the default statement returns.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(listedNames(), (QStringList {u"上海浦东客户"_s, u"深圳客户"_s}));

    // An empty optional counts as cancelled, so the button stays up.
    list->setQueryDialog([] { return std::optional<SqlStatement>(); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isChecked());
}

TEST_P(MainClientList, AFailingListIsReportedAndTheWindowStaysUsable)
{
    // Renaming the table makes the list query fail. The error message is shown and the count drops
    // to 0, and after the rename back the same call loads the default two again.
    ASSERT_TRUE(database->execSql(u"alter table t_client rename to t_client_gone"_s));
    list->refreshClientList();
    listedNames();
    EXPECT_TRUE(prompter.wasShown(u"打开操作失败，请检查数据连接... "_s));
    EXPECT_EQ(list->count(), 0);
    ASSERT_TRUE(database->execSql(u"alter table t_client_gone rename to t_client"_s));
    list->refreshClientList();
    EXPECT_EQ(listedNames().size(), 2);
}

INSTANTIATE_FOR_ENGINES(MainClientList);

} // namespace

namespace
{

// Same fixture as MainClientList, kept in its own suite so these tests are instantiated
// separately.
class MainClientEditing : public MainClientList
{
};

TEST_P(MainClientEditing, AddChangeCopyAndDoubleClickOpenTheCustomerEditor)
{
    list->grid()->setCurrentRow(0);
    // Codes 201, 202 and 207 each open exactly one dialog.
    for (int code : {201, 202, 207}) {
        prompter.clear();
        EXPECT_TRUE(window->runCommand(code));
        ASSERT_EQ(prompter.shown().size(), 1) << code;
        EXPECT_EQ(prompter.shown().first().what, u"dialog"_s) << code;
    }
    prompter.clear();
    // The first cell's centre, reused for both double clicks.
    const QRect cell = list->grid()->view()->visualRect(list->model()->index(0, 0));
    QTest::mousePress(list->grid()->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->view()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().what, u"dialog"_s);

    // Without the change command, a double click does nothing.
    window->commands().applyPermissions({201});
    prompter.clear();
    QTest::mousePress(list->grid()->view()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->grid()->view()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(MainClientEditing, RecordPanesShowWhatARecordListChanged)
{
    list->grid()->setCurrentRow(0);
    auto* repairs = window->findChild<SqlPagedModel*>(u"QryDetail1"_s);
    ASSERT_NE(repairs, nullptr);
    repairs->waitForLoaded();
    EXPECT_EQ(repairs->rowCount(), 0);
    // The list window adds a repair for the current customer while it is open.
    prompter.answerDialog([&](QDialog&) {
        // The insert happens while the list window is open, so the pane can show it only by
        // reloading after runCommand(208) returns.
        database->execSql(u"insert into t_WXrec (F_cltcode, F_bxdate) values ('00000001', :d)"_s,
            {{u"d"_s, clock.today()}});
        return 0;
    });
    EXPECT_TRUE(window->runCommand(208));
    repairs->waitForLoaded();
    EXPECT_EQ(repairs->rowCount(), 1);
}

INSTANTIATE_FOR_ENGINES(MainClientEditing);

} // namespace
