/*
 * GoogleTest cases, instantiated once per database engine, that drive the customer editor dialog
 * through its named widgets. They check the stored rows, the client list and the prompter's
 * messages. SetUp adds two type dictionary entries, five customers coded 00000001 to 00000005, and
 * one service record per table for customer 1. It then logs in an operator, opens the main window
 * and waits for the list before building the editor on it. Each test calls prepare with a mode
 * before touching the form (0 new, 1 edit the list's current customer, 2 copy it), and tests
 * needing focus or typed keys show and activate the window first. Answers to questions are queued
 * on the prompter before the action that asks them.
 */
#include "core/formats.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// The fixture's clock date; date pickers without a stored date show it.
const QDate today(2024, 3, 5);

class ClientEditorTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // EngineTest may skip an engine or fail its own setup; nothing below should run in either
        // case.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Type dictionary. 旧类型, which customer 1 gets, is not among these entries, so the edit
        // test can check that a stored value outside the list is shown and kept.
        for (const QString& t : {u"商用"_s, u"家用"_s})
            ASSERT_TRUE(database->execSql(
                u"insert into t_code (F_type, F_name) values ('type', :v)"_s, {{u"v"_s, t}}));
        // Five customers; the first has an area, a type no longer in the dictionary, dates on both
        // sides of the no-date rule and service records.
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_type, F_phone, F_kpcode, F_handphone, "
                "F_area, F_areaID, F_empName, F_amount, F_price, F_totalprice, F_buyDate, "
                "F_setupDate, F_setupDate1, F_useFlag, F_IFshoukuan) values (:c, :n, :t, :p, "
                ":k, :m, :a, 3, '张三', 3, 12.5, 40, :b, :s, :s1, false, false)"_s,
                {{u"c"_s, u"0000000%1"_s.arg(i)}, {u"n"_s, u"客户%1"_s.arg(i)},
                    {u"t"_s, i == 1 ? u"旧类型"_s : u"商用"_s}, {u"p"_s, u"021-%1"_s.arg(i)},
                    {u"k"_s, u"R-%1"_s.arg(i)}, {u"m"_s, u"139%1"_s.arg(i)},
                    {u"a"_s, i == 1 ? u"华东"_s : u""_s}, {u"b"_s, QDate(2023, 12, 24)}, {u"s"_s, noDate()},
                    {u"s1"_s, firstShownDate()}}));
        // One record per service table for customer 1, linked by F_cltcode. The code-change and
        // failed-save tests check these records.
        for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s})
            ASSERT_TRUE(database->execSql(
                u"insert into "_s % table % u" (F_mainID, F_cltcode) values (1, '00000001')"_s));
        // Saves write this operator into F_empName, as the new-customer and edit tests check.
        database->login().currentOperator = u"李四"_s;
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        window->show();
        list = &window->clientList();
        // Wait for the model so that findRow and setCurrentRow see all five customers.
        list->model()->waitForLoaded();
        // The editor works on this list's current customer and can move it. TearDown destroys the
        // editor before the window it is parented to.
        editor = std::make_unique<ClientEditor>(*database, *list, window.get());
    }

    void TearDown() override
    {
        editor.reset();
        window.reset();
        EngineTest::TearDown();
    }

    template <typename T> T* find(const QString& name) const
    {
        // A missing widget is reported with its name as a non-fatal failure, and null is still
        // returned.
        T* w = editor->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* edit(const QString& name) const { return find<QLineEdit>(name); }
    NumberEdit* number(const QString& name) const { return find<NumberEdit>(name); }
    DatePicker* date(const QString& name) const { return find<DatePicker>(name); }
    void press(const QString& button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }

    void selectClient(const QString& code)
    {
        // findRow gives a negative row when the code is not in the loaded list, which stops the
        // test here.
        const int row = list->model()->findRow(u"F_code"_s, code);
        ASSERT_GE(row, 0);
        list->grid()->setCurrentRow(row);
    }

    void showActive()
    {
        // Focus and typed-key checks need the active window; the wait fails the test if activation
        // never comes.
        editor->show();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }

    QString clientText(const QString& field, const QString& code)
    {
        // The code is a bound parameter, while field is pasted into the SQL text, so only column
        // names go there.
        return database->queryText(
            u"select "_s % field % u" from t_client where F_code = :c"_s, {{u"c"_s, code}});
    }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    std::unique_ptr<ClientEditor> editor;
};

TEST_P(ClientEditorTest, EveryFieldHasItsComponentAndTheWindowFitsWithoutOverlap)
{
    const QStringList lineEdits {u"edtName"_s, u"edtcode"_s, u"edtBuyAddress"_s, u"edtphone"_s,
        u"edthandphone"_s, u"edtJScode"_s, u"edtPostcode"_s, u"edtXSshang"_s, u"edtZXemp"_s, u"edtZXphone"_s,
        u"edtKPcode"_s, u"edtKDcode"_s, u"edtZF1"_s, u"edtZF2"_s, u"edtZF3"_s, u"edtZF4"_s, u"edtZF5"_s,
        u"edtEmpName"_s};
    const QStringList pickBoxes {u"cbbType"_s, u"cbbXingHao"_s, u"cbbAddgoodA"_s, u"cbbAddgoodB"_s,
        u"cbbSetupDept"_s, u"cbbMaker"_s, u"cbbYQSGemp"_s, u"cbbERSGemp"_s, u"cbbSQTSemp"_s, u"cbbZJemp"_s,
        u"cbbXMjingLi"_s};
    const QStringList numbers {u"rceAmount"_s, u"cePrice"_s, u"ceTotalPrice"_s, u"rceAddAmountA"_s,
        u"rceAddAmountB"_s, u"ceShoukuan"_s, u"ceERfukuan"_s, u"ceHTweikuan"_s, u"rceSZ1"_s, u"rceSZ2"_s,
        u"rceSZ3"_s, u"rceWHdate"_s};
    const QStringList checkedDates {u"dtpBuyDate"_s, u"dtpSetupDate"_s, u"dtpsetupDate1"_s, u"dtpYQdate"_s,
        u"dtpEQdate"_s, u"dtpTSdate"_s, u"dtpRQ1"_s, u"dtpRQ2"_s, u"dtpRQ3"_s, u"dtpAwokeDate"_s};
    const QStringList plainDates {u"dtpWHbeginDate"_s, u"dtpWHendDate"_s};
    // find reports any missing widget by name. Combo boxes must accept typed text, and only the
    // two maintenance dates lack a check box.
    for (const QString& n : lineEdits)
        find<QLineEdit>(n);
    for (const QString& n : pickBoxes)
        EXPECT_TRUE(find<QComboBox>(n)->isEditable()) << n.toStdString();
    for (const QString& n : numbers)
        number(n);
    for (const QString& n : checkedDates)
        EXPECT_TRUE(date(n)->hasCheckBox()) << n.toStdString();
    for (const QString& n : plainDates)
        EXPECT_FALSE(date(n)->hasCheckBox()) << n.toStdString();
    for (const QString& n : {u"cbWH"_s, u"cbIFshoukuan"_s, u"cbUseFlag"_s, u"CheckBox1"_s})
        find<QCheckBox>(n);
    find<QPlainTextEdit>(u"memo1"_s);
    find<QWidget>(u"DBNavigator1"_s);
    EXPECT_FALSE(date(u"dtpAwokeDate"_s)->isVisibleTo(editor.get()));
    // Chinese input everywhere but the last two custom texts and the number boxes.
    EXPECT_TRUE(edit(u"edtName"_s)->property("imeChinese").toBool());
    EXPECT_FALSE(edit(u"edtZF4"_s)->property("imeChinese").toBool());
    EXPECT_FALSE(number(u"rceAmount"_s)->property("imeChinese").toBool());

    // Geometry is checked in new mode after the window is exposed, so sizes and positions are
    // real.
    ASSERT_TRUE(editor->prepare(0));
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    EXPECT_LE(editor->frameGeometry().width(), 1024);
    EXPECT_LE(editor->frameGeometry().height(), 700);
    // Everything shown lies inside the window and apart from its neighbours, and labels show their whole
    // text.
    QList<QWidget*> shown;
    for (QWidget* w : editor->findChildren<QWidget*>()) {
        // Qt's own children have names starting with qt_; unnamed widgets other than labels are
        // left out.
        const bool named = !w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"_s);
        if (w->isVisible() && (named || qobject_cast<QLabel*>(w)))
            shown << w;
    }
    // Rectangles in editor coordinates, so widgets with different parents can be compared.
    auto placed = [&](QWidget* w) { return QRect(w->mapTo(editor.get(), QPoint(0, 0)), w->size()); };
    auto what = [](QWidget* w) {
        auto* label = qobject_cast<QLabel*>(w);
        return (label ? label->text() : w->objectName()).toStdString();
    };
    for (int i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(editor->rect().contains(placed(shown[i]))) << what(shown[i]);
        if (auto* label = qobject_cast<QLabel*>(shown[i])) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << what(label);
        }
        for (int j = 0; j < i; ++j) {
            // A container always overlaps what it holds, so ancestor pairs are skipped. With j < i
            // each pair is checked once.
            if (shown[i]->isAncestorOf(shown[j]) || shown[j]->isAncestorOf(shown[i]))
                continue;
            EXPECT_FALSE(placed(shown[i]).intersects(placed(shown[j])))
                << what(shown[i]) << " / " << what(shown[j]);
        }
    }
    // Ensures the list is not nearly empty, which would let the checks above pass without testing
    // much.
    EXPECT_GT(shown.size(), 80);
}

TEST_P(ClientEditorTest, ModesSetCaptionsFormatsAndTheBottomRow)
{
    QStringList custom;
    for (int i = 0; i < 11; ++i)
        custom << u"项%1"_s.arg(i);
    // The first eleven entries become custom field captions with a full-width colon: 项0 on lblZF1,
    // 项10 on lblRQ3. The four after them are set but not checked by name here.
    custom << u"2"_s << u"2"_s << u"2"_s << QString();
    database->login().customValues = custom;
    database->display().amountFormat = makeNumberFormat(2, 1);
    database->display().priceFormat = makeNumberFormat(2, 2);
    database->display().moneyFormat = makeNumberFormat(3, 3);
    // The command's action is hidden for the edit-mode checks and shown again before the copy,
    // where btnPrint is expected to be visible.
    window->commands().action(308)->setVisible(false);

    selectClient(u"00000002"_s);
    ASSERT_TRUE(editor->prepare(1));
    EXPECT_EQ(editor->windowTitle(), u"用户档案 - 修改"_s);
    EXPECT_TRUE(editor->editMode());
    EXPECT_TRUE(find<QWidget>(u"DBNavigator1"_s)->isVisibleTo(editor.get()));
    EXPECT_FALSE(find<QCheckBox>(u"CheckBox1"_s)->isVisibleTo(editor.get()));
    EXPECT_FALSE(find<QPushButton>(u"btnPrint"_s)->isVisibleTo(editor.get()));
    EXPECT_EQ(find<QLabel>(u"lblZF1"_s)->text(), u"项0："_s);
    EXPECT_EQ(find<QLabel>(u"lblRQ3"_s)->text(), u"项10："_s);
    EXPECT_EQ(edit(u"edtName"_s)->text(), u"客户2"_s);
    EXPECT_EQ(edit(u"edtEmpName"_s)->text(), u"张三"_s);
    EXPECT_EQ(number(u"rceAmount"_s)->text(), u"3"_s);
    EXPECT_EQ(number(u"cePrice"_s)->text(), u"￥12.50"_s);
    EXPECT_EQ(number(u"ceTotalPrice"_s)->text(), u"￥40.00"_s); // as stored, not 3 × 12.5
    number(u"ceERfukuan"_s)->setValue(1234.5);
    EXPECT_EQ(number(u"ceERfukuan"_s)->text(), u"￥1,234.50"_s);
    number(u"ceHTweikuan"_s)->setValue(-0.12345);
    // -0.12345 is kept to four decimals, both in the value and in the money text, with the minus
    // before the currency sign.
    EXPECT_EQ(number(u"ceHTweikuan"_s)->value(), -0.1235); // four decimals kept
    EXPECT_EQ(number(u"ceHTweikuan"_s)->text(), u"-￥0.1235"_s);

    window->commands().action(308)->setVisible(true);
    // Copy mode of customer 00000002. It is titled as new, shows the continuous-add box and the
    // print button, hides the navigator and copies the code.
    ClientEditor copy(*database, *list, window.get());
    ASSERT_TRUE(copy.prepare(2));
    EXPECT_EQ(copy.windowTitle(), u"用户档案 - 新增"_s);
    EXPECT_FALSE(copy.editMode());
    EXPECT_TRUE(copy.findChild<QCheckBox*>(u"CheckBox1"_s)->isVisibleTo(&copy));
    EXPECT_FALSE(copy.findChild<QWidget*>(u"DBNavigator1"_s)->isVisibleTo(&copy));
    auto* print = copy.findChild<QPushButton*>(u"btnPrint"_s);
    EXPECT_TRUE(print->isVisibleTo(&copy));
    EXPECT_EQ(print->text(), u"打印当前销售单据"_s);
    EXPECT_EQ(copy.findChild<QLineEdit*>(u"edtcode"_s)->text(), u"00000002"_s);
}

TEST_P(ClientEditorTest, NewCustomerCodeFollowsTheNumberingSwitch)
{
    database->login().autoNumbering = true;
    ASSERT_TRUE(editor->prepare(0));
    QLineEdit* code = edit(u"edtcode"_s);
    EXPECT_EQ(code->text(), u"00000006"_s);
    EXPECT_TRUE(code->isReadOnly());
    // With numbering on, the code box is read-only and left out of Tab order, and it shows the
    // next code after 00000005.
    EXPECT_FALSE(code->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(code->palette().color(QPalette::Base), QColor(163, 149, 242));

    database->login().autoNumbering = false;
    ClientEditor manual(*database, *list, window.get());
    ASSERT_TRUE(manual.prepare(0));
    code = manual.findChild<QLineEdit*>(u"edtcode"_s);
    EXPECT_EQ(code->text(), QString());
    EXPECT_FALSE(code->isReadOnly());
    EXPECT_TRUE(code->focusPolicy() & Qt::TabFocus);

    // With numbering on, a greatest code that does not end in eight digits keeps the window shut.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('KH-ABCDEFGH', '乙')"_s));
    database->login().autoNumbering = true;
    ClientEditor refused(*database, *list, window.get());
    // openEditor, unlike prepare, reports the refusal through the prompter. The test expects
    // exactly one message naming the code, and no dialog.
    refused.openEditor(0);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains(u"KH-ABCDEFGH"_s));
    for (const ScriptedPrompter::Shown& s : prompter.shown())
        EXPECT_NE(s.what, u"dialog"_s);
}

TEST_P(ClientEditorTest, NewCustomerIsSavedListedAndMadeCurrent)
{
    database->login().autoNumbering = true;
    list->grid()->setCurrentRow(0);
    ASSERT_TRUE(editor->prepare(0));
    // Spaces around the name are trimmed before it is stored.
    edit(u"edtName"_s)->setText(u"  新客户 "_s);
    QComboBox* type = find<QComboBox>(u"cbbType"_s);
    type->setCurrentIndex(type->findText(u"家用"_s));
    date(u"dtpBuyDate"_s)->setDate(QDate(2024, 2, 29));
    press(u"Button1"_s);

    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // F_empName takes the logged-in operator, F_area stays empty, and the purchase date is stored
    // with a midnight time.
    EXPECT_EQ(
        rows(u"select F_code, F_name, F_type, F_empName, F_area, F_buyDate from t_client where F_ID > 5"_s),
        (QList<QStringList> {
            {u"00000006"_s, u"新客户"_s, u"家用"_s, u"李四"_s, u""_s, u"2024-02-29 00:00:00"_s}}));
    // After the save, the list holds the new customer as its current row and the status bar counts
    // six.
    EXPECT_EQ(list->currentValue(u"F_name"_s).toString(), u"新客户"_s);
    EXPECT_EQ(window->findChild<QLabel*>(u"StatusPanel2"_s)->text(), u"客户总数：6"_s);
    // Each save writes one log row with its operation text.
    EXPECT_EQ(rows(u"select F_OperType from LogRec"_s), QList<QStringList> {{u"增加用户档案！"_s}});
}

TEST_P(ClientEditorTest, EditKeepsAreaAndUnknownDictionaryValuesAndWritesTheOperator)
{
    selectClient(u"00000001"_s);
    ASSERT_TRUE(editor->prepare(1));
    // A stored type missing from the dictionary still shows as the combo text and is written back
    // unchanged.
    EXPECT_EQ(find<QComboBox>(u"cbbType"_s)->currentText(), u"旧类型"_s);
    edit(u"edtBuyAddress"_s)->setText(u"上海"_s);
    press(u"Button1"_s);

    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(prompter.messages().isEmpty()); // its own receipt and numbers are no duplicates
    // F_area and F_areaID are not edited and stay as stored. F_empName is overwritten with the
    // operator 李四, though it was 张三.
    EXPECT_EQ(rows(u"select F_type, F_area, F_areaID, F_empName, F_buyAddress from t_client where F_code = "
                   "'00000001'"_s),
        (QList<QStringList> {{u"旧类型"_s, u"华东"_s, u"3"_s, u"李四"_s, u"上海"_s}}));
    EXPECT_EQ(rows(u"select F_OperType from LogRec"_s), QList<QStringList> {{u"修改用户档案！"_s}});
}

TEST_P(ClientEditorTest, CopyStartsAsANewCustomerWithTheSameValues)
{
    selectClient(u"00000003"_s);
    ASSERT_TRUE(editor->prepare(2));
    // The copy keeps code 00000003, so the first save is refused as a duplicate and no row is
    // inserted.
    press(u"Button1"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"用户ID码重复，请重新输入！"_s});
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 5);

    // With a new code, the receipt, telephone and mobile still match customer 3. Each duplicate
    // question is answered yes, in the order queued below.
    edit(u"edtcode"_s)->setText(u"C-3"_s);
    prompter.clear();
    prompter.answerYes(); // receipt
    prompter.answerYes(); // telephone
    prompter.answerYes(); // mobile
    press(u"Button1"_s);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(
        rows(u"select F_name, F_type, F_price, F_totalprice, F_areaID from t_client where F_code = 'C-3'"_s),
        (QList<QStringList> {{u"客户3"_s, u"商用"_s, u"12.5"_s, u"40"_s, u"3"_s}}));
    // The source customer is still there exactly once.
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_code = '00000003'"_s), 1);
}

TEST_P(ClientEditorTest, DuplicateQuestionsAnsweredNoFocusTheirBox)
{
    struct Case {
        const char16_t* box;
        QString value;
        QStringList answers;
    };
    // Each value matches customer 2 in one field. r-2 differs from R-2 only in case and still
    // raises the receipt question.
    const QList<Case> cases {
        {u"edtKPcode", u"r-2"_s, {u"no"_s}},
        {u"edtphone", u"021-2"_s, {u"no"_s}},
        {u"edthandphone", u"1392"_s, {u"no"_s}},
    };
    showActive();
    for (const Case& c : cases) {
        const QString box = QString::fromUtf16(c.box);
        SCOPED_TRACE(box.toStdString());
        ASSERT_TRUE(editor->prepare(0));
        edit(u"edtName"_s)->setText(u"新客户"_s);
        edit(box)->setText(c.value);
        // Focus is moved away first, so the check shows that the refused save puts focus back on
        // the box.
        edit(u"edtName"_s)->setFocus();
        prompter.clear();
        prompter.answerNo();
        press(u"Button1"_s);
        EXPECT_EQ(prompter.messages().size(), 1);
        EXPECT_TRUE(editor->isVisible());
        // Focus arrives through the event loop, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(edit(box)->hasFocus());
        // Answering no cancels the save: the dialog stays open and no row is added.
        EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 5);
    }
}

TEST_P(ClientEditorTest, DatesFollowTheNoDateRule)
{
    selectClient(u"00000001"_s);
    ASSERT_TRUE(editor->prepare(1));
    DatePicker* setup = date(u"dtpSetupDate"_s); // stored 1900-08-14
    DatePicker* entry = date(u"dtpsetupDate1"_s); // stored 1901-08-14
    DatePicker* done = date(u"dtpYQdate"_s); // never stored
    EXPECT_FALSE(setup->isChecked());
    // The stored no-date value shows unchecked with today's date, while the first shown date
    // counts as a real date and shows checked.
    EXPECT_EQ(setup->date(), today);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(entry->date(), firstShownDate());
    EXPECT_FALSE(done->isChecked());
    EXPECT_EQ(date(u"dtpBuyDate"_s)->date(), QDate(2023, 12, 24));

    setup->setDate(QDate(2024, 2, 1)); // a date chosen by hand sets it
    EXPECT_TRUE(setup->isChecked());
    entry->setChecked(false);
    // Unchecked pickers store the no-date value: the cleared entry date and the never-set F_YQdate
    // both come out as 1900-08-14. The untouched purchase date is kept.
    press(u"Button1"_s);
    EXPECT_EQ(
        rows(
            u"select F_setupDate, F_setupDate1, F_YQdate, F_buyDate from t_client where F_code = '00000001'"_s),
        (QList<QStringList> {{u"2024-02-01 00:00:00"_s, u"1900-08-14 00:00:00"_s, u"1900-08-14 00:00:00"_s,
            u"2023-12-24 00:00:00"_s}}));
}

TEST_P(ClientEditorTest, MaintenancePanelComputesTheNextDate)
{
    ASSERT_TRUE(editor->prepare(0));
    QCheckBox* wh = find<QCheckBox>(u"cbWH"_s);
    QWidget* panel = find<QWidget>(u"pnlWH"_s);
    DatePicker* first = date(u"dtpWHbeginDate"_s);
    DatePicker* next = date(u"dtpWHendDate"_s);
    // The panel is shown only while cbWH is ticked.
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(first->date(), today);
    wh->setChecked(true);
    EXPECT_FALSE(panel->isHidden());

    number(u"rceWHdate"_s)->setValue(29.5); // 30 whole days
    first->setDate(QDate(2024, 1, 1));
    // From 2024-01-01 every 30 days gives 01-31, 03-01 and then 03-31, the first of these not
    // before today (2024-03-05).
    EXPECT_EQ(next->date(), QDate(2024, 3, 31));
    next->setDate(QDate(2024, 5, 5)); // typed by hand: computed again at once
    EXPECT_EQ(next->date(), QDate(2024, 3, 31));
    first->setDate(QDate(2024, 4, 1));
    // A first date after today is itself the next date.
    EXPECT_EQ(next->date(), QDate(2024, 4, 1));

    edit(u"edtName"_s)->setText(u"维护客户"_s);
    press(u"Button1"_s);
    // The cycle is stored as the whole number of days, 30.
    EXPECT_EQ(rows(u"select F_WHdate, F_WHbeginDate, F_WHendDate from t_client where F_name = '维护客户'"_s),
        (QList<QStringList> {{u"30"_s, u"2024-04-01 00:00:00"_s, u"2024-04-01 00:00:00"_s}}));
    EXPECT_TRUE(database->queryBool(u"select F_WH from t_client where F_name = '维护客户'"_s));
}

TEST_P(ClientEditorTest, AmountTimesPriceGivesTheDealAmountUntilChangedByHand)
{
    showActive();
    ASSERT_TRUE(editor->prepare(0));
    NumberEdit* amount = number(u"rceAmount"_s);
    NumberEdit* price = number(u"cePrice"_s);
    NumberEdit* total = number(u"ceTotalPrice"_s);
    amount->setValue(3);
    price->setValue(2.5);
    // 3 × 2.5 = 7.5.
    EXPECT_EQ(total->value(), 7.5);
    // A total set by hand stays until the amount or price changes. Typing 5 into the amount then
    // gives 5 × 2.5 = 12.5.
    total->setValue(7);
    EXPECT_EQ(total->value(), 7);
    amount->setFocus();
    QTRY_VERIFY(amount->hasFocus());
    QTest::keyClicks(amount, u"5"_s); // replaces the selected value
    EXPECT_EQ(amount->value(), 5);
    EXPECT_EQ(total->value(), 12.5);
}

TEST_P(ClientEditorTest, ContinuousAddClearsTheFormForTheNextCustomer)
{
    showActive();
    ASSERT_TRUE(editor->prepare(0));
    // CheckBox1 turns on continuous add: a save keeps the dialog open in new mode instead of
    // accepting it.
    find<QCheckBox>(u"CheckBox1"_s)->setChecked(true);
    edit(u"edtName"_s)->setText(u"连续一"_s);
    edit(u"edtcode"_s)->setText(u"00000010"_s);
    find<QPlainTextEdit>(u"memo1"_s)->setPlainText(u"备注"_s);
    press(u"Button1"_s);

    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), u"用户档案 - 新增"_s);
    EXPECT_EQ(edit(u"edtName"_s)->text(), QString());
    EXPECT_EQ(find<QPlainTextEdit>(u"memo1"_s)->toPlainText(), QString());
    EXPECT_EQ(edit(u"edtcode"_s)->text(), u"00000011"_s); // the next code, though numbering is off
    EXPECT_FALSE(edit(u"edtcode"_s)->isReadOnly());
    QTRY_VERIFY(edit(u"edtName"_s)->hasFocus());

    edit(u"edtName"_s)->setText(u"连续二"_s);
    press(u"Button1"_s);
    // Both customers are stored, and the memo was cleared before the second.
    EXPECT_EQ(rows(u"select F_code, F_name, F_memo1 from t_client where F_ID > 5 order by F_ID"_s),
        (QList<QStringList> {{u"00000010"_s, u"连续一"_s, u"备注"_s}, {u"00000011"_s, u"连续二"_s, u""_s}}));

    // Numbering is off: a greatest code without a numeric end leaves the box empty, without a message.
    edit(u"edtName"_s)->setText(u"连续三"_s);
    // ZZ sorts after the numeric codes, so it becomes the greatest code and has no numeric end to
    // count on from.
    edit(u"edtcode"_s)->setText(u"ZZ"_s);
    press(u"Button1"_s);
    EXPECT_EQ(clientText(u"F_name"_s, u"ZZ"_s), u"连续三"_s);
    EXPECT_EQ(edit(u"edtcode"_s)->text(), QString());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(ClientEditorTest, FailedSaveRollsBackAndKeepsTheInput)
{
    selectClient(u"00000001"_s);
    ASSERT_TRUE(editor->prepare(1));
    edit(u"edtcode"_s)->setText(u"NEW-1"_s);
    edit(u"edtName"_s)->setText(u"改名"_s);
    // Dropping t_TSrec makes moving the service records fail. The checks below show the customer
    // row and the other two tables unchanged, and the form still holding the input.
    ASSERT_TRUE(database->execSql(u"drop table t_TSrec"_s));
    press(u"Button1"_s);

    EXPECT_EQ(prompter.messages(), QStringList {u"保存失败，请检测数据库连接！"_s});
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(edit(u"edtcode"_s)->text(), u"NEW-1"_s);
    EXPECT_EQ(edit(u"edtName"_s)->text(), u"改名"_s);
    EXPECT_EQ(clientText(u"F_name"_s, u"00000001"_s), u"客户1"_s);
    EXPECT_EQ(database->queryText(u"select F_cltcode from t_HFrec"_s), u"00000001"_s);
    EXPECT_EQ(database->queryText(u"select F_cltcode from t_WXrec"_s), u"00000001"_s);
}

TEST_P(ClientEditorTest, ChangedCodeMovesTheServiceRecords)
{
    selectClient(u"00000001"_s);
    ASSERT_TRUE(editor->prepare(1));
    // The spaces around the code are trimmed, and every service table follows the new code.
    edit(u"edtcode"_s)->setText(u" NEW-1 "_s);
    press(u"Button1"_s);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s})
        EXPECT_EQ(database->queryText(u"select F_cltcode from "_s % table), u"NEW-1"_s)
            << table.toStdString();
}

TEST_P(ClientEditorTest, KeysMoveOnSaveAndCancel)
{
    showActive();
    ASSERT_TRUE(editor->prepare(0));
    QLineEdit* name = edit(u"edtName"_s);
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    // Return moves focus to the next input, like Tab.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(edit(u"edtcode"_s)->hasFocus());
    QComboBox* type = find<QComboBox>(u"cbbType"_s);
    type->setFocus();
    // Keypad Enter from the type box lands on edtJScode, the next box in the form's order.
    QTest::keyClick(type, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(edit(u"edtJScode"_s)->hasFocus());

    auto* memo = find<QPlainTextEdit>(u"memo1"_s);
    memo->setFocus();
    QTest::keyClicks(memo, u"a"_s);
    // In the memo, Return inserts a line break instead of moving focus.
    QTest::keyClick(memo, Qt::Key_Return);
    QTest::keyClicks(memo, u"b"_s);
    EXPECT_EQ(memo->toPlainText(), u"a\nb"_s);

    name->setText(u"快捷键客户"_s);
    // Ctrl+S saves from any box, here the memo.
    QTest::keyClick(memo, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(database->queryText(u"select F_memo1 from t_client where F_name = '快捷键客户'"_s), u"a\nb"_s);

    ClientEditor other(*database, *list, window.get());
    ASSERT_TRUE(other.prepare(0));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    auto* otherName = other.findChild<QLineEdit*>(u"edtName"_s);
    otherName->setFocus();
    otherName->setText(u"不保存"_s);
    other.findChild<QPushButton*>(u"Button1"_s)->setEnabled(false);
    QTest::keyClick(otherName, Qt::Key_S, Qt::ControlModifier); // only while 确定 is enabled
    EXPECT_TRUE(other.isVisible());
    prompter.answerNo(); // 数据已修改，是否保存？
    // Escape with changed input asks whether to save; answering no closes the dialog without
    // storing.
    QTest::keyClick(otherName, Qt::Key_Escape);
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name = '不保存'"_s), 0);
}

TEST_P(ClientEditorTest, EnterSkipsTheNumberedCodeBox)
{
    database->login().autoNumbering = true;
    showActive();
    ASSERT_TRUE(editor->prepare(0));
    QLineEdit* name = edit(u"edtName"_s);
    name->setFocus();
    QTRY_VERIFY(name->hasFocus());
    // With numbering on, the read-only code box is skipped, so Return goes from the name to the
    // address.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(edit(u"edtBuyAddress"_s)->hasFocus());
}

TEST_P(ClientEditorTest, NavigatorMovesTheListAndReloadsWithoutSaving)
{
    selectClient(u"00000002"_s);
    ASSERT_TRUE(editor->prepare(1));
    QLineEdit* name = edit(u"edtName"_s);
    name->setText(u"未保存的修改"_s);
    prompter.answerNo(); // the changed name is let go when the navigator first moves
    struct Step {
        const char16_t* button;
        QString name;
    };
    // nbNext on the last customer and nbPrior on the first leave the list where it is.
    const QList<Step> steps {{u"nbNext", u"客户3"_s}, {u"nbPrior", u"客户2"_s}, {u"nbLast", u"客户5"_s},
        {u"nbNext", u"客户5"_s}, {u"nbFirst", u"客户1"_s}, {u"nbPrior", u"客户1"_s}};
    for (const Step& s : steps) {
        SCOPED_TRACE(QString::fromUtf16(s.button).toStdString());
        QTest::mouseClick(find<QToolButton>(QString::fromUtf16(s.button)), Qt::LeftButton);
        EXPECT_EQ(list->currentValue(u"F_name"_s).toString(), s.name);
        EXPECT_EQ(name->text(), s.name);
    }
    // Moving reloads the form from the list without writing the edited name.
    EXPECT_EQ(clientText(u"F_name"_s, u"00000002"_s), u"客户2"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"数据已修改，是否保存？"_s}) << "asked once, for the change";

    // The save changes the customer shown.
    name->setText(u"第一位"_s);
    // After nbPrior on the first customer, the form shows customer 1, so the save writes to
    // 00000001.
    press(u"Button1"_s);
    EXPECT_EQ(clientText(u"F_name"_s, u"00000001"_s), u"第一位"_s);
}

TEST_P(ClientEditorTest, ChangedInputIsNotThrownAwayUnasked)
{
    struct Case {
        const char* answer; // to "数据已修改，是否保存？"
        bool stays;
        QString stored; // F_name of 00000002 afterwards
    };
    const Case cases[] = {
        {"cancel", true, u"客户2"_s},
        {"no", false, u"客户2"_s},
        {"yes", false, u"改过的名字"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        prompter.clear();
        selectClient(u"00000002"_s);
        ClientEditor e(*database, *list, window.get());
        ASSERT_TRUE(e.prepare(1));
        e.show();
        auto* name = e.findChild<QLineEdit*>(u"edtName"_s);
        name->setText(u"改过的名字"_s);
        // The answer is queued before Escape asks the question.
        if (QByteArray(c.answer) == "yes")
            prompter.answerYes();
        else if (QByteArray(c.answer) == "no")
            prompter.answerNo();
        else
            prompter.answerCancel();
        QTest::keyClick(name, Qt::Key_Escape);
        EXPECT_EQ(prompter.messages(), QStringList {u"数据已修改，是否保存？"_s});
        // Cancel keeps the dialog open. No and yes both close it, and only yes stores the new
        // name.
        EXPECT_EQ(e.isVisible(), c.stays);
        EXPECT_EQ(name->text(), u"改过的名字"_s);
        EXPECT_EQ(clientText(u"F_name"_s, u"00000002"_s), c.stored);
        // Customer 2 is restored and the list reloaded, so the next case starts from the same
        // data.
        ASSERT_TRUE(database->execSql(u"update t_client set F_name = '客户2' where F_code = '00000002'"_s));
        list->refresh();
        list->model()->waitForLoaded();
    }
    // Unchanged input closes without a question.
    prompter.clear();
    selectClient(u"00000003"_s);
    ClientEditor e(*database, *list, window.get());
    ASSERT_TRUE(e.prepare(1));
    e.show();
    QTest::keyClick(e.findChild<QLineEdit*>(u"edtName"_s), Qt::Key_Escape);
    EXPECT_FALSE(e.isVisible());
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(ClientEditorTest, BoxesHoldNoMoreThanTheirColumns)
{
    ASSERT_TRUE(editor->prepare(0));
    EXPECT_EQ(edit(u"edtcode"_s)->maxLength(), 50);
    EXPECT_EQ(find<QComboBox>(u"cbbType"_s)->lineEdit()->maxLength(), 50);
    EXPECT_EQ(find<QComboBox>(u"cbbAddgoodA"_s)->lineEdit()->maxLength(), 255);
    QLineEdit* name = edit(u"edtName"_s);
    name->setFocus();
    // 300 typed characters are cut to the box's limit of 255, and the save stores all 255.
    QTest::keyClicks(name, QString(300, u'x'));
    EXPECT_EQ(name->text().size(), 255);
    press(u"Button1"_s);
    EXPECT_EQ(database->queryInt(
                  u"select count(*) from t_client where F_name = :n"_s, {{u"n"_s, QString(255, u'x')}}),
        1)
        << "what the box holds, both engines store";
}

TEST_P(ClientEditorTest, AnEmptyPurchaseDateStaysEmptyOnAnUnrelatedSave)
{
    // The no-date value is stored as customer 2's purchase date first.
    ASSERT_TRUE(database->execSql(
        u"update t_client set F_buyDate = :d where F_code = '00000002'"_s, {{u"d"_s, noDate()}}));
    selectClient(u"00000002"_s);
    ASSERT_TRUE(editor->prepare(1));
    EXPECT_FALSE(date(u"dtpBuyDate"_s)->isChecked()) << "shown as no date";
    edit(u"edtphone"_s)->setText(u"021-9999"_s);
    press(u"Button1"_s);
    EXPECT_EQ(clientText(u"F_phone"_s, u"00000002"_s), u"021-9999"_s);
    // Saving another field keeps the purchase date a no-date value instead of writing the shown
    // date.
    EXPECT_TRUE(
        isNoDate(QDate::fromString(clientText(u"F_buyDate"_s, u"00000002"_s).left(10), u"yyyy-MM-dd"_s)));
}

TEST_P(ClientEditorTest, DictionaryButtonsOpenTheirListWithItsCaption)
{
    const QList<QPair<QString, QString>> buttons {{u"sbType"_s, u"类别资料"_s},
        {u"sbXingHao"_s, u"型号资料"_s}, {u"sbAddGoodA"_s, u"赠品资料"_s}, {u"sbAddGoodB"_s, u"赠品资料"_s},
        {u"sbSetupDept"_s, u"安装部资料"_s}, {u"sbMaker"_s, u"业务员资料"_s},
        {u"sbYQSGemp"_s, u"一期施工人员资料"_s}, {u"sbERSGemp"_s, u"二期施工人员资料"_s},
        {u"sbSQTSemp"_s, u"三期调试人员资料"_s}, {u"sbZJemp"_s, u"质检人员资料"_s},
        {u"sbXMjingLi"_s, u"项目经理资料"_s}};
    ASSERT_TRUE(editor->prepare(0));
    EXPECT_EQ(find<QToolButton>(u"sbType"_s)->toolTip(), u"增加类别"_s);
    EXPECT_EQ(find<QToolButton>(u"sbXingHao"_s)->toolTip(), u"增加型号"_s);
    // The typed type text must survive each dictionary dialog being closed with Rejected.
    find<QComboBox>(u"cbbType"_s)->setEditText(u"手写类型"_s);
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(button.toStdString());
        QString title;
        // Each click runs its dialog through the prompter; this handler records the title and
        // rejects the dialog.
        prompter.answerDialog([&title](QDialog& d) {
            title = d.windowTitle();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(find<QToolButton>(button), Qt::LeftButton);
        EXPECT_EQ(title, caption);
    }
    EXPECT_EQ(find<QComboBox>(u"cbbType"_s)->currentText(), u"手写类型"_s);
}

TEST_P(ClientEditorTest, OpenClientEditorRunsTheWindowThroughThePrompter)
{
    QString title;
    // The handler fills in and saves the dialog as a user would, and returns the dialog's result
    // as its answer.
    prompter.answerDialog([&title](QDialog& d) {
        title = d.windowTitle();
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"对话框客户"_s);
        d.findChild<QLineEdit*>(u"edtcode"_s)->setText(u"D-1"_s);
        QTest::mouseClick(d.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
        return d.result();
    });
    openClientEditor(*database, *list, 0);
    EXPECT_EQ(title, u"用户档案 - 新增"_s);
    EXPECT_EQ(clientText(u"F_name"_s, u"D-1"_s), u"对话框客户"_s);
    // Every queued answer was used.
    EXPECT_EQ(prompter.unanswered(), 0);
}

INSTANTIATE_FOR_ENGINES(ClientEditorTest);

} // namespace
