/*
 * Tests the customer picker dialog against four inserted customers, one of them stopped. The
 * fixture helpers read the codes the dialog's model lists once loading ends, read the category
 * table as "number name" rows, pick a category by its exact name, and send text as an input-method
 * commit. The tests cover the opening list and its categories. They also cover narrowing by each
 * category kind and by the search fields, and the confirm and close paths of pickClientFor through
 * a scripted dialog answer. The rest check confirming by double-click or Enter, and the grid
 * menu's column choice and layout save behind a yes/no question.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clientpickerdialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

class ClientPicker : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Each field feeds one named parameter of the insert below; stopped is stored in
        // F_useFlag, so true marks the customer as stopped.
        struct Row {
            QString code, name, type, xinghao, area, dept, kd, js, kp;
            bool stopped;
        };
        // 北京客户 is stopped: its type and model appear in no category list, yet it can be picked.
        const QList<Row> customers {
            {u"00000001"_s, u"上海浦东客户"_s, u"商用"_s, u"KFR-35"_s, u"浦东"_s, u"一部"_s, u"B01"_s,
                u"JS-001"_s, u"KP100"_s, false},
            {u"00000002"_s, u"北京客户"_s, u"工业"_s, u"KFR-72"_s, u"朝阳"_s, u"三部"_s, u"B03"_s,
                u"JS-002"_s, u"KP200"_s, true},
            {u"00000003"_s, u"广州客户"_s, u"商用"_s, u"KFR-50"_s, u"天河"_s, u"二部"_s, u"B02"_s,
                u"JS-003"_s, u"KP300"_s, false},
            {u"00000004"_s, u"深圳客户"_s, u"家用"_s, u"KFR-35"_s, u"南山"_s, u"一部"_s, u"B01"_s,
                u"XJ-104"_s, u"KP400"_s, false},
        };
        for (const Row& r : customers) {
            // Every customer gets 张三 as F_empName, so an own-customers restriction for another
            // operator would hide all four.
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_type, F_xinghao, F_area, F_setupDept, "
                "F_kdcode, F_JScode, F_kpcode, F_useFlag, F_empName) "
                "values (:c, :n, :t, :x, :a, :d, :k, :j, :p, :s, '张三')"_s,
                {{u"c"_s, r.code}, {u"n"_s, r.name}, {u"t"_s, r.type}, {u"x"_s, r.xinghao}, {u"a"_s, r.area},
                    {u"d"_s, r.dept}, {u"k"_s, r.kd}, {u"j"_s, r.js}, {u"p"_s, r.kp}, {u"s"_s, r.stopped}}));
        }
    }

    qint64 idOf(const QString& code)
    {
        return database->queryInt(u"select F_ID from t_client where F_code = :c"_s, {{u"c"_s, code}});
    }

    // Waits for the model to finish loading before reading, so the codes reflect the latest
    // filter, in the model's row order.
    static QStringList listed(ClientPickerDialog& dlg)
    {
        dlg.model->waitForLoaded();
        QStringList codes;
        for (int i = 0; i < dlg.model->rowCount(); ++i)
            codes << dlg.model->value(i, u"F_code"_s).toString();
        return codes;
    }

    static QStringList categoryNames(ClientPickerDialog& dlg)
    {
        auto* list = dlg.findChild<QTableWidget*>(u"vleList"_s);
        QStringList names;
        for (int i = 0; i < list->rowCount(); ++i)
            names << list->item(i, 0)->text() % u' ' % list->item(i, 1)->text();
        return names;
    }

    static void chooseCategory(ClientPickerDialog& dlg, const QString& name)
    {
        auto* list = dlg.findChild<QTableWidget*>(u"vleList"_s);
        const QList<QTableWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        // An assertion failure here fails the test but returns only from this helper.
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        list->setCurrentItem(items.first());
    }

    static void type(QLineEdit* box, const QString& text)
    {
        // Chinese arrives from the input method, not as key presses.
        QInputMethodEvent typed;
        // The whole text arrives as one commit, like a finished input-method composition.
        typed.setCommitString(text);
        QApplication::sendEvent(box, &typed);
    }
};

TEST_P(ClientPicker, OpensOnEveryCustomerByCodeWithTheCategoriesOfCustomersInUse)
{
    // Neither the operator's own-customers restriction nor a stopped customer limits the picker.
    database->login().currentOperator = u"李四"_s;
    // The operator 李四 owns none of the customers and may not see all of them, yet all four are
    // expected below.
    database->login().seeAllClients = false;
    // Hiding the phone column in the stored layout lets the test check that the picker loads the
    // "dlgcltrecxz" layout.
    ASSERT_TRUE(database->execSql(
        u"update cfg_Grid set F_Visible = false where F_name = 'dlgcltrecxz' and F_FieldName = 'F_phone'"_s));

    ClientPickerDialog dlg(*database);
    dlg.prepare(0);
    EXPECT_EQ(listed(dlg), (QStringList {u"00000001"_s, u"00000002"_s, u"00000003"_s, u"00000004"_s}));
    EXPECT_EQ(dlg.grid->currentRow(), 0);
    QStringList names = categoryNames(dlg);
    // The rows are 全部 plus 商用 and 家用; 工业 belongs only to the stopped customer, so it is missing.
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names.first(), u"0 全部"_s);
    names.removeFirst();
    for (QString& n : names)
        n = n.section(u' ', 1); // the numbers follow the engine's order of the names
    names.sort();
    EXPECT_EQ(names, (QStringList {u"商用"_s, u"家用"_s}));
    auto* list = dlg.findChild<QTableWidget*>(u"vleList"_s);
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), u"类    别"_s);
    EXPECT_EQ(list->currentRow(), 0);

    // The stored layout "dlgcltrecxz" was applied.
    const GridColumns columns = dlg.grid->columns();
    auto phone = std::find_if(columns.begin(), columns.end(),
        [](const GridColumn& c) { return c.fieldName.compare(u"F_phone"_s, Qt::CaseInsensitive) == 0; });
    ASSERT_NE(phone, columns.end());
    EXPECT_FALSE(phone->visible);
    // The first column's caption comes from the applied layout.
    EXPECT_EQ(columns.first().caption, u"ID 号"_s);
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(ClientPicker, EveryCategoryKindNarrowsByItsField)
{
    // kind is the combo index; caption is both the combo's text and the category table's second
    // header; codes are expected after choosing name.
    struct Case {
        int kind;
        QString caption;
        QString name;
        QStringList codes;
        QString stoppedOnly; // a value only the stopped customer has: never offered
    };
    const QList<Case> cases {
        {0, u"类    别"_s, u"商用"_s, {u"00000001"_s, u"00000003"_s}, u"工业"_s},
        {1, u"型    号"_s, u"KFR-35"_s, {u"00000001"_s, u"00000004"_s}, u"KFR-72"_s},
        {2, u"购买地点"_s, u"天河"_s, {u"00000003"_s}, u"朝阳"_s},
        {3, u"安 装 部"_s, u"一部"_s, {u"00000001"_s, u"00000004"_s}, u"三部"_s},
        {4, u"开单批号"_s, u"B02"_s, {u"00000003"_s}, u"B03"_s},
    };
    ClientPickerDialog dlg(*database);
    dlg.prepare(0);
    auto* kinds = dlg.findChild<QComboBox*>(u"cbbListType"_s);
    ASSERT_EQ(kinds->count(), 5);
    auto* list = dlg.findChild<QTableWidget*>(u"vleList"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(kinds->itemText(c.kind), c.caption);
        kinds->setCurrentIndex(c.kind);
        EXPECT_EQ(list->horizontalHeaderItem(1)->text(), c.caption);
        EXPECT_EQ(list->currentRow(), 0);
        // Each kind change returns to 全部, which lists all four customers, the stopped one
        // included.
        EXPECT_EQ(listed(dlg).size(), 4);
        EXPECT_TRUE(list->findItems(c.stoppedOnly, Qt::MatchExactly).isEmpty());
        chooseCategory(dlg, c.name);
        EXPECT_EQ(listed(dlg), c.codes);
    }
    // "刷新列表" reloads the current kind from "全部".
    dlg.findChild<QPushButton*>(u"btnRefreshList"_s)->click();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(listed(dlg).size(), 4);
}

TEST_P(ClientPicker, TypingNarrowsAtEveryKeystrokeWithinTheCategory)
{
    ClientPickerDialog dlg(*database);
    dlg.prepare(0);
    auto* name = dlg.findChild<QLineEdit*>(u"edtName"_s);
    chooseCategory(dlg, u"商用"_s);
    EXPECT_EQ(listed(dlg), (QStringList {u"00000001"_s, u"00000003"_s}));

    // Within 商用 only 广州客户 contains 州, so only 00000003 remains; the list is polled for up to 5000
    // ms until it matches.
    type(name, u"州"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), QStringList {u"00000003"_s}, 5000);
    name->clear();
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), (QStringList {u"00000001"_s, u"00000003"_s}), 5000);

    // A change of kind goes back to "全部" and keeps the typed text.
    type(name, u"深圳"_s);
    // 深圳客户 is 家用, so within 商用 nothing matches; switching to kind 1 resets the category to 全部
    // while the text stays, leaving only 00000004.
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), QStringList(), 5000);
    dlg.findChild<QComboBox*>(u"cbbListType"_s)->setCurrentIndex(1);
    EXPECT_EQ(listed(dlg), QStringList {u"00000004"_s});
    name->clear();

    // Serial and receipt numbers are contains-matches too; a quote is an ordinary character.
    auto* serial = dlg.findChild<QLineEdit*>(u"edtJScode"_s);
    // Lowercase js-00 matches JS-001 to JS-003 but not XJ-104, so the match ignores case.
    QTest::keyClicks(serial, u"js-00"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), (QStringList {u"00000001"_s, u"00000002"_s, u"00000003"_s}), 5000);
    serial->clear();
    auto* receipt = dlg.findChild<QLineEdit*>(u"edtKPcode"_s);
    // P4 is contained only in KP400.
    QTest::keyClicks(receipt, u"P4"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), QStringList {u"00000004"_s}, 5000);
    // The appended quote makes the text P4', which matches nothing and brings up no prompt.
    QTest::keyClicks(receipt, u"'"_s);
    QTRY_COMPARE_WITH_TIMEOUT(listed(dlg), QStringList(), 5000);
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(ClientPicker, ConfirmWritesTheCustomerIntoTheEditor)
{
    // Stands in for the editor fields the target fills; writes counts the target's calls.
    struct Editor {
        qint64 customerId = -1;
        QString edtCLTcode;
        QString edtCLTname;
        int writes = 0;
    } editor;
    // Each call replaces the whole struct and adds one to writes.
    const ClientPickerDialog::Target target = [&](qint64 id, const QString& code, const QString& name) {
        editor = {id, code, name, editor.writes + 1};
    };

    // It starts on the editor's customer; the operator moves on and confirms.
    QString startedOn;
    prompter.answerDialog([&](QDialog& d) {
        auto& dlg = static_cast<ClientPickerDialog&>(d);
        startedOn = dlg.currentChoice().code;
        // Rows are in code order, so row 3 is 00000004.
        dlg.grid->setCurrentRow(3);
        dlg.findChild<QPushButton*>(u"BitBtn1"_s)->click();
        return d.result();
    });
    // pickClientFor opened on 00000003 and returns the id confirmed in the dialog.
    EXPECT_EQ(pickClientFor(*database, idOf(u"00000003"_s), 1, target), idOf(u"00000004"_s));
    EXPECT_EQ(startedOn, u"00000003"_s);
    EXPECT_EQ(editor.customerId, idOf(u"00000004"_s));
    EXPECT_EQ(editor.edtCLTcode, u"00000004"_s);
    EXPECT_EQ(editor.edtCLTname, u"深圳客户"_s);

    // A stopped customer can be chosen too; the search typed just before confirming counts.
    prompter.answerDialog([&](QDialog& d) {
        // kp2 narrows to KP200, the stopped 北京客户, and the confirm comes right after setting the
        // text without any wait.
        d.findChild<QLineEdit*>(u"edtKPcode"_s)->setText(u"kp2"_s);
        d.findChild<QPushButton*>(u"BitBtn1"_s)->click();
        return d.result();
    });
    EXPECT_EQ(pickClientFor(*database, editor.customerId, 2, target), idOf(u"00000002"_s));
    EXPECT_EQ(editor.edtCLTname, u"北京客户"_s);
    // One write per confirmed pick.
    EXPECT_EQ(editor.writes, 2);
}

TEST_P(ClientPicker, CloseOrAnEmptyListLeavesTheEditorAsItWas)
{
    int writes = 0;
    const ClientPickerDialog::Target target = [&](qint64, const QString&, const QString&) { ++writes; };
    const qint64 current = idOf(u"00000001"_s);

    // Moving to another row and then closing with BitBtn2 returns the current id unchanged.
    prompter.answerDialog([](QDialog& d) {
        static_cast<ClientPickerDialog&>(d).grid->setCurrentRow(2);
        d.findChild<QPushButton*>(u"BitBtn2"_s)->click();
        return d.result();
    });
    EXPECT_EQ(pickClientFor(*database, current, 3, target), current);

    prompter.answerDialog([](QDialog& d) {
        auto& dlg = static_cast<ClientPickerDialog&>(d);
        dlg.grid->setCurrentRow(2);
        // Escape pressed in the grid also closes without a pick.
        QTest::keyClick(dlg.grid->view(), Qt::Key_Escape);
        return d.result();
    });
    EXPECT_EQ(pickClientFor(*database, current, 3, target), current);

    prompter.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"无此客户"_s);
        d.findChild<QPushButton*>(u"BitBtn1"_s)->click();
        return d.result();
    });
    // Confirming on an empty list returns 0 rather than the current id, and the target is never
    // called in any of the three cases.
    EXPECT_EQ(pickClientFor(*database, current, 3, target), 0);
    EXPECT_EQ(writes, 0);
}

TEST_P(ClientPicker, DoubleClickOrEnterOnARowConfirms)
{
    ClientPickerDialog dlg(*database);
    dlg.prepare(0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTableView* view = dlg.grid->view();
    // The cell is in row 2, column 1; row 2 is 00000003.
    const QRect cell = view->visualRect(dlg.model->index(2, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.currentChoice().code, u"00000003"_s);

    // Resetting the result keeps the Enter check from passing on the earlier double-click's
    // accept.
    dlg.setResult(QDialog::Rejected);
    dlg.show();
    dlg.grid->setCurrentRow(1);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.currentChoice().code, u"00000002"_s);
}

TEST_P(ClientPicker, TheGridMenuChoosesColumnsAndSavesTheLayoutAfterAsking)
{
    auto visibleInStore = [&] {
        return database->queryBool(
            u"select F_Visible from cfg_Grid where F_name = 'dlgcltrecxz' and F_FieldName = 'F_phone'"_s);
    };
    ASSERT_TRUE(visibleInStore());
    {
        ClientPickerDialog dlg(*database);
        dlg.prepare(0);
        prompter.answerDialog([](QDialog& d) {
            auto* fields = d.findChild<QListWidget*>(u"lstFields"_s);
            const QList<QListWidgetItem*> phone = fields->findItems(u"固定电话"_s, Qt::MatchExactly);
            // If the phone item is not found exactly once, nothing is unchecked and the column
            // check below fails.
            if (phone.size() == 1)
                phone.first()->setCheckState(Qt::Unchecked);
            d.accept();
            return d.result();
        });
        dlg.findChild<QAction*>(u"miFieldList"_s)->trigger();
        const GridColumns columns = dlg.grid->columns();
        EXPECT_FALSE(std::any_of(columns.begin(), columns.end(), [](const GridColumn& c) {
            return c.visible && c.fieldName.compare(u"F_phone"_s, Qt::CaseInsensitive) == 0;
        }));

        // Both saves ask the same question; No leaves the stored column visible and Yes stores it
        // hidden.
        prompter.answerNo();
        dlg.findChild<QAction*>(u"miSaveLayout"_s)->trigger();
        EXPECT_TRUE(visibleInStore());
        prompter.answerYes();
        dlg.findChild<QAction*>(u"miSaveLayout"_s)->trigger();
        EXPECT_FALSE(visibleInStore());
        EXPECT_EQ(prompter.messages(), QStringList(2, u"真的要保存当前网格设置吗？"_s));
        // The second prompt shown is of the Question kind.
        EXPECT_EQ(prompter.shown()[1].kind, static_cast<int>(MessKind::Question));
    }
}

INSTANTIATE_FOR_ENGINES(ClientPicker);

} // namespace
