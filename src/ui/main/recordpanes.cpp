#include "ui/main/recordpanes.h"

#include "core/formats.h"
#include "core/prompts.h"
#include "core/tdmdata.h"
#include "grids/dbgrideh.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/main/clientlistview.h"
#include "ui/main/commands.h"
#include "ui/records/recordeditors.h"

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

RecordPanes::RecordPanes(TdmData& dm, MainCommands& commands, ClientListView& clients, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , m_commands(commands)
    , m_clients(clients)
    , ListView1(new QListWidget(this))
    , tbdNew(new QToolButton(this))
    , tbdEdit(new QToolButton(this))
    , tbddel(new QToolButton(this))
    , tbdpx(new QToolButton(this))
    , tbddc(new QToolButton(this))
    , rpcList(new QTabWidget(this))
    , DBGridEh2(new DBGridEh(rpcList))
    , DBGridEh3(new DBGridEh(rpcList))
    , DBGridEh4(new DBGridEh(rpcList))
    , QryDetail1(new SqlPagedModel(dm, this))
    , QryDetail2(new SqlPagedModel(dm, this))
    , QryDetail3(new SqlPagedModel(dm, this))
    , pmDetail(new QMenu(this))
    , pmTabs(new QMenu(this))
{
    setObjectName(u"RecordPanes"_s);
    ListView1->setObjectName(u"ListView1"_s);
    rpcList->setObjectName(u"rpcList"_s);
    pmDetail->setObjectName(u"pmDetail"_s);
    pmTabs->setObjectName(u"pmTabs"_s);
    const QList<std::pair<QToolButton*, QString>> buttons {{tbdNew, u"新增"_s}, {tbdEdit, u"修改"_s},
        {tbddel, u"删除"_s}, {tbdpx, u"排序"_s}, {tbddc, u"导出"_s}};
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

    ListView1->addItems({u"维护记录"_s, u"回访记录"_s, u"投诉记录"_s});
    ListView1->setFixedWidth(90);

    const QList<DBGridEh*> grids {DBGridEh2, DBGridEh3, DBGridEh4};
    const QList<SqlPagedModel*> queries {QryDetail1, QryDetail2, QryDetail3};
    const QStringList tabs {u" 维护记录 "_s, u" 回访记录 "_s, u" 投诉记录 "_s};
    const QStringList gridNames {u"DBGridEh2"_s, u"DBGridEh3"_s, u"DBGridEh4"_s};
    const QStringList queryNames {u"QryDetail1"_s, u"QryDetail2"_s, u"QryDetail3"_s};
    rpcList->setTabPosition(QTabWidget::South);
    for (int i = 0; i < 3; ++i) {
        grids[i]->setObjectName(gridNames[i]);
        queries[i]->setObjectName(queryNames[i]);
        grids[i]->setModel(queries[i]);
        grids[i]->setColumns(BuiltinColumns(text(paneKinds[i].layoutKey)));
        grids[i]->setTitleSortEnabled(true, true);
        grids[i]->setFooterVisible(false);
        grids[i]->setPopupMenu(pmDetail);
        rpcList->addTab(grids[i], tabs[i]);
        connect(grids[i], &DBGridEh::rowDoubleClicked, this, [this] {
            if (tbdEdit->isEnabled())
                editRecord();
        });
    }

    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addLayout(toolbar);
    right->addWidget(rpcList, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ListView1);
    layout->addLayout(right, 1);

    // The pop-up follows the operator's permissions through the commands; the toolbar does not.
    for (const QString& name : {u"Action901"_s, u"Action902"_s, u"Action903"_s, u"Action904"_s, u"Action31"_s,
             u"Action905"_s, u"Action906"_s})
        pmDetail->addAction(commands.byName(name));
    connect(commands.byName(u"Action901"_s), &QAction::triggered, this, [this] { newRecord(false); });
    connect(commands.byName(u"Action902"_s), &QAction::triggered, this, &RecordPanes::editRecord);
    connect(commands.byName(u"Action903"_s), &QAction::triggered, this, &RecordPanes::deleteRecord);
    connect(commands.byName(u"Action904"_s), &QAction::triggered, this, &RecordPanes::sortRecords);
    connect(commands.byName(u"Action31"_s), &QAction::triggered, this, &RecordPanes::exportRecords);
    connect(commands.byName(u"Action905"_s), &QAction::triggered, this,
        [this] { ChooseGridColumns(m_dm, *grid(currentKind())); });
    connect(commands.byName(u"Action906"_s), &QAction::triggered, this, [this] {
        const int kind = currentKind();
        AskAndSaveGridLayout(m_dm, *grid(kind), text(paneKinds[kind].layoutKey));
    });
    connect(tbdNew, &QToolButton::clicked, this, [this] { newRecord(true); });
    connect(tbdEdit, &QToolButton::clicked, this, &RecordPanes::editRecord);
    connect(tbddel, &QToolButton::clicked, this, &RecordPanes::deleteRecord);
    connect(tbdpx, &QToolButton::clicked, this, &RecordPanes::sortRecords);
    connect(tbddc, &QToolButton::clicked, this, &RecordPanes::exportRecords);

    // The tab strip's menu acts on the client grid.
    if (QAction* a = commands.action(205))
        pmTabs->addAction(a);
    if (QAction* a = commands.action(206))
        pmTabs->addAction(a);
    rpcList->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rpcList->tabBar(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& at) { pmTabs->popup(rpcList->tabBar()->mapToGlobal(at)); });

    connect(ListView1, &QListWidget::currentRowChanged, this,
        [this](int row) { rpcList->setCurrentIndex(row < 0 ? 0 : row); });

    connect(clients.grid(), &DBGridEh::currentRowChanged, this, &RecordPanes::follow);
    connect(&clients, &ClientListView::listReopened, this, [this] {
        m_open = false;
        follow();
    });
    connect(clients.model(), &SqlPagedModel::loaded, this, &RecordPanes::follow);
}

void RecordPanes::prepareShow()
{
    const QList<DBGridEh*> grids {DBGridEh2, DBGridEh3, DBGridEh4};
    for (int i = 0; i < 3; ++i)
        LoadGridLayout(m_dm, *grids[i], text(paneKinds[i].layoutKey));
    // Repairs: an open repair has no repair date; amounts take the custom formats.
    GridColumns columns = DBGridEh2->columns();
    const DisplayState& display = m_dm.display();
    for (GridColumn& c : columns) {
        const QString f = c.fieldName.toLower();
        if (f == u"f_xfdate"_s)
            c.dateRule = true;
        else if (f == u"f_price"_s)
            c.displayFormat = display.PriceFormat;
        else if (f == u"f_amount"_s)
            c.displayFormat = display.AmountFormat;
        else if (f == u"f_totalprice"_s || f == u"f_shoukuan"_s)
            c.displayFormat = display.MoneyFormat;
    }
    DBGridEh2->setColumns(columns);
    ListView1->setCurrentRow(0);
    rpcList->setCurrentIndex(0);
}

int RecordPanes::currentKind() const
{
    return rpcList->currentIndex() < 0 ? 0 : rpcList->currentIndex();
}

DBGridEh* RecordPanes::grid(int kind) const
{
    const DBGridEh* grids[] = {DBGridEh2, DBGridEh3, DBGridEh4};
    return const_cast<DBGridEh*>(grids[qBound(0, kind, 2)]);
}

SqlPagedModel* RecordPanes::query(int kind) const
{
    SqlPagedModel* queries[] = {QryDetail1, QryDetail2, QryDetail3};
    return queries[qBound(0, kind, 2)];
}

void RecordPanes::follow()
{
    const QString code = m_clients.count() > 0 ? m_clients.currentValue(u"F_code"_s).toString() : QString();
    const bool open = m_clients.count() > 0 && m_clients.grid()->currentRow() >= 0;
    if (open == m_open && code == m_code)
        return;
    m_open = open;
    m_code = code;
    reopen();
}

void RecordPanes::reopen()
{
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
    if (checkClients && m_clients.count() == 0) {
        m_dm.prompter().ShowMess(text(paneKinds[kind].noClient), MessKind::Information);
        m_clients.grid()->setFocus();
        return;
    }
    OpenRecordEditor(m_dm, static_cast<RecordKind>(kind), *grid(kind), &m_clients, 0);
}

void RecordPanes::editRecord()
{
    const int kind = currentKind();
    query(kind)->waitForLoaded();
    if (query(kind)->rowCount() == 0) {
        m_dm.prompter().ShowMess(u"此表为空，没有记录需要修改！"_s, MessKind::Error);
        return;
    }
    OpenRecordEditor(m_dm, static_cast<RecordKind>(kind), *grid(kind), &m_clients, 1);
}

void RecordPanes::deleteRecord()
{
    const int kind = currentKind();
    SqlPagedModel* q = query(kind);
    q->waitForLoaded();
    const int row = grid(kind)->currentRow();
    if (q->rowCount() == 0 || row < 0)
        return;
    const PaneKind& k = paneKinds[kind];
    const QString date = FormatDateCell(q->value(row, text(k.dateField)), text(k.dateFormat));
    if (m_dm.prompter().ShowMess(text(k.askFront) + date + text(k.askBack), MessKind::Question) == 2)
        return;
    if (m_dm.DeleteById(text(k.table), q->rowId(row)))
        reopen();
}

void RecordPanes::sortRecords()
{
    const int kind = currentKind();
    const QString sort = ArrangeRows(m_dm, *grid(kind));
    if (!sort.isEmpty())
        query(kind)->setOrderBy(sort);
}

void RecordPanes::exportRecords()
{
    const int kind = currentKind();
    ExportGridToExcel(m_dm, *grid(kind), text(paneKinds[kind].exportTitle), true);
}
