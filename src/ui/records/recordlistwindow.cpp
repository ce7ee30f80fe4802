/*
 * Implements the list window shared by the three service-record kinds. The constructor builds a
 * toolbar, a filter bar, an optional category side panel, the grid over a paged SQL model and a
 * status bar from the kind's RecordListDef, and wires them together. prepare then sets the date
 * range, loads the saved grid layout and runs the first query. Every filter change goes through
 * runQuery, which builds the kind's statement from filter() and hands it to the model, and the
 * model's loaded and failed signals update the record count. Subclasses change the delete
 * question, the search text and the reaction to a new search type; openRecordList picks the
 * subclass, prepares it and runs it modally.
 */
#include "ui/records/recordlistwindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/records/complaintlistwindow.h"
#include "ui/records/followuplistwindow.h"
#include "ui/records/repairlistwindow.h"
#include "ui/reports/reportsources.h"
#include "ui/reports/reportwindows.h"
#include "ui/shared/forms.h"
#include "ui/shared/listwindowparts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

RecordListWindow::RecordListWindow(Database& database, RecordKind kind, QWidget* parent)
    : QDialog(parent)
    , tbNew(new QToolButton(this))
    , tbEdit(new QToolButton(this))
    , tbDel(new QToolButton(this))
    , tbFirst(new QToolButton(this))
    , tbPrior(new QToolButton(this))
    , tbNext(new QToolButton(this))
    , tbLast(new QToolButton(this))
    , tbPrint(new QToolButton(this))
    , tbSet(new QToolButton(this))
    , tbExpert(new QToolButton(this))
    , tbExit(new QToolButton(this))
    , SpeedButton1(nullptr)
    , ComboBox1(new QComboBox(this))
    , Edit1(new QLineEdit(this))
    , dtpFromDate(new QueryDateEdit(this))
    , dtpToDate(new QueryDateEdit(this))
    , tbQuery(new QPushButton(u"查询"_s, this))
    , Panel3(nullptr)
    , vleList(nullptr)
    , cbbListType(nullptr)
    , btnRefreshList(nullptr)
    , grid(new DataGrid(this))
    , model(new SqlPagedModel(database, this))
    , PopupMenu1(new QMenu(this))
    , miFieldList(PopupMenu1->addAction(u"显示字段列表"_s))
    , miSaveLayout(PopupMenu1->addAction(u"保存当前设置"_s))
    , StatusBar1(new QStatusBar(this))
    , CountPanel(nullptr)
    , m_database(database)
    , m_kind(kind)
    , m_filterBar(new QWidget(this))
    , m_mover(grid, tbFirst, tbPrior, tbNext, tbLast)
{
    // The kind's enum value indexes the list definitions: Repair 0, FollowUp 1 and Complaint 2,
    // the same order that templateName uses.
    const RecordListDef& def = recordListDefinition(static_cast<int>(kind));
    setWindowTitle(def.caption);

    QHBoxLayout* toolbar = buildToolbar();
    buildFilterBar(def);
    buildGrid(def);
    QSplitter* body = buildBody(def);
    buildStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->addLayout(toolbar);
    layout->addWidget(m_filterBar);
    layout->addWidget(body, 1);
    layout->addWidget(StatusBar1);
    resize(900, 560);

    // Signals are connected only after every widget exists, and runQuery still does nothing until
    // prepare has run.
    bindFilters();
    bindButtons();

    bindKeys();
}

QHBoxLayout* RecordListWindow::buildToolbar()
{
    return buildListToolbar({{tbNew, u"tbNew"_s, u"新增"_s, u"new"_s},
        {tbEdit, u"tbEdit"_s, u"修改"_s, u"edit"_s}, {tbDel, u"tbDel"_s, u"删除"_s, u"delete"_s},
        {tbFirst, u"tbFirst"_s, u"首项"_s, u"first"_s}, {tbPrior, u"tbPrior"_s, u"前项"_s, u"prior"_s},
        {tbNext, u"tbNext"_s, u"后项"_s, u"next"_s}, {tbLast, u"tbLast"_s, u"末项"_s, u"last"_s},
        {tbPrint, u"tbPrint"_s, u"打印"_s, u"print"_s}, {tbSet, u"tbSet"_s, u"设置"_s, u"setup"_s},
        {tbExpert, u"tbExpert"_s, u"导出"_s, u"export"_s}, {tbExit, u"tbExit"_s, u"退出"_s, u"exit"_s}});
}

void RecordListWindow::buildFilterBar(const RecordListDef& def)
{
    ComboBox1->setObjectName(u"ComboBox1"_s);
    Edit1->setObjectName(u"Edit1"_s);
    dtpFromDate->setObjectName(u"dtpFromDate"_s);
    dtpToDate->setObjectName(u"dtpToDate"_s);
    tbQuery->setObjectName(u"tbQuery"_s);
    tbQuery->setAutoDefault(false);
    m_filterBar->setObjectName(u"FilterBar"_s);
    Edit1->setProperty("imeChinese", true);
    for (const RecordSearchField& f : def.searchFields)
        ComboBox1->addItem(f.caption);
    // No search type is chosen at first (index -1).
    ComboBox1->setCurrentIndex(-1);
    auto* bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(0, 0, 0, 0);
    // The button that shows and hides the category panel exists only for kinds with categories; it
    // starts checked because the panel starts visible.
    if (!def.categories.isEmpty()) {
        SpeedButton1 = new QToolButton(m_filterBar);
        SpeedButton1->setObjectName(u"SpeedButton1"_s);
        SpeedButton1->setAutoRaise(true);
        SpeedButton1->setCheckable(true);
        SpeedButton1->setChecked(true);
        SpeedButton1->setText(u"◀"_s);
        bar->addWidget(SpeedButton1);
    }
    bar->addWidget(new QLabel(u"查询类型："_s, m_filterBar));
    bar->addWidget(ComboBox1);
    bar->addWidget(new QLabel(u"查询内容："_s, m_filterBar));
    // Edit1 takes the bar's spare width (stretch 1).
    bar->addWidget(Edit1, 1);
    bar->addWidget(new QLabel(def.dateCaption, m_filterBar));
    bar->addWidget(dtpFromDate);
    bar->addWidget(new QLabel(u"至"_s, m_filterBar));
    bar->addWidget(dtpToDate);
    bar->addWidget(tbQuery);
}

void RecordListWindow::buildGrid(const RecordListDef& def)
{
    grid->setObjectName(u"DBGridEh1"_s);
    model->setObjectName(u"QryTable"_s);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    miFieldList->setObjectName(u"N1"_s);
    miSaveLayout->setObjectName(u"N2"_s);
    grid->setModel(model);
    grid->setColumns(builtinColumns(def.layoutKey));
    grid->setTitleSortEnabled(true, true);
    grid->setPopupMenu(PopupMenu1);
}

// The category side panel, for kinds with categories, beside the grid.
QSplitter* RecordListWindow::buildBody(const RecordListDef& def)
{
    auto* body = new QSplitter(Qt::Horizontal, this);
    if (!def.categories.isEmpty()) {
        Panel3 = new QWidget(body);
        Panel3->setObjectName(u"Panel3"_s);
        vleList = new QTableWidget(0, 2, Panel3);
        vleList->setObjectName(u"vleList"_s);
        setUpCategoryTable(vleList, 29);
        vleList->setColumnWidth(1, 100);
        cbbListType = new QComboBox(Panel3);
        cbbListType->setObjectName(u"cbbListType"_s);
        for (const RecordCategoryField& c : def.categories)
            cbbListType->addItem(c.caption);
        btnRefreshList = new QPushButton(u"刷新列表"_s, Panel3);
        btnRefreshList->setObjectName(u"btnRefreshList"_s);
        btnRefreshList->setAutoDefault(false);
        auto* side = new QVBoxLayout(Panel3);
        side->setContentsMargins(0, 0, 0, 0);
        side->addWidget(vleList, 1);
        side->addWidget(cbbListType);
        side->addWidget(btnRefreshList);
        body->addWidget(Panel3);
    }
    body->addWidget(grid);
    // The stretch goes to the last widget, which is the grid whether or not the panel was added
    // before it.
    body->setStretchFactor(body->count() - 1, 1);
    // The side list keeps to a narrow column; the grid takes the rest.
    if (Panel3)
        body->setSizes({170, 830});
    return body;
}

void RecordListWindow::buildStatusBar()
{
    CountPanel = buildListStatusBar(StatusBar1, this);
}

void RecordListWindow::bindFilters()
{
    // Every change of a filter runs the list again.
    connect(Edit1, &QLineEdit::textChanged, this, &RecordListWindow::runQuery);
    for (QueryDateEdit* d : {dtpFromDate, dtpToDate}) {
        connect(d->checkBox(), &QCheckBox::toggled, this, &RecordListWindow::runQuery);
        connect(d->dateEdit(), &QDateEdit::dateChanged, this, &RecordListWindow::runQuery);
    }
    connect(tbQuery, &QPushButton::clicked, this, &RecordListWindow::runQuery);
    // A new search type goes to the virtual searchTypeChanged rather than straight to runQuery.
    // The base version clears Edit1, which re-runs the list through textChanged only if the box
    // held text.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &RecordListWindow::searchTypeChanged);
    if (vleList) {
        // Selection changes caused while loadListKind refills the panel are ignored, since that
        // method runs the query itself.
        connect(vleList, &QTableWidget::itemSelectionChanged, this, [this] {
            if (!m_loadingCategories)
                runQuery();
        });
        connect(cbbListType, &QComboBox::currentIndexChanged, this, &RecordListWindow::loadListKind);
        connect(btnRefreshList, &QPushButton::clicked, this,
            [this] { loadListKind(cbbListType->currentIndex()); });
        // The toggle shows or hides the panel and flips the arrow, which is ◀ while the panel is
        // shown and ▶ while it is hidden.
        connect(SpeedButton1, &QToolButton::toggled, Panel3, &QWidget::setVisible);
        connect(SpeedButton1, &QToolButton::toggled, this,
            [this](bool shown) { SpeedButton1->setText(shown ? u"◀"_s : u"▶"_s); });
    }
    // Both a finished load and a failed query refresh the record count.
    connect(model, &SqlPagedModel::loaded, this, &RecordListWindow::updateCount);
    connect(model, &SqlPagedModel::queryFailed, this, &RecordListWindow::updateCount);
}

void RecordListWindow::bindButtons()
{
    connect(tbNew, &QToolButton::clicked, this, &RecordListWindow::newRecord);
    connect(tbEdit, &QToolButton::clicked, this, &RecordListWindow::editRecord);
    connect(tbDel, &QToolButton::clicked, this, &RecordListWindow::deleteRecord);
    connect(tbFirst, &QToolButton::clicked, this, &RecordListWindow::moveFirst);
    connect(tbPrior, &QToolButton::clicked, this, &RecordListWindow::movePrior);
    connect(tbNext, &QToolButton::clicked, this, &RecordListWindow::moveNext);
    connect(tbLast, &QToolButton::clicked, this, &RecordListWindow::moveLast);
    connect(tbPrint, &QToolButton::clicked, this, &RecordListWindow::printList);
    connect(tbSet, &QToolButton::clicked, this, &RecordListWindow::designList);
    connect(tbExpert, &QToolButton::clicked, this, [this] {
        exportGridToExcel(
            m_database, *grid, recordListDefinition(static_cast<int>(m_kind)).exportTitle, true);
    });
    connect(tbExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(miFieldList, &QAction::triggered, this, [this] { chooseGridColumns(m_database, *grid); });
    connect(miSaveLayout, &QAction::triggered, this, [this] {
        askAndSaveGridLayout(m_database, *grid, recordListDefinition(static_cast<int>(m_kind)).layoutKey);
    });
    // A double click edits through press, so it does nothing while 修改 is disabled.
    connect(grid, &DataGrid::rowDoubleClicked, this, [this] { press(tbEdit); });
}

void RecordListWindow::prepare()
{
    const RecordListDef& def = recordListDefinition(static_cast<int>(m_kind));
    const QDate today = m_database.clock().today();
    {
        const QSignalBlocker b1(dtpFromDate->dateEdit());
        const QSignalBlocker b2(dtpToDate->dateEdit());
        const QSignalBlocker b3(dtpFromDate->checkBox());
        const QSignalBlocker b4(dtpToDate->checkBox());
        dtpFromDate->setDate(QDate(today.year(), today.month(), 1));
        dtpToDate->setDate(today);
        dtpFromDate->setChecked(true);
        dtpToDate->setChecked(true);
    }
    loadGridLayout(m_database, *grid, def.layoutKey);
    GridColumns columns = grid->columns();
    // adjustColumns lets a subclass change the loaded columns before they are applied; the base
    // leaves them as they are.
    adjustColumns(columns);
    grid->setColumns(columns);
    // From here on runQuery works; the first list runs either through loading category kind 0 or
    // directly.
    m_prepared = true;
    if (cbbListType) {
        // Blocked so that setting the index does not call loadListKind a second time through
        // currentIndexChanged.
        const QSignalBlocker block(cbbListType);
        cbbListType->setCurrentIndex(0);
        loadListKind(0);
    } else {
        runQuery();
    }
}

RecordListFilter RecordListWindow::filter() const
{
    RecordListFilter f;
    f.fromSet = dtpFromDate->isChecked();
    f.from = dtpFromDate->date();
    f.toSet = dtpToDate->isChecked();
    f.to = dtpToDate->date();
    f.searchType = ComboBox1->currentIndex();
    f.searchText = searchText();
    if (vleList && cbbListType) {
        f.categoryKind = cbbListType->currentIndex();
        const int row = vleList->currentRow();
        // Row 0 is the 全部 row and no selection gives -1. Either of these, or a row without a name
        // cell, means no category filter.
        f.allCategories = row <= 0 || !vleList->item(row, 1);
        if (!f.allCategories)
            f.category = vleList->item(row, 1)->text();
    }
    return f;
}

void RecordListWindow::runQuery()
{
    if (!m_prepared)
        return;
    const SqlStatement s = buildRecordListStatement(static_cast<int>(m_kind), filter());
    // When setQuery reports failure, the count is refreshed here directly.
    if (!model->setQuery(s.sql, s.params))
        updateCount();
}

void RecordListWindow::loadListKind(int categoryKind)
{
    const SqlStatement s = recordCategoryStatement(static_cast<int>(m_kind), categoryKind);
    // Nothing happens without a side panel, or when the kind has no statement for this category
    // kind.
    if (!vleList || s.sql.isEmpty())
        return;
    // The names are read in full: an empty name is a row of its own where the kind keeps empty values
    // (the statement leaves them out otherwise).
    QSqlQuery names;
    const bool opened = m_database.openQuery(names, s.sql, s.params);
    m_loadingCategories = true;
    vleList->clearContents();
    vleList->setRowCount(1);
    vleList->setItem(0, 0, new QTableWidgetItem(u"0"_s));
    vleList->setItem(0, 1, new QTableWidgetItem(u"全部"_s));
    vleList->setHorizontalHeaderLabels({QString(), cbbListType->itemText(categoryKind)});
    // m_loadingCategories is still set while the 全部 row is selected, so the selection handler does
    // not query. runQuery is then called once, with no category filter, before the names arrive.
    vleList->setCurrentCell(0, 1);
    runQuery();
    m_loadingCategories = false;
    // The names follow the 全部 row from row 1 and are numbered 1, 2, 3 in the first column; a
    // failed query leaves only 全部.
    for (int row = 1; opened && names.next(); ++row) {
        vleList->setRowCount(row + 1);
        vleList->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
        vleList->setItem(row, 1, new QTableWidgetItem(names.value(0).toString()));
    }
}

QString RecordListWindow::searchText() const
{
    return Edit1->text();
}

void RecordListWindow::searchTypeChanged(int type)
{
    Q_UNUSED(type);
    Edit1->clear();
}

void RecordListWindow::adjustColumns(GridColumns& columns) const
{
    Q_UNUSED(columns);
}

QString RecordListWindow::rowText(int row, const QString& field) const
{
    return model->value(row, field).toString();
}

void RecordListWindow::updateCount()
{
    const int count = model->rowCount();
    const RecordListFilter f = filter();
    // A range that ends before it starts holds nothing; the operator is told why the list is empty.
    const bool reversed = f.fromSet && f.toSet && f.from > f.to;
    CountPanel->setText(
        u"记录数："_s + QString::number(count) + (reversed ? u"（起始日期晚于结束日期）"_s : QString()));
    // An empty list counts as standing at both ends; the other branch resets the ends only when 首项
    // and 末项 are both disabled.
    if (count == 0)
        setMoveButtons(true, true);
    else if (!tbFirst->isEnabled() && !tbLast->isEnabled())
        setMoveButtons(false, false); // rows again after an empty list
}

void RecordListWindow::newRecord()
{
    // The new record is added against this grid, and the editor re-runs and repositions the grid
    // after the save.
    openRecordEditor(m_database, m_kind, *grid, nullptr, 0);
}

void RecordListWindow::editRecord()
{
    // Waits for the model to finish loading, so the row count and the current row are final.
    model->waitForLoaded();
    if (model->rowCount() == 0 || grid->currentRow() < 0) {
        m_database.prompter().showMessage(u"此表为空，没有记录需要修改！"_s, MessKind::Error);
        return;
    }
    openRecordEditor(m_database, m_kind, *grid, nullptr, 1);
}

void RecordListWindow::deleteRecord()
{
    model->waitForLoaded();
    const int row = grid->currentRow();
    // An empty list or no current row returns without a message, unlike editRecord.
    if (model->rowCount() == 0 || row < 0)
        return;
    if (!m_database.prompter().confirmOkCancel(u"系统提示"_s, deleteQuestion(row)))
        return;
    // The row is deleted from the kind's table by its row id, and the list is refreshed only when
    // the delete succeeded.
    if (m_database.deleteById(recordListDefinition(static_cast<int>(m_kind)).table, model->rowId(row)))
        model->refresh();
}

QString RecordListWindow::templateName() const
{
    // Indexed by the kind's enum value, so the order follows Repair, FollowUp, Complaint.
    static const QString names[] = {u"frWXrecMan"_s, u"frHFrecMan"_s, u"frTSrecMan"_s};
    return names[static_cast<int>(m_kind)];
}

bool RecordListWindow::gatherInputs(ReportInputs& inputs)
{
    model->waitForLoaded();
    const int row = grid->currentRow();
    // -1 when no valid row is current.
    const qint64 current = row >= 0 && row < model->rowCount() ? model->rowId(row) : -1;
    return gatherRecordListInputs(m_database, *model, current, filter(), inputs);
}

void RecordListWindow::printList()
{
    model->waitForLoaded();
    if (model->rowCount() == 0)
        return; // an empty list prints nothing
    ReportInputs inputs;
    if (gatherInputs(inputs))
        showReportPreview(m_database, templateName(), inputs, this);
}

void RecordListWindow::designList()
{
    // The designer opens even for an empty list: the template can be worked on all the same.
    ReportInputs inputs;
    if (gatherInputs(inputs))
        showReportDesigner(m_database, templateName(), inputs, this);
}

void RecordListWindow::setMoveButtons(bool atStart, bool atEnd)
{
    m_mover.setEnds(atStart, atEnd);
}

void RecordListWindow::moveFirst()
{
    m_mover.first();
}

void RecordListWindow::moveLast()
{
    m_mover.last();
}

void RecordListWindow::movePrior()
{
    m_mover.prior();
}

void RecordListWindow::moveNext()
{
    m_mover.next();
}

bool RecordListWindow::press(QToolButton* button)
{
    // A disabled button is not clicked, and the result tells whether it was.
    if (!button->isEnabled())
        return false;
    button->click();
    return true;
}

void RecordListWindow::bindKeys()
{
    auto* keys = new ListKeys(this);
    keys->bind(Qt::Key_A, Qt::ControlModifier, tbNew);
    keys->bind(Qt::Key_E, Qt::ControlModifier, tbEdit);
    keys->bind(Qt::Key_Escape, Qt::NoModifier, tbExit);
    keys->bind(Qt::Key_PageUp, Qt::NoModifier, tbPrior);
    keys->bind(Qt::Key_PageDown, Qt::NoModifier, tbNext);
    keys->bind(Qt::Key_End, Qt::NoModifier, tbLast);
    keys->bind(Qt::Key_Home, Qt::NoModifier, tbFirst);
    keys->bind(Qt::Key_Delete, Qt::NoModifier, tbDel);
}

void openRecordList(Database& database, RecordKind kind)
{
    // The window lives only for this call: prepare runs the first query, the modal run ends, and
    // then the unique_ptr destroys the window.
    std::unique_ptr<RecordListWindow> window;
    switch (kind) {
    case RecordKind::Repair:
        window = std::make_unique<RepairListWindow>(database);
        break;
    case RecordKind::FollowUp:
        window = std::make_unique<FollowUpListWindow>(database);
        break;
    case RecordKind::Complaint:
        window = std::make_unique<ComplaintListWindow>(database);
        break;
    }
    placeWindow(window.get(), 0);
    window->prepare();
    database.prompter().execDialog(*window);
}
