/*
 * Tests how the main window raises business reminders at startup and in its status bar, once per
 * database engine. The fixture inserts customers and repair records with end dates near the
 * fixture's clock. Each test builds a MainWindow and calls prepareShow, show and then
 * openStartupReminders, or reads the ReminderPanel button instead. Dialogs that open along the way
 * are answered in advance through the prompter, in the order they will appear.
 */
#include "grids/datagrid.h"
#include "support/testdatabase.h"
#include "ui/main/maincommands.h"
#include "ui/main/mainwindow.h"
#include "ui/reminders/reminderpage.h"
#include "ui/reminders/reminderwindow.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// Today is 2024-03-05 (the fixture's clock).
class StartupReminders : public EngineTest
{
protected:
    // Inserts a customer whose contract ends on due, using the same text as both code and name;
    // F_WH is true, F_WHdate is 30 and F_useFlag is false.
    void addClient(const QString& code, const QDate& due)
    {
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_WH, F_WHdate, F_WHendDate, "
                                      "F_useFlag) values (:c, :c, true, 30, :d, false)"_s,
            {{u"c"_s, code}, {u"d"_s, due}}));
    }
    // Adds a repair record for clientCode with its own end date, so a repair can be due while its
    // customer's contract is not.
    void addRepair(const QString& clientCode, const QDate& due)
    {
        ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_cltcode, F_WH, F_WHdate, F_WHendDate) "
                                      "values (:c, true, 90, :d)"_s,
            {{u"c"_s, clientCode}, {u"d"_s, due}}));
    }
};

// The window stays open while either list has rows; it closes at once only when both are empty.
TEST_P(StartupReminders, TheStartupWindowStaysOpenWhileEitherListHasRows)
{
    // Each case says which list gets a due row and whether the reminder window must still be
    // visible after openStartupReminders.
    const struct {
        const char* name;
        bool clientDue;
        bool repairDue;
        bool open;
    } cases[] = {{"nothing due", false, false, false}, {"only a repair due", false, true, true},
        {"only a customer due", true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied for each case, so rows from the previous iteration cannot affect
        // the lists.
        ASSERT_TRUE(database->execSql(u"delete from t_WXrec"_s));
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        // The repair's customer has its own contract far ahead.
        addClient(u"OWNER"_s, QDate(2030, 1, 1));
        if (c.clientDue)
            addClient(u"DUE"_s, QDate(2024, 3, 5));
        if (c.repairDue)
            addRepair(u"OWNER"_s, QDate(2024, 3, 6));
        // The setting is turned on here; without it no reminder window object is created at all,
        // as the next test shows.
        ini->setRemindAtStartup(true);
        MainWindow w(*database);
        w.prepareShow();
        w.show();
        w.openStartupReminders();
        // The window object exists even when nothing is due; only its visibility differs between
        // the cases.
        ASSERT_NE(w.startupReminders(), nullptr);
        EXPECT_EQ(w.startupReminders()->isVisible(), c.open);
        // In every case the window is non-modal and kept on top.
        EXPECT_FALSE(w.startupReminders()->isModal());
        EXPECT_TRUE(w.startupReminders()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

TEST_P(StartupReminders, WithoutTheSettingNoWindowOpens)
{
    addClient(u"DUE"_s, QDate(2024, 3, 5));
    MainWindow w(*database);
    w.prepareShow();
    w.show();
    w.openStartupReminders();
    EXPECT_EQ(w.startupReminders(), nullptr);
}

TEST_P(StartupReminders, StatusBarCountsDueAndOverdueAndOpensTheWindow)
{
    // Expected counts: the TODAY customer and the TODAY repair both end on the fixture day (2
    // due), and OVER ended a month earlier (1 overdue).
    addClient(u"TODAY"_s, QDate(2024, 3, 5));
    addClient(u"OVER"_s, QDate(2024, 2, 1));
    addRepair(u"TODAY"_s, QDate(2024, 3, 5));
    MainWindow w(*database);
    w.prepareShow();
    w.show();
    auto* panel = w.findChild<QToolButton*>(u"ReminderPanel"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), u"今日到期 2 · 逾期 1"_s);

    // Dealing with a reminder in the window opened from the panel changes the counts.
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('fwname', '王五')"_s));
    // The first queued answer handles the ReminderWindow opened by the panel click. Its postpone()
    // opens a second dialog, which the next queued answer fills.
    prompter.answerDialog([&](QDialog& d) {
        auto& reminders = static_cast<ReminderWindow&>(d);
        EXPECT_EQ(d.windowTitle(), u"业务提醒"_s);
        reminders.clientPage()->grid()->setCurrentRow(0); // the overdue row comes first
        reminders.postpone();
        return 0;
    });
    // The postpone dialog gets a note in memNote and is accepted; its result is what the reminder
    // window receives.
    prompter.answerDialog([](QDialog& d) {
        d.findChild<QPlainTextEdit*>(u"memNote"_s)->setPlainText(u"客户要求"_s);
        d.accept();
        return d.result();
    });
    QTest::mouseClick(panel, Qt::LeftButton);
    // Postponing the overdue customer moves overdue from 1 to 0, while due today stays at 2.
    EXPECT_EQ(panel->text(), u"今日到期 2 · 逾期 0"_s);

    // A hidden 业务提醒 command hides the panel too.
    w.commands().action(402)->setVisible(false);
    // The counts are recomputed explicitly so the panel picks up the action's new visibility.
    w.updateReminderCounts();
    EXPECT_TRUE(panel->isHidden());
}

INSTANTIATE_FOR_ENGINES(StartupReminders);

} // namespace
