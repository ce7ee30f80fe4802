/*
 * Shows the repairs, follow-up visits and complaints of the client list's current customer, each
 * kind in its own tab with a DataGrid over a SqlPagedModel, and opens the record editors on them.
 * The paneKinds table holds each kind's layout key, query, table and texts, in the same order as
 * the tabs, grids and models. Selection changes and reloads of the client list call follow. follow
 * reruns every query through reopen only when the customer or the open state has changed. Toolbar
 * buttons and pop-up commands end in the same new, edit, delete, sort and export methods, which
 * act on the visible tab.
 */
#include "ui/main/recordpanes.h"

#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/records/recordeditors.h"
#include "ui/records/repairlistwindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// One row per record kind, with every field a null-terminated UTF-16 literal read through text.
// statement binds the customer's code as :F_code, and table names the table deleteById removes
// from. dateField and dateFormat build the date placed between askFront and askBack in the delete
// question. noClient is the message for an empty client list, and exportTitle names the export.
struct PaneKind {
    const char16_t* layoutKey;
    const char16_t* statement;
    const char16_t* table;
    const char16_t* dateField;
    const char16_t* dateFormat;
    const char16_t* askFront;
    const char16_t* askBack;
    const char16_t* noClient;
    const char16_t* exportTitle;
};

// Indexed by kind: 0 repairs, 1 follow-ups, 2 complaints, matching the kind list, the tabs and
// grid/query. Reordering only one of them would pair a tab with another kind's query and texts.
const PaneKind paneKinds[3] = {
    {u"wxrecman", u"select * from t_WXrec where F_cltCode = :F_code order by F_BXdate", u"T_WXrec",
        u"F_BXdate", u"yyyy-MM-dd", u"真的要删除当前报修日期为“", u"”的维修记录吗？",
        u"请先选择要增加维护记录的客户资料！", u"维修记录"},
    {u"hfrecman", u"select * from t_HFrec where F_cltCode = :F_code order by F_date", u"T_HFrec", u"F_date",
        u"yyyy-MM-dd", u"真的要删除当前回访日期为“", u"”的回访记录吗？",
        u"请先选择要增加回访记录的客户资料！", u"回访记录"},
    {u"tsrecman", u"select * from t_tsREC where F_cltCode = :F_code order by F_tsDate", u"T_TSrec",
        u"F_TSdate", u"yyyy-MM-dd hh:nn:ss", u"真的要删除当前日期为“", u"”的投诉记录吗？",
        u"请先选择要增加投诉记录的客户资料！", u"投诉记录"},
};

QString text(const char16_t* s)
{
    return QString::fromUtf16(s);
}

} // namespace

RecordPanes::RecordPanes(Database& database, MainCommands& commands, ClientListView& clients, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_commands(commands)
    , m_clients(clients)
    , m_kindList(new QListWidget(this))
    , m_newButton(new QToolButton(this))
    , m_editButton(new QToolButton(this))
    , m_deleteButton(new QToolButton(this))
    , m_sortButton(new QToolButton(this))
    , m_exportButton(new QToolButton(this))
    , m_tabs(new QTabWidget(this))
    , m_repairGrid(new DataGrid(m_tabs))
    , m_followUpGrid(new DataGrid(m_tabs))
    , m_complaintGrid(new DataGrid(m_tabs))
    , m_repairModel(new SqlPagedModel(database, this))
    , m_followUpModel(new SqlPagedModel(database, this))
    , m_complaintModel(new SqlPagedModel(database, this))
    , m_recordMenu(new QMenu(this))
    , m_tabMenu(new QMenu(this))
{
    setObjectName(u"RecordPanes"_s);
    m_kindList->setObjectName(u"ListView1"_s);
    m_tabs->setObjectName(u"rpcList"_s);
    m_recordMenu->setObjectName(u"pmDetail"_s);
    m_tabMenu->setObjectName(u"pmTabs"_s);

    QHBoxLayout* toolbar = buildToolbar();

    // The rows follow the tab order, so a row number is also a tab index.
    m_kindList->addItems({u"维护记录"_s, u"回访记录"_s, u"投诉记录"_s});
    m_kindList->setFixedWidth(90);

    buildTabs();

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addLayout(toolbar);
    right->addWidget(m_tabs, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_kindList);
    layout->addLayout(right, 1);

    bindCommands();

    // Row -1, when the list has no current row, falls back to the first tab. The link runs one
    // way: switching tabs does not move the list's row.
    connect(m_kindList, &QListWidget::currentRowChanged, this,
        [this](int row) { m_tabs->setCurrentIndex(row < 0 ? 0 : row); });

    // follow compares against the last customer itself, so these sources may fire repeatedly
    // without rerunning the queries.
    connect(clients.grid(), &DataGrid::currentRowChanged, this, &RecordPanes::follow);
    // Clearing m_open first makes follow see a change and requery even when the rerun list is open
    // on the same customer as before.
    connect(&clients, &ClientListView::listReopened, this, [this] {
        m_open = false;
        follow();
    });
    // Checked again when the client model finishes a load, since the count and current customer
    // that follow reads depend on what has loaded.
    connect(clients.model(), &SqlPagedModel::loaded, this, &RecordPanes::follow);
}

QHBoxLayout* RecordPanes::buildToolbar()
{
    const QList<std::pair<QToolButton*, QString>> buttons {{m_newButton, u"新增"_s},
        {m_editButton, u"修改"_s}, {m_deleteButton, u"删除"_s}, {m_sortButton, u"排序"_s},
        {m_exportButton, u"导出"_s}};
    // Paired with buttons by index, so both lists must keep the same length and order.
    const QStringList names {u"tbdNew"_s, u"tbdEdit"_s, u"tbddel"_s, u"tbdpx"_s, u"tbddc"_s};
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i].first->setObjectName(names[i]);
        buttons[i].first->setText(buttons[i].second);
        buttons[i].first->setAutoRaise(true);
        toolbar->addWidget(buttons[i].first);
    }
    toolbar->addStretch(1);
    return toolbar;
}

void RecordPanes::buildTabs()
{
    const QList<DataGrid*> grids {m_repairGrid, m_followUpGrid, m_complaintGrid};
    const QList<SqlPagedModel*> queries {m_repairModel, m_followUpModel, m_complaintModel};
    const QStringList tabs {u" 维护记录 "_s, u" 回访记录 "_s, u" 投诉记录 "_s};
    const QStringList gridNames {u"DBGridEh2"_s, u"DBGridEh3"_s, u"DBGridEh4"_s};
    const QStringList queryNames {u"QryDetail1"_s, u"QryDetail2"_s, u"QryDetail3"_s};
    m_tabs->setTabPosition(QTabWidget::South);
    // The three lists are indexed together with paneKinds. Each grid gets the kind's built-in
    // columns, title-click sorting, no footer and the shared record pop-up menu.
    for (int i = 0; i < 3; ++i) {
        grids[i]->setObjectName(gridNames[i]);
        queries[i]->setObjectName(queryNames[i]);
        grids[i]->setModel(queries[i]);
        grids[i]->setColumns(builtinColumns(text(paneKinds[i].layoutKey)));
        grids[i]->setTitleSortEnabled(true, true);
        grids[i]->setFooterVisible(false);
        grids[i]->setPopupMenu(m_recordMenu);
        m_tabs->addTab(grids[i], tabs[i]);
        // A double-click edits only while the toolbar's 修改 button is enabled, so it follows the
        // button's state rather than the command's.
        connect(grids[i], &DataGrid::rowDoubleClicked, this, [this] {
            if (m_editButton->isEnabled())
                editRecord();
        });
    }
}

void RecordPanes::bindCommands()
{
    // The pop-up follows the operator's permissions through the commands; the toolbar does not.
    for (const QString& name : {u"Action901"_s, u"Action902"_s, u"Action903"_s, u"Action904"_s, u"Action31"_s,
             u"Action905"_s, u"Action906"_s})
        m_recordMenu->addAction(m_commands.byName(name));
    // The pop-up's 新增 passes false: unlike the toolbar button, it opens the editor even when the
    // client list is empty.
    connect(m_commands.byName(u"Action901"_s), &QAction::triggered, this, [this] { newRecord(false); });
    connect(m_commands.byName(u"Action902"_s), &QAction::triggered, this, &RecordPanes::editRecord);
    connect(m_commands.byName(u"Action903"_s), &QAction::triggered, this, &RecordPanes::deleteRecord);
    connect(m_commands.byName(u"Action904"_s), &QAction::triggered, this, &RecordPanes::sortRecords);
    connect(m_commands.byName(u"Action31"_s), &QAction::triggered, this, &RecordPanes::exportRecords);
    // Column choice and layout saving act on the grid of the tab that is visible when the command
    // runs.
    connect(m_commands.byName(u"Action905"_s), &QAction::triggered, this,
        [this] { chooseGridColumns(m_database, *grid(currentKind())); });
    connect(m_commands.byName(u"Action906"_s), &QAction::triggered, this, [this] {
        const int kind = currentKind();
        askAndSaveGridLayout(m_database, *grid(kind), text(paneKinds[kind].layoutKey));
    });
    connect(m_newButton, &QToolButton::clicked, this, [this] { newRecord(true); });
    connect(m_editButton, &QToolButton::clicked, this, &RecordPanes::editRecord);
    connect(m_deleteButton, &QToolButton::clicked, this, &RecordPanes::deleteRecord);
    connect(m_sortButton, &QToolButton::clicked, this, &RecordPanes::sortRecords);
    connect(m_exportButton, &QToolButton::clicked, this, &RecordPanes::exportRecords);

    // The tab strip's menu acts on the client grid.
    if (QAction* a = m_commands.action(205))
        m_tabMenu->addAction(a);
    if (QAction* a = m_commands.action(206))
        m_tabMenu->addAction(a);
    // With this policy the tab bar emits customContextMenuRequested instead of showing a menu. The
    // point arrives in tab-bar coordinates and is mapped to the screen for popup.
    m_tabs->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs->tabBar(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { m_tabMenu->popup(m_tabs->tabBar()->mapToGlobal(at)); });
}

void RecordPanes::prepareShow()
{
    const QList<DataGrid*> grids {m_repairGrid, m_followUpGrid, m_complaintGrid};
    for (int i = 0; i < 3; ++i)
        loadGridLayout(m_database, *grids[i], text(paneKinds[i].layoutKey));
    // The repair grid's formats from the display settings are applied to the columns as they stand
    // after loading the stored layouts.
    GridColumns columns = m_repairGrid->columns();
    applyRepairColumnFormats(columns, m_database.display());
    m_repairGrid->setColumns(columns);
    // The tab is also set directly, because when row 0 is already current the list emits no
    // currentRowChanged and the tab would stay where it was.
    m_kindList->setCurrentRow(0);
    m_tabs->setCurrentIndex(0);
}

int RecordPanes::currentKind() const
{
    // -1, which QTabWidget reports when it has no tabs, maps to repairs.
    return m_tabs->currentIndex() < 0 ? 0 : m_tabs->currentIndex();
}

DataGrid* RecordPanes::grid(int kind) const
{
    const DataGrid* grids[] = {m_repairGrid, m_followUpGrid, m_complaintGrid};
    // qBound clamps the kind, so -1 gives the repairs grid and 3 or more gives the complaints grid
    // instead of reading outside the array.
    return const_cast<DataGrid*>(grids[qBound(0, kind, 2)]);
}

SqlPagedModel* RecordPanes::query(int kind) const
{
    SqlPagedModel* queries[] = {m_repairModel, m_followUpModel, m_complaintModel};
    return queries[qBound(0, kind, 2)];
}

void RecordPanes::follow()
{
    // With an empty client list the code is a null string and the panes count as closed. A list
    // with customers but no current row is also closed.
    const QString code = m_clients.count() > 0 ? m_clients.currentValue(u"F_code"_s).toString() : QString();
    const bool open = m_clients.count() > 0 && m_clients.grid()->currentRow() >= 0;
    // Nothing is rerun while both the customer and the open state are as last seen, for example on
    // a repeated row signal for the same customer.
    if (open == m_open && code == m_code)
        return;
    m_open = open;
    m_code = code;
    reopen();
}

void RecordPanes::reopen()
{
    // Each kind is reset the same way: its sort marks and order text are dropped. The model is
    // then cleared when closed, or run with the kind's statement for m_code.
    for (int i = 0; i < 3; ++i) {
        SqlPagedModel* q = query(i);
        grid(i)->clearSortMarks();
        if (!q->orderBy().isEmpty())
            q->setOrderBy(QString());
        if (!m_open) {
            q->clear();
            continue;
        }
        q->setQuery(text(paneKinds[i].statement), {{u"F_code"_s, m_code}});
    }
}

void RecordPanes::newRecord(bool checkClients)
{
    const int kind = currentKind();
    // The check runs only for the toolbar's call. The message comes from the visible kind, and
    // focus goes to the client grid.
    if (checkClients && m_clients.count() == 0) {
        m_database.prompter().showMessage(text(paneKinds[kind].noClient), MessKind::Information);
        m_clients.grid()->setFocus();
        return;
    }
    openRecordEditor(m_database, static_cast<RecordKind>(kind), *grid(kind), &m_clients, 0);
}

void RecordPanes::editRecord()
{
    const int kind = currentKind();
    // The model may still be loading, so the wait comes first and rowCount is read after the load
    // ends.
    query(kind)->waitForLoaded();
    if (query(kind)->rowCount() == 0) {
        m_database.prompter().showMessage(u"此表为空，没有记录需要修改！"_s, MessKind::Error);
        return;
    }
    openRecordEditor(m_database, static_cast<RecordKind>(kind), *grid(kind), &m_clients, 1);
}

void RecordPanes::deleteRecord()
{
    const int kind = currentKind();
    SqlPagedModel* q = query(kind);
    q->waitForLoaded();
    const int row = grid(kind)->currentRow();
    // An empty list or no current row returns without a message, unlike editRecord.
    if (q->rowCount() == 0 || row < 0)
        return;
    const PaneKind& k = paneKinds[kind];
    // The row's date is formatted with the kind's format to name the record in the question; a
    // repair's F_BXdate, for example, is shown as yyyy-MM-dd.
    const QString date = formatDateCell(q->value(row, text(k.dateField)), text(k.dateFormat));
    // An answer of 2 cancels. Any other answer deletes the row by its id from the kind's table.
    if (m_database.prompter().showMessage(text(k.askFront) + date + text(k.askBack), MessKind::RiskyQuestion)
        == 2)
        return;
    // After a successful delete all three lists are rerun, which also drops their sorts.
    if (m_database.deleteById(text(k.table), q->rowId(row)))
        reopen();
}

void RecordPanes::sortRecords()
{
    const int kind = currentKind();
    // 取消 gives no sort text: the pane goes back to its own order, as the client list does.
    const QString sort = arrangeRows(m_database, *grid(kind));
    // Marks are cleared either way, since the order now comes from the sort text given to the
    // model, not from a title click.
    grid(kind)->clearSortMarks();
    query(kind)->setOrderBy(sort);
}

void RecordPanes::exportRecords()
{
    const int kind = currentKind();
    // Exports the visible tab's grid under the kind's exportTitle.
    exportGridToExcel(m_database, *grid(kind), text(paneKinds[kind].exportTitle), true);
}
