/*
 * Drives the data-clearing window through its widgets against a seeded database. SetUp puts rows
 * in five tables and shows the window. The tests then tick boxes, press buttons found by object
 * name and count the rows left. A scripted prompter answers the confirmation question and records
 * every message with its kind, so a test sets the answer before pressing btnOK and checks texts
 * and counts afterward. ticked and left read boxes 1 to 5 and the five tables in the same order,
 * so their lists match position by position.
 */
#include "support/testdatabase.h"
#include "ui/maintenance/dataclearingwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QStringBuilder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The question expected before any clearing, compared verbatim including its embedded line break.
const QString question = u"数据清理，将删除所有列表框所选中的所有数据表的数据，\n"
                         "建议您在清理之前，备份当前数据，真的要清除当前数据吗？"_s;

// Each test gets a fresh window over a database holding customer C1, one record pointing at it in
// each of three record tables, and one unrelated row in t_code.
class DataClearingWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped engine or a failed base setup leaves no database to seed, so the fixture stops
        // before touching it.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The three record tables refer to the customer through F_cltcode, while the t_code row
        // refers to nothing, which is why ticking box 1 never reaches box 5 in the tests.
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('C1', '客户')"_s));
        for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s})
            ASSERT_TRUE(database->execSql(u"insert into "_s % table % u" (F_cltcode) values ('C1')"_s));
        ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('type', '商用')"_s));
        // The window is made only after the inserts and is shown, because the mouse and keyboard
        // steps need a visible widget.
        window = std::make_unique<DataClearingWindow>(*database);
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the base teardown, so it never outlives the database it
        // was given by reference.
        window.reset();
        EngineTest::TearDown();
    }

    // On its indicator: the box stretches across the window, its middle is empty space.
    static void click(QCheckBox* box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Boxes are looked up by object name CheckBox1 to CheckBox5; a name that does not match gives
    // null, and the test crashes on first use.
    QCheckBox* box(int n) { return window->findChild<QCheckBox*>(u"CheckBox"_s + QString::number(n)); }
    void press(const QString& name) { window->findChild<QPushButton*>(name)->click(); }
    QStringList ticked()
    {
        QStringList out;
        // One mark per box, x when checked and - otherwise, e.g. only box 1 ticked gives x - - -
        // -.
        for (int n = 1; n <= 5; ++n)
            out << (box(n)->isChecked() ? u"x"_s : u"-"_s);
        return out;
    }
    // Rows left in the five tables, in the window's order.
    QList<int> left()
    {
        QList<int> out;
        // Table order is customers, the three record tables, then codes, so position n here
        // matches box n.
        for (const QString& t : {u"t_client"_s, u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s, u"t_code"_s})
            out << rows(u"select count(*) from "_s + t).value(0).value(0).toInt();
        return out;
    }

    std::unique_ptr<DataClearingWindow> window;
};

// Ticking box 1 by mouse is expected to tick boxes 2 to 4 as well but not 5; box 4 is then
// unticked by keyboard on its own.
TEST_P(DataClearingWindowTest, TheCustomersTakeTheirRecordsAlongAndEachCanBeUntickedAfter)
{
    EXPECT_EQ(ticked(), QStringList(5, u"-"_s));
    click(box(1));
    EXPECT_EQ(ticked(), (QStringList {u"x"_s, u"x"_s, u"x"_s, u"x"_s, u"-"_s}));
    box(4)->setFocus();
    QTest::keyClick(box(4), Qt::Key_Space); // by keyboard
    EXPECT_EQ(ticked(), (QStringList {u"x"_s, u"x"_s, u"x"_s, u"-"_s, u"-"_s}));

    // The answer is queued before the press because the question is asked during the click itself.
    prompter.answerYes();
    press(u"btnOK"_s);
    EXPECT_EQ(prompter.shown().first().text, question);
    EXPECT_EQ(prompter.shown().first().kind, int(MessKind::RiskyQuestion));
    EXPECT_EQ(prompter.messages().last(), u"数据清理成功！"_s);
    // The complaints stay, though their customer is gone.
    EXPECT_EQ(left(), (QList<int> {0, 0, 0, 1, 1}));
    EXPECT_TRUE(window->isVisible());

    // Box 1 was still ticked, so unticking it clears boxes 2 and 3 as well; box 4 was already
    // clear.
    click(box(1)); // unticking takes the records along too
    EXPECT_EQ(ticked(), QStringList(5, u"-"_s));
    press(u"btnAll"_s);
    EXPECT_EQ(ticked(), QStringList(5, u"x"_s));
    press(u"btnNone"_s);
    EXPECT_EQ(ticked(), QStringList(5, u"-"_s));
}

TEST_P(DataClearingWindowTest, NoEmptiesNothingAndNothingTickedStillSucceeds)
{
    press(u"btnAll"_s);
    prompter.answerNo();
    press(u"btnOK"_s);
    // After No, only the question appears: no success or failure message follows.
    EXPECT_EQ(prompter.messages(), QStringList {question});
    EXPECT_EQ(left(), (QList<int> {1, 1, 1, 1, 1}));

    // Cleared so the second message list starts empty and can be compared whole.
    prompter.clear();
    press(u"btnNone"_s);
    prompter.answerYes();
    press(u"btnOK"_s);
    EXPECT_EQ(prompter.messages(), (QStringList {question, u"数据清理成功！"_s}));
    EXPECT_EQ(left(), (QList<int> {1, 1, 1, 1, 1}));
}

TEST_P(DataClearingWindowTest, AFailureIsToldAndEmptiesNothing)
{
    // The trigger makes any delete on t_WXrec abort; the expected count of 1 in every table means
    // no table is left partly cleared.
    ASSERT_TRUE(database->execSql(
        u"create trigger refuse before delete on t_WXrec begin select raise(abort, 'refused'); end"_s));
    press(u"btnAll"_s);
    prompter.answerYes();
    press(u"btnOK"_s);
    EXPECT_EQ(prompter.messages().last(), u"操作失败，请检查连接..."_s);
    EXPECT_EQ(prompter.shown().last().kind, int(MessKind::Error));
    EXPECT_EQ(left(), (QList<int> {1, 1, 1, 1, 1}));
}

TEST_P(DataClearingWindowTest, EnterPressesOnlyTheFocusedButtonAndCloseLeavesWithoutAsking)
{
    // The window is made active so key clicks reach the focused child.
    QApplication::setActiveWindow(window.get());
    press(u"btnAll"_s);
    box(5)->setFocus();
    // Return on a focused checkbox must not act as the OK button: no question is shown.
    QTest::keyClick(box(5), Qt::Key_Return);
    EXPECT_TRUE(prompter.shown().isEmpty());
    auto* btnClose = window->findChild<QPushButton*>(u"btnClose"_s);
    btnClose->setFocus();
    // Return on the focused btnClose presses it: the window hides without asking and nothing is
    // deleted.
    QTest::keyClick(btnClose, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_EQ(left(), (QList<int> {1, 1, 1, 1, 1}));
}

// Runs the suite only for SQLite, which the CREATE TRIGGER ... RAISE syntax above relies on.
INSTANTIATE_TEST_SUITE_P(Engines, DataClearingWindowTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
