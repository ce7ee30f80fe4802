/*
 * Shows the main customer list as a search bar, a collapsible panel of category names and a paged
 * grid over a statement built from the current filter. The search field, the search text, the two
 * include boxes, the category row, F3 and the find button all lead to refreshClientList. That
 * builds a statement from currentFilter and opens it, unless the advanced-search button is down,
 * in which case the statement from the query dialog stays in force. Category names are read by a
 * NameListLoader: loadCategoryList shows "全部" at once, and showCategoryNames fills the names in
 * later while keeping the operator's choice where it still exists. prepareShow fills the fields,
 * loads the grid layout and opens the first category kind.
 */
#include "ui/main/clientlistview.h"

#include "core/database.h"
#include "core/formats.h"
#include "core/namelistloader.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/shared/forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStringBuilder>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Lower-case field names shown as dates; the lower-cased field of each column is compared with
// them.
const QStringList dateFields {u"f_buydate"_s, u"f_setupdate"_s, u"f_setupdate1"_s, u"f_awokedate"_s,
    u"f_yqdate"_s, u"f_eqdate"_s, u"f_tsdate"_s, u"f_whbegindate"_s, u"f_whenddate"_s, u"f_rq1"_s, u"f_rq2"_s,
    u"f_rq3"_s};

// The custom field a column shows (0–10), or -1.
int customFieldIndex(const QString& lowerField)
{
    // Matched by substring in this order, so the first hit wins: "f_zf1" gives 0 and "f_rq2" gives
    // 9. The index selects the caption in login().customValues.
    static const QStringList custom {u"zf1"_s, u"zf2"_s, u"zf3"_s, u"zf4"_s, u"zf5"_s, u"sz1"_s, u"sz2"_s,
        u"sz3"_s, u"rq1"_s, u"rq2"_s, u"rq3"_s};
    for (int i = 0; i < custom.size(); ++i) {
        if (lowerField.contains(custom[i]))
            return i;
    }
    return -1;
}

} // namespace

ClientListView::ClientListView(Database& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_searchField(new QComboBox(this))
    , m_searchText(new QLineEdit(this))
    , m_findButton(new QPushButton(u"查找(F3)"_s, this))
    , m_includeStopped(new QCheckBox(u"包含已停用"_s, this))
    , m_includePaid(new QCheckBox(u"包含已收款"_s, this))
    , m_advancedSearch(new QToolButton(this))
    , m_categoryToggle(new QToolButton(this))
    , m_categoryPanel(new QWidget(this))
    , m_categoryList(new QTableWidget(0, 2, m_categoryPanel))
    , m_categoryKind(new QComboBox(m_categoryPanel))
    , m_refreshCategories(new QPushButton(u"刷新列表"_s, m_categoryPanel))
    , m_grid(new DataGrid(this))
    , m_model(new SqlPagedModel(database, this))
    , m_searchDelay(new QTimer(this))
{
    setObjectName(u"ClientListView"_s);
    m_searchField->setObjectName(u"ComboBox1"_s);
    m_searchText->setObjectName(u"Edit1"_s);
    m_findButton->setObjectName(u"btnFind"_s);
    m_includeStopped->setObjectName(u"CheckBox1"_s);
    m_includePaid->setObjectName(u"CheckBox2"_s);
    m_advancedSearch->setObjectName(u"SpeedButton2"_s);
    m_categoryToggle->setObjectName(u"SpeedButton1"_s);
    m_categoryPanel->setObjectName(u"pList"_s);
    m_categoryList->setObjectName(u"vleList"_s);
    m_categoryKind->setObjectName(u"cbbListType"_s);
    m_refreshCategories->setObjectName(u"btnRefreshList"_s);
    m_grid->setObjectName(u"DBGridEh1"_s);
    m_model->setObjectName(u"QryMain"_s);

    // bindActions runs last, so setup calls such as setChecked on the toggle reach no handler.
    QHBoxLayout* bar = buildSearchBar();
    buildCategoryPanel();

    auto* body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(m_categoryPanel);
    body->addWidget(m_grid);
    body->setStretchFactor(1, 1);
    // The panel starts 170 wide and the grid 800; only the grid grows with the window.
    body->setSizes({170, 800});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(body, 1);

    buildGrid();
    bindActions();
}

QHBoxLayout* ClientListView::buildSearchBar()
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    auto* searchLabel = new QLabel(u"搜索(&S)"_s, this);
    searchLabel->setBuddy(m_searchField);
    auto* valueLabel = new QLabel(u"值(&Z)"_s, this);
    valueLabel->setBuddy(m_searchText);
    m_searchField->setMinimumWidth(130);
    m_searchText->setMinimumWidth(200);
    m_searchText->setProperty("imeChinese", true);
    m_advancedSearch->setText(u"高级查找..."_s);
    m_advancedSearch->setCheckable(true);
    m_categoryToggle->setText(u"◀"_s);
    m_categoryToggle->setToolTip(u"显示或隐藏分类列表"_s);
    m_categoryToggle->setCheckable(true);
    // Checked matches the panel being visible; bindActions makes the arrow follow the state.
    m_categoryToggle->setChecked(true);
    bar->addWidget(m_categoryToggle);
    bar->addWidget(searchLabel);
    bar->addWidget(m_searchField);
    bar->addWidget(valueLabel);
    bar->addWidget(m_searchText, 1);
    bar->addWidget(m_findButton);
    bar->addWidget(m_includeStopped);
    bar->addWidget(m_includePaid);
    bar->addWidget(m_advancedSearch);
    return bar;
}

void ClientListView::buildCategoryPanel()
{
    setUpCategoryTable(m_categoryList, 36);
    // The names are read beside the interface: on a large archive the statement takes a while, and
    // neither the window's first show nor typing waits for it.
    m_categoryNames = new NameListLoader(m_database, this);
    connect(m_categoryNames, &NameListLoader::loaded, this,
        [this](quint64, const QStringList& names) { showCategoryNames(names); });
    // A failed read still emits categoriesLoaded, so anything waiting on the names is released;
    // the table keeps what it already showed.
    connect(m_categoryNames, &NameListLoader::failed, this, [this](quint64, const QString& why) {
        qWarning("The category list could not be read: %s", qPrintable(why));
        m_database.prompter().showMessage(DbMessages::operationFailed(), MessKind::Error);
        Q_EMIT categoriesLoaded();
    });
    // The combo's index is the index into clientCategoryKinds(), and loadCategoryList and
    // currentFilter rely on that.
    for (const ClientCategoryKind& k : clientCategoryKinds())
        m_categoryKind->addItem(k.caption);
    auto* listLayout = new QVBoxLayout(m_categoryPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_categoryList, 1);
    listLayout->addWidget(m_categoryKind);
    listLayout->addWidget(m_refreshCategories);
    m_categoryPanel->setMinimumWidth(150);
}

void ClientListView::buildGrid()
{
    // The grid: built-in columns until a stored layout replaces them.
    m_grid->setModel(m_model);
    m_grid->setColumns(builtinColumns(u"clientmain"));
    m_grid->setTitleSortEnabled(true, true);
    // "合  计" with the sums of the quantities and amounts; they are summed off the interface thread.
    m_grid->setFooterVisible(true);
    // The stopped test comes first, so a row that is both stopped and paid gets the red pair.
    m_model->setRowColours([this](int row) -> std::optional<std::pair<QColor, QColor>> {
        const bool stopped = m_model->value(row, u"F_useFlag"_s).toBool();
        const bool paid = m_model->value(row, u"F_IFshoukuan"_s).toBool();
        if (stopped)
            return std::pair {QColor(Qt::red), palette().color(QPalette::Button)};
        if (paid)
            return std::pair {QColor(Qt::blue), QColor(Qt::cyan)};
        return std::nullopt;
    });
}

void ClientListView::bindActions()
{
    // The search runs as the operator types: a new text interrupts the statements still running for the
    // older one, so there is no pause to wait for; the zero delay only gathers the changes of one event
    // (a pasted or composed text) into one search.
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(0);
    connect(m_searchDelay, &QTimer::timeout, this, &ClientListView::refreshClientList);
    // Only text changes go through the timer; the other triggers refresh directly.
    connect(m_searchText, &QLineEdit::textChanged, this, [this] { m_searchDelay->start(); });
    connect(m_findButton, &QPushButton::clicked, this, &ClientListView::refreshClientList);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, &ClientListView::refreshClientList);
    connect(m_includeStopped, &QCheckBox::toggled, this, &ClientListView::refreshClientList);
    connect(m_includePaid, &QCheckBox::toggled, this, &ClientListView::refreshClientList);
    connect(m_searchField, &QComboBox::currentIndexChanged, this, &ClientListView::refreshClientList);
    connect(
        m_categoryKind, &QComboBox::currentIndexChanged, this, [this](int kind) { loadCategoryList(kind); });
    connect(m_refreshCategories, &QPushButton::clicked, this,
        [this] { loadCategoryList(m_categoryKind->currentIndex()); });
    connect(m_categoryList, &QTableWidget::itemSelectionChanged, this, &ClientListView::categoryClicked);
    connect(m_categoryToggle, &QToolButton::toggled, m_categoryPanel, &QWidget::setVisible);
    connect(m_categoryToggle, &QToolButton::toggled, this,
        [this](bool shown) { m_categoryToggle->setText(shown ? u"◀"_s : u"▶"_s); });
    connect(m_advancedSearch, &QToolButton::clicked, this, &ClientListView::advancedToggled);
    // count() is reported both at each reset and when loading ends, so the status can move from
    // counting to the final number.
    connect(m_model, &SqlPagedModel::loaded, this, [this] { Q_EMIT countChanged(count()); });
    // The first rows show before the count: the status bar says it is counting until then.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { Q_EMIT countChanged(count()); });
}

void ClientListView::fillSearchFields()
{
    // Blocked so that rebuilding the items sends no index changes to refreshClientList; each
    // caller refreshes afterwards.
    const QSignalBlocker block(m_searchField);
    m_searchField->clear();
    // Item 0 is the empty no-field entry; currentFilter subtracts 1, so the first real field
    // becomes 0.
    m_searchField->addItem(QString());
    for (const ClientSearchField& f : clientSearchFields(m_database.login().seeAllClients))
        m_searchField->addItem(f.caption);
    // A value typed without choosing a field searches the names.
    m_searchField->setCurrentIndex(1);
}

void ClientListView::prepareShow()
{
    fillSearchFields();
    loadGridLayout(m_database, *m_grid, u"clientmain"_s);
    // Formats and captions are applied to the columns the stored layout produced, so this must
    // follow loadGridLayout.
    applyClientColumnCaptions();
    {
        // Blocked so the index change does not call loadCategoryList; it is called directly next.
        const QSignalBlocker kindBlock(m_categoryKind);
        m_categoryKind->setCurrentIndex(0);
    }
    loadCategoryList(0);
}

void ClientListView::applyClientColumnCaptions()
{
    GridColumns columns = m_grid->columns();
    const DisplayState& display = m_database.display();
    const QStringList& custom = m_database.login().customValues;
    for (GridColumn& c : columns) {
        const QString f = c.fieldName.toLower();
        if (f == u"f_price"_s)
            c.displayFormat = display.priceFormat;
        else if (f.contains(u"amount"_s))
            c.displayFormat = display.amountFormat;
        else if (f.contains(u"shoukuan"_s) || f.contains(u"totalprice"_s) || f.contains(u"fukuan"_s)
            || f.contains(u"weikuan"_s))
            c.displayFormat = display.moneyFormat;
        // f_ifshoukuan also contains "shoukuan" and got the money format above; it is cleared back
        // to none here.
        if (f == u"f_ifshoukuan"_s)
            c.displayFormat.clear();
        const int customIndex = customFieldIndex(f);
        // A missing or empty custom caption leaves the column's caption as it is.
        if (customIndex >= 0 && customIndex < custom.size() && !custom[customIndex].isEmpty())
            c.caption = custom[customIndex];
        if (dateFields.contains(f)) {
            c.dateRule = true;
            // A date column keeps any format set above and otherwise shows yyyy-MM-dd.
            if (c.displayFormat.isEmpty())
                c.displayFormat = u"yyyy-MM-dd"_s;
        }
    }
    m_grid->setColumns(columns);
}

ClientListFilter ClientListView::currentFilter() const
{
    ClientListFilter f;
    f.seeAllClients = m_database.login().seeAllClients;
    f.curOper = m_database.login().currentOperator;
    f.searchField = m_searchField->currentIndex() - 1; // the first item is "no field"
    f.searchText = m_searchText->text();
    f.includeStopped = m_includeStopped->isChecked();
    f.includePaid = m_includePaid->isChecked();
    f.categoryKind = m_categoryKind->currentIndex();
    const int row = m_categoryList->currentRow();
    // Row 0 is "全部" and -1 is no selection, and both mean every category; the category text comes
    // from column 1, the name column.
    f.allCategories = row <= 0;
    if (!f.allCategories && m_categoryList->item(row, 1))
        f.category = m_categoryList->item(row, 1)->text();
    return f;
}

void ClientListView::refreshClientList()
{
    // Stops a delayed search that is still pending, so a direct trigger and the timer do not both
    // run.
    m_searchDelay->stop();
    if (advancedSearchActive()) {
        // The advanced statement stands until the button is released.
        return;
    }
    openStatement(buildClientListStatement(currentFilter(), m_database));
}

void ClientListView::openStatement(const SqlStatement& statement)
{
    m_current = statement;
    // The order by code is set only when the model has no order yet, so an order already in force
    // is kept.
    if (m_model->orderBy().isEmpty())
        m_model->setOrderBy(u"F_code ASC"_s);
    m_model->setQuery(statement.sql, statement.params);
    Q_EMIT listReopened();
    Q_EMIT countChanged(count());
}

void ClientListView::refresh()
{
    // The names are read again (a new one appears, one without customers goes) while the list runs on
    // its current statement; should the chosen name have gone, the list follows when they arrive.
    requestCategoryNames(m_categoryKind->currentIndex());
    m_model->refresh();
    Q_EMIT listReopened();
    Q_EMIT countChanged(count());
}

void ClientListView::requestCategoryNames(int kind)
{
    const QList<ClientCategoryKind> kinds = clientCategoryKinds();
    if (kind < 0 || kind >= kinds.size())
        return;
    m_categoryNames->request(kinds[kind].listStatement.sql, kinds[kind].listStatement.params);
}

void ClientListView::showCategoryNames(const QStringList& names)
{
    // The name chosen now, not when the names were asked for: the operator may have clicked since.
    const int row = m_categoryList->currentRow();
    // Row 0 is "全部", so only rows above 0 carry a chosen name.
    const QString selected
        = row > 0 && m_categoryList->item(row, 1) ? m_categoryList->item(row, 1)->text() : QString();
    // Setting rows and the current cell changes the selection; the flag keeps categoryClicked from
    // refreshing for that.
    m_loadingCategories = true;
    // The extra row is "全部" at row 0; names start at row 1 and are numbered from 1.
    m_categoryList->setRowCount(static_cast<int>(names.size()) + 1);
    // found starts at 0 when nothing was chosen, so the list stays on "全部" with no refresh; -1
    // means the chosen name is still to be found. With selected "B" and names {A, B}, found
    // becomes 2.
    int found = selected.isEmpty() ? 0 : -1;
    for (int i = 0; i < names.size(); ++i) {
        m_categoryList->setItem(i + 1, 0, new QTableWidgetItem(QString::number(i + 1)));
        m_categoryList->setItem(i + 1, 1, new QTableWidgetItem(names[i]));
        if (found < 0 && names[i] == selected)
            found = i + 1;
    }
    // When the chosen name is gone, qMax puts the cursor on "全部".
    m_categoryList->setCurrentCell(qMax(found, 0), 1);
    m_loadingCategories = false;
    // The chosen name went with its last customer: the list shows every category again.
    if (found < 0 && !advancedSearchActive())
        refreshClientList();
    Q_EMIT categoriesLoaded();
}

bool ClientListView::categoriesPending() const
{
    return m_categoryNames->pending();
}

void ClientListView::operatorChanged()
{
    // Another operator may see other customers: the search starts afresh under the new login.
    {
        // Blocked so that unchecking does not reach the button's handlers; the search is rebuilt
        // below, after the fields are refilled.
        const QSignalBlocker block(m_advancedSearch);
        m_advancedSearch->setChecked(false);
    }
    showAdvancedActive(false);
    fillSearchFields();
    refreshClientList();
}

void ClientListView::showAdvancedActive(bool active)
{
    QPalette p = m_advancedSearch->palette();
    // Red text marks an advanced statement in force; otherwise the widget's own button-text colour
    // is used.
    p.setColor(QPalette::ButtonText, active ? Qt::red : palette().color(QPalette::ButtonText));
    m_advancedSearch->setPalette(p);
}

void ClientListView::loadCategoryList(int kind)
{
    const QList<ClientCategoryKind> kinds = clientCategoryKinds();
    if (kind < 0 || kind >= kinds.size())
        return;
    // "全部" at once, and all customers of the current search; the names follow when they are read.
    m_loadingCategories = true;
    m_categoryList->clearContents();
    m_categoryList->setRowCount(1);
    m_categoryList->setItem(0, 0, new QTableWidgetItem(u"0"_s));
    m_categoryList->setItem(0, 1, new QTableWidgetItem(u"全部"_s));
    m_categoryList->setCurrentCell(0, 1);
    m_categoryList->setHorizontalHeaderLabels({QString(), kinds[kind].caption});
    m_loadingCategories = false;
    // The names are requested and the list is opened without either waiting for the other.
    requestCategoryNames(kind);
    refreshClientList();
}

void ClientListView::categoryClicked()
{
    if (!m_loadingCategories)
        refreshClientList();
}

bool ClientListView::advancedSearchActive() const
{
    return m_advancedSearch->isChecked();
}

void ClientListView::advancedToggled(bool down)
{
    // Releasing the button returns to the statement built from the filter.
    if (!down) {
        showAdvancedActive(false);
        refreshClientList();
        return;
    }
    if (!m_queryDialog) {
        m_advancedSearch->setChecked(false);
        m_database.prompter().showMessage(u"该功能尚未完成"_s, MessKind::Information);
        return;
    }
    const std::optional<SqlStatement> statement = m_queryDialog();
    // A cancelled or empty statement releases the button; setChecked does not emit clicked, so
    // this does not re-enter advancedToggled, and the list keeps its current statement.
    if (!statement || statement->sql.trimmed().isEmpty()) {
        m_advancedSearch->setChecked(false);
        showAdvancedActive(false);
        return;
    }
    showAdvancedActive(true);
    // An operator limited to his own customers sees only those, however he searches.
    const LoginState& login = m_database.login();
    openStatement(login.seeAllClients ? *statement : restrictToOperator(*statement, login.currentOperator));
}

int ClientListView::count() const
{
    // The model's row count, which may not be final yet; countText tells the cases apart.
    return m_model->rowCount();
}

QString ClientListView::countText() const
{
    // There are three states: counted, estimated (countEstimate >= 0) or still counting.
    if (m_model->isCounted())
        return u"客户总数："_s % QString::number(count());
    if (m_model->countEstimate() >= 0)
        return u"客户总数：约 "_s % QString::number(m_model->countEstimate()) % u" 条"_s;
    return u"客户总数：正在计数…"_s;
}

qint64 ClientListView::currentClientId() const
{
    const int row = m_grid->currentRow();
    // -1 when no row is current; otherwise the row id from the model.
    return row < 0 ? -1 : m_model->rowId(row);
}

QVariant ClientListView::currentValue(const QString& field) const
{
    const int row = m_grid->currentRow();
    return row < 0 ? QVariant() : m_model->value(row, field);
}
