/*
 * Builds the main window around the customer list, the record panes below it and the shared
 * commands. Every numbered command is routed through runCommand, which refuses hidden commands and
 * recounts reminders after commands that change customers or records. The status bar holds five
 * labels (a caption, the operator, the list count, the clock, and a hint or the program title)
 * plus a reminder button. A one-second timer updates the clock and recounts reminders when the day
 * changes. The first show schedules the startup backup and optional reminder window once. An
 * application-wide event filter turns Ctrl+A/E/S into new, edit and delete, and Esc into close,
 * for widgets in this window.
 */
#include "ui/main/mainwindow.h"

#include "core/appini.h"
#include "core/autobackup.h"
#include "core/clientlist.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/reminders.h"
#include "core/startup.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clienteditor.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/clients/codedictionarywindow.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/main/recordpanes.h"
#include "ui/maintenance/backupprogress.h"
#include "ui/maintenance/backupwindow.h"
#include "ui/maintenance/companyinfowindow.h"
#include "ui/maintenance/dataclearingwindow.h"
#include "ui/operators/logindialog.h"
#include "ui/operators/operatorlistwindow.h"
#include "ui/operators/passwordchangedialog.h"
#include "ui/operators/permissions.h"
#include "ui/records/recordlistwindow.h"
#include "ui/reminders/reminderwindow.h"
#include "ui/reports/reportmanagerdialog.h"
#include "ui/reports/reportsources.h"
#include "ui/settings/connectiondialog.h"
#include "ui/settings/customsettingswindow.h"
#include "ui/shared/forms.h"
#include "ui/statistics/clientstatisticswindow.h"
#include "ui/statistics/distributionchartwindow.h"
#include "ui/statistics/recordstatisticswindow.h"
#include "ui/transfer/aboutbox.h"
#include "ui/transfer/importwizard.h"
#include "ui/transfer/mobileexportwindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{
// A control the operator types text into (an editable drop-down's line edit included).
bool isTextEntry(QWidget* w)
{
    // Spin boxes count as well, and an editable drop-down counts through its line edit, which is
    // the widget that receives the keys.
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w)
        || qobject_cast<QAbstractSpinBox*>(w);
}
} // namespace

MainWindow::MainWindow(Database& database, QWidget* parent)
    : QMainWindow(parent)
    , m_database(database)
    , m_commands(new MainCommands(this))
    , m_clientList(new ClientListView(database, this))
    , m_toolbar(new QToolBar(u"工具栏"_s, this))
    , m_clock(new QTimer(this))
    , m_reminderPanel(new QToolButton(this))
{
    setObjectName(u"FrmMain"_s);
    setWindowTitle(Product::title());
    placeWindow(this, 2);

    m_commands->buildMenus(menuBar());
    buildToolbar();

    // The record panes of the selected customer come below the list.
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_clientList);
    // RecordPanes and MainWindowReports take references to the commands and the list, so those
    // members must already exist, which the initializer list ensures.
    m_recordPanes = new RecordPanes(database, *m_commands, *m_clientList, split);
    split->addWidget(m_recordPanes);
    m_reports = std::make_unique<MainWindowReports>(database, *m_clientList, *m_recordPanes);
    // The list gets three parts of spare height to the panes' two.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    setCentralWidget(split);

    // 70, 120, 160 and 170 are minimum widths for panels 0–3. The 0 marks panel 4, which is
    // right-aligned with stretch 1 and takes all the remaining width.
    static const int widths[5] = {70, 120, 160, 170, 0};
    for (int i = 0; i < 5; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(u"StatusPanel%1"_s.arg(i));
        if (widths[i] > 0) {
            m_panels[i]->setMinimumWidth(widths[i]);
            statusBar()->addWidget(m_panels[i]);
        } else {
            m_panels[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            statusBar()->addWidget(m_panels[i], 1);
        }
    }
    // Due and overdue maintenance, a click away from the reminder window.
    m_reminderPanel->setObjectName(u"ReminderPanel"_s);
    m_reminderPanel->setAutoRaise(true);
    m_reminderPanel->setToolTip(u"打开业务提醒"_s);
    statusBar()->addPermanentWidget(m_reminderPanel);
    // The click goes through runCommand, so it does nothing when 402 is hidden;
    // updateReminderCounts hides the button then anyway.
    connect(m_reminderPanel, &QToolButton::clicked, this, [this] { runCommand(402); });
    m_panels[0]->setText(u" 当前用户"_s);
    m_panels[4]->setText(Product::title() % u"  "_s);
    connect(m_clientList, &ClientListView::countChanged, this,
        [this] { m_panels[2]->setText(m_clientList->countText()); });
    connect(m_clientList, &ClientListView::hintRequested, this, &MainWindow::showHint);

    // The grid's pop-up menu shares the commands.
    auto* popup = new QMenu(this);
    popup->setObjectName(u"pmClient"_s);
    // The popup holds the same QAction objects as the menus, so permission hiding removes these
    // items too.
    for (int code : {201, 207, 202, 203}) {
        popup->addAction(m_commands->action(code));
    }
    popup->addSeparator();
    for (int code : {204, 205, 206})
        popup->addAction(m_commands->action(code));
    popup->addSeparator();
    popup->addAction(m_commands->action(307));
    popup->addAction(m_commands->action(308));
    m_clientList->grid()->setPopupMenu(popup);
    // A double click edits through runCommand, so it does nothing without permission 202.
    connect(m_clientList->grid(), &DataGrid::rowDoubleClicked, this, [this] { runCommand(202); });

    bindCommands();
    m_clientList->setQueryDialog([this] { return runClientQueryDialog(m_database, this); });

    // tick fires every second, but only after prepareShow starts the timer.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::tick);
    // The window sees Ctrl+A, Ctrl+E, Ctrl+S and Esc before its controls do.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    // Detaches the filter installed on qApp in the constructor, since the application outlives the
    // window.
    qApp->removeEventFilter(this);
}

void MainWindow::buildToolbar()
{
    m_toolbar->setObjectName(u"ToolBar1"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setMovable(false);
    addToolBar(m_toolbar);
    m_toolbar->addAction(m_commands->byName(u"actReloginTool"_s));
    m_toolbar->addAction(m_commands->action(402));
    m_toolbar->addAction(m_commands->byName(u"actRefresh"_s));
    m_toolbar->addSeparator();
    for (int code : {208, 209, 210})
        m_toolbar->addAction(m_commands->action(code));
    m_toolbar->addSeparator();
    for (int code : {201, 207, 202, 203})
        m_toolbar->addAction(m_commands->action(code));
    m_toolbar->addSeparator();
    m_toolbar->addAction(m_commands->byName(u"actClose"_s));
    QAction* toolbarTick = m_commands->byName(u"actToolbar"_s);
    // Unchecking 工具栏 or 状态栏 in the view menu hides the matching bar; checking it shows the bar
    // again.
    connect(toolbarTick, &QAction::toggled, m_toolbar, &QWidget::setVisible);
    connect(m_commands->byName(u"actStatusbar"_s), &QAction::toggled, statusBar(), &QWidget::setVisible);
}

void MainWindow::bindCommands()
{
    MainCommands& c = *m_commands;
    auto on = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    // Every numbered command goes through runCommand, so a hidden command never runs.
    for (const MainCommands::Def& def : MainCommands::permissionTable()) {
        const int code = def.code;
        // code is captured by value, so each lambda keeps its own code.
        on(c.action(code), [this, code] { runCommand(code); });
    }
    on(c.byName(u"actExit"_s), [this] { close(); });
    on(c.byName(u"actClose"_s), [this] { close(); });
    on(c.byName(u"actRefresh"_s), [this] {
        m_clientList->refresh();
        updateReminderCounts();
    });
    on(c.byName(u"actClearEmpty"_s), [this] {
        // This command does not go through runCommand, so it checks visibility itself; that
        // visibility follows 501.
        if (m_commands->byName(u"actClearEmpty"_s)->isVisible())
            clearEmptyClients();
    });
    on(c.byName(u"actRelogin"_s), [this] { changeOperator(); });
    on(c.byName(u"actReloginTool"_s), [this] { changeOperator(); });
    on(c.byName(u"actCalculator"_s), [this] {
        startDesktopProgram({u"gnome-calculator"_s, u"kcalc"_s, u"galculator"_s, u"qalculate-gtk"_s,
                                u"mate-calc"_s, u"xcalc"_s},
            u"计算器"_s);
    });
    on(c.byName(u"actNotepad"_s), [this] {
        startDesktopProgram({u"gnome-text-editor"_s, u"gedit"_s, u"kate"_s, u"kwrite"_s, u"mousepad"_s,
                                u"pluma"_s, u"xed"_s, u"leafpad"_s},
            u"文本编辑器"_s);
    });
    on(c.byName(u"actHelp"_s), [this] {
        // Names are tried in order in each folder. help.CHM comes before help.chm, which differ on
        // case-sensitive file systems.
        openDocumentBeside({u"help.CHM"_s, u"help.chm"_s, u"help.html"_s, u"help.pdf"_s});
    });
    on(c.byName(u"actReadme"_s), [this] { openDocumentBeside({u"readme.txt"_s}); });
    on(c.byName(u"actWhatsNew"_s), [this] { openDocumentBeside({u"whatisnew.txt"_s}); });
    on(c.byName(u"actAbout"_s), [this] { runAboutBox(m_database, this); });
    // Items without a function of their own stay visible but cannot be chosen.
    c.byName(u"actNavTree"_s)->setEnabled(false);
    c.byName(u"actFaq"_s)->setEnabled(false);
}

bool MainWindow::runCommand(int code)
{
    QAction* action = m_commands->action(code);
    // An unknown code (nullptr) or a command hidden by permissions returns false without running
    // anything. editClientById passes this result on to the reminder window.
    if (!action || !action->isVisible())
        return false;
    switch (code) {
    case 201:
        // A new customer uses editor mode 0; copyOrEdit passes 1 for edit and 2 for copy.
        openClientEditor(m_database, *m_clientList, 0);
        break;
    case 202:
    case 207:
        copyOrEdit(code);
        break;
    case 104:
        runCodeDictionary(m_database);
        break;
    case 102:
        runPasswordChange(m_database);
        break;
    case 103:
        runOperatorAdmin(m_database);
        break;
    case 106:
        runCustomSettings(m_database, *m_clientList);
        break;
    case 208:
    case 209:
    case 210: {
        static const RecordKind kinds[] = {RecordKind::Repair, RecordKind::FollowUp, RecordKind::Complaint};
        // code − 208 indexes 0–2: 208 opens repairs, 209 follow-ups and 210 complaints.
        openRecordList(m_database, kinds[code - 208]);
        m_recordPanes->reopen(); // the list may have changed the current customer's records
        break;
    }
    case 203:
        deleteClient();
        break;
    case 204: {
        const QString sort = arrangeRows(m_database, *m_clientList->grid());
        m_clientList->grid()->clearSortMarks();
        // The dialog's order replaces any column-header sort, so the marks are cleared. An empty
        // result falls back to F_code ascending.
        m_clientList->model()->setOrderBy(sort.isEmpty() ? u"F_code ASC"_s : sort);
        break;
    }
    case 205:
        chooseGridColumns(m_database, *m_clientList->grid());
        break;
    case 206:
        askAndSaveGridLayout(m_database, *m_clientList->grid(), u"clientmain"_s);
        break;
    case 301:
        exportGridToExcel(m_database, *m_clientList->grid(), u"客户服务记录列表"_s, true);
        break;
    case 302:
        openReportManager(m_database, *m_reports, this);
        break;
    case 303:
    case 304:
    case 305:
    case 306:
    case 308:
        printCurrentClient(code);
        break;
    case 307: {
        const SqlPagedModel* list = m_clientList->model();
        // The export takes the list's current ordered statement and its parameters, so it covers
        // the rows of the current search.
        runMobileExport(m_database, {list->orderedStatement(), list->params()}, this);
        break;
    }
    case 401:
        openDistributionChart(m_database);
        break;
    case 402:
        openReminders();
        break;
    case 403:
    case 404:
    case 405:
    case 406: {
        static const ClientStatKind kinds[] = {ClientStatKind::Service, ClientStatKind::Totals,
            ClientStatKind::Installation, ClientStatKind::Gifts};
        // code − 403 picks the kind: 403 Service, 404 Totals, 405 Installation, 406 Gifts.
        openClientStatistics(m_database, kinds[code - 403]);
        break;
    }
    case 407:
    case 408:
        openRecordStatistics(m_database, code == 407 ? RecordStatKind::Visits : RecordStatKind::Complaints);
        break;
    case 101:
        runCompanyInfo(m_database);
        break;
    case 501:
        if (runImportWizard(m_database, this))
            m_clientList->refresh();
        break;
    case 502:
        runDataClearing(m_database);
        break;
    case 503:
        // A restore replaced the data, so login state, list, panes and counts are all read again.
        if (runBackupWindow(m_database, this))
            dataReplaced();
        break;
    case 504:
        if (runConnectionSettings(m_database, this))
            closeWithoutAsking(); // the program has started again on the new connection
        break;
    case 105:
        // Code 105 has a case of its own so that it never reaches notFinished.
        break; // a permission without a command of its own
    default:
        notFinished();
        break;
    }
    // Saves and deletes of customers and records may change what falls due.
    static const QList<int> changing {201, 202, 203, 207, 208, 209, 210, 402};
    if (changing.contains(code))
        updateReminderCounts();
    return true;
}

void MainWindow::printCurrentClient(int code)
{
    // Each print code maps to a report template name; runCommand passes only these five codes.
    static const QHash<int, QString> templates {{303, u"frCltXianqing"_s}, {304, u"frCltList"_s},
        {305, u"frCltXingFeng"_s}, {306, u"frCltBiaoqian"_s}, {308, u"frKhxsPGD"_s}};
    // An empty list prints nothing.
    m_reports->preview(templates.value(code), this);
}

void MainWindow::bindReminderWindow(ReminderWindow& window)
{
    // Opening a customer from a reminder goes through editClientById, so it needs edit permission
    // and the customer must be in the current list.
    window.setOpenClient([this](qint64 clientId) { return editClientById(clientId); });
    connect(&window, &ReminderWindow::remindersChanged, this, [this] {
        updateReminderCounts();
        m_recordPanes->reopen(); // a recorded visit is a repair record of the customer
    });
}

void MainWindow::openReminders()
{
    // The window lives on the stack and is destroyed when openReminders returns after execDialog.
    ReminderWindow window(m_database, this);
    bindReminderWindow(window);
    window.setModal(true);
    window.prepare();
    m_database.prompter().execDialog(window);
}

void MainWindow::openStartupReminders()
{
    // The flag makes this run only once, however often showEvent fires.
    if (m_startupDone)
        return;
    m_startupDone = true;
    // The backup runs before the reminders, and it runs even when reminders at startup are turned
    // off.
    runStartupBackup();
    if (!m_database.ini().remindAtStartup())
        return;
    // Non-modal and kept on top, so the operator can work in the main window while it is open.
    m_startupReminders = new ReminderWindow(m_database, this);
    m_startupReminders->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_startupReminders->setModal(false);
    bindReminderWindow(*m_startupReminders);
    m_startupReminders->prepare();
    // It is shown first and closed straight away when both its lists are empty.
    m_startupReminders->show();
    // Nothing is lost: either list with rows keeps the window open.
    if (m_startupReminders->clientRowCount() == 0 && m_startupReminders->repairRowCount() == 0)
        m_startupReminders->close();
}

void MainWindow::runStartupBackup()
{
    StartupBackup backup(m_database);
    BackupProgressDialog progress(u"正在自动备份数据...."_s, this);
    if (backup.run(progress.callback()) == StartupBackup::Outcome::Written)
        showHint(u"已自动备份到 "_s + QDir::toNativeSeparators(backup.file()));
}

void MainWindow::dataReplaced()
{
    // The restored data has its own operators, permissions and company name: the login reads them again.
    if (!reloadLoginState(m_database, m_commands)) {
        // When the logged-in operator is missing from the restored data, the message names them
        // and the program closes without asking.
        m_database.prompter().showMessage(
            u"恢复后的数据中没有操作员“%1”，程序将关闭，请重新启动并登录。"_s.arg(
                m_database.login().currentOperator),
            MessKind::Warning);
        closeWithoutAsking();
        return;
    }
    m_clientList->refresh();
    m_recordPanes->reopen();
    updateReminderCounts();
}

bool MainWindow::editClientById(qint64 clientId)
{
    QAction* edit = m_commands->action(202);
    if (!edit->isVisible())
        return false;
    // Loading finishes before the lookup so the search covers the whole list. A customer not in
    // the current list gives row −1 and false.
    m_clientList->model()->waitForLoaded();
    const int row = m_clientList->model()->findRow(u"F_ID"_s, clientId);
    if (row < 0)
        return false;
    // Making the row current is what points the 202 editor at this customer.
    m_clientList->grid()->setCurrentRow(row);
    return runCommand(202);
}

void MainWindow::updateReminderCounts()
{
    // The button follows permission 402 on every recount.
    m_reminderPanel->setVisible(m_commands->action(402)->isVisible());
    // Remembering the day lets tick notice when the date changes.
    m_countsDay = m_database.clock().today();
    ReminderCounts counts;
    QString error;
    if (!countReminders(m_database, counts, &error)) {
        // A status bar does not pop up messages; the panel says it could not count.
        qWarning("reminder counts failed: %s", qPrintable(error));
        m_reminderPanel->setText(u"今日到期 ? · 逾期 ?"_s);
        return;
    }
    m_reminderPanel->setText(reminderStatusText(counts));
    // Shown red and bold when anything is overdue; otherwise the style sheet is cleared.
    m_reminderPanel->setStyleSheet(
        counts.overdue() > 0 ? u"color: #b22222; font-weight: bold;"_s : QString());
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The base class shows the window first. A zero-delay timer then runs the startup work from
    // the event loop, once the window is on screen.
    QMainWindow::showEvent(event);
    // After the main window is on screen, as the operator sees it.
    if (!m_startupDone)
        QTimer::singleShot(0, this, &MainWindow::openStartupReminders);
}

void MainWindow::notFinished()
{
    m_database.prompter().showMessage(u"该功能尚未完成"_s, MessKind::Information);
}

void MainWindow::copyOrEdit(int code)
{
    // Both copy (207) and edit (202) need a row. With an empty list there is only a message:
    // information for copy, error for edit.
    if (m_clientList->count() == 0) {
        if (code == 207)
            m_database.prompter().showMessage(u"售后记录是空，不能复制！"_s, MessKind::Information);
        else
            m_database.prompter().showMessage(u"此表为空，没有售后记录需要修改！"_s, MessKind::Error);
        return;
    }
    openClientEditor(m_database, *m_clientList, code == 202 ? 1 : 2);
}

void MainWindow::deleteClient()
{
    // Nothing happens when the list is empty or has no current customer (−1).
    if (m_clientList->count() == 0 || m_clientList->currentClientId() < 0)
        return;
    const QString name = m_clientList->currentValue(u"F_name"_s).toString();
    // An answer of 2 stops the delete; any other answer goes on.
    if (m_database.prompter().showMessage(
            u"删除当前售后记录，将删除当前记录所有相关内容，\n真的要删除当前用户"_s % name
                % u" 的售后记录吗？"_s,
            MessKind::RiskyQuestion)
        == 2)
        return;
    QString why;
    if (!deleteClientWithRecords(m_database, m_clientList->currentClientId(), &why)) {
        qWarning("customer delete failed: %s", qPrintable(why));
        m_database.prompter().showMessage(u"操作失败，请检查连接..."_s, MessKind::Error);
        return;
    }
    // The row index is saved before the refresh so the selection lands near the deleted row.
    // Deleting row 5 of six leaves five rows, and qMin(5, 4) selects row 4, the new last row.
    const int row = m_clientList->grid()->currentRow();
    // Whatever the search (the advanced one included), the deleted customer leaves the list.
    m_clientList->refresh();
    // count() must reflect the reloaded list before the row is clamped.
    m_clientList->model()->waitForLoaded();
    if (m_clientList->count() > 0)
        m_clientList->grid()->setCurrentRow(qMin(row, m_clientList->count() - 1));
}

void MainWindow::clearEmptyClients()
{
    // When removal reports failure, the list and message are left alone.
    if (!removeEmptyClients(m_database))
        return;
    m_clientList->refresh(); // the removed rows leave the list
    m_database.prompter().showMessage(u"清除客户空行成功！"_s, MessKind::Warning);
}

void MainWindow::startDesktopProgram(const QStringList& candidates, const QString& what)
{
    // The first candidate found on PATH is the only one started; if it fails, no other is tried.
    // When none is found, the message suggests the first candidate.
    for (const QString& program : candidates) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty()) {
            if (!m_database.prompter().startProgram(path, {}))
                m_database.prompter().showMessage(u"无法启动%1程序：%2"_s.arg(what, path), MessKind::Error);
            return;
        }
    }
    m_database.prompter().showMessage(
        u"系统中没有找到%1程序，请先安装（例如 %2）。"_s.arg(what, candidates.first()), MessKind::Warning);
}

void MainWindow::openDocumentBeside(const QStringList& names)
{
    // Folders are searched in order: the program's folder, the ini file's folder, then the current
    // directory. The first existing file wins.
    const QStringList folders {QCoreApplication::applicationDirPath(),
        QFileInfo(m_database.ini().path()).absolutePath(), QDir::currentPath()};
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QFileInfo file(QDir(folder).filePath(name));
            if (file.isFile()) {
                if (!m_database.prompter().openDocument(QUrl::fromLocalFile(file.absoluteFilePath())))
                    m_database.prompter().showMessage(
                        u"无法打开文件：%1"_s.arg(QDir::toNativeSeparators(file.absoluteFilePath())),
                        MessKind::Error);
                return;
            }
        }
    }
    // Callers always pass at least one name, which names.first() requires.
    m_database.prompter().showMessage(u"没有找到文件 %1。"_s.arg(names.first()), MessKind::Warning);
}

void MainWindow::changeOperator()
{
    // When the login is cancelled or fails, nothing about the current operator changes.
    if (!showLogin(m_database, m_commands, 1))
        return;
    // The new operator may see other customers and may have other commands.
    m_panels[1]->setText(u' ' % m_database.login().currentOperator);
    m_clientList->operatorChanged();
    m_recordPanes->reopen();
    updateReminderCounts();
}

void MainWindow::showHint(const QString& text)
{
    // The hint takes the place of the program's name in the status bar for a while.
    m_panels[4]->setText(text % u"  "_s);
    // After 10 s the title comes back only if this same hint is still shown, so an older timer
    // never cuts a newer hint short.
    QTimer::singleShot(10000, this, [this, text] {
        if (m_panels[4]->text() == text % u"  "_s)
            m_panels[4]->setText(Product::title() % u"  "_s);
    });
}

void MainWindow::prepareShow()
{
    setWindowTitle(Product::title() % u' ' % Product::version());
    m_panels[1]->setText(u' ' % m_database.login().currentOperator);
    m_database.display().backupMode = m_database.ini().backupSchedule();
    // Calling tick once fills the clock panel before the timer's first second. m_countsDay stays
    // invalid until updateReminderCounts, so tick does not recount yet.
    tick();
    m_clock->start();
    m_clientList->prepareShow();
    m_recordPanes->prepareShow();
    updateReminderCounts();
}

void MainWindow::tick()
{
    m_panels[3]->setText(u' ' % m_database.clock().now().toString(u"yyyy-MM-dd hh:mm:ss"_s));
    // At midnight what was due yesterday becomes overdue.
    if (m_countsDay.isValid() && m_countsDay != m_database.clock().today())
        updateReminderCounts();
}

void MainWindow::closeWithoutAsking()
{
    // The flag makes closeEvent skip the exit question; it is never cleared, so the window closes.
    m_forceClose = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Answer 1 confirms the exit and stops the clock; any other answer ignores the close, and the
    // window stays open.
    if (m_forceClose
        || m_database.prompter().showMessage(
               u"真的要退出“"_s % Product::title() % u"”软件吗？"_s, MessKind::Question)
            == 1) {
        m_clock->stop();
        event->accept();
        return;
    }
    event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses and shortcut overrides of widgets in this window are handled. Everything
    // else, including keys in separate dialog windows, passes on unchanged.
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int code = 0;
    // Exactly Ctrl is required, so Ctrl+Shift+E does nothing here. Ctrl+S maps to delete (203) and
    // Ctrl+E to edit (202).
    if (key->modifiers() == Qt::ControlModifier) {
        // In a text box Ctrl+A is the box's own key: select all.
        if (key->key() == Qt::Key_A && !isTextEntry(static_cast<QWidget*>(watched)))
            code = 201;
        else if (key->key() == Qt::Key_E)
            code = 202;
        else if (key->key() == Qt::Key_S)
            code = 203;
    }
    const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    if (!code && !escape)
        return QMainWindow::eventFilter(watched, event);
    // One key press arrives twice, first as an override and then as a press. The override is only
    // claimed, and the command runs on the press, so it runs once.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept(); // keep the key from the focused control; it arrives here as a key press
        return true;
    }
    // Esc goes through close(), so closeEvent still asks before quitting.
    if (escape)
        close();
    else
        runCommand(code);
    return true;
}
