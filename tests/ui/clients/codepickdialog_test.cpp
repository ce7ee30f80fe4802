/*
 * Exercises the pick dialog that pickCodeFor opens and the name dialog behind its add button, on
 * each database engine. The CodePick fixture puts six rows in t_code: four named maker rows, one
 * unnamed maker row and one row of another type. It then fills an editable combo box with the
 * maker names. Each test queues scripted answers on the prompter, and they run as the matching
 * dialogs open. The test then checks the returned name, the box's text and items, and the stored
 * rows. The last test drives AddNameDialog alone through its own prompter.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/addnamedialog.h"
#include "ui/clients/codepickdialog.h"
#include "ui/shared/forms.h"

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Sends the text as one input method commit, which is how Chinese reaches a line edit, since QTest
// key clicks cannot produce it; the edit then reacts as it does to typing.
void typeChinese(QWidget* box, const QString& text)
{
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QApplication::sendEvent(box, &typed);
}

// ASSERT_TRUE returns only from this helper, so a missing button fails the test with its object
// name while the caller's lambda carries on.
void click(QDialog& d, const QString& name)
{
    auto* b = d.findChild<QPushButton*>(name);
    ASSERT_TRUE(b) << name.toStdString();
    b->click();
}

// Texts in index order, so comparisons also check the order the box was filled in.
QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

class CodePick : public EngineTest
{
protected:
    // Stops early when the base fixture skipped the engine or already failed. The fifth row's null
    // name is written as an empty string, so that maker row exists but has no name. The sixth row
    // has type 'type' and must stay out of every maker list. The box is then filled from
    // pickListStatement with key 'maker'.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QList<QStringList> values {{u"maker"_s, u"张三"_s, u"ZS"_s}, {u"maker"_s, u"李四"_s, u"LS"_s},
            {u"maker"_s, u"王五"_s, u"WW"_s}, {u"maker"_s, u"张小明"_s, u"ZXM"_s},
            {u"maker"_s, QString(), QString()}, {u"type"_s, u"张飞"_s, u"ZF"_s}};
        for (const QStringList& v : values) {
            ASSERT_TRUE(
                database->execSql(u"insert into t_code (F_type, F_name, F_code) values (:t, :n, :c)"_s,
                    {{u"t"_s, v.at(0)}, {u"n"_s, v.at(1).isNull() ? u""_s : v.at(1)}, {u"c"_s, v.at(2)}}));
        }
        box.setEditable(true);
        fillPickList(*database, pickListStatement(), {{u"key"_s, u"maker"_s}}, &box);
    }

    // The names the dialog's grid lists, in order.
    static QStringList listed(QDialog& d)
    {
        // EXPECT_TRUE rather than ASSERT_TRUE, so a missing grid records a failure and returns an
        // empty list instead of leaving the answer lambda early.
        auto* grid = d.findChild<DataGrid*>(u"DBGridEh1"_s);
        EXPECT_TRUE(grid);
        if (!grid)
            return {};
        // Rows are counted only after waitForLoaded, since a model still loading could report
        // fewer rows.
        grid->model()->waitForLoaded();
        QStringList out;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->value(r, u"F_name"_s).toString();
        return out;
    }

    // Answers the name dialog with the text, pressing 确定.
    void answerName(const QString& name)
    {
        // The name is captured by value because the answer runs later, when the pick dialog's add
        // button opens the name dialog, after answerName has returned.
        prompter.answerDialog([name](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), u"请输入要增加的标题名称"_s);
            d.findChild<QLineEdit*>(u"edtName"_s)->setText(name);
            click(d, u"BitBtn1"_s);
            return d.result();
        });
    }

    // The editable combo box that pickCodeFor reads its starting name from and writes the chosen
    // name back to.
    QComboBox box;
};

TEST_P(CodePick, StartsOnTheBoxValueAndReturnsTheChosenName)
{
    struct Case {
        QString boxText;
        Qt::Key key; // pressed in the grid
        bool listed; // the box's value is in the list: start on it, else on the first row
        bool chosen; // OK rather than cancel
    };
    // The second case traced: '不在表中' is not one of the four listed names, so the dialog starts on
    // the first row. Key_Enter accepts it, so both the result and the box become that first name.
    // In the Escape case the result is empty and the box keeps '李四'.
    const QList<Case> cases {
        {u"王五"_s, Qt::Key_Return, true, true},
        {u"不在表中"_s, Qt::Key_Enter, false, true},
        {u"李四"_s, Qt::Key_Escape, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.boxText.toStdString());
        box.setEditText(c.boxText);
        QString startedOn;
        QString first;
        prompter.answerDialog([&](QDialog& d) {
            EXPECT_EQ(d.objectName(), u"CodePickDialog"_s);
            EXPECT_EQ(d.windowTitle(), u"业务员资料"_s);
            d.show();
            const QStringList names = listed(d);
            // The named values of the key only.
            EXPECT_EQ(names.size(), 4);
            // The unnamed row and the 'type' row are both left out, so four of the six seeded rows
            // remain.
            EXPECT_FALSE(names.contains(QString()));
            EXPECT_FALSE(names.contains(u"张飞"_s));
            first = names.value(0);
            // Taken before the key press, which ends the dialog one way or the other.
            startedOn = static_cast<CodePickDialog&>(d).currentName();
            QTest::keyClick(d.findChild<DataGrid*>(u"DBGridEh1"_s)->view(), c.key);
            return d.result();
        });
        const QString result = pickCodeFor(*database, u"maker"_s, u"业务员资料"_s, &box);
        EXPECT_EQ(startedOn, c.listed ? c.boxText : first);
        EXPECT_EQ(result, c.chosen ? startedOn : QString());
        EXPECT_EQ(box.currentText(), c.chosen ? startedOn : c.boxText);
    }
}

// One dialog serves every case, so each case clears or overwrites both edits first. In typed cases
// the edits' own change handling re-runs the search. In viaButton cases the edits' signals are
// blocked while the text is set, so only the 查询 button (BitBtn3) can apply it.
TEST_P(CodePick, SearchesByNameFragmentAndByMnemonicCode)
{
    struct Case {
        QString name;
        QString code;
        bool viaButton; // set quietly, then 查询
        QStringList expected; // in the order written
    };
    // Examples: 'x' matches ZXM whatever the case; '张' with code 'S' keeps only ZS; '%' finds
    // nothing because it is matched as a character; a blank-only name counts as no filter. No
    // filter lists all five maker rows, including the unnamed one that the first test's starting
    // list leaves out.
    const QList<Case> cases {
        {u"张"_s, QString(), false, {u"张三"_s, u"张小明"_s}},
        {u"小"_s, QString(), false, {u"张小明"_s}},
        {QString(), u"Z"_s, false, {u"张三"_s, u"张小明"_s}},
        {QString(), u"x"_s, false, {u"张小明"_s}}, // letter case does not matter
        {u"张"_s, u"S"_s, false, {u"张三"_s}}, // both boxes narrow
        {u"%"_s, QString(), false, {}}, // taken literally
        {u" 王五 "_s, QString(), false, {u"王五"_s}}, // blanks around the text do not count
        {u"  "_s, QString(), false, {u"张三"_s, u"李四"_s, u"王五"_s, u"张小明"_s, QString()}},
        {u"王"_s, QString(), true, {u"王五"_s}},
        {QString(), QString(), true, {u"张三"_s, u"李四"_s, u"王五"_s, u"张小明"_s, QString()}},
    };
    CodePickDialog dlg(*database, u"maker"_s);
    auto* name = dlg.findChild<QLineEdit*>(u"edtname"_s);
    auto* code = dlg.findChild<QLineEdit*>(u"edtcode"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.name % u'/' % c.code).toStdString());
        if (c.viaButton) {
            const QSignalBlocker quietName(name);
            const QSignalBlocker quietCode(code);
            name->setText(c.name);
            code->setText(c.code);
        } else {
            // Cleared so that the commit and the key clicks go into empty edits rather than after
            // the previous case's text.
            name->clear();
            code->clear();
            typeChinese(name, c.name);
            // Mnemonic codes are plain letters, so ordinary key clicks can type them.
            QTest::keyClicks(code, c.code);
        }
        if (c.viaButton)
            click(dlg, u"BitBtn3"_s);
        EXPECT_EQ(listed(dlg), c.expected);
    }
}

// Each case deletes 赵六 and refills the box first, so it starts without the value whatever the
// previous case left.
TEST_P(CodePick, AddedValueIsWrittenAtOnceAndRefillsTheBox)
{
    struct Case {
        QString search; // typed in the name box before adding
        QString closeWith;
        QString result;
        QString boxAfter;
    };
    // With BitBtn2 the result is empty and the box keeps its text, yet the row is already saved
    // and the box's items include it. With '张' searched, the new value is still current although
    // the search would not list it.
    const QList<Case> cases {
        {QString(), u"BitBtn2"_s, QString(), u"李四"_s}, // 关闭: the box keeps its text
        {QString(), u"BitBtn1"_s, u"赵六"_s, u"赵六"_s},
        {u"张"_s, u"BitBtn1"_s, u"赵六"_s, u"赵六"_s}, // the search hid the new value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeWith.toStdString() + c.search.toStdString());
        ASSERT_TRUE(database->execSql(u"delete from t_code where F_name = '赵六'"_s));
        fillPickList(*database, pickListStatement(), {{u"key"_s, u"maker"_s}}, &box);
        box.setEditText(u"李四"_s);
        bool added = false;
        QString current;
        // Registered before answerName because the pick dialog opens first; its Button1 then opens
        // the name dialog, which takes the second answer.
        prompter.answerDialog([&](QDialog& d) {
            typeChinese(d.findChild<QLineEdit*>(u"edtname"_s), c.search);
            click(d, u"Button1"_s);
            auto& pick = static_cast<CodePickDialog&>(d);
            // Read inside the answer, the only place where the pick dialog can be reached.
            added = pick.addedValues();
            current = pick.currentName();
            click(d, c.closeWith);
            return d.result();
        });
        answerName(u"赵六"_s);
        EXPECT_EQ(pickCodeFor(*database, u"maker"_s, u"业务员资料"_s, &box), c.result);
        EXPECT_TRUE(added);
        EXPECT_EQ(current, u"赵六"_s);
        EXPECT_EQ(box.currentText(), c.boxAfter);
        EXPECT_TRUE(items(box).contains(u"赵六"_s));
        // The new row has type maker and no code, since the name dialog asks only for a name.
        EXPECT_EQ(rows(u"select F_type, F_code from t_code where F_name = '赵六'"_s),
            (QList<QStringList> {{u"maker"_s, QString()}}));
    }
}

// Unlike the search, the name dialog keeps the blanks around the name, and the new value appears
// exactly once in the grid and once in the box.
TEST_P(CodePick, NameWithBlanksIsStoredAsTypedAndListedOnce)
{
    const QString padded = u"  孙七 "_s;
    prompter.answerDialog([&](QDialog& d) {
        click(d, u"Button1"_s);
        EXPECT_EQ(listed(d).count(padded), 1);
        click(d, u"BitBtn1"_s);
        return d.result();
    });
    answerName(padded);
    EXPECT_EQ(pickCodeFor(*database, u"maker"_s, u"业务员资料"_s, &box), padded);
    // The like pattern finds the row however it is padded, so a single row equal to the padded
    // text shows it was neither trimmed nor stored twice.
    EXPECT_EQ(rows(u"select F_name from t_code where F_name like '%孙七%'"_s), QList<QStringList> {{padded}});
    EXPECT_EQ(items(box).count(padded), 1);
    EXPECT_EQ(box.currentText(), padded);
}

TEST_P(CodePick, CancelledNameDialogAddsNothing)
{
    const int before = rows(u"select F_ID from t_code"_s).size();
    // Returning 0 without pressing anything leaves the pick dialog rejected, so pickCodeFor
    // returns an empty name.
    prompter.answerDialog([](QDialog& d) {
        click(d, u"Button1"_s);
        EXPECT_FALSE(static_cast<CodePickDialog&>(d).addedValues());
        return 0;
    });
    // A name is typed before BitBtn2 cancels, so the row count and the box's items show that the
    // typed name was not kept.
    prompter.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"周八"_s);
        click(d, u"BitBtn2"_s);
        return d.result();
    });
    box.setEditText(u"王五"_s);
    const QStringList itemsBefore = items(box);
    EXPECT_EQ(pickCodeFor(*database, u"maker"_s, u"业务员资料"_s, &box), QString());
    EXPECT_EQ(rows(u"select F_ID from t_code"_s).size(), before);
    EXPECT_EQ(items(box), itemsBefore);
    EXPECT_EQ(box.currentText(), u"王五"_s);
}

INSTANTIATE_FOR_ENGINES(CodePick);

// Uses only its own prompter, with no database. An all-blank name is refused with an Information
// message, and the dialog stays open with focus back on the edit. A name with a leading blank is
// accepted unchanged. Return in the edit moves focus to BitBtn1 as Tab does, and a second Return
// on that button accepts.
TEST(AddText, RefusesAnEmptyNameAndKeepsBlanksOfAGivenOne)
{
    ScriptedPrompter prompter;
    AddNameDialog dlg(prompter);
    prompter.answerDialog([&](QDialog& d) {
        d.show();
        // The focus checks below need the dialog to be the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        auto* name = d.findChild<QLineEdit*>(u"edtName"_s);
        name->setText(u"   "_s);
        click(d, u"BitBtn1"_s);
        EXPECT_EQ(prompter.messages(), QStringList {u"名称不能为空！"_s});
        EXPECT_EQ(prompter.shown().constLast().kind, int(MessKind::Information));
        EXPECT_EQ(d.result(), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(name->hasFocus());

        name->setText(u" 吴九"_s);
        QTest::keyClick(name, Qt::Key_Return); // moves on as Tab does
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(QApplication::focusWidget(), d.findChild<QPushButton*>(u"BitBtn1"_s));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        return d.result();
    });
    QString name;
    EXPECT_TRUE(dlg.askName(name));
    EXPECT_EQ(name, u" 吴九"_s);

    // A second instance shows that cancelling returns false and leaves the output string empty.
    AddNameDialog again(prompter);
    prompter.answerDialog([](QDialog& d) {
        d.findChild<QLineEdit*>(u"edtName"_s)->setText(u"郑十"_s);
        click(d, u"BitBtn2"_s);
        return d.result();
    });
    QString none;
    EXPECT_FALSE(again.askName(none));
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
