#include "ui/main/clientlistview.h"

#include "core/formats.h"
#include "core/prompts.h"
#include "core/tdmdata.h"
#include "grids/dbgrideh.h"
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

const QStringList dateFields {u"f_buydate"_s, u"f_setupdate"_s, u"f_setupdate1"_s, u"f_awokedate"_s,
    u"f_yqdate"_s, u"f_eqdate"_s, u"f_tsdate"_s, u"f_whbegindate"_s, u"f_whenddate"_s, u"f_rq1"_s, u"f_rq2"_s,
    u"f_rq3"_s};

// The custom field a column shows (0–10), or -1.
int customFieldIndex(const QString& lowerField)
{
    static const QStringList custom {u"zf1"_s, u"zf2"_s, u"zf3"_s, u"zf4"_s, u"zf5"_s, u"sz1"_s, u"sz2"_s,
        u"sz3"_s, u"rq1"_s, u"rq2"_s, u"rq3"_s};
    for (int i = 0; i < custom.size(); ++i) {
        if (lowerField.contains(custom[i]))
            return i;
    }
    return -1;
}

} // namespace

ClientListView::ClientListView(TdmData& dm, QWidget* parent)
    : QWidget(parent)
    , m_dm(dm)
    , ComboBox1(new QComboBox(this))
    , Edit1(new QLineEdit(this))
    , btnFind(new QPushButton(u"查找(F3)"_s, this))
    , CheckBox1(new QCheckBox(u"包含已停用"_s, this))
    , CheckBox2(new QCheckBox(u"包含已收款"_s, this))
    , SpeedButton2(new QToolButton(this))
    , SpeedButton1(new QToolButton(this))
    , pList(new QWidget(this))
    , vleList(new QTableWidget(0, 2, pList))
    , cbbListType(new QComboBox(pList))
    , btnRefreshList(new QPushButton(u"刷新列表"_s, pList))
    , DBGridEh1(new DBGridEh(this))
    , QryMain(new SqlPagedModel(dm, this))
    , m_searchDelay(new QTimer(this))
{
    setObjectName(u"ClientListView"_s);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    Edit1->setObjectName(u"Edit1"_s);
    btnFind->setObjectName(u"btnFind"_s);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    CheckBox2->setObjectName(u"CheckBox2"_s);
    SpeedButton2->setObjectName(u"SpeedButton2"_s);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    pList->setObjectName(u"pList"_s);
    vleList->setObjectName(u"vleList"_s);
    cbbListType->setObjectName(u"cbbListType"_s);
    btnRefreshList->setObjectName(u"btnRefreshList"_s);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    QryMain->setObjectName(u"QryMain"_s);

    // Search bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 2);
    auto* searchLabel = new QLabel(u"搜索(&V)"_s, this);
    searchLabel->setBuddy(ComboBox1);
    auto* valueLabel = new QLabel(u"值(&V)"_s, this);
    valueLabel->setBuddy(Edit1);
    ComboBox1->setMinimumWidth(130);
    Edit1->setMinimumWidth(200);
    Edit1->setProperty("imeChinese", true);
    SpeedButton2->setText(u"高级查找..."_s);
    SpeedButton2->setCheckable(true);
    SpeedButton1->setText(u"◀"_s);
    SpeedButton1->setToolTip(u"显示或隐藏分类列表"_s);
    SpeedButton1->setCheckable(true);
    SpeedButton1->setChecked(true);
    bar->addWidget(SpeedButton1);
    bar->addWidget(searchLabel);
    bar->addWidget(ComboBox1);
    bar->addWidget(valueLabel);
    bar->addWidget(Edit1, 1);
    bar->addWidget(btnFind);
    bar->addWidget(CheckBox1);
    bar->addWidget(CheckBox2);
    bar->addWidget(SpeedButton2);

    // Category panel.
    SetUpCategoryTable(vleList, 36);
    for (const ClientCategoryKind& k : ClientCategoryKinds())
        cbbListType->addItem(k.caption);
    auto* listLayout = new QVBoxLayout(pList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(vleList, 1);
    listLayout->addWidget(cbbListType);
    listLayout->addWidget(btnRefreshList);
    pList->setMinimumWidth(150);

    auto* body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(pList);
    body->addWidget(DBGridEh1);
    body->setStretchFactor(1, 1);
    body->setSizes({170, 800});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(bar);
    layout->addWidget(body, 1);

    // The grid: built-in columns until a stored layout replaces them.
    DBGridEh1->setModel(QryMain);
    DBGridEh1->setColumns(BuiltinColumns(u"clientmain"));
    DBGridEh1->setTitleSortEnabled(true, true);
    DBGridEh1->setFooterVisible(false);
    QryMain->setRowColours([this](int row) -> std::optional<std::pair<QColor, QColor>> {
        const bool stopped = QryMain->value(row, u"F_useFlag"_s).toBool();
        const bool paid = QryMain->value(row, u"F_IFshoukuan"_s).toBool();
        if (stopped)
            return std::pair {QColor(Qt::red), palette().color(QPalette::Button)};
        if (paid)
            return std::pair {QColor(Qt::blue), QColor(Qt::cyan)};
        return std::nullopt;
    });

    // The search runs as the operator types, after a short pause, so typing never waits for it.
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(200);
    connect(m_searchDelay, &QTimer::timeout, this, &ClientListView::RefreshClientList);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { m_searchDelay->start(); });
    connect(btnFind, &QPushButton::clicked, this, &ClientListView::RefreshClientList);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    connect(f3, &QShortcut::activated, this, &ClientListView::RefreshClientList);
    connect(CheckBox1, &QCheckBox::toggled, this, &ClientListView::RefreshClientList);
    connect(CheckBox2, &QCheckBox::toggled, this, &ClientListView::RefreshClientList);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &ClientListView::RefreshClientList);
    connect(cbbListType, &QComboBox::currentIndexChanged, this, [this](int kind) { LoadCategoryList(kind); });
    connect(btnRefreshList, &QPushButton::clicked, this,
        [this] { LoadCategoryList(cbbListType->currentIndex()); });
    connect(vleList, &QTableWidget::itemSelectionChanged, this, &ClientListView::categoryClicked);
    connect(SpeedButton1, &QToolButton::toggled, pList, &QWidget::setVisible);
    connect(SpeedButton1, &QToolButton::toggled, this,
        [this](bool shown) { SpeedButton1->setText(shown ? u"◀"_s : u"▶"_s); });
    connect(SpeedButton2, &QToolButton::clicked, this, &ClientListView::advancedToggled);
    connect(QryMain, &SqlPagedModel::loaded, this, [this] { Q_EMIT countChanged(count()); });
}

void ClientListView::prepareShow()
{
    const QSignalBlocker block(ComboBox1);
    ComboBox1->clear();
    ComboBox1->addItem(QString());
    for (const ClientSearchField& f : ClientSearchFields(m_dm.login().SeeAllClients))
        ComboBox1->addItem(f.caption);
    ComboBox1->setCurrentIndex(0);
    LoadGridLayout(m_dm, *DBGridEh1, u"clientmain"_s);
    ApplyClientColumnCaptions();
    {
        const QSignalBlocker kindBlock(cbbListType);
        cbbListType->setCurrentIndex(0);
    }
    LoadCategoryList(0);
}

void ClientListView::ApplyClientColumnCaptions()
{
    GridColumns columns = DBGridEh1->columns();
    const DisplayState& display = m_dm.display();
    const QStringList& custom = m_dm.login().CustomValues;
    for (GridColumn& c : columns) {
        const QString f = c.fieldName.toLower();
        if (f == u"f_price"_s)
            c.displayFormat = display.PriceFormat;
        else if (f.contains(u"amount"_s))
            c.displayFormat = display.AmountFormat;
        else if (f.contains(u"shoukuan"_s) || f.contains(u"totalprice"_s))
            c.displayFormat = display.MoneyFormat;
        if (f == u"f_ifshoukuan"_s)
            c.displayFormat.clear();
        const int customIndex = customFieldIndex(f);
        if (customIndex >= 0 && customIndex < custom.size() && !custom[customIndex].isEmpty())
            c.caption = custom[customIndex];
        if (dateFields.contains(f)) {
            c.dateRule = true;
            if (c.displayFormat.isEmpty())
                c.displayFormat = u"yyyy-MM-dd"_s;
        }
    }
    DBGridEh1->setColumns(columns);
}

ClientListFilter ClientListView::currentFilter() const
{
    ClientListFilter f;
    f.seeAllClients = m_dm.login().SeeAllClients;
    f.curOper = m_dm.login().CurOper;
    f.searchField = ComboBox1->currentIndex() - 1; // the first item is "no field"
    f.searchText = Edit1->text();
    f.includeStopped = CheckBox1->isChecked();
    f.includePaid = CheckBox2->isChecked();
    f.categoryKind = cbbListType->currentIndex();
    const int row = vleList->currentRow();
    f.allCategories = row <= 0;
    if (!f.allCategories && vleList->item(row, 1))
        f.category = vleList->item(row, 1)->text();
    return f;
}

void ClientListView::RefreshClientList()
{
    m_searchDelay->stop();
    if (advancedSearchActive()) {
        // The advanced statement stands until the button is released.
        return;
    }
    openStatement(BuildClientListStatement(currentFilter(), m_dm.dialect()));
}

void ClientListView::openStatement(const SqlStatement& statement)
{
    m_current = statement;
    if (QryMain->orderBy().isEmpty())
        QryMain->setOrderBy(u"F_code ASC"_s);
    QryMain->setQuery(statement.sql, statement.params);
    Q_EMIT listReopened();
    Q_EMIT countChanged(count());
}

void ClientListView::refresh()
{
    QryMain->refresh();
    Q_EMIT listReopened();
    Q_EMIT countChanged(count());
}

void ClientListView::LoadCategoryList(int kind)
{
    const QList<ClientCategoryKind> kinds = ClientCategoryKinds();
    if (kind < 0 || kind >= kinds.size())
        return;
    m_loadingCategories = true;
    LoadCategoryRows(m_dm, vleList, kinds[kind].caption, kinds[kind].listStatement.sql,
        kinds[kind].listStatement.params, [this] { RefreshClientList(); });
    m_loadingCategories = false;
}

void ClientListView::categoryClicked()
{
    if (!m_loadingCategories)
        RefreshClientList();
}

bool ClientListView::advancedSearchActive() const
{
    return SpeedButton2->isChecked();
}

void ClientListView::advancedToggled(bool down)
{
    auto setCaptionColour = [this](bool red) {
        QPalette p = SpeedButton2->palette();
        p.setColor(QPalette::ButtonText, red ? Qt::red : palette().color(QPalette::ButtonText));
        SpeedButton2->setPalette(p);
    };
    if (!down) {
        setCaptionColour(false);
        RefreshClientList();
        return;
    }
    if (!m_queryDialog) {
        SpeedButton2->setChecked(false);
        m_dm.prompter().ShowMess(u"该功能尚未完成"_s, MessKind::Information);
        return;
    }
    const std::optional<SqlStatement> statement = m_queryDialog();
    if (!statement || statement->sql.trimmed().isEmpty()) {
        SpeedButton2->setChecked(false);
        setCaptionColour(false);
        return;
    }
    setCaptionColour(true);
    openStatement(*statement);
}

int ClientListView::count() const
{
    return QryMain->rowCount();
}

qint64 ClientListView::currentClientId() const
{
    const int row = DBGridEh1->currentRow();
    return row < 0 ? -1 : QryMain->rowId(row);
}

QVariant ClientListView::currentValue(const QString& field) const
{
    const int row = DBGridEh1->currentRow();
    return row < 0 ? QVariant() : QryMain->value(row, field);
}
