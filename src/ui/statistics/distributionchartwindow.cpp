/*
 * Counts customers per value of a chosen dimension, shows the counts as a list and as a pie or bar
 * chart, and lists the customers behind one group. Choosing a dimension, pressing 查询 or changing a
 * date picker calls count(). count() stores the dimension and filter and loads
 * distributionStatement into QryTable. The loaded signal brings countLoaded, which sorts the rows
 * into m_counts and redraws. drawChart folds m_counts into m_chartRows and wires up the new
 * series' clicks. A click on a group loads its customers with the stored dimension and filter.
 * prepare() must run before any count.
 */
#include "ui/statistics/distributionchartwindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdata.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/reports/reportwindows.h"
#include "ui/shared/forms.h"
#include "ui/statistics/chartpicture.h"
#include "ui/statistics/chartseries.h"
#include "ui/statistics/emptyvalues.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPieSeries>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

const QString chartTitleSuffix = u"/客户服务信息统计分析直方图"_s;

// Every other column setting keeps its GridColumn default.
GridColumn makeColumn(const QString& field, const QString& caption, int width)
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

// Largest first, then by value, whatever order the list is sorted in.
void sortByCount(QList<DistributionRow>& rows)
{
    // Ties are broken by value: counts B 5, A 9, C 5 become A 9, B 5, C 5.
    std::stable_sort(rows.begin(), rows.end(), [](const DistributionRow& a, const DistributionRow& b) {
        return a.count != b.count ? a.count > b.count : a.value < b.value;
    });
}

} // namespace

DistributionChartWindow::DistributionChartWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , TabControl1(new QTabWidget(this))
    , ListBox1(new QListWidget(this))
    , dtpfromDate(new QueryDateEdit(this))
    , dtptoDate(new QueryDateEdit(this))
    , CheckBox1(new QCheckBox(u"包含已停用"_s, this))
    , btnCX(new QPushButton(u"查询"_s, this))
    , btnDY(new QPushButton(u"打印"_s, this))
    , Label1(new QLabel(u"客户服务信息统计分析图表"_s, this))
    , Button1(new QPushButton(u"打印"_s, this))
    , PageControl1(new QTabWidget(this))
    , TabSheet1(new QWidget(this))
    , TabSheet2(new QWidget(this))
    , cbbChartKind(new QComboBox(this))
    , spnMostItems(new QSpinBox(this))
    , btnSavePicture(new QPushButton(u"保存图片"_s, this))
    , DBChart1(new QChartView(this))
    , chart(new QChart)
    , DBGridEh1(new DataGrid(this))
    , QryTable(new SqlPagedModel(database, this))
    , lblCustomers(new QLabel(this))
    , gridCustomers(new DataGrid(this))
    , customersModel(new SqlPagedModel(database, this))
    , StatusBar(new QStatusBar(this))
    , CountPanel(new QLabel(this))
    , m_database(database)
{
    setWindowTitle(u"客户服务信息统计分析"_s);
    setObjectName(u"frmCltStatCx"_s);

    TabControl1->setObjectName(u"TabControl1"_s);
    ListBox1->setObjectName(u"ListBox1"_s);
    // The list rows follow distributionDimensions in order, so a row number is the dimension index
    // that count() and the statements use.
    for (const auto& [caption, field] : distributionDimensions())
        ListBox1->addItem(caption);
    TabControl1->addTab(ListBox1, u"统计方式"_s);
    TabControl1->setFixedWidth(150);

    auto* right = new QSplitter(Qt::Vertical, this);
    right->setObjectName(u"BodySplitter"_s);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->addTab(buildChartPage(), u"  图解显示  "_s);
    buildListPage();
    PageControl1->addTab(TabSheet2, u"  列表显示  "_s);
    // The list page is shown first, although the chart page is the first tab.
    PageControl1->setCurrentWidget(TabSheet2);
    right->addWidget(PageControl1);
    right->addWidget(buildCustomersPanel());
    // The chart and list take three parts of the height and the customer panel one.
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);

    auto* body = new QHBoxLayout;
    body->addWidget(TabControl1);
    body->addWidget(right, 1);

    buildStatusBar();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(buildTitleBand());
    layout->addWidget(buildRangeBar());
    layout->addLayout(body, 1);
    layout->addWidget(StatusBar);
    resize(960, 680);

    // Signals are connected last, once every control exists.
    bindControls();
}

QWidget* DistributionChartWindow::buildTitleBand()
{
    auto* band = new QWidget(this);
    band->setObjectName(u"TitleBand"_s);
    Label1->setObjectName(u"Label1"_s);
    Label1->setStyleSheet(u"color: blue; font-weight: bold; font-size: 19px;"_s);
    Button1->setObjectName(u"Button1"_s);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);
    row->addWidget(Label1);
    row->addStretch(1);
    row->addWidget(Button1);
    return band;
}

QWidget* DistributionChartWindow::buildRangeBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"RangeBar"_s);
    dtpfromDate->setObjectName(u"dtpfromDate"_s);
    dtptoDate->setObjectName(u"dtptoDate"_s);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    btnCX->setObjectName(u"btnCX"_s);
    btnDY->setObjectName(u"btnDY"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(u"购买日期：自"_s, bar));
    row->addWidget(dtpfromDate);
    row->addWidget(new QLabel(u"至"_s, bar));
    row->addWidget(dtptoDate);
    row->addSpacing(12);
    row->addWidget(CheckBox1);
    row->addSpacing(12);
    row->addWidget(btnCX);
    row->addWidget(btnDY);
    row->addStretch(1);
    return bar;
}

QWidget* DistributionChartWindow::buildChartPage()
{
    TabSheet1->setObjectName(u"TabSheet1"_s);
    cbbChartKind->setObjectName(u"cbbChartKind"_s);
    cbbChartKind->addItems({u"饼图"_s, u"柱状图"_s});
    spnMostItems->setObjectName(u"spnMostItems"_s);
    // From 1 to 99 items, 12 at first; the value sets how many rows drawChart keeps.
    spnMostItems->setRange(1, 99);
    spnMostItems->setValue(12);
    spnMostItems->setPrefix(u"最多显示 "_s);
    spnMostItems->setSuffix(u" 项"_s);
    btnSavePicture->setObjectName(u"btnSavePicture"_s);
    DBChart1->setObjectName(u"DBChart1"_s);
    chart->setTitle(u"客户服务信息统计分析图表"_s);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    DBChart1->setChart(chart);
    DBChart1->setRenderHint(QPainter::Antialiasing);

    auto* tools = new QHBoxLayout;
    tools->addWidget(cbbChartKind);
    tools->addWidget(spnMostItems);
    tools->addStretch(1);
    tools->addWidget(btnSavePicture);
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(2, 2, 2, 2);
    page->addLayout(tools);
    page->addWidget(DBChart1, 1);
    return TabSheet1;
}

void DistributionChartWindow::buildListPage()
{
    TabSheet2->setObjectName(u"TabSheet2"_s);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QryTable->setObjectName(u"QryTable"_s);
    // One page holds the counts of any ordinary column, so the chart reads them without waiting.
    QryTable->setPageSize(2000);
    // F_num is the summed field, matching the Sum footer of the 数量 column.
    QryTable->setSumFields({u"F_num"_s});
    GridColumn name = makeColumn(u"F_name"_s, u"行业类别"_s, 311);
    name.footerType = FooterType::Text;
    name.footerValue = u"合  计"_s;
    GridColumn number = makeColumn(u"F_num"_s, u"数量"_s, 119);
    number.footerType = FooterType::Sum;
    number.alignment = GridAlign::Right;
    DBGridEh1->setModel(QryTable);
    DBGridEh1->setColumns({name, number});
    DBGridEh1->setTitleSortEnabled(true, false);
    showEmptyValues(*DBGridEh1, u"F_name"_s);
    auto* page = new QVBoxLayout(TabSheet2);
    page->setContentsMargins(2, 2, 2, 2);
    page->addWidget(DBGridEh1);
}

QWidget* DistributionChartWindow::buildCustomersPanel()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"CustomersPanel"_s);
    lblCustomers->setObjectName(u"lblCustomers"_s);
    lblCustomers->setText(u"点击图中的一块或列表中的一行，查看其中的客户。"_s);
    gridCustomers->setObjectName(u"gridCustomers"_s);
    customersModel->setObjectName(u"customersModel"_s);
    gridCustomers->setModel(customersModel);
    gridCustomers->setTitleSortEnabled(true, true);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(lblCustomers);
    column->addWidget(gridCustomers, 1);
    return panel;
}

void DistributionChartWindow::buildStatusBar()
{
    StatusBar->setObjectName(u"StatusBar"_s);
    StatusBar->setSizeGripEnabled(false);
    CountPanel->setObjectName(u"CountPanel"_s);
    CountPanel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* signature = new QLabel(Product::title() % u" "_s, this);
    signature->setObjectName(u"LabelPanel"_s);
    signature->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two empty stretching labels take the left half of the bar, so the count and the product
    // label sit in the right half.
    StatusBar->addWidget(new QLabel(this), 1);
    StatusBar->addWidget(new QLabel(this), 1);
    StatusBar->addWidget(CountPanel, 1);
    StatusBar->addWidget(signature, 1);
}

void DistributionChartWindow::bindControls()
{
    // A click runs the count, even on the item already chosen; moving by keyboard runs it too.
    connect(ListBox1, &QListWidget::itemClicked, this, &DistributionChartWindow::runCount);
    // Row changes made while a mouse button is down are left to itemClicked, so a click counts
    // once. Keyboard moves, with no button held, count here.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] {
        if (QApplication::mouseButtons() == Qt::NoButton)
            runCount();
    });
    connect(btnCX, &QPushButton::clicked, this, &DistributionChartWindow::runCount);
    // A change to either picker counts with count(false), so a bad period shows in the status bar
    // only.
    for (QueryDateEdit* picker : {dtpfromDate, dtptoDate}) {
        connect(picker->checkBox(), &QCheckBox::toggled, this, [this] { count(false); });
        connect(picker->dateEdit(), &QDateEdit::dateChanged, this, [this] { count(false); });
    }
    connect(btnDY, &QPushButton::clicked, this, &DistributionChartWindow::printPage);
    connect(Button1, &QPushButton::clicked, this, &DistributionChartWindow::printReport);
    connect(btnSavePicture, &QPushButton::clicked, this, &DistributionChartWindow::saveChartPicture);
    // A new chart kind or item limit only redraws from m_counts; no query runs.
    connect(cbbChartKind, &QComboBox::currentIndexChanged, this, &DistributionChartWindow::drawChart);
    connect(spnMostItems, &QSpinBox::valueChanged, this, &DistributionChartWindow::drawChart);
    connect(QryTable, &SqlPagedModel::loaded, this, &DistributionChartWindow::countLoaded);
    connect(QryTable, &SqlPagedModel::queryFailed, this, &DistributionChartWindow::countFailed);
    connect(DBGridEh1, &DataGrid::currentRowChanged, this, [this](int row) {
        // Moving through the list by keyboard; rows the list sets itself after a count do not count.
        if (!m_counting && row >= 0 && focusWidget() == DBGridEh1->view())
            showValueCustomers(QryTable->value(row, u"F_name"_s).toString());
    });
    // A click reaches even a row that is already current, which currentRowChanged would miss. Both
    // handlers ignore input while a count is loading.
    connect(DBGridEh1->view(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (!m_counting && index.isValid())
            showValueCustomers(QryTable->value(index.row(), u"F_name"_s).toString());
    });
    // showCustomers keeps the group's caption on the label as a property. The finished load uses
    // it to name the group with its row count: "“<caption>”的客户：25 户".
    connect(customersModel, &SqlPagedModel::loaded, this, [this] {
        const QString text = lblCustomers->property("group").toString();
        lblCustomers->setText(
            u"“"_s % text % u"”的客户："_s % QString::number(customersModel->rowCount()) % u" 户"_s);
    });
}

// The pickers are set from this month's 1st to today, both ticked, and the first dimension is
// selected. All of this happens with signals blocked, so none of it starts a count. m_prepared is
// set only at the end, and count() returns at once until it is set.
void DistributionChartWindow::prepare()
{
    const QDate today = m_database.clock().today();
    {
        const QSignalBlocker b1(dtpfromDate->dateEdit());
        const QSignalBlocker b2(dtptoDate->dateEdit());
        const QSignalBlocker b3(dtpfromDate->checkBox());
        const QSignalBlocker b4(dtptoDate->checkBox());
        const QSignalBlocker b5(ListBox1);
        dtpfromDate->setDate(QDate(today.year(), today.month(), 1));
        dtptoDate->setDate(today);
        dtpfromDate->setChecked(true);
        dtptoDate->setChecked(true);
        ListBox1->setCurrentRow(0);
    }
    // Starts with the count of every customer row, before any period is applied.
    CountPanel->setText(
        u"记录总数："_s % QString::number(m_database.queryInt(u"select count(*) from T_client "_s)));
    m_prepared = true;
}

DistributionFilter DistributionChartWindow::filter() const
{
    DistributionFilter f;
    f.fromSet = dtpfromDate->isChecked();
    f.from = dtpfromDate->date();
    f.toSet = dtptoDate->isChecked();
    f.to = dtptoDate->date();
    f.includeStopped = CheckBox1->isChecked();
    return f;
}

// An empty string when no item is current, which count() treats as nothing to count.
QString DistributionChartWindow::itemText() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    return item ? item->text() : QString();
}

void DistributionChartWindow::runCount()
{
    count(true);
}

// Returns without effect before prepare() or when the current item's text is blank. The dimension
// and filter are stored before the query, so later customer lookups match the counts on show.
void DistributionChartWindow::count(bool tellPeriodError)
{
    if (!m_prepared)
        return;
    const QString text = itemText();
    if (text.trimmed().isEmpty())
        return;
    const DistributionFilter f = filter();
    m_dimension = ListBox1->currentRow();
    m_filter = f;
    GridColumns columns = DBGridEh1->columns();
    // The first list column takes the chosen item's text in place of its caption 行业类别.
    for (GridColumn& c : columns) {
        if (c.fieldName.compare(u"F_name"_s, Qt::CaseInsensitive) == 0)
            c.caption = text;
    }
    DBGridEh1->setColumns(columns);
    // Customers of an earlier group are cleared, since they belong to the earlier count.
    customersModel->clear();
    lblCustomers->setText(u"点击图中的一块或列表中的一行，查看其中的客户。"_s);
    const QString periodError = distributionPeriodError(f);
    // On a bad period everything counted is cleared and the chart is drawn empty. m_counting is
    // reset so that clicks on the list work again.
    if (!periodError.isEmpty()) {
        QryTable->clear();
        m_counting = false;
        m_counts.clear();
        drawChart();
        CountPanel->setText(u"起始日期晚于结束日期"_s);
        // A picker says it in the status bar only: a message box would break into typing a date.
        if (tellPeriodError)
            m_database.prompter().showMessage(periodError, MessKind::Warning);
        return;
    }
    const SqlStatement s = distributionStatement(m_dimension, f);
    // Each count comes in its own order (largest first); the title marks were cleared with the columns.
    QryTable->setOrderBy(QString());
    // Set before the query starts, since the load may move the list's current row. countLoaded or
    // countFailed clears it.
    m_counting = true;
    CountPanel->setText(u"正在统计…"_s);
    // A false return means the query did not start, so countFailed runs at once. Otherwise loaded
    // or queryFailed follows.
    if (!QryTable->setQuery(s.sql, s.params))
        countFailed();
}

// Copies each model row into a DistributionRow and sums the counts for the status bar. The rows
// are sorted before they are stored, so m_counts keeps its count order whatever order the list is
// sorted in.
void DistributionChartWindow::countLoaded()
{
    m_counting = false;
    QList<DistributionRow> rows;
    qint64 total = 0;
    for (int i = 0; i < QryTable->rowCount(); ++i) {
        DistributionRow row;
        row.value = QryTable->value(i, u"F_name"_s).toString();
        row.count = QryTable->value(i, u"F_num"_s).toLongLong();
        total += row.count;
        rows << row;
    }
    sortByCount(rows);
    m_counts = rows;
    CountPanel->setText(u"记录总数："_s % QString::number(total));
    drawChart();
}

void DistributionChartWindow::countFailed()
{
    // The model has told the operator why; the window shows nothing counted.
    m_counting = false;
    m_counts.clear();
    drawChart();
    CountPanel->setText(u"记录总数：0"_s);
}

// Called by the print and save actions before they read the counts or the chart.
void DistributionChartWindow::waitForCount()
{
    QryTable->waitForLoaded();
}

void DistributionChartWindow::drawChart()
{
    // With 15 counts and keep 12, m_othersShown is true, and the last entry of m_chartRows is
    // treated as the group of the remaining values. With 12 counts or fewer it is false.
    const int keep = spnMostItems->value();
    m_chartRows = foldSmallest(m_counts, keep);
    m_othersShown = m_counts.size() > keep;
    // Index 1 is 柱状图; any other index draws a pie. Each fill replaces the old series, so the click
    // connection is made again on the new one.
    if (cbbChartKind->currentIndex() == 1) {
        fillBarChart(*chart, m_chartRows);
        // A bar's index is its category, which is its row in m_chartRows.
        if (auto* bars = qobject_cast<QBarSeries*>(chart->series().value(0))) {
            connect(bars, &QBarSeries::clicked, this,
                [this](int index, QBarSet*) { showChartGroupCustomers(index); });
        }
    } else {
        fillPieChart(*chart, m_chartRows);
        if (auto* pie = qobject_cast<QPieSeries*>(chart->series().value(0))) {
            connect(pie, &QPieSeries::clicked, this, [this, pie](QPieSlice* slice) {
                // A slice's position in the series equals its row in m_chartRows, because
                // fillPieChart appends the slices in row order.
                showChartGroupCustomers(static_cast<int>(pie->slices().indexOf(slice)));
            });
        }
    }
    // An empty result leaves the title as it was.
    if (!m_counts.isEmpty())
        chart->setTitle(distributionDimensions().value(m_dimension).first % chartTitleSuffix);
}

// Indexes out of range are ignored. When values were folded, the last row becomes an "others"
// group that lists every value shown before it, with the row's own value as its caption. Any other
// index picks its row's value, captioned through distributionLabel.
void DistributionChartWindow::showChartGroupCustomers(int index)
{
    if (index < 0 || index >= m_chartRows.size())
        return;
    DistributionGroup group;
    if (m_othersShown && index == m_chartRows.size() - 1) {
        group.others = true;
        for (int i = 0; i < index; ++i)
            group.shownValues << m_chartRows.at(i).value;
        showCustomers(group, m_chartRows.at(index).value);
        return;
    }
    group.value = m_chartRows.at(index).value;
    showCustomers(group, distributionLabel(group.value));
}

void DistributionChartWindow::showValueCustomers(const QString& value)
{
    DistributionGroup group;
    group.value = value;
    showCustomers(group, distributionLabel(value));
}

// The customer grid's columns are rebuilt for each group, with the dimension's own field in third
// place. 业务员 is added only when the dimension is not already F_maker, so that column never appears
// twice. The rows are ordered by contract code.
void DistributionChartWindow::showCustomers(const DistributionGroup& group, const QString& caption)
{
    const auto& [dimensionCaption, field] = distributionDimensions().value(m_dimension);
    GridColumn bought = makeColumn(u"F_buyDate"_s, u"购买日期"_s, 90);
    bought.displayFormat = u"yyyy-MM-dd"_s;
    bought.dateRule = true;
    GridColumns columns {makeColumn(u"F_code"_s, u"合同编号"_s, 90),
        makeColumn(u"F_name"_s, u"用户名称"_s, 200), makeColumn(field, dimensionCaption, 110), bought};
    if (field.compare(u"F_maker"_s, Qt::CaseInsensitive) != 0)
        columns << makeColumn(u"F_maker"_s, u"业务员"_s, 80);
    columns << makeColumn(u"F_phone"_s, u"固定电话"_s, 100) << makeColumn(u"F_handphone"_s, u"手机"_s, 100)
            << makeColumn(u"F_buyAddress"_s, u"地址"_s, 200);
    gridCustomers->setColumns(columns);
    // Kept for the loaded handler connected in bindControls.
    lblCustomers->setProperty("group", caption);
    lblCustomers->setText(u"“"_s % caption % u"”的客户：正在查找…"_s);
    const SqlStatement s = distributionCustomersStatement(m_dimension, m_filter, group);
    customersModel->setQuery(s.sql % u" order by F_code"_s, s.params);
}

// Refuses when the chart is empty. The suggested name comes from gridExportPath, with a trailing
// lower-case ".xlsx" swapped for ".png". The folder is created before writing.
void DistributionChartWindow::saveChartPicture()
{
    waitForCount();
    if (m_chartRows.isEmpty()) {
        m_database.prompter().showMessage(u"图表中没有数据，请先统计。"_s, MessKind::Information);
        return;
    }
    QString suggested = gridExportPath(m_database, chart->title());
    suggested.replace(QRegularExpression(u"\\.xlsx$"_s), u".png"_s);
    QString path
        = m_database.prompter().saveFile(u"保存图片"_s, suggested, u"PNG 图片 (*.png);;SVG 图片 (*.svg)"_s);
    if (path.isEmpty())
        return;
    // A name ending in neither .png nor .svg gets .png, so the picture is written as PNG.
    if (!path.endsWith(u".png"_s, Qt::CaseInsensitive) && !path.endsWith(u".svg"_s, Qt::CaseInsensitive))
        path += u".png"_s;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    // The leading :: calls the free function from chartpicture.h, not this member of the same
    // name.
    if (!::saveChartPicture(*DBChart1, path, &error)) {
        m_database.prompter().showMessage(u"图片保存失败：\n"_s % path % u"\n"_s % error, MessKind::Error);
        return;
    }
    m_database.prompter().showMessage(u"图片已保存到：\n"_s % path, MessKind::Information);
}

// Prints by the visible page: the chart page prints the chart above the list, and the list page
// prints the grid alone. Both use the chart's title.
void DistributionChartWindow::printPage()
{
    waitForCount();
    if (PageControl1->currentWidget() == TabSheet1)
        printChartWithList(m_database, *DBGridEh1, chart->title(), *DBChart1);
    else
        printGrid(m_database, *DBGridEh1, chart->title(), 1, QString(), u"date"_s);
}

// Does nothing when there are no counts. It uses m_counts in count order, not the folded chart
// rows. The same rows go in twice, first as frxDM and then as frxMain; the first dataset is
// appended before the rename, so it keeps its name.
void DistributionChartWindow::printReport()
{
    waitForCount();
    if (m_counts.isEmpty())
        return;
    ReportDataset counts;
    counts.name = u"frxDM"_s;
    counts.fields = QStringList {u"F_name"_s, u"F_num"_s};
    for (const DistributionRow& row : m_counts)
        counts.rows << QVariantList {row.value, row.count};
    ReportInputs inputs;
    inputs.datasets << counts;
    counts.name = u"frxMain"_s;
    inputs.datasets << counts;
    inputs.companyName = m_database.login().companyName;
    inputs.today = m_database.clock().today();
    inputs.texts.insert(u"Memo1"_s, chart->title());
    inputs.texts.insert(u"Memo2"_s, itemText());
    showReportPreview(m_database, u"frStatFx"_s, inputs, this);
}

// The window lives on the stack until the dialog closes, and prepare() runs before it opens, as
// count() requires.
void openDistributionChart(Database& database)
{
    DistributionChartWindow window(database);
    placeWindow(&window, 0);
    window.prepare();
    database.prompter().execDialog(window);
}
