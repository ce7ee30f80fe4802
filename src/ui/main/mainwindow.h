#pragma once

#include <QDate>
#include <QMainWindow>
#include <memory>

class ClientListView;
class MainCommands;
class MainWindowReports;
class QLabel;
class QTimer;
class QToolBar;
class RecordPanes;
class ReminderWindow;
class QToolButton;
class Database;

// The main window: menus and toolbar bound to the command registry, the customer list, the status
// bar with its clock, and the closing question. The list, the commands and the record panes are
// their own classes; this window wires them together.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(Database& database, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainCommands& commands() const { return *m_commands; }
    ClientListView& clientList() const { return *m_clientList; }

    // What the window does when it is first shown after the login.
    void prepareShow();
    // Closing asks first; this closes without asking.
    void closeWithoutAsking();
    // Runs a command the way a menu item does: only while it is visible.
    bool runCommand(int code);

    // Runs once, when the window is first shown: the start-up backup on the schedule of [config] ibak,
    // then, with [set] awokeflag set, the reminder window, modeless and on top; it closes at once only
    // when both of its lists are empty.
    void openStartupReminders();
    // The start-up reminder window (null when none was opened); it lives until the end of the run.
    ReminderWindow* startupReminders() const { return m_startupReminders; }
    // The customer's editor through 修改 (Action202), when the list holds the customer and the
    // command is visible.
    bool editClientById(qint64 clientId);
    // "今日到期 N · 逾期 M" in the status bar, read again.
    void updateReminderCounts();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildToolbar();
    void bindCommands();
    void tick();
    void notFinished();
    void printCurrentClient(int code);
    void copyOrEdit(int code);
    void deleteClient();
    void clearEmptyClients();
    void startDesktopProgram(const QStringList& candidates, const QString& what);
    void openDocumentBeside(const QStringList& names);
    void changeOperator();
    void showHint(const QString& text);
    void openReminders();
    void runStartupBackup();
    // After a restore: every list read again from the restored data.
    void dataReplaced();
    void bindReminderWindow(ReminderWindow& window);

    Database& m_database;
    MainCommands* m_commands;
    ClientListView* m_clientList;
    RecordPanes* m_recordPanes = nullptr;
    std::unique_ptr<MainWindowReports> m_reports;
    QToolBar* m_toolbar;
    QLabel* m_panels[5];
    QTimer* m_clock;
    QToolButton* m_reminderPanel;
    ReminderWindow* m_startupReminders = nullptr;
    QDate m_countsDay; // the day the reminder counts were read for
    bool m_startupDone = false;
    bool m_forceClose = false;
};
