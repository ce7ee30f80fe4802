/*
 * Tests the operator list window, the operator editor, the password-change dialog and the commands
 * that open them, reaching widgets by object name. SetUp adds Li, enabled with two permissions,
 * and Wang, disabled with two others, each with a hashed password and a description. Dialogs
 * opened from the list run through the scripted prompter, so a test registers a callback that
 * drives the dialog, then clicks the list button. Afterwards it checks stored hashes, granted
 * permissions and the list rows. Helpers type through real key or input-method events, so the
 * editor's own input handling sees them.
 */
#include "core/operators.h"
#include "core/passwords.h"
#include "support/testdatabase.h"
#include "ui/operators/operatoreditor.h"
#include "ui/operators/operatorlistwindow.h"
#include "ui/operators/passwordchangedialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

class OperatorWindows : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Li is enabled with 新增 and 修改; Wang below is disabled with 删除 and 导出.
        addOperator(u"Li"_s, u"li"_s, {u"新增"_s, u"修改"_s});
        addOperator(u"Wang"_s, u"w"_s, {u"删除"_s, u"导出"_s}, true);
    }

    void addOperator(
        const QString& name, const QString& password, const QStringList& permissions, bool disabled = false)
    {
        // F_Flag holds disabled and F_xtFlag its opposite, so Li gets F_xtFlag true and Wang
        // false.
        ASSERT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                      "values (:n, :p, :m, :f, :x)"_s,
            {{u"n"_s, name}, {u"p"_s, hashPassword(password)}, {u"m"_s, QString(name + u" 的描述"_s)},
                {u"f"_s, disabled}, {u"x"_s, !disabled}}));
        // Grants are stored by permission name, one OperLimit row each.
        for (const QString& p : permissions)
            ASSERT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) values (:o, :l)"_s,
                {{u"o"_s, name}, {u"l"_s, p}}));
    }

    QString storedHash(const QString& name)
    {
        // Matches the name exactly as stored, e.g. Li, not li.
        return database->queryText(u"select F_PassWord from OperList where F_Name = :n"_s, {{u"n"_s, name}});
    }

    static QStringList listed(QDialog& list)
    {
        // Column 0 of the grid holds the operator names, in display order.
        auto* grid = list.findChild<QTableWidget*>(u"DBGridEh1"_s);
        QStringList names;
        for (int r = 0; r < grid->rowCount(); ++r)
            names << grid->item(r, 0)->text();
        return names;
    }

    static void selectRow(QDialog& list, const QString& name)
    {
        auto* grid = list.findChild<QTableWidget*>(u"DBGridEh1"_s);
        // An exact match is required, and only one, so ambiguous or missing names fail the test.
        const QList<QTableWidgetItem*> found = grid->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        grid->setCurrentItem(found.first());
    }

    static void click(QWidget& window, const QString& button)
    {
        auto* b = window.findChild<QPushButton*>(button);
        ASSERT_TRUE(b) << button.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    static QStringList ticked(QDialog& editor)
    {
        auto* list = editor.findChild<QListWidget*>(u"clbOperLimt"_s);
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->checkState() == Qt::Checked)
                names << list->item(i)->text();
        }
        return names;
    }

    static void tick(QDialog& editor, const QString& permission)
    {
        auto* list = editor.findChild<QListWidget*>(u"clbOperLimt"_s);
        const QList<QListWidgetItem*> found = list->findItems(permission, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // The item is made current and Space toggles it, so ticking an already ticked permission
        // would untick it.
        list->setCurrentItem(found.first());
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Space);
    }

    // Types into a box as a person does: letters by key, anything else as the input method commits it.
    static void type(QDialog& editor, const QString& box, const QString& text)
    {
        QWidget* w = editor.findChild<QWidget*>(box);
        // An editable combo is typed into through its line edit.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            w = combo->lineEdit();
        w->setFocus();
        if (auto* line = qobject_cast<QLineEdit*>(w))
            line->clear();
        for (const QChar c : text) {
            // ASCII letters and digits go as key clicks; blanks, quotes and Chinese go as
            // input-method commits, e.g. "pa ss" is p, a, a committed blank, then s, s.
            if (c.unicode() < 0x80 && c.isLetterOrNumber()) {
                QTest::keyClicks(w, QString(c));
            } else {
                QInputMethodEvent typed;
                typed.setCommitString(QString(c));
                QApplication::sendEvent(w, &typed);
            }
        }
    }

    static void toggle(QWidget& window, const QString& box)
    {
        auto* check = window.findChild<QCheckBox*>(box);
        // Clicked 8 pixels in, at mid height, to land on the indicator rather than the label.
        QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
    }

    static void showActive(QWidget& window)
    {
        window.show();
        // Made active and waited for, so focus checks and key events behave as for a real user.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

TEST_P(OperatorWindows, ListHidesDisabledOperatorsUnlessAskedAndShowsTheCurrentOne)
{
    OperatorListWindow list(*database);
    showActive(list);
    // Wang is disabled, so the list leaves him out by default.
    EXPECT_EQ(listed(list), (QStringList {u"admin"_s, u"Li"_s}));
    selectRow(list, u"Li"_s);
    // Li was stored with F_xtFlag true, and DBCheckBox1 is expected ticked for his row.
    EXPECT_TRUE(list.findChild<QCheckBox*>(u"DBCheckBox1"_s)->isChecked());
    EXPECT_EQ(list.findChild<QPlainTextEdit*>(u"DBMemo1"_s)->toPlainText(), u"Li 的描述"_s);

    // CheckBox1 brings disabled operators into the list.
    toggle(list, u"CheckBox1"_s);
    EXPECT_EQ(listed(list), (QStringList {u"admin"_s, u"Li"_s, u"Wang"_s}));
    EXPECT_EQ(list.currentName(), u"Li"_s); // the current row stays
}

TEST_P(OperatorWindows, TheAdministratorInAnyCaseIsNeitherChangedNorDeleted)
{
    // The administrator is renamed in upper case to show the protection ignores letter case.
    ASSERT_TRUE(database->execSql(u"update OperList set F_Name = 'ADMIN' where F_Name = 'admin'"_s));
    OperatorListWindow list(*database);
    showActive(list);
    selectRow(list, u"ADMIN"_s);
    // Button2 edits and Button3 deletes; both are expected to be refused for the administrator.
    click(list, u"Button2"_s);
    click(list, u"Button3"_s);
    EXPECT_EQ(prompter.messages(),
        (QStringList {u"此用户为系统默认用户，不能修改和编辑！"_s, u"此用户为系统默认用户，不能删除！"_s}));
    EXPECT_EQ(listed(list), (QStringList {u"ADMIN"_s, u"Li"_s}));
    // Only the two refusals were shown, so no editor dialog reached the prompter.
    EXPECT_EQ(prompter.shown().size(), 2); // no editor was opened
}

TEST_P(OperatorWindows, DeleteAsksAndTakesTheGrantsAlong)
{
    OperatorListWindow list(*database);
    showActive(list);
    selectRow(list, u"Li"_s);
    // Answering No keeps Li in the list.
    prompter.answerNo();
    click(list, u"Button3"_s);
    EXPECT_EQ(listed(list), (QStringList {u"admin"_s, u"Li"_s}));

    prompter.answerYes();
    click(list, u"Button3"_s);
    EXPECT_EQ(prompter.messages(), QStringList(2, u"真的要删除当前操作员 \"Li\" 吗？"_s));
    EXPECT_EQ(listed(list), QStringList {u"admin"_s});
    EXPECT_EQ(list.currentName(), u"admin"_s);
    // Li's OperLimit rows go along with him.
    EXPECT_EQ(rows(u"select F_OperName from OperLimit where F_OperName = 'Li'"_s).size(), 0);
}

// A new operator through the widgets: the save steps in their order, each refusal keeping the input,
// then the editor clears itself for the next one and the list shows the new operator.
TEST_P(OperatorWindows, NewOperatorSaveStepsThroughTheEditor)
{
    OperatorListWindow list(*database);
    showActive(list);
    prompter.answerDialog([&](QDialog& d) {
        showActive(d);
        EXPECT_FALSE(d.findChild<QLabel*>(u"lblPasswordNote"_s)->isVisible());
        // Saving with nothing typed returns focus to the name combo.
        click(d, u"BitBtn1"_s); // nothing typed
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QComboBox*>(u"cbbName"_s));

        // Blanks around the name are expected to be dropped, while quotes and the percent sign are
        // kept as typed.
        type(d, u"cbbName"_s, u" 赵'六%\" "_s);
        type(d, u"edtPassWord"_s, u"pa ss"_s);
        // The repeat has a trailing blank, so it differs from the password and focus goes to
        // edtRepPass.
        type(d, u"edtRepPass"_s, u"pa ss "_s);
        click(d, u"BitBtn1"_s);
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QLineEdit*>(u"edtRepPass"_s));

        type(d, u"edtRepPass"_s, u"pa ss"_s);
        // li clashes with Li despite the different case, giving the duplicate-name refusal.
        type(d, u"cbbName"_s, u"li"_s);
        click(d, u"BitBtn1"_s); // another's name in another case

        type(d, u"cbbName"_s, u" 赵'六%\" "_s);
        // 统计 is ticked before 新增, yet the grants are expected to come back with 新增 first.
        tick(d, u"统计"_s);
        tick(d, u"新增"_s);
        // Toggling cbXtFlag is expected to store F_xtFlag as true.
        toggle(d, u"cbXtFlag"_s);
        click(d, u"BitBtn1"_s);
        // Saved: cleared and open for the next operator.
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.findChild<QComboBox*>(u"cbbName"_s)->currentText().isEmpty());
        EXPECT_TRUE(ticked(d).isEmpty());
        EXPECT_EQ(listed(list), (QStringList {u"admin"_s, u"Li"_s, u"赵'六%\""_s}));
        EXPECT_EQ(list.currentName(), u"赵'六%\""_s);
        // Nothing changed since the save cleared the form, so BitBtn2 closes without a question.
        click(d, u"BitBtn2"_s); // unchanged: closes without asking
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    // Button1 opens the editor for a new operator, which the callback above then drives.
    click(list, u"Button1"_s);

    EXPECT_EQ(prompter.messages(),
        (QStringList {u"操作员名称不能为空！"_s, u"验正码不正确，请重新确认输入！"_s,
            u"操作员名称重复，请重新输入！"_s}));
    const QString name = u"赵'六%\""_s;
    EXPECT_TRUE(verifyPassword(u"pa ss"_s, storedHash(name)));
    EXPECT_EQ(grantedPermissions(*database, name), (QStringList {u"新增"_s, u"统计"_s}));
    EXPECT_TRUE(database->queryBool(u"select F_xtFlag from OperList where F_Name = :n"_s, {{u"n"_s, name}}));
}

TEST_P(OperatorWindows, EditingShowsNoPasswordAndKeepsItWhenLeftEmpty)
{
    OperatorListWindow list(*database);
    showActive(list);
    selectRow(list, u"Li"_s);
    prompter.answerDialog([&](QDialog& d) {
        showActive(d);
        // Editing shows empty password boxes and the note label; leaving them empty keeps the
        // stored hash.
        EXPECT_TRUE(d.findChild<QLineEdit*>(u"edtPassWord"_s)->text().isEmpty());
        EXPECT_TRUE(d.findChild<QLineEdit*>(u"edtRepPass"_s)->text().isEmpty());
        EXPECT_TRUE(d.findChild<QLabel*>(u"lblPasswordNote"_s)->isVisible());
        EXPECT_EQ(ticked(d), (QStringList {u"新增"_s, u"修改"_s}));
        EXPECT_EQ(d.findChild<QPlainTextEdit*>(u"Mem1"_s)->toPlainText(), u"Li 的描述"_s);
        type(d, u"cbbName"_s, u"Li Ming"_s);
        // CheckBox1 in the editor disables the operator, which is why the list later hides him.
        toggle(d, u"CheckBox1"_s);
        click(d, u"BitBtn1"_s);
        EXPECT_FALSE(d.isVisible()); // an edit closes after saving
        return d.result();
    });
    // A double-click on the row edits it.
    auto* grid = list.findChild<QTableWidget*>(u"DBGridEh1"_s);
    const QRect cell = grid->visualItemRect(grid->currentItem());
    // The row is clicked first, then double-clicked on the same cell centre.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    // No queued callback is left, so the double-click did open the editor.
    EXPECT_EQ(prompter.unanswered(), 0);
    // The rename keeps the old password and moves the grants to the new name, leaving none under
    // Li.
    EXPECT_TRUE(verifyPassword(u"li"_s, storedHash(u"Li Ming"_s)));
    EXPECT_EQ(grantedPermissions(*database, u"Li Ming"_s), (QStringList {u"新增"_s, u"修改"_s}));
    EXPECT_TRUE(grantedPermissions(*database, u"Li"_s).isEmpty());
    // Now disabled, so out of the list until asked for.
    EXPECT_EQ(listed(list), QStringList {u"admin"_s});
    toggle(list, u"CheckBox1"_s);
    EXPECT_EQ(listed(list), (QStringList {u"admin"_s, u"Li Ming"_s, u"Wang"_s}));
}

TEST_P(OperatorWindows, CopyPermissionsFromAnotherOperator)
{
    OperatorRow li;
    // Only id and name are filled in, enough for the editor to load Li.
    li.id = database->queryInt(u"select F_ID from OperList where F_Name = 'Li'"_s);
    li.name = u"Li"_s;
    OperatorEditor editor(*database, &li);
    showActive(editor);
    prompter.answerDialog([](QDialog& d) {
        auto* names = d.findChild<QListWidget*>(u"lstOperators"_s);
        QStringList offered;
        for (int i = 0; i < names->count(); ++i)
            offered << names->item(i)->text();
        // Only Wang is offered, since Li and admin are excluded.
        EXPECT_EQ(offered, QStringList {u"Wang"_s}); // neither himself nor the administrator
        names->setCurrentRow(0);
        click(d, u"btnOk"_s);
        return d.result();
    });
    click(editor, u"btnCopyLimits"_s);
    // Copying replaces Li's ticks with Wang's instead of adding to them.
    EXPECT_EQ(ticked(editor), (QStringList {u"删除"_s, u"导出"_s}));

    // The copy is input like any other: closing asks, and 否 drops it.
    prompter.answerNo();
    // Escape counts as closing with changes, so the save question is asked and No discards the
    // copy.
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(prompter.messages(), QStringList {u"数据已修改，是否保存？"_s});
    EXPECT_FALSE(editor.isVisible());
    EXPECT_EQ(grantedPermissions(*database, u"Li"_s), (QStringList {u"新增"_s, u"修改"_s}));
}

TEST_P(OperatorWindows, EnterMovesThroughTheEditorAndCtrlSSaves)
{
    OperatorEditor editor(*database, nullptr);
    showActive(editor);
    QLineEdit* name = editor.findChild<QComboBox*>(u"cbbName"_s)->lineEdit();
    name->setFocus();
    QTest::keyClicks(name, u"Sun"_s);
    // Return moves from the name to the password and then to the repeat box, as the two texts
    // checked below show.
    QTest::keyClick(name, Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), u"x"_s);
    EXPECT_EQ(editor.findChild<QLineEdit*>(u"edtPassWord"_s)->text(), u"x"_s);
    EXPECT_EQ(editor.findChild<QLineEdit*>(u"edtRepPass"_s)->text(), u"x"_s);
    // Ctrl+S saves from whichever box has focus, with no message on success.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join(u'|').toStdString();
    EXPECT_TRUE(verifyPassword(u"x"_s, storedHash(u"Sun"_s)));
}

TEST_P(OperatorWindows, PasswordChangeStaysOpenUntilItWorks)
{
    // The logged-in name is in lower case while the row is Li, yet the change is expected to land
    // on Li's row.
    database->login().currentOperator = u"li"_s;
    PasswordChangeDialog dialog(*database);
    showActive(dialog);
    EXPECT_EQ(dialog.findChild<QLabel*>(u"lblOperator"_s)->text(), u"当前操作员：li "_s);
    auto box = [&](const QString& n) { return dialog.findChild<QLineEdit*>(n); };
    box(u"edtOldPass"_s)->setText(u"wrong"_s);
    box(u"edtNewPass"_s)->setText(u"新 "_s);
    box(u"edtAdjustPass"_s)->setText(u"新 "_s);
    // A wrong old password keeps the dialog open, moves focus to the old box and keeps the new
    // password typed.
    click(dialog, u"btnOk"_s);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), box(u"edtOldPass"_s));
    EXPECT_EQ(box(u"edtNewPass"_s)->text(), u"新 "_s);

    box(u"edtOldPass"_s)->setText(u"li"_s);
    click(dialog, u"btnOk"_s);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompter.shown().size(), 2);
    EXPECT_EQ(prompter.shown()[0].text, u"旧口令输入错误，不能更改！"_s);
    EXPECT_EQ(prompter.shown()[0].kind, int(MessKind::Warning));
    EXPECT_EQ(prompter.shown()[1].text, u"更改口令成功！"_s);
    // The new password is stored with its trailing blank, exactly as typed.
    EXPECT_TRUE(verifyPassword(u"新 "_s, storedHash(u"Li"_s)));
}

TEST_P(OperatorWindows, CommandsOpenTheirWindows)
{
    QStringList titles;
    // Two callbacks are queued, each recording the title and returning 0, so both commands end at
    // once.
    for (int i = 0; i < 2; ++i)
        prompter.answerDialog([&titles](QDialog& d) {
            titles << d.windowTitle();
            return 0;
        });
    // Each command is expected to open its dialog through the prompter, in the order called.
    runOperatorAdmin(*database);
    runPasswordChange(*database);
    EXPECT_EQ(titles, (QStringList {u"操作员权限管理"_s, u"更改当前用户密码"_s}));
}

} // namespace

// Runs the suite once for each configured database engine.
INSTANTIATE_FOR_ENGINES(OperatorWindows);
