/*
 * Exercises the client statistics windows: the detail list, the grouped totals and record lists
 * such as visits. Each window gathers a period, use-state and payment choices and typed
 * conditions, runs its query in the background into a model shown by a grid, and leaves its
 * navigation and print buttons disabled until a result is open. The fixture seeds seven customers
 * with differing purchase dates, states, types, inspectors and totals. listed waits for the model
 * to load before reading a column, and most tests compare which customer codes come back for each
 * setting. Each test runs once per database engine.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/main/mainwindow.h"
#include "ui/statistics/clientstatisticswindow.h"
#include "ui/statistics/clienttotalswindow.h"
#include "ui/statistics/recordstatisticswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Today is 2024-03-05 (the fixture's clock).
class StatisticsWindowsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The fields become the row's columns; bought is a QVariant so C6 can have no purchase
        // date at all.
        struct Client {
            QString code;
            QVariant bought;
            bool stopped;
            bool paid;
            QString type;
            QString inspector;
            double total;
        };
        const QList<Client> clients {
            {u"C1"_s, QDate(2024, 2, 1), false, false, u"空调"_s, u"王五"_s, 1000},
            {u"C2"_s, QDate(2024, 1, 10), false, true, u"空调"_s, QString(), 2000},
            {u"C3"_s, QDate(2024, 3, 1), true, false, u"地暖"_s, u"王五"_s, 3000},
            {u"C4"_s, QDate(2023, 5, 5), false, false, u"地暖"_s, u"赵六"_s, 4000},
            {u"C5"_s, QDate(1900, 8, 14), false, false, u"空调"_s, QString(), 500}, // the no-date value
            {u"C6"_s, QVariant(), false, false, QString(), QString(), 600}, // never bought: never listed
            {u"C7"_s, QDate(2024, 2, 20), true, true, u"空调"_s, QString(), 700},
        };
        for (const Client& c : clients) {
            // An absent date is bound as a typed null QDate, and an empty inspector below as a
            // null string, so both reach the table as NULL.
            const QVariant bought = c.bought.isValid() ? c.bought : QVariant(QMetaType::fromType<QDate>());
            const QVariant inspector
                = c.inspector.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(c.inspector);
            const SqlParams params {{u"code"_s, c.code}, {u"name"_s, QString(c.code + u"工程"_s)},
                {u"bought"_s, bought}, {u"stopped"_s, c.stopped}, {u"paid"_s, c.paid}, {u"type"_s, c.type},
                {u"zj"_s, inspector}, {u"total"_s, c.total}, {u"setup"_s, QDate(1901, 8, 14)}};
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_buyDate, F_useFlag, F_IFshoukuan, F_type, F_ZJemp, "
                "F_totalprice, F_setupDate) values (:code, :name, :bought, :stopped, :paid, :type, :zj, "
                ":total, "
                ":setup)"_s,
                params));
        }
        // An inspector stored as '' beside the NULL ones: one empty group.
        ASSERT_TRUE(database->execSql(u"update t_client set F_ZJemp = '' where F_code = 'C7'"_s));
    }

    QStringList listed(StatisticsWindow& w, const QString& field)
    {
        // Events are flushed around the wait so a query queued by the last click starts and its
        // rows reach the model before they are read.
        QCoreApplication::processEvents();
        w.model->waitForLoaded();
        QCoreApplication::processEvents();
        QStringList values;
        for (int i = 0; i < w.model->rowCount(); ++i)
            values << w.model->value(i, field).toString();
        return values;
    }

    // Clicks the button rather than setting its state, so the window reacts as it does to the
    // user.
    static void choose(QButtonGroup* group, int id) { group->button(id)->click(); }

    // Collects the captions of the enabled toolbar buttons in a fixed order, so a whole list can
    // be compared.
    static QStringList enabledButtons(StatisticsWindow& w)
    {
        QStringList names;
        for (QToolButton* b :
            {w.tbQuery, w.tbFirst, w.tbPrior, w.tbNext, w.tbLast, w.tbPrint, w.tbSet, w.tbExpert, w.tbExit}) {
            if (b->isEnabled())
                names << b->text();
        }
        return names;
    }

    // Matches field names without regard to case and returns -1 when the column is absent, which
    // the compare test relies on.
    static int column(StatisticsWindow& w, const QString& field)
    {
        const GridColumns columns = w.model->columns();
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].fieldName.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QVariant cell(StatisticsWindow& w, int row, const QString& field, int role = Qt::DisplayRole)
    {
        return w.model->data(w.model->index(row, column(w, field)), role);
    }
};

TEST_P(StatisticsWindowsTest, ClientDetailFollowsPeriodChoicesAndConditions)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Service);
    w.prepare();
    // Before the first query only the query and exit buttons are usable, and the date pickers'
    // panel is hidden.
    EXPECT_EQ(enabledButtons(w), (QStringList {u"查询"_s, u"退出"_s}));
    EXPECT_TRUE(w.pCSdate->isHidden());

    // The defaults: this year's customers in use and unpaid.
    w.tbQuery->click();
    // Of the customers bought in 2024 only C1 is both in use and unpaid; C2 is paid, C3 stopped,
    // C7 both.
    EXPECT_EQ(listed(w, u"F_code"_s), QStringList {u"C1"_s});
    EXPECT_EQ(w.CountPanel->text(), u"记录总数/1"_s);
    EXPECT_EQ(enabledButtons(w).size(), 9);

    struct Case {
        const char* what;
        std::function<void(ClientStatisticsWindow&)> change;
        QStringList codes;
    };
    // The cases run in order on one window, so each change adds to the choices left by the case
    // before it.
    const QList<Case> cases {
        {"paid ones of this year",
            [](ClientStatisticsWindow& s) {
                choose(s.RadioGroup2, 0);
                choose(s.RadioGroup3, 2);
            },
            {u"C2"_s, u"C7"_s}},
        {"no longer in use",
            [](ClientStatisticsWindow& s) {
                choose(s.RadioGroup2, 2);
                choose(s.RadioGroup3, 0);
            },
            {u"C3"_s, u"C7"_s}},
        {"历史 with unticked pickers: every customer with a purchase date",
            [](ClientStatisticsWindow& s) {
                // Choosing history shows the date panel; with no picker ticked the only limit left
                // is a non-null purchase date, so C6 alone drops out while C5's 1900 date still
                // counts.
                choose(s.RadioGroup1, 1);
                choose(s.RadioGroup2, 0);
            },
            {u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s, u"C5"_s, u"C7"_s}},
        {"only the upper date ticked",
            [](ClientStatisticsWindow& s) {
                s.dtpTodate->setChecked(true);
                // With the upper date at 2023-12-31 only C4 from 2023 and C5 remain.
                s.dtpTodate->setDate(QDate(2023, 12, 31));
            },
            {u"C4"_s, u"C5"_s}},
        {"a typed type, blanks around it",
            [](ClientStatisticsWindow& s) {
                // The upper date is unticked again so only the type limits the result.
                s.dtpTodate->setChecked(false);
                // The blanks around the typed type are ignored, so it matches C3 and C4.
                qobject_cast<QComboBox*>(s.conditionBox(u"cbbType"_s))->setEditText(u" 地暖 "_s);
            },
            {u"C3"_s, u"C4"_s}},
        {"and a name",
            [](ClientStatisticsWindow& s) {
                // Part of a name is enough: 4工 matches only C4工程.
                qobject_cast<QLineEdit*>(s.conditionBox(u"edtName"_s))->setText(u"4工"_s);
            },
            {u"C4"_s}},
    };
    for (const Case& c : cases) {
        c.change(w);
        w.tbQuery->click();
        EXPECT_EQ(listed(w, u"F_code"_s), c.codes) << c.what;
    }
    EXPECT_FALSE(w.pCSdate->isHidden());
    // None of these settings may raise a message.
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(StatisticsWindowsTest, APeriodEndingBeforeItStartsIsToldAndKeepsTheResult)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Installation);
    w.prepare();
    w.tbQuery->click();
    ASSERT_EQ(listed(w, u"F_code"_s), QStringList {u"C1"_s});
    choose(w.RadioGroup1, 1);
    w.dtpFromdate->setChecked(true);
    w.dtpFromdate->setDate(QDate(2024, 3, 1));
    w.dtpTodate->setChecked(true);
    w.dtpTodate->setDate(QDate(2024, 2, 1));
    w.tbQuery->click();
    // The message is exactly the period error for the window's current filter, shown once, and the
    // earlier C1 result and count stay in place.
    EXPECT_EQ(prompter.messages(), QStringList {periodError(w.filter())});
    EXPECT_FALSE(prompter.messages().value(0).isEmpty());
    EXPECT_EQ(listed(w, u"F_code"_s), QStringList {u"C1"_s});
    EXPECT_EQ(w.CountPanel->text(), u"记录总数/1"_s);
}

TEST_P(StatisticsWindowsTest, KeysMoveThroughTheResultAndEscCloses)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Gifts);
    // The gift window is built without RadioGroup2.
    EXPECT_EQ(w.RadioGroup2, nullptr);
    w.prepare();
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Ctrl+Q in a condition box runs the query.
    QTest::keyClick(w.conditionBox(u"edtName"_s), Qt::Key_Q, Qt::ControlModifier);
    // No use-state or payment choice: this year's customers, whatever their state.
    ASSERT_EQ(listed(w, u"F_code"_s), (QStringList {u"C1"_s, u"C2"_s, u"C3"_s, u"C7"_s}));
    QTableView* view = w.grid->view();

    struct Step {
        Qt::Key key;
        int row;
        QStringList enabled;
    };
    const QStringList all {u"首项"_s, u"前项"_s, u"后项"_s, u"末项"_s};
    // PageUp and PageDown move a single row here and stop at either end; at the first row only
    // next and last are enabled, at the last only first and prior.
    const QList<Step> steps {
        {Qt::Key_PageUp, 0, {u"后项"_s, u"末项"_s}}, // at the start already: no move
        {Qt::Key_PageDown, 1, all},
        {Qt::Key_End, 3, {u"首项"_s, u"前项"_s}},
        {Qt::Key_PageDown, 3, {u"首项"_s, u"前项"_s}},
        {Qt::Key_PageUp, 2, all},
        {Qt::Key_Home, 0, {u"后项"_s, u"末项"_s}},
    };
    for (const Step& s : steps) {
        QTest::keyClick(view, s.key);
        EXPECT_EQ(w.grid->currentRow(), s.row) << s.key;
        QStringList enabled;
        for (QToolButton* b : {w.tbFirst, w.tbPrior, w.tbNext, w.tbLast}) {
            if (b->isEnabled())
                enabled << b->text();
        }
        EXPECT_EQ(enabled, s.enabled) << s.key;
    }
    // Enter moves on from a condition box.
    w.conditionBox(u"edtName"_s)->setFocus();
    QTest::keyClick(w.conditionBox(u"edtName"_s), Qt::Key_Return);
    EXPECT_FALSE(w.conditionBox(u"edtName"_s)->hasFocus());

    // Escape on the grid hides the window.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

TEST_P(StatisticsWindowsTest, ACancelledQueryStaysClosed)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Service);
    w.prepare();
    w.tbQuery->click();
    // The query runs in the background, so right after the click it is still going and can be
    // cancelled.
    ASSERT_TRUE(w.isQuerying());
    w.btnCancelQuery->click();
    // Rows that come in late are dropped.
    EXPECT_TRUE(listed(w, u"F_code"_s).isEmpty());
    // Cancelling closes the model and falls back to the state before any query.
    EXPECT_FALSE(w.model->isOpen());
    EXPECT_EQ(enabledButtons(w), (QStringList {u"查询"_s, u"退出"_s}));
    w.tbQuery->click();
    // A fresh query after the cancel runs normally.
    EXPECT_EQ(listed(w, u"F_code"_s), QStringList {u"C1"_s});
}

TEST_P(StatisticsWindowsTest, RowsAreColouredAndOldDatesBlank)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Service);
    w.prepare();
    choose(w.RadioGroup1, 1);
    choose(w.RadioGroup2, 0);
    choose(w.RadioGroup3, 0);
    // History with the first choice of both other groups lists all six dated customers.
    w.tbQuery->click();
    const QStringList codes = listed(w, u"F_code"_s);
    ASSERT_EQ(codes, (QStringList {u"C1"_s, u"C2"_s, u"C3"_s, u"C4"_s, u"C5"_s, u"C7"_s}));

    const QColor aqua(0, 255, 255);
    // Returns the name cell's foreground and background colours for the row of the given code.
    auto colours = [&](const QString& code) {
        const int row = static_cast<int>(codes.indexOf(code));
        return std::pair {cell(w, row, u"F_name"_s, Qt::ForegroundRole).value<QBrush>().color(),
            cell(w, row, u"F_name"_s, Qt::BackgroundRole).value<QBrush>().color()};
    };
    EXPECT_EQ(colours(u"C2"_s).first, QColor(Qt::red)); // paid
    EXPECT_EQ(colours(u"C3"_s), std::pair(QColor(Qt::blue), aqua)); // no longer in use
    EXPECT_EQ(colours(u"C7"_s), std::pair(QColor(Qt::blue), aqua)); // both: in use wins
    EXPECT_NE(colours(u"C1"_s).first, QColor(Qt::red));

    // The no-date value shows blank; 1901-08-14 itself shows.
    EXPECT_EQ(cell(w, static_cast<int>(codes.indexOf(u"C5"_s)), u"F_buyDate"_s).toString(), QString());
    // Row 0 is C1, whose 2024 date shows, and the setup date of 1901-08-14 shows too, so only the
    // exact no-date value is blanked.
    EXPECT_EQ(cell(w, 0, u"F_buyDate"_s).toString(), u"2024-02-01"_s);
    EXPECT_EQ(cell(w, 0, u"F_setupDate"_s).toString(), u"1901-08-14"_s);
}

TEST_P(StatisticsWindowsTest, TotalsGroupPerDimensionAndCompareWithTheYearBefore)
{
    ClientTotalsWindow w(*database);
    w.prepare();
    // The totals window groups by type until another dimension is chosen, and names its first
    // column after the dimension.
    EXPECT_EQ(w.grid->columns().first().caption, u"类    型"_s);
    choose(w.RadioGroup2, 0);
    choose(w.RadioGroup3, 0);
    w.tbQuery->click();
    // The 2024 customers fall into two types, so two group rows come back whatever the number of
    // customers.
    EXPECT_EQ(listed(w, u"F_name"_s).size(), 2);
    EXPECT_EQ(w.CountPanel->text(), u"记录总数/2"_s); // groups, not customers

    // Another dimension closes the result until the next query.
    choose(w.RadioGroup4, 7);
    // Switching the dimension closes the result at once, so the rows and navigation buttons are
    // gone until the next query.
    EXPECT_EQ(w.model->rowCount(), 0);
    EXPECT_EQ(enabledButtons(w), (QStringList {u"查询"_s, u"退出"_s}));
    EXPECT_EQ(w.grid->columns().first().caption, u"质检人员"_s);
    w.tbQuery->click();
    // NULL and '' are one empty group.
    QStringList inspectors = listed(w, u"F_name"_s);
    inspectors.sort();
    // C2's NULL and C7's '' inspectors form one empty group beside the 王五 of C1 and C3.
    EXPECT_EQ(inspectors, (QStringList {QString(), u"王五"_s}));

    // This year beside the last: 地暖 sold 3000 against 4000, 空调 nothing a year before.
    choose(w.RadioGroup4, 0);
    // Comparing adds last year's total and a percentage change for each group.
    w.chkCompare->setChecked(true);
    w.tbQuery->click();
    const QStringList types = listed(w, u"F_name"_s);
    ASSERT_EQ(types.size(), 2);
    const int heating = static_cast<int>(types.indexOf(u"地暖"_s));
    const int cooling = static_cast<int>(types.indexOf(u"空调"_s));
    EXPECT_DOUBLE_EQ(w.model->value(heating, u"F_totalprice"_s).toDouble(), 3000);
    EXPECT_DOUBLE_EQ(w.model->value(heating, u"F_totalprice_prev"_s).toDouble(), 4000);
    // (3000 − 4000) / 4000 × 100 = −25.
    EXPECT_DOUBLE_EQ(w.model->value(heating, u"F_change"_s).toDouble(), -25);
    // 空调 sums C1, C2 and C7: 1000 + 2000 + 700 = 3700; with no 2023 sale to compare against, the
    // change is null.
    EXPECT_DOUBLE_EQ(w.model->value(cooling, u"F_totalprice"_s).toDouble(), 3700);
    EXPECT_TRUE(w.model->value(cooling, u"F_change"_s).isNull());
    EXPECT_GE(column(w, u"F_totalprice_prev"_s), 0);
    EXPECT_EQ(w.model->columns().value(column(w, u"F_change"_s)).caption, u"成交金额增减(%)"_s);

    w.chkCompare->setChecked(false);
    EXPECT_LT(column(w, u"F_change"_s), 0);
    // Unticking the comparison drops both added columns and closes the result.
    EXPECT_EQ(w.model->rowCount(), 0);
}

TEST_P(StatisticsWindowsTest, VisitsListRecordsWithoutCustomerUntilAClientConditionApplies)
{
    // The t_code row supplies the staff name offered in the staff condition box.
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('maker', '张三')"_s));
    // One visit is by C1 and one by a code with no customer row.
    for (const auto& [client, staff, day] :
        {std::tuple {u"C1"_s, u"张三"_s, 3}, std::tuple {u"GONE"_s, u"李四"_s, 1}}) {
        ASSERT_TRUE(
            database->execSql(u"insert into t_HFrec (F_cltcode, F_date, F_empname) values (:c, :d, :e)"_s,
                {{u"c"_s, client}, {u"d"_s, QDateTime(QDate(2024, 3, day), QTime(9, 0))}, {u"e"_s, staff}}));
    }
    RecordStatisticsWindow w(*database, RecordStatKind::Visits);
    w.prepare();
    // This window's print button has no menu.
    EXPECT_EQ(w.tbPrint->menu(), nullptr);
    w.tbQuery->click();
    // Oldest first; the visit of a customer that is gone has an empty name.
    EXPECT_EQ(listed(w, u"F_name"_s), (QStringList {QString(), u"C1工程"_s}));
    EXPECT_EQ(w.CountPanel->text(), u"记录数/2"_s);

    auto* staff = qobject_cast<QComboBox*>(w.conditionBox(u"cbbEmpName"_s));
    ASSERT_NE(staff, nullptr);
    EXPECT_FALSE(staff->isEditable());
    QFocusEvent entering(QEvent::FocusIn, Qt::TabFocusReason);
    // The staff box fills its entries when it gains focus, so a focus-in event is sent before
    // looking up a name.
    QCoreApplication::sendEvent(staff, &entering);
    ASSERT_EQ(staff->findText(u"张三"_s), 1); // after the empty entry
    staff->setCurrentIndex(1);
    w.tbQuery->click();
    // Choosing 张三 leaves only his visit.
    EXPECT_EQ(listed(w, u"F_empname"_s), QStringList {u"张三"_s});

    staff->setCurrentIndex(0);
    qobject_cast<QLineEdit*>(w.conditionBox(u"edtName"_s))->setText(u"工程"_s);
    w.tbQuery->click();
    // With the empty staff entry and a name condition, the visit without a customer drops out.
    EXPECT_EQ(listed(w, u"F_name"_s), QStringList {u"C1工程"_s});
}

TEST_P(StatisticsWindowsTest, PrintingAnEmptyResultDoesNothing)
{
    ClientStatisticsWindow w(*database, ClientStatKind::Service);
    w.prepare();
    qobject_cast<QLineEdit*>(w.conditionBox(u"edtName"_s))->setText(u"没有这个工程"_s);
    w.tbQuery->click();
    ASSERT_TRUE(listed(w, u"F_code"_s).isEmpty());
    // Neither print entry opens a preview on an empty result.
    w.tbPrint->click();
    w.nPrint1->trigger();
    EXPECT_TRUE(prompter.shown().isEmpty());

    // With rows, format one previews the report and format two the grid.
    qobject_cast<QLineEdit*>(w.conditionBox(u"edtName"_s))->clear();
    w.tbQuery->click();
    ASSERT_EQ(listed(w, u"F_code"_s).size(), 1);
    QStringList opened;
    for (int i = 0; i < 2; ++i) {
        // Two answers are queued, one per dialog, each recording the dialog's object name.
        prompter.answerDialog([&opened](QDialog& d) {
            opened << d.objectName();
            return 0;
        });
    }
    w.nPrint->trigger();
    w.nPrint1->trigger();
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.value(1), u"GridPrintPreview"_s);
}

TEST_P(StatisticsWindowsTest, MainWindowCommandsOpenTheirWindows)
{
    MainWindow main(*database);
    const QList<std::pair<int, QString>> commands {{403, u"工程客服明细统计表"_s},
        {404, u"工程客服汇总统计表"_s}, {405, u"工程安装查询统计表"_s}, {406, u"工程赠品查询统计表"_s},
        {407, u"用户回访统计列表"_s}, {408, u"用户投诉统计列表"_s}};
    for (const auto& [code, caption] : commands) {
        QString title;
        // A fresh handler is queued for each command to record the caption of the dialog it opens.
        prompter.answerDialog([&title](QDialog& d) {
            title = d.windowTitle();
            return 0;
        });
        EXPECT_TRUE(main.runCommand(code));
        EXPECT_EQ(title, caption) << code;
    }
}

// Repeats every test of the fixture for each database engine.
INSTANTIATE_FOR_ENGINES(StatisticsWindowsTest);

} // namespace
