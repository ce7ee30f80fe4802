/*
 * Shows business reminders as a dialog with tabs on its right side: two list pages, for customers
 * and repair records, and the due calendar. prepare must run before any list loads. It sets the
 * start-up box and the look-ahead values from the ini file, loads the stored layouts, sets
 * m_prepared and refreshes; until then runPage does nothing. The buttons and the grid menu act on
 * the current list page. Marking done and postponing first ask through a dialog, then call the
 * reminder engine with the row's id and version, and finishChange reports the outcome. Every close
 * writes the settings back.
 */
#include "ui/reminders/reminderwindow.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdata.h"
#include "ui/reminders/remindercalendarpage.h"
#include "ui/reminders/reminderdonedialog.h"
#include "ui/reminders/reminderpage.h"
#include "ui/reminders/reminderpostponedialog.h"
#include "ui/reports/reportwindows.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

QPushButton* button(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // No button is auto-default, so a button with focus does not become the dialog's default for
    // Return.
    b->setAutoDefault(false);
    return b;
}

} // namespace

ReminderWindow::ReminderWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_pcPages(new QTabWidget(this))
    , m_clientPage(new ReminderPage(database, ReminderKind::Client, this))
    , m_repairPage(new ReminderPage(database, ReminderKind::Repair, this))
    , m_calendarPage(new ReminderCalendarPage(database, this))
    , m_checkBox1(new QCheckBox(u"每次启动弹出提醒窗口"_s, this))
    , m_cbOverdue(new QCheckBox(u"显示逾期未处理(&O)"_s, this))
    , m_lblResult(new QLabel(this))
{
    setObjectName(u"frmAwokeGl"_s);
    setWindowTitle(u"业务提醒"_s);
    m_pcPages->setObjectName(u"pcPages"_s);
    m_pcPages->setTabPosition(QTabWidget::East);
    m_pcPages->addTab(m_clientPage, m_clientPage->tabText());
    m_pcPages->addTab(m_repairPage, m_repairPage->tabText());
    m_pcPages->addTab(m_calendarPage, u" 到期日历  "_s);
    m_checkBox1->setObjectName(u"CheckBox1"_s);
    m_cbOverdue->setObjectName(u"cbOverdue"_s);
    // Overdue rows are shown until the operator unticks the box.
    m_cbOverdue->setChecked(true);
    m_lblResult->setObjectName(u"lblResult"_s);

    QWidget* buttons = buildButtons();
    buildMenu();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pcPages, 1);
    layout->addWidget(m_lblResult);
    layout->addWidget(buttons);
    resize(960, 560);

    bindPage(m_clientPage);
    bindPage(m_repairPage);
    // Toggling the overdue box reruns both lists, not only the one on screen.
    connect(m_cbOverdue, &QCheckBox::toggled, this, [this] {
        runPage(m_clientPage);
        runPage(m_repairPage);
    });
    connect(m_pcPages, &QTabWidget::currentChanged, this, &ReminderWindow::pageChanged);
    // A calendar row opens its customer through the same path as a list row.
    connect(m_calendarPage, &ReminderCalendarPage::clientRequested, this, &ReminderWindow::openClient);
}

QWidget* ReminderWindow::buildButtons()
{
    auto* bar = new QWidget(this);
    m_btnDone = button(u"btnDone"_s, u"已处理(&D)"_s, bar);
    m_btnPostpone = button(u"btnPostpone"_s, u"推迟(&L)…"_s, bar);
    m_btnRefresh = button(u"btnRefresh"_s, u"刷新(&R)"_s, bar);
    m_btnDesign = button(u"btnDesign"_s, u"报表设置"_s, bar);
    m_btnPrint = button(u"btnPrint"_s, u"打印(&P)"_s, bar);
    m_btnExport = button(u"btnExport"_s, u"导出(&E)"_s, bar);
    m_btnClose = button(u"btnClose"_s, u"关闭(&C)"_s, bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_checkBox1);
    row->addWidget(m_cbOverdue);
    row->addStretch(1);
    for (QPushButton* b :
        {m_btnDone, m_btnPostpone, m_btnRefresh, m_btnDesign, m_btnPrint, m_btnExport, m_btnClose})
        row->addWidget(b);
    connect(m_btnDone, &QPushButton::clicked, this, &ReminderWindow::markDone);
    connect(m_btnPostpone, &QPushButton::clicked, this, &ReminderWindow::postpone);
    connect(m_btnRefresh, &QPushButton::clicked, this, &ReminderWindow::refresh);
    connect(m_btnDesign, &QPushButton::clicked, this, [this] { printList(true); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { printList(false); });
    connect(m_btnExport, &QPushButton::clicked, this, &ReminderWindow::exportList);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::close);
    return bar;
}

void ReminderWindow::buildMenu()
{
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(u"PopupMenu1"_s);
    m_miFieldList = m_popupMenu->addAction(u"显示字段列表"_s);
    m_miFieldList->setObjectName(u"N1"_s);
    m_miSaveLayout = m_popupMenu->addAction(u"保存当前设置"_s);
    m_miSaveLayout->setObjectName(u"N2"_s);
    m_miLocate = m_popupMenu->addAction(u"定位到此记录"_s);
    m_miLocate->setObjectName(u"N3"_s);
    m_popupMenu->addSeparator();
    m_popupMenu->addAction(u"已处理"_s, this, &ReminderWindow::markDone);
    m_popupMenu->addAction(u"推迟…"_s, this, &ReminderWindow::postpone);
    connect(m_miFieldList, &QAction::triggered, this, [this] {
        if (ReminderPage* page = currentPage())
            chooseGridColumns(m_database, *page->grid());
    });
    connect(m_miSaveLayout, &QAction::triggered, this, [this] {
        if (ReminderPage* page = currentPage())
            askAndSaveGridLayout(m_database, *page->grid(), page->layoutKey());
    });
    connect(m_miLocate, &QAction::triggered, this, &ReminderWindow::locateCurrentClient);
}

void ReminderWindow::bindPage(ReminderPage* page)
{
    page->grid()->setPopupMenu(m_popupMenu);
    // The filter on the grid's view lets Return open the current row's customer.
    page->grid()->view()->installEventFilter(this);
    connect(page->grid(), &DataGrid::rowDoubleClicked, this, &ReminderWindow::openCurrentClient);
    // Each page reruns on its own when its look-ahead changes.
    connect(page, &ReminderPage::lookAheadChanged, this, [this, page] { runPage(page); });
}

void ReminderWindow::prepare()
{
    AppIni& ini = m_database.ini();
    {
        // The boxes are blocked so the configured values raise no lookAheadChanged. The refresh
        // below runs each list once.
        const QSignalBlocker b1(m_clientPage->lookAheadBox());
        const QSignalBlocker b2(m_repairPage->lookAheadBox());
        m_checkBox1->setChecked(ini.remindAtStartup());
        m_clientPage->lookAheadBox()->setValue(configuredLookAhead(ini, ReminderKind::Client));
        m_repairPage->lookAheadBox()->setValue(configuredLookAhead(ini, ReminderKind::Repair));
    }
    m_clientPage->loadLayout();
    m_repairPage->loadLayout();
    // m_prepared is set before refresh because runPage does nothing until it is true.
    m_prepared = true;
    refresh();
    // The report designer button shows only for the operator named admin, in any letter case.
    m_btnDesign->setVisible(m_database.login().currentOperator.toLower() == u"admin"_s);
    // The button states are set for the tab shown at the start.
    pageChanged();
}

void ReminderWindow::refresh()
{
    runPage(m_clientPage);
    runPage(m_repairPage);
    m_calendarPage->refresh();
}

void ReminderWindow::runPage(ReminderPage* page)
{
    // Signals that arrive before prepare load nothing.
    if (m_prepared)
        page->run(m_database.clock().today(), m_cbOverdue->isChecked());
}

// rowCount waits for the list to finish loading, so these counts are taken from the loaded list.
int ReminderWindow::clientRowCount() const
{
    return m_clientPage->rowCount();
}

int ReminderWindow::repairRowCount() const
{
    return m_repairPage->rowCount();
}

ReminderPage* ReminderWindow::currentPage() const
{
    // The calendar page is not a ReminderPage, so this returns null while it is shown.
    return qobject_cast<ReminderPage*>(m_pcPages->currentWidget());
}

void ReminderWindow::pageChanged()
{
    // The calendar page lists and opens; the list commands act on the list pages only.
    const bool list = currentPage() != nullptr;
    // Refresh stays enabled on every tab because it also reloads the calendar.
    for (QPushButton* b : {m_btnDone, m_btnPostpone, m_btnPrint, m_btnExport, m_btnDesign})
        b->setEnabled(list);
}

bool ReminderWindow::openClient(qint64 clientId)
{
    // An id of zero or less, or no opener installed, gives false without a message.
    if (clientId <= 0 || !m_openClient)
        return false;
    if (!m_openClient(clientId)) {
        m_database.prompter().showMessage(
            u"该客户不在主窗口当前的客户列表中，或您没有修改客户资料的权限。"_s, MessKind::Information);
        return false;
    }
    // The editor may have changed the maintenance fields.
    refresh();
    // Sent after the lists are reloaded, so listeners see due work that may have changed.
    Q_EMIT remindersChanged();
    return true;
}

void ReminderWindow::openCurrentClient()
{
    if (ReminderPage* page = currentPage())
        if (const auto row = page->currentReminder())
            openClient(row->clientId);
}

void ReminderWindow::locateCurrentClient()
{
    ReminderPage* page = currentPage();
    // Without a current list page, on the calendar tab for example, row stays empty and nothing
    // happens.
    const auto row = page ? page->currentReminder() : std::nullopt;
    // Opened from the menu the window then ends; the start-up window stays.
    if (row && openClient(row->clientId) && isModal())
        accept();
}

void ReminderWindow::markDone()
{
    ReminderPage* page = currentPage();
    const auto row = page ? page->currentReminder() : std::nullopt;
    if (!row) {
        m_database.prompter().showMessage(u"请先选择一条提醒！"_s, MessKind::Information);
        return;
    }
    // The dialog gets the row's name, with the machine for a repair record, and the due date as
    // listed.
    ReminderDoneDialog dialog(m_database, row->name, row->due, this);
    if (m_database.prompter().execDialog(dialog) != QDialog::Accepted)
        return;
    // The row's id and version go to the engine, and its result is handled in finishChange.
    finishChange(
        markReminderDone(m_database, page->kind(), row->id, row->version, dialog.technician(), dialog.note()),
        page);
}

void ReminderWindow::postpone()
{
    ReminderPage* page = currentPage();
    const auto row = page ? page->currentReminder() : std::nullopt;
    if (!row) {
        m_database.prompter().showMessage(u"请先选择一条提醒！"_s, MessKind::Information);
        return;
    }
    ReminderPostponeDialog dialog(m_database, row->name, row->due, this);
    if (m_database.prompter().execDialog(dialog) != QDialog::Accepted)
        return;
    finishChange(
        postponeReminder(m_database, page->kind(), row->id, row->version, dialog.newDate(), dialog.note()),
        page);
}

void ReminderWindow::finishChange(const ReminderResult& result, ReminderPage* page)
{
    // The page goes unused here; each outcome acts on the whole window.
    Q_UNUSED(page);
    switch (result.outcome) {
    // On Done the new due date is shown and both lists and the calendar are reloaded.
    case ReminderOutcome::Done:
        m_lblResult->setText(u"已保存，新的到期日期："_s % result.dueDate.toString(u"yyyy-MM-dd"_s)
            % u"（记录已写入客户的服务历史）"_s);
        refresh();
        Q_EMIT remindersChanged();
        return;
    // Only an answer of 1 to the question goes on to the postpone dialog, for the same current
    // row.
    case ReminderOutcome::NoCycle:
        // Without a cycle there is no next date to move to; a chosen date is the way on.
        if (m_database.prompter().showMessage(
                result.message % u"\n是否改为推迟到指定日期？"_s, MessKind::Question)
            == 1)
            postpone();
        return;
    // The lists are reloaded so the row shows as it now stands.
    case ReminderOutcome::ChangedElsewhere:
        m_database.prompter().showMessage(result.message, MessKind::Information);
        refresh();
        return;
    // On Refused the lists are left as they are.
    case ReminderOutcome::Refused:
        m_database.prompter().showMessage(result.message, MessKind::Information);
        return;
    case ReminderOutcome::Failed:
        // An empty engine message falls back to the general save-failed text.
        m_database.prompter().showMessage(
            result.message.isEmpty() ? DbMessages::saveFailed() : result.message, MessKind::Error);
        return;
    }
}

void ReminderWindow::printList(bool design)
{
    ReminderPage* page = currentPage();
    if (!page)
        return;
    // An empty list prints nothing; the designer still opens on an empty one.
    if (!design && page->rowCount() == 0)
        return;
    QSqlQuery query;
    if (!openGridList(m_database, page->model(), query))
        return;
    ReportInputs inputs;
    ReportDataset rows;
    QString error;
    const auto current = page->currentReminder();
    // The current row's id, or -1 when there is none, goes with the dataset, which is capped at
    // reportRowLimit rows.
    if (!readReportDataset(query, u"frxDM"_s, reportRowLimit, rows, current ? current->id : -1, &error)) {
        qWarning("reminder list not read for printing: %s", qPrintable(error));
        m_database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
        return;
    }
    // A truncated list still prints, after the operator is told of the limit.
    if (rows.truncated)
        m_database.prompter().showMessage(
            u"列表超过 %1 行，只打印前 %1 行。"_s.arg(reportRowLimit), MessKind::Information);
    inputs.datasets << rows;
    inputs.companyName = m_database.login().companyName;
    inputs.today = m_database.clock().today();
    if (design)
        showReportDesigner(m_database, page->templateName(), inputs, this);
    else
        showReportPreview(m_database, page->templateName(), inputs, this);
}

void ReminderWindow::exportList()
{
    if (ReminderPage* page = currentPage())
        exportGridToExcel(m_database, *page->grid(), page->exportTitle(), true);
}

void ReminderWindow::writeSettings()
{
    AppIni& ini = m_database.ini();
    // Each setter is the left operand, so every setter runs even after an earlier one fails.
    // written ends false if any of them failed.
    bool written = ini.setRemindAtStartup(m_checkBox1->isChecked());
    written = ini.setClientReminderDays(m_clientPage->lookAheadBox()->value()) && written;
    written = ini.setRepairReminderDays(m_repairPage->lookAheadBox()->value()) && written;
    if (!written)
        m_database.prompter().showMessage(u"无法保存提醒设置：%1"_s.arg(ini.lastError()), MessKind::Warning);
}

void ReminderWindow::done(int result)
{
    // Accept, reject and the close button all pass through done, so the settings are written
    // however the dialog ends.
    writeSettings();
    QDialog::done(result);
}

bool ReminderWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Return or Enter on the current list page's view opens the customer. Any
        // other key, modifier or widget goes on as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers() == Qt::NoModifier && currentPage()
            && watched == currentPage()->grid()->view()) {
            openCurrentClient();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
