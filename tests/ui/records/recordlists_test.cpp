/*
 * Tests the repair, complaint and follow-up record list windows against each database engine, plus
 * one standalone check of QueryDateEdit. The fixture seeds four repairs around 2024-03-05. Each
 * test builds a window, calls prepare() and drives its filter widgets, keys and buttons. The
 * helper listed() then waits for the window's paged model and reads one column of every loaded
 * row. Deletions and messages go through the fixture's prompter, which holds queued answers and
 * records each message shown, so tests check both the rows and the prompts.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/records/complaintlistwindow.h"
#include "ui/records/followuplistwindow.h"
#include "ui/records/recordlistwindow.h"
#include "ui/records/repairlistwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

class RecordListsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Today is 2024-03-05; the first of the month opens the range.
        const QDate today(2024, 3, 5);
        struct Repair {
            QDateTime reported;
            QString bill;
            QVariant name;
            QString model;
        };
        // The four repairs sit on the edges of the opening range. A'1 is late today, B2 is inside
        // it, C%3 is in the previous month and D4 is at midnight tomorrow. B2 has a null customer
        // name and D4 an empty model. The bill codes carry a quote and a percent sign for the
        // literal-match cases.
        const QList<Repair> repairs {
            {QDateTime(today, QTime(23, 0)), u"A'1"_s, u"上海客户"_s, u"X1"_s},
            {QDateTime(QDate(2024, 3, 2), QTime(10, 0)), u"B2"_s, QVariant(), u"X2"_s},
            {QDateTime(QDate(2024, 2, 20), QTime(8, 0)), u"C%3"_s, u"北京客户"_s, u"X1"_s},
            {QDateTime(QDate(2024, 3, 6), QTime(0, 0)), u"D4"_s, u"广州客户"_s, QString()},
        };
        for (const Repair& r : repairs) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_WXrec (F_cltcode, F_cltName, F_bxdate, F_billcode, F_xinghao) "
                "values ('00000001', :n, :d, :b, :x)"_s,
                {{u"n"_s, r.name}, {u"d"_s, r.reported}, {u"b"_s, r.bill}, {u"x"_s, r.model}}));
        }
    }

    // Lets queued events from the last widget change run before blocking on the model's load, then
    // collects the field row by row in model order. The order matters to callers that compare
    // against an ordered list.
    QStringList listed(RecordListWindow& w, const QString& field)
    {
        QCoreApplication::processEvents();
        w.model->waitForLoaded();
        QStringList values;
        for (int i = 0; i < w.model->rowCount(); ++i)
            values << w.model->value(i, field).toString();
        return values;
    }

    void chooseCategory(RecordListWindow& w, const QString& value)
    {
        // Matches the category text exactly and makes column 1 of that row current, which is what
        // applies the category. An ASSERT failure here only leaves this helper, so callers keep
        // running.
        const QList<QTableWidgetItem*> found = w.vleList->findItems(value, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << value.toStdString();
        w.vleList->setCurrentCell(found.first()->row(), 1);
    }
};

TEST_P(RecordListsTest, RepairListFollowsItsFilters)
{
    RepairListWindow w(*database);
    w.prepare();
    // Opening: the first of the month to today, a record of today at 23:00 included.
    EXPECT_EQ(listed(w, u"F_billcode"_s), (QStringList {u"B2"_s, u"A'1"_s}));
    EXPECT_EQ(w.CountPanel->text(), u"记录数：2"_s);

    struct Case {
        const char* what;
        std::function<void(RepairListWindow&)> change;
        QStringList bills;
    };
    // The cases run in order on one window, so each starts from the filters the previous one left.
    // The dates stay unticked from the first case until the sixth ticks the upper one again, and
    // the empty-name case keeps B2 out from then on.
    const QList<Case> cases {
        {"both dates unticked",
            [](RepairListWindow& l) {
                l.dtpFromDate->checkBox()->setChecked(false);
                l.dtpToDate->checkBox()->setChecked(false);
            },
            {u"C%3"_s, u"B2"_s, u"A'1"_s, u"D4"_s}},
        {"a quote taken literally",
            [](RepairListWindow& l) {
                l.ComboBox1->setCurrentIndex(2); // 维修单号
                l.Edit1->setText(u"'"_s);
            },
            {u"A'1"_s}},
        {"a percent sign taken literally", [](RepairListWindow& l) { l.Edit1->setText(u"%"_s); }, {u"C%3"_s}},
        {"another type empties the text; an empty name matches only names that are there",
            [](RepairListWindow& l) { l.ComboBox1->setCurrentIndex(0); }, {u"C%3"_s, u"A'1"_s, u"D4"_s}},
        {"one model from the category list", [this](RepairListWindow& l) { chooseCategory(l, u"X1"_s); },
            {u"C%3"_s, u"A'1"_s}},
        {"the upper date moves back a day",
            [](RepairListWindow& l) {
                // Only the upper bound comes back, so the lower bound stays open and keeps C%3
                // from February. A bound of 03-04 drops A'1, which falls on 03-05.
                l.dtpToDate->checkBox()->setChecked(true);
                l.dtpToDate->dateEdit()->setDate(QDate(2024, 3, 4));
            },
            {u"C%3"_s}},
        {"全部 lifts the category; the upper day is whole",
            [](RepairListWindow& l) {
                l.vleList->setCurrentCell(0, 1);
                // Row 0 clears the model filter. An upper bound of 03-06 takes in D4 at 00:00 that
                // day, while B2's null name still keeps it out.
                l.dtpToDate->dateEdit()->setDate(QDate(2024, 3, 6));
            },
            {u"C%3"_s, u"A'1"_s, u"D4"_s}},
    };
    for (const Case& c : cases) {
        c.change(w);
        EXPECT_EQ(listed(w, u"F_billcode"_s), c.bills) << c.what;
    }
    // The switch to search type 0 cleared the text box, and nothing set it again.
    EXPECT_EQ(w.Edit1->text(), QString());
    EXPECT_EQ(w.CountPanel->text(), u"记录数：3"_s);
    // The empty model is a category row of its own.
    EXPECT_EQ(w.vleList->rowCount(), 4);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(RecordListsTest, DeleteAnsweredBothWaysFromTheKeyboard)
{
    RepairListWindow w(*database);
    w.prepare();
    listed(w, u"F_billcode"_s);
    // The list is B2 then A'1, so row 1 is A'1, the bill the prompt names.
    w.grid->setCurrentRow(1);
    // Delete acts even while the search box has the focus.
    prompter.answerNo();
    QTest::keyClick(w.Edit1, Qt::Key_Delete);
    EXPECT_EQ(prompter.messages(), QStringList {u"真的要删除维修单号为 A'1 维修记录吗？"_s});
    // Answering no leaves both rows in place. The next attempt uses the toolbar button instead of
    // the key, and the prompt has the same wording.
    EXPECT_EQ(listed(w, u"F_billcode"_s), (QStringList {u"B2"_s, u"A'1"_s}));

    prompter.clear();
    prompter.answerYes();
    w.tbDel->click();
    EXPECT_EQ(prompter.messages(), QStringList {u"真的要删除维修单号为 A'1 维修记录吗？"_s});
    EXPECT_EQ(listed(w, u"F_billcode"_s), QStringList {u"B2"_s});
    // The table held four repairs and now holds three. D4 and C%3 were never listed, so they
    // survive the refresh.
    EXPECT_EQ(rows(u"select count(*) from t_WXrec"_s), QList<QStringList> {{u"3"_s}});
    EXPECT_EQ(w.CountPanel->text(), u"记录数：1"_s);
}

TEST_P(RecordListsTest, ChangingAnEmptyListSaysSo)
{
    ASSERT_TRUE(database->execSql(
        u"insert into t_TSrec (F_cltName, F_tsdate, F_jibie) values ('上海客户', :d, '高')"_s,
        {{u"d"_s, QDateTime(QDate(2024, 3, 6), QTime(14, 25))}}));
    ComplaintListWindow w(*database);
    w.prepare();
    // The only complaint is on 2024-03-06, after today, so the opening range leaves the list
    // empty.
    EXPECT_TRUE(listed(w, u"F_jibie"_s).isEmpty());
    QTest::keyClick(w.grid->view(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(w.grid->view(), Qt::Key_Delete);
    // The two keystrokes together produce exactly one message, and neither of them opens an
    // editor.
    EXPECT_EQ(prompter.messages(), QStringList {u"此表为空，没有记录需要修改！"_s});
    EXPECT_EQ(w.CountPanel->text(), u"记录数：0"_s);

    // Unticking the upper date brings in tomorrow's complaint; empty levels get no category row.
    w.dtpToDate->checkBox()->setChecked(false);
    EXPECT_EQ(listed(w, u"F_jibie"_s), QStringList {u"高"_s});
    EXPECT_EQ(w.vleList->rowCount(), 2);
    prompter.answerYes();
    w.tbDel->click();
    EXPECT_EQ(prompter.messages().last(), u"真的要删除客户名称为 上海客户 的投诉记录吗？"_s);
    EXPECT_TRUE(listed(w, u"F_jibie"_s).isEmpty());
}

TEST_P(RecordListsTest, FollowUpStaffSearchIsAPrefix)
{
    // The code-table row of type maker is what offers this name in ComboBox2 once the staff search
    // type is chosen.
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('maker', '张三')"_s));
    for (const QString& staff : {u"张三"_s, u"李四张三"_s, u"张三丰"_s}) {
        ASSERT_TRUE(database->execSql(
            u"insert into t_HFrec (F_cltName, F_date, F_empname) values ('上海客户', :d, :e)"_s,
            {{u"d"_s, QDateTime(QDate(2024, 3, 3), QTime(9, 0))}, {u"e"_s, staff}}));
    }
    FollowUpListWindow w(*database);
    w.prepare();
    EXPECT_EQ(w.vleList, nullptr);
    // All three follow-ups fall on 03-03, inside the opening range, so every one is listed before
    // any search.
    EXPECT_EQ(listed(w, u"F_empname"_s).size(), 3);
    w.ComboBox1->setCurrentIndex(1); // 回访人员
    EXPECT_FALSE(w.ComboBox2->isHidden());
    EXPECT_TRUE(w.Edit1->isHidden());
    ASSERT_GE(w.ComboBox2->findText(u"张三"_s), 0);
    w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(u"张三"_s));
    // Only names that start with the chosen staff name match, so the one where it appears after
    // other text is left out.
    EXPECT_EQ(listed(w, u"F_empname"_s), (QStringList {u"张三"_s, u"张三丰"_s}));
    // Back to another search type: the salesman no longer filters, and the count says so.
    w.ComboBox1->setCurrentIndex(0);
    EXPECT_EQ(listed(w, u"F_empname"_s).size(), 3);
    EXPECT_EQ(w.CountPanel->text(), u"记录数：3"_s);
}

TEST_P(RecordListsTest, AReversedRangeIsEmptyWithAHintAndNothingToMoveTo)
{
    RepairListWindow w(*database);
    w.prepare();
    ASSERT_FALSE(listed(w, u"F_billcode"_s).isEmpty());
    // With the lower date after the upper one, no row can qualify, and the count panel adds the
    // hint to the zero.
    w.dtpFromDate->setDate(QDate(2024, 3, 5));
    w.dtpToDate->setDate(QDate(2024, 3, 1));
    EXPECT_TRUE(listed(w, u"F_billcode"_s).isEmpty());
    EXPECT_EQ(w.CountPanel->text(), u"记录数：0（起始日期晚于结束日期）"_s);
    for (QToolButton* b : {w.tbFirst, w.tbPrior, w.tbNext, w.tbLast})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    w.dtpFromDate->setDate(QDate(2024, 2, 1));
    // A range from 02-01 to 03-01 holds only C%3 on 02-20, because B2 on 03-02 falls one day
    // outside it.
    EXPECT_EQ(listed(w, u"F_billcode"_s), QStringList {u"C%3"_s});
    EXPECT_TRUE(w.tbFirst->isEnabled());
}

TEST_P(RecordListsTest, OpenedPerKindThroughThePrompter)
{
    struct Case {
        RecordKind kind;
        QString name;
        QString caption;
        QString count;
    };
    // The fixture seeds only repairs, and two of them lie in the opening range. The follow-up and
    // complaint lists therefore count zero.
    const QList<Case> cases {{RecordKind::Repair, u"RepairListWindow"_s, u"维护记录管理"_s, u"记录数：2"_s},
        {RecordKind::FollowUp, u"FollowUpListWindow"_s, u"回访记录管理"_s, u"记录数：0"_s},
        {RecordKind::Complaint, u"ComplaintListWindow"_s, u"投诉记录管理"_s, u"记录数：0"_s}};
    for (const Case& c : cases) {
        QString name, caption, count;
        // The answer runs while the window is up as a dialog. It reads the name, title and count
        // after the load, then returns 0 to end it.
        prompter.answerDialog([&](QDialog& d) {
            auto& w = static_cast<RecordListWindow&>(d);
            name = w.objectName();
            caption = w.windowTitle();
            w.model->waitForLoaded();
            count = w.CountPanel->text();
            return 0;
        });
        openRecordList(*database, c.kind);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(count, c.count) << c.name.toStdString();
    }
}

TEST_P(RecordListsTest, RecordButtonsAndKeys)
{
    RepairListWindow w(*database);
    w.prepare();
    listed(w, u"F_billcode"_s);
    // End typed in the search box moves the grid rather than the text cursor, landing on row 1,
    // the last of the two.
    QTest::keyClick(w.Edit1, Qt::Key_End);
    EXPECT_EQ(w.grid->currentRow(), 1);
    EXPECT_FALSE(w.tbNext->isEnabled());
    EXPECT_FALSE(w.tbLast->isEnabled());
    EXPECT_TRUE(w.tbFirst->isEnabled());
    // Each press of 前项 moves up one row, and at row 0 both the first and previous buttons turn
    // off.
    w.tbPrior->click();
    EXPECT_EQ(w.grid->currentRow(), 0);
    EXPECT_TRUE(w.tbNext->isEnabled());
    w.tbPrior->click();
    EXPECT_FALSE(w.tbFirst->isEnabled());
    EXPECT_FALSE(w.tbPrior->isEnabled());
    // Page Down presses 后项 from the grid.
    QTest::keyClick(w.grid->view(), Qt::Key_PageDown);
    EXPECT_EQ(w.grid->currentRow(), 1);
    EXPECT_TRUE(w.tbPrior->isEnabled());
}

INSTANTIATE_FOR_ENGINES(RecordListsTest);

} // namespace

namespace
{

TEST(QueryDateEdit, ATickedDateCanBeEditedEvenWhenTickedWithSignalsBlocked)
{
    QueryDateEdit edit;
    {
        // With the checkbox's signals blocked, only setChecked itself can enable the date editor,
        // so this shows that setChecked does not depend on the toggled signal.
        const QSignalBlocker block(edit.checkBox());
        edit.setChecked(true);
    }
    EXPECT_TRUE(edit.dateEdit()->isEnabled());
    edit.setChecked(false);
    EXPECT_FALSE(edit.dateEdit()->isEnabled());
}

} // namespace
