/*
 * Shared base of the statistics windows: a toolbar, a condition area that subclasses fill, a paged
 * SQL grid and a status bar with a record count and a delayed busy notice. A query goes from the
 * subclass's buildStatement through SqlPagedModel::setQuery; the model's loaded or queryFailed
 * signal ends it, and a one-second timer shows the busy notice and cancel button only while the
 * load is still running. Printing, report design and export wait for the load, then read the grid
 * and model. prepare must run before the window is shown, so that the stored column layout and
 * subclass adjustments apply.
 */
#include "ui/statistics/statisticswindow.h"

#include "core/database.h"
#include "core/recordlists.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdata.h"
#include "ui/reports/reportsources.h"
#include "ui/reports/reportwindows.h"
#include "ui/shared/forms.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// How long a query may take before the window says that it is still working.
constexpr int busyDelayMs = 1000;

} // namespace

// Line edits give their text and combos their current text; any other widget is left out of the
// map.
QMap<QString, QString> StatisticsWindow::conditionTexts(const QMap<QString, QWidget*>& boxes)
{
    QMap<QString, QString> texts;
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it) {
        if (const auto* line = qobject_cast<const QLineEdit*>(it.value()))
            texts.insert(it.key(), line->text());
        else if (const auto* combo = qobject_cast<const QComboBox*>(it.value()))
            texts.insert(it.key(), combo->currentText());
    }
    return texts;
}

// PrintMenu and its two actions stay null unless the names ask for two print formats; CountPanel
// is set once the status bar is built.
StatisticsWindow::StatisticsWindow(Database& database, const Names& names, QWidget* parent)
    : QDialog(parent)
    , tbQuery(new QToolButton(this))
    , tbFirst(new QToolButton(this))
    , tbPrior(new QToolButton(this))
    , tbNext(new QToolButton(this))
    , tbLast(new QToolButton(this))
    , tbPrint(new QToolButton(this))
    , tbSet(new QToolButton(this))
    , tbExpert(new QToolButton(this))
    , tbExit(new QToolButton(this))
    , PrintMenu(nullptr)
    , nPrint(nullptr)
    , nPrint1(nullptr)
    , grid(new DataGrid(this))
    , model(new SqlPagedModel(database, this))
    , PopupMenu1(new QMenu(this))
    , N1(PopupMenu1->addAction(u"显示字段列表"_s))
    , N2(PopupMenu1->addAction(u"保存当前设置"_s))
    , StatusBar(new QStatusBar(this))
    , CountPanel(nullptr)
    , BusyPanel(new QLabel(u"正在统计，请稍候……"_s, this))
    , btnCancelQuery(new QPushButton(u"取消"_s, this))
    , m_database(database)
    , m_names(names)
    , m_conditions(new QVBoxLayout)
    , m_busyDelay(new QTimer(this))
    , m_mover(grid, tbFirst, tbPrior, tbNext, tbLast)
{
    setWindowTitle(names.caption);
    buildToolbar();
    buildGrid();
    CountPanel = buildListStatusBar(StatusBar, this);
    BusyPanel->setObjectName(u"BusyPanel"_s);
    btnCancelQuery->setObjectName(u"btnCancelQuery"_s);
    btnCancelQuery->setAutoDefault(false);
    // The busy notice and cancel button sit at the left of the status bar, hidden until showBusy.
    StatusBar->insertWidget(0, BusyPanel);
    StatusBar->insertWidget(1, btnCancelQuery);
    BusyPanel->hide();
    btnCancelQuery->hide();
    m_busyDelay->setSingleShot(true);
    m_busyDelay->setInterval(busyDelayMs);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->addLayout(buildListToolbar({{tbQuery, u"tbQuery"_s, u"查询"_s, u"refresh"_s},
        {tbFirst, u"tbFirst"_s, u"首项"_s, u"first"_s}, {tbPrior, u"tbPrior"_s, u"前项"_s, u"prior"_s},
        {tbNext, u"tbNext"_s, u"后项"_s, u"next"_s}, {tbLast, u"tbLast"_s, u"末项"_s, u"last"_s},
        {tbPrint, u"tbPrint"_s, u"打印"_s, u"print"_s}, {tbSet, u"tbSet"_s, u"设置"_s, u"setup"_s},
        {tbExpert, u"tbExpert"_s, u"导出"_s, u"export"_s}, {tbExit, u"tbExit"_s, u"退出"_s, u"exit"_s}}));
    layout->addLayout(m_conditions);
    layout->addWidget(grid, 1);
    layout->addWidget(StatusBar);
    resize(1000, 620);

    bindButtons();
    bindKeys();
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::buildToolbar()
{
    // With one print format tbPrint stays a plain button; with two it gets a menu, and a click on
    // the button itself still prints format one.
    if (!m_names.twoPrintFormats)
        return;
    PrintMenu = new QMenu(this);
    PrintMenu->setObjectName(u"PrintMenu"_s);
    nPrint = PrintMenu->addAction(u"打印格式一"_s);
    nPrint->setObjectName(u"nPrint"_s);
    nPrint1 = PrintMenu->addAction(u"打印格式二"_s);
    nPrint1->setObjectName(u"nPrint1"_s);
    tbPrint->setMenu(PrintMenu);
    tbPrint->setPopupMode(QToolButton::MenuButtonPopup);
}

void StatisticsWindow::buildGrid()
{
    grid->setObjectName(u"DBGridEh1"_s);
    model->setObjectName(u"QryTable"_s);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    N1->setObjectName(u"N1"_s);
    N2->setObjectName(u"N2"_s);
    grid->setModel(model);
    grid->setColumns(builtinColumns(m_names.layoutKey));
    grid->setTitleSortEnabled(true, m_names.memoSortExempt);
    grid->setPopupMenu(PopupMenu1);
}

void StatisticsWindow::bindButtons()
{
    connect(tbQuery, &QToolButton::clicked, this, &StatisticsWindow::runQuery);
    connect(tbFirst, &QToolButton::clicked, this, [this] { m_mover.first(); });
    connect(tbPrior, &QToolButton::clicked, this, [this] { m_mover.prior(); });
    connect(tbNext, &QToolButton::clicked, this, [this] { m_mover.next(); });
    connect(tbLast, &QToolButton::clicked, this, [this] { m_mover.last(); });
    connect(tbPrint, &QToolButton::clicked, this, &StatisticsWindow::printReport);
    // The menu actions exist only with two print formats, so they are connected only then.
    if (PrintMenu) {
        connect(nPrint, &QAction::triggered, this, &StatisticsWindow::printReport);
        connect(nPrint1, &QAction::triggered, this, &StatisticsWindow::printGridList);
    }
    connect(tbSet, &QToolButton::clicked, this, &StatisticsWindow::designReport);
    connect(tbExpert, &QToolButton::clicked, this, &StatisticsWindow::exportList);
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(N1, &QAction::triggered, this, [this] { chooseGridColumns(m_database, *grid); });
    connect(N2, &QAction::triggered, this,
        [this] { askAndSaveGridLayout(m_database, *grid, m_names.layoutKey); });
    connect(model, &SqlPagedModel::loaded, this, &StatisticsWindow::queryLoaded);
    // The model tells the database's refusal; the count keeps its text.
    connect(model, &SqlPagedModel::queryFailed, this, &StatisticsWindow::endQuery);
    connect(model, &SqlPagedModel::sumsChanged, this, &StatisticsWindow::fitFooters);
    connect(m_busyDelay, &QTimer::timeout, this, &StatisticsWindow::showBusy);
    connect(btnCancelQuery, &QPushButton::clicked, this, &StatisticsWindow::cancelQuery);
}

void StatisticsWindow::bindKeys()
{
    auto* keys = new ListKeys(this);
    keys->bind(Qt::Key_Q, Qt::ControlModifier, tbQuery);
    keys->bind(Qt::Key_Escape, Qt::NoModifier, tbExit);
    keys->bind(Qt::Key_PageUp, Qt::NoModifier, tbPrior);
    keys->bind(Qt::Key_PageDown, Qt::NoModifier, tbNext);
    keys->bind(Qt::Key_End, Qt::NoModifier, tbLast);
    keys->bind(Qt::Key_Home, Qt::NoModifier, tbFirst);
}

void StatisticsWindow::prepare()
{
    // Result buttons stay disabled until a query runs; the saved layout is loaded, and the
    // subclass's adjustColumns may change it before it is set back on the grid.
    enableResultButtons(this, false);
    loadGridLayout(m_database, *grid, m_names.layoutKey);
    GridColumns columns = grid->columns();
    adjustColumns(columns);
    grid->setColumns(columns);
}

// By default the columns stay as loaded; subclasses override this to change them.
void StatisticsWindow::adjustColumns(GridColumns& columns) const
{
    Q_UNUSED(columns);
}

// Called after each loaded result; does nothing here.
void StatisticsWindow::resultShown() { }

void StatisticsWindow::runQuery()
{
    StatStatement s;
    // When the subclass refuses the statement, for example on a bad date range, the previous
    // result and buttons stay as they were.
    if (!buildStatement(s))
        return;
    enableResultButtons(this, true);
    m_querying = true;
    // Started before setQuery, so that a loaded or failed signal raised while setQuery runs still
    // stops it in endQuery.
    m_busyDelay->start();
    // The default order goes with the statement, so that a title-click sort outlives the next query.
    const QString sql = s.order.isEmpty() ? s.statement.sql : s.statement.sql % u" ORDER BY "_s % s.order;
    if (!model->setQuery(sql, s.statement.params))
        endQuery(); // the model told the database's refusal; the count keeps its text
}

void StatisticsWindow::closeResult()
{
    // Drops the rows, ends the busy state, clears the count and disables the result buttons, as
    // before the first query.
    model->clear();
    endQuery();
    CountPanel->clear();
    enableResultButtons(this, false);
}

void StatisticsWindow::queryLoaded()
{
    endQuery();
    // For example 42 rows with the record windows' prefix show "记录数/42".
    CountPanel->setText(m_names.countPrefix % QString::number(model->rowCount()));
    m_mover.listShown();
    resultShown();
}

void StatisticsWindow::endQuery()
{
    // Runs on load, failure and cancel; it resets only the busy state and leaves the count text
    // alone.
    m_querying = false;
    m_busyDelay->stop();
    BusyPanel->hide();
    btnCancelQuery->hide();
    unsetCursor();
}

// A sum wider than its column (a large archive's totals) widens the column on screen, so that the sum is
// never cut off; the stored layout keeps its widths unless the operator saves it.
void StatisticsWindow::fitFooters()
{
    QHeaderView* header = grid->view()->horizontalHeader();
    const QWidget* footer = grid->findChild<QWidget*>(u"footer"_s);
    const QFontMetrics metrics = footer ? footer->fontMetrics() : grid->fontMetrics();
    const GridColumns& columns = model->columns();
    // Walks visual positions, since footerText takes a position, while section sizes and column
    // data use the logical index.
    for (int position = 0; position < header->count(); ++position) {
        const int logical = header->logicalIndex(position);
        if (logical < 0 || logical >= columns.size() || header->isSectionHidden(logical)
            || columns[logical].footerType != FooterType::Sum || !model->hasSum(columns[logical].fieldName))
            continue;
        // A fixed 12-pixel margin is added to the text width; a column is only ever widened here,
        // never narrowed.
        const int wanted = metrics.horizontalAdvance(grid->footerText(position)) + 12;
        if (header->sectionSize(logical) < wanted)
            header->resizeSection(logical, wanted);
    }
}

void StatisticsWindow::showBusy()
{
    // Guards against a timeout that arrives after the query has ended.
    if (!m_querying)
        return;
    BusyPanel->show();
    btnCancelQuery->show();
    setCursor(Qt::BusyCursor);
}

// The statement may still run to its end on the loading connection; its rows are dropped.
void StatisticsWindow::cancelQuery()
{
    // Only a running query is cancelled; a shown result is left in place.
    if (m_querying)
        closeResult();
}

bool StatisticsWindow::gatherInputs(ReportInputs& inputs)
{
    // Waits for every row, so the report sees the whole result and the current row is valid.
    model->waitForLoaded();
    const int row = grid->currentRow();
    // The current row's id goes to the report, or -1 when no row is current.
    const qint64 current = row >= 0 && row < model->rowCount() ? model->rowId(row) : -1;
    if (!gatherRecordListInputs(m_database, *model, current, RecordListFilter(), inputs))
        return false;
    inputs.dateLine = memoDate();
    // Templates read the result as frxDM; those written for the main list read it as frxMain.
    if (!inputs.datasets.isEmpty()) {
        // The first dataset is copied under the second name, so both names read the same rows.
        ReportDataset main = inputs.datasets.first();
        main.name = u"frxMain"_s;
        inputs.datasets << main;
    }
    return true;
}

void StatisticsWindow::printReport()
{
    model->waitForLoaded();
    if (!model->isOpen() || model->rowCount() == 0)
        return; // an empty result prints nothing
    ReportInputs inputs;
    if (gatherInputs(inputs))
        showReportPreview(m_database, m_names.templateName, inputs, this);
}

void StatisticsWindow::printGridList()
{
    model->waitForLoaded();
    if (!model->isOpen() || model->rowCount() == 0)
        return;
    // Prints the grid as laid out on screen, headed by the subclass's printHeader.
    printGrid(m_database, *grid, m_names.caption, 0, printHeader(), u"date"_s);
}

void StatisticsWindow::designReport()
{
    // The designer opens on an empty result too: the template can be worked on all the same.
    ReportInputs inputs;
    if (gatherInputs(inputs))
        showReportDesigner(m_database, m_names.templateName, inputs, this);
}

void StatisticsWindow::exportList()
{
    model->waitForLoaded();
    // Export waits for the full load but does not check for rows, so an empty result is exported
    // too.
    exportGridToExcel(m_database, *grid, m_names.exportTitle, true);
}
