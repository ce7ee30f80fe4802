/*
 * Tests the maintenance reminder window across database engines. The fixture's date is 2024-03-05,
 * and helpers add clients and repairs with a due date. A ReminderWindow built on the database
 * shows a client page and a repair page, each listing rows due within its look-ahead days, along
 * with a calendar page. The window reads and writes its look-ahead and startup settings through
 * the fixture's ini. Its 已处理 and 推迟 dialogs, report preview and designer, and client editors open
 * through the prompter. Each test queues the prompter's answers before pressing the button that
 * opens the dialog.
 */
#include "core/appini.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdocument.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/reminders/remindercalendar.h"
#include "ui/reminders/remindercalendarpage.h"
#include "ui/reminders/reminderpage.h"
#include "ui/reminders/reminderwindow.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/reportpreview.h"
#include "ui/shared/inputboxes.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringBuilder>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Today is 2024-03-05 (the fixture's clock).
class ReminderWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The technician combo in the 已处理 dialog offers names from this code-table row of type
        // fwname.
        ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('fwname', '王五')"_s));
    }

    // Every client has a 30-day cycle starting on 2024-01-01, so only `due` and the stopped flag
    // differ. The new row's id is read back as the largest F_ID.
    qint64 addClient(const QString& code, const QDate& due, bool stopped = false)
    {
        EXPECT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_handPhone, F_WH, F_WHdate, "
                                      "F_WHbeginDate, F_WHendDate, F_useFlag) values (:c, :n, '13900000000', "
                                      "true, 30, :b, :d, :s)"_s,
            {{u"c"_s, code}, {u"n"_s, QString(code % u"客户"_s)}, {u"b"_s, QDate(2024, 1, 1)}, {u"d"_s, due},
                {u"s"_s, stopped}}));
        return database->queryText(u"select max(F_ID) from t_client"_s).toLongLong();
    }

    // Repairs use a 90-day cycle from 2023-12-01 and a fixed model. The client code links each
    // repair to an owner added by addClient.
    qint64 addRepair(const QString& bill, const QString& clientCode, const QDate& due)
    {
        EXPECT_TRUE(database->execSql(u"insert into t_WXrec (F_billcode, F_cltcode, F_WH, F_WHdate, "
                                      "F_WHbeginDate, F_WHendDate, F_xinghao) values (:b, :c, true, 90, :f, "
                                      ":d, 'KF-50')"_s,
            {{u"b"_s, bill}, {u"c"_s, clientCode}, {u"f"_s, QDate(2023, 12, 1)}, {u"d"_s, due}}));
        return database->queryText(u"select max(F_ID) from t_WXrec"_s).toLongLong();
    }

    // The rows of a list as "code:天数".
    static QStringList listed(ReminderPage* page, const QString& key = u"F_code"_s)
    {
        page->model()->waitForLoaded();
        QStringList rows;
        for (int r = 0; r < page->model()->rowCount(); ++r)
            rows << page->model()->value(r, key).toString() % u':'
                    % page->model()->value(r, u"F_num"_s).toString();
        return rows;
    }

    static QColor colour(ReminderPage* page, int row, int role)
    {
        return page->model()->index(row, 0).data(role).value<QBrush>().color();
    }

    // Only the first ten characters are kept, the date part of the stored text, so engines that
    // add a time still compare equal.
    QString clientDue(qint64 id)
    {
        return database->queryText(u"select F_WHendDate from t_client where F_ID = :i"_s, {{u"i"_s, id}})
            .left(10);
    }

    // A missing child fails the test but still returns null, so the calling test goes on and
    // reports further failures.
    template <typename T> static T* find(QWidget& w, const QString& name)
    {
        T* child = w.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    static void press(QWidget& w, const QString& name)
    {
        QTest::mouseClick(find<QAbstractButton>(w, name), Qt::LeftButton);
    }
};

TEST_P(ReminderWindowTest, LookAheadsAreReadIntoOneTo31AndWrittenOnEveryClose)
{
    const struct {
        QString clientDays; // empty: the key is missing
        QString repairDays;
        int clientShown;
        int repairShown;
    } cases[]
        = {{{}, {}, 1, 1}, {u"40"_s, u"-3"_s, 31, 1}, {u"7"_s, u"12"_s, 7, 12}, {u"0"_s, u"abc"_s, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clientDays.toStdString() + "/" + c.repairDays.toStdString());
        // Deleting the file and reloading makes each case start with no saved keys.
        QFile::remove(ini->path());
        ini->reload();
        if (!c.clientDays.isEmpty()) {
            ini->writeString(u"set"_s, u"awokeday"_s, c.clientDays);
            ini->writeString(u"set"_s, u"awokeday1"_s, c.repairDays);
        }
        ReminderWindow w(*database);
        w.prepare();
        EXPECT_EQ(find<QSpinBox>(w, u"rseDate"_s)->value(), c.clientShown);
        EXPECT_EQ(find<QSpinBox>(w, u"rseDate1"_s)->value(), c.repairShown);
        EXPECT_FALSE(find<QCheckBox>(w, u"CheckBox1"_s)->isChecked());
    }

    ReminderWindow w(*database);
    w.prepare();
    w.show();
    find<QSpinBox>(w, u"rseDate"_s)->setValue(9);
    find<QSpinBox>(w, u"rseDate1"_s)->setValue(31);
    find<QCheckBox>(w, u"CheckBox1"_s)->setChecked(true);
    // Closing by the button hides the window and writes the three settings, and a reload reads
    // them back.
    press(w, u"btnClose"_s);
    EXPECT_FALSE(w.isVisible());
    ini->reload();
    EXPECT_EQ(ini->clientReminderDays(), 9);
    EXPECT_EQ(ini->repairReminderDays(), 31);
    EXPECT_TRUE(ini->remindAtStartup());

    // The close box too.
    w.show();
    find<QSpinBox>(w, u"rseDate"_s)->setValue(4);
    w.close();
    ini->reload();
    EXPECT_EQ(ini->clientReminderDays(), 4);
}

TEST_P(ReminderWindowTest, OverdueRowsComeFirstInAStrongColourAndDueTodayIsRed)
{
    addClient(u"OVER"_s, QDate(2024, 3, 1));
    addClient(u"TODAY"_s, QDate(2024, 3, 5));
    addClient(u"TOMORROW"_s, QDate(2024, 3, 6));
    addClient(u"LATER"_s, QDate(2024, 3, 10));
    addClient(u"STOPPED"_s, QDate(2024, 3, 5), true);
    addRepair(u"B-1"_s, u"TODAY"_s, QDate(2024, 2, 20));
    addRepair(u"B-2"_s, u"STOPPED"_s, QDate(2024, 3, 5));

    ReminderWindow w(*database);
    w.prepare();
    ReminderPage* clients = w.clientPage();
    // F_num is the number of days from today, so OVER on 03-01 is -4. LATER, 5 days out, is beyond
    // the look-ahead, and STOPPED is left out entirely.
    EXPECT_EQ(listed(clients), (QStringList {u"OVER:-4"_s, u"TODAY:0"_s, u"TOMORROW:1"_s}));
    // B-1 was due on 02-20, 14 days ago. B-2 belongs to the stopped client and is not listed,
    // although it is due today.
    EXPECT_EQ(listed(w.repairPage(), u"F_billCode"_s), QStringList {u"B-1:-14"_s});
    EXPECT_EQ(colour(clients, 0, Qt::BackgroundRole), QColor(178, 34, 34));
    EXPECT_EQ(colour(clients, 1, Qt::ForegroundRole), QColor(Qt::red));
    EXPECT_FALSE(clients->model()->index(2, 0).data(Qt::ForegroundRole).isValid());

    // With overdue rows off, OVER and the overdue B-1 both drop out, leaving the repair list
    // empty.
    find<QCheckBox>(w, u"cbOverdue"_s)->setChecked(false);
    EXPECT_EQ(listed(clients), (QStringList {u"TODAY:0"_s, u"TOMORROW:1"_s}));
    EXPECT_TRUE(listed(w.repairPage(), u"F_billCode"_s).isEmpty());
    // A look-ahead of 5 reaches 03-10 and brings in LATER.
    find<QSpinBox>(w, u"rseDate"_s)->setValue(5);
    EXPECT_EQ(listed(clients), (QStringList {u"TODAY:0"_s, u"TOMORROW:1"_s, u"LATER:5"_s}));
}

TEST_P(ReminderWindowTest, OnlyTheAdminSeesTheReportSettings)
{
    // Both spellings of the admin name show the design button, so the check ignores letter case.
    for (const auto& [name, shown] : {std::pair {u"Admin"_s, true}, {u"admin"_s, true}, {u"张三"_s, false}}) {
        database->login().currentOperator = name;
        ReminderWindow w(*database);
        w.prepare();
        EXPECT_EQ(find<QPushButton>(w, u"btnDesign"_s)->isVisibleTo(&w), shown) << name.toStdString();
    }
}

TEST_P(ReminderWindowTest, DealingWithAReminderRecordsTheVisitAndMovesTheDueDate)
{
    const qint64 id = addClient(u"TODAY"_s, QDate(2024, 3, 5));
    ReminderWindow w(*database);
    w.prepare();
    QSignalSpy changed(&w, &ReminderWindow::remindersChanged);
    w.clientPage()->grid()->setCurrentRow(0);

    // The first press, with no technician chosen, raises the prompt and leaves the dialog open.
    // The second press, after a technician and a note are set, accepts it.
    prompter.answerDialog([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"已处理"_s);
        press(d, u"Button1"_s);
        EXPECT_TRUE(prompter.wasShown(u"请选择维修人员！"_s));
        EXPECT_NE(d.result(), QDialog::Accepted);
        auto* technician = find<QComboBox>(d, u"cbbFWname"_s);
        EXPECT_GE(technician->findText(u"王五"_s), 0) << "offered from the dictionary";
        technician->setCurrentText(u"王五"_s);
        find<QPlainTextEdit>(d, u"memNote"_s)->setPlainText(u"换了滤网"_s);
        press(d, u"Button1"_s);
        return d.result();
    });
    press(w, u"btnDone"_s);

    // The client's 30-day cycle moves the due date from 03-05 to 04-04. A repair row is written
    // with the technician, linked to the client through F_mainID.
    EXPECT_EQ(clientDue(id), u"2024-04-04"_s);
    EXPECT_EQ(rows(u"select F_FWname, F_mainID from t_WXrec"_s),
        (QList<QStringList> {{u"王五"_s, QString::number(id)}}));
    EXPECT_TRUE(listed(w.clientPage()).isEmpty()) << "dealt with, due again in a month";
    EXPECT_TRUE(find<QLabel>(w, u"lblResult"_s)->text().contains(u"2024-04-04"_s));
    EXPECT_EQ(changed.count(), 1);
}

TEST_P(ReminderWindowTest, PostponingNeedsADateFromTodayAndANote)
{
    addClient(u"C1"_s, QDate(2030, 1, 1));
    const qint64 repair = addRepair(u"B-1"_s, u"C1"_s, QDate(2024, 3, 2));
    ReminderWindow w(*database);
    w.prepare();
    find<QTabWidget>(w, u"pcPages"_s)->setCurrentIndex(1);
    w.repairPage()->grid()->setCurrentRow(0);

    // 03-04 is before today and is refused. 03-20 is refused until a reason is typed, and only
    // then does the dialog accept.
    prompter.answerDialog([&](QDialog& d) {
        auto* date = find<DatePicker>(d, u"dtpNewDate"_s);
        date->setDate(QDate(2024, 3, 4));
        press(d, u"Button1"_s);
        EXPECT_TRUE(prompter.wasShown(u"推迟后的日期不能早于今天！"_s));
        date->setDate(QDate(2024, 3, 20));
        press(d, u"Button1"_s);
        EXPECT_TRUE(prompter.wasShown(u"请填写推迟的原因！"_s));
        EXPECT_NE(d.result(), QDialog::Accepted);
        find<QPlainTextEdit>(d, u"memNote"_s)->setPlainText(u"客户出差"_s);
        press(d, u"Button1"_s);
        return d.result();
    });
    press(w, u"btnPostpone"_s);

    // The new date goes to the repair's due date, and the reason is written to the follow-up
    // table.
    EXPECT_EQ(database->queryText(u"select F_WHendDate from t_WXrec where F_ID = :i"_s, {{u"i"_s, repair}})
                  .left(10),
        u"2024-03-20"_s);
    const QString history = database->queryText(u"select F_mem1 from t_HFrec"_s);
    EXPECT_TRUE(history.contains(u"客户出差"_s)) << history.toStdString();
    EXPECT_TRUE(listed(w.repairPage(), u"F_billCode"_s).isEmpty());
}

TEST_P(ReminderWindowTest, CalendarCountsEachDayAndListsTheDayClicked)
{
    addClient(u"OVER"_s, QDate(2024, 3, 1));
    addClient(u"A"_s, QDate(2024, 3, 20));
    addClient(u"B"_s, QDate(2024, 3, 20));
    addClient(u"APRIL"_s, QDate(2024, 4, 2));
    addRepair(u"B-1"_s, u"A"_s, QDate(2024, 3, 20));
    ReminderWindow w(*database);
    w.prepare();
    ReminderCalendar* calendar = w.calendarPage()->calendar();

    // Two clients and one repair fall due on 03-20. countText writes the counts as 客 and 修
    // followed by each number.
    const ReminderDay busy = calendar->day(QDate(2024, 3, 20));
    EXPECT_EQ(busy.clients, 2);
    EXPECT_EQ(busy.repairs, 1);
    EXPECT_EQ(ReminderCalendar::countText(busy), u"客2 修1"_s);
    EXPECT_EQ(calendar->day(QDate(2024, 3, 1)).clients, 1) << "still overdue";
    EXPECT_EQ(calendar->day(QDate(2024, 3, 6)).clients, 0);

    calendar->setSelectedDate(QDate(2024, 3, 20));
    QTableWidget* day = w.calendarPage()->dayList();
    ASSERT_EQ(day->rowCount(), 3);
    EXPECT_EQ(day->item(2, 0)->text(), u"维修"_s);
    // Client rows come first and the repair row last. Column 5 of a client row holds 15, the days
    // from 03-05 to 03-20.
    EXPECT_EQ(day->item(0, 5)->text(), u"15"_s);

    calendar->showNextMonth();
    EXPECT_EQ(calendar->day(QDate(2024, 4, 2)).clients, 1);
    // After moving to April, March days count nothing, because only the month on show is counted.
    EXPECT_EQ(calendar->day(QDate(2024, 3, 20)).clients, 0) << "only the month shown is counted";
}

TEST_P(ReminderWindowTest, ARowOpensItsCustomerThroughTheMainWindowsEditCommand)
{
    addClient(u"TODAY"_s, QDate(2024, 3, 5));
    const qint64 repairOwner = addClient(u"OWNER"_s, QDate(2030, 1, 1));
    addRepair(u"B-1"_s, u"OWNER"_s, QDate(2024, 3, 5));
    MainWindow main(*database);
    main.prepareShow();
    main.show();

    QStringList opened;
    auto editorAnswer = [&](QDialog& d) {
        opened << d.windowTitle() % u' ' % find<QLineEdit>(d, u"edtName"_s)->text();
        return 0;
    };
    // Command 402 opens the reminder window, and this answer drives it. A double-click on the
    // client row opens the first client editor. 定位到此记录 on the repair row opens the owner's editor
    // and ends the window.
    prompter.answerDialog([&](QDialog& d) {
        auto& w = static_cast<ReminderWindow&>(d);
        w.show();
        QTableView* view = w.clientPage()->grid()->view();
        w.clientPage()->model()->waitForLoaded();
        w.clientPage()->grid()->setCurrentRow(0);
        const QPoint cell = view->visualRect(view->model()->index(0, 1)).center();
        // The press makes the cell current before the double-click that opens the editor.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        find<QTabWidget>(w, u"pcPages"_s)->setCurrentIndex(1);
        w.repairPage()->grid()->setCurrentRow(0);
        find<QAction>(w, u"N3"_s)->trigger(); // 定位到此记录: then the window ends
        return d.result();
    });
    prompter.answerDialog(editorAnswer);
    prompter.answerDialog(editorAnswer);
    // Three answers are queued: the window and two editors. unanswered() being 0 shows each one
    // was used.
    EXPECT_TRUE(main.runCommand(402));

    EXPECT_EQ(opened, (QStringList {u"用户档案 - 修改 TODAY客户"_s, u"用户档案 - 修改 OWNER客户"_s}));
    EXPECT_EQ(main.clientList().currentClientId(), repairOwner);
    EXPECT_EQ(prompter.unanswered(), 0);
}

TEST_P(ReminderWindowTest, PrintsThePageShownAndNothingForAnEmptyList)
{
    ReminderWindow w(*database);
    w.prepare();
    press(w, u"btnPrint"_s);
    // With no rows, the print button opens no dialog at all.
    EXPECT_TRUE(prompter.shown().isEmpty()) << "an empty list prints nothing";

    addClient(u"DUE-1"_s, QDate(2024, 3, 5));
    addRepair(u"B-77"_s, u"DUE-1"_s, QDate(2024, 3, 6));
    press(w, u"btnRefresh"_s);
    QStringList printed;
    prompter.answerDialog([&](QDialog& d) {
        auto* preview = qobject_cast<ReportPreview*>(&d);
        EXPECT_NE(preview, nullptr);
        if (preview)
            printed << preview->templateName() % u' '
                    % QString::number(preview->document().plainText().contains(u"DUE-1"_s));
        return 0;
    });
    press(w, u"btnPrint"_s);
    find<QTabWidget>(w, u"pcPages"_s)->setCurrentIndex(1);
    prompter.answerDialog([&](QDialog& d) {
        auto* designer = qobject_cast<ReportDesigner*>(&d);
        EXPECT_NE(designer, nullptr);
        if (designer)
            printed << designer->templateName();
        return 0;
    });
    press(w, u"btnDesign"_s); // the fixture's operator is the admin
    // Page 0 prints with frAwokeFx, and its text contains the client code, which gives 1. Page 1
    // opens the designer on frAwokeFx1.
    EXPECT_EQ(printed, (QStringList {u"frAwokeFx 1"_s, u"frAwokeFx1"_s}));
}

TEST_P(ReminderWindowTest, WorksByKeyboardAlone)
{
    const qint64 id = addClient(u"TODAY"_s, QDate(2024, 3, 5));
    addClient(u"LATER"_s, QDate(2024, 3, 9));
    ReminderWindow w(*database);
    QList<qint64> opened;
    w.setOpenClient([&](qint64 clientId) {
        opened << clientId;
        return true;
    });
    w.prepare();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier); // 提前(&T)
    auto* lookAhead = find<QSpinBox>(w, u"rseDate"_s);
    EXPECT_TRUE(lookAhead->hasFocus());
    // Three steps up from the start value of 1 give 4, enough for LATER due on 03-09.
    QTest::keyClick(lookAhead, Qt::Key_Up, Qt::NoModifier, 0);
    QTest::keyClick(lookAhead, Qt::Key_Up);
    QTest::keyClick(lookAhead, Qt::Key_Up);
    EXPECT_EQ(listed(w.clientPage()), (QStringList {u"TODAY:0"_s, u"LATER:4"_s}));

    QTableView* view = w.clientPage()->grid()->view();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    // Return on the view calls the hook set by setOpenClient, passing the current row's client id,
    // rather than opening an editor.
    EXPECT_EQ(opened, QList<qint64> {id});

    prompter.answerDialog([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"已处理"_s);
        return 0;
    });
    QTest::keyClick(view, Qt::Key_D, Qt::AltModifier); // 已处理(&D): the button clicks a moment later
    QTRY_COMPARE_WITH_TIMEOUT(prompter.shown().size(), 1, 3000);
    EXPECT_EQ(prompter.unanswered(), 0);

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    ini->reload();
    // Escape closes the window, and closing writes the look-ahead of 4 set by the keys.
    EXPECT_EQ(ini->clientReminderDays(), 4);
}

INSTANTIATE_FOR_ENGINES(ReminderWindowTest);

} // namespace
