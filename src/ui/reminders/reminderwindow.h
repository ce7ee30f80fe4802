#pragma once

#include "core/reminders.h"

#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class ReminderCalendarPage;
class ReminderPage;
class Database;

// "业务提醒": the customers and the repair records whose periodic maintenance falls due within each
// list's look-ahead, the overdue ones first, and a month calendar of due work. From here the operator
// opens a reminded customer, records the maintenance visit (已处理), moves a due date (推迟…), prints
// and exports a list. The look-aheads and the start-up tick are read from config.ini when the window
// is prepared and written back whenever it closes.
class ReminderWindow : public QDialog
{
    Q_OBJECT
public:
    explicit ReminderWindow(Database& database, QWidget* parent = nullptr);

    // Opens a customer's editor by its F_ID, as the main window does for its own list; gives false
    // when the customer is not in the main list or the operator may not edit customers.
    using OpenClient = std::function<bool(qint64 clientId)>;
    void setOpenClient(OpenClient open) { m_openClient = std::move(open); }

    // Reads the settings, runs both lists and the calendar, and shows 报表设置 to the admin only.
    void prepare();
    // 刷新(&R): both lists and the calendar again.
    void refresh();
    // Rows of each list once loaded.
    int clientRowCount() const;
    int repairRowCount() const;

    ReminderPage* clientPage() const { return m_clientPage; }
    ReminderPage* repairPage() const { return m_repairPage; }
    ReminderCalendarPage* calendarPage() const { return m_calendarPage; }

    // The row under the cursor of the list shown: opens its customer (double click, Enter).
    void openCurrentClient();
    // "定位到此记录": the same, then the window opened from the menu ends with OK.
    void locateCurrentClient();
    // "已处理" and "推迟…" on the row under the cursor of the list shown.
    void markDone();
    void postpone();
    // 打印(&P) and 报表设置 of the list shown.
    void printList(bool design);
    void exportList();

    // Every way of closing writes the settings.
    void done(int result) override;

Q_SIGNALS:
    // A due date moved or a visit was recorded: the counts and lists elsewhere may change.
    void remindersChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildButtons();
    void buildMenu();
    void bindPage(ReminderPage* page);
    void runPage(ReminderPage* page);
    void writeSettings();
    // The list page shown; null on the calendar page.
    ReminderPage* currentPage() const;
    bool openClient(qint64 clientId);
    void finishChange(const ReminderResult& result, ReminderPage* page);
    void pageChanged();

    Database& m_database;
    OpenClient m_openClient;
    bool m_prepared = false;

    // Components, by the names the system gives them (also their object names).
    QTabWidget* m_pcPages;
    ReminderPage* m_clientPage;
    ReminderPage* m_repairPage;
    ReminderCalendarPage* m_calendarPage;
    QCheckBox* m_checkBox1; // "每次启动弹出提醒窗口"
    QCheckBox* m_cbOverdue; // "显示逾期未处理"
    QLabel* m_lblResult;
    QPushButton* m_btnDone;
    QPushButton* m_btnPostpone;
    QPushButton* m_btnRefresh;
    QPushButton* m_btnDesign;
    QPushButton* m_btnPrint;
    QPushButton* m_btnExport;
    QPushButton* m_btnClose;
    QMenu* m_popupMenu;
    QAction* m_miFieldList;
    QAction* m_miSaveLayout;
    QAction* m_miLocate;
};
