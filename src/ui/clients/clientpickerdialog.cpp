/*
 * Lets an operator pick one customer from t_client through a search bar, a category list and a
 * result grid, all built in the constructor and wired in bindActions. Typing in the three search
 * boxes restarts a short single-shot timer, and runSearch then queries t_client into the paged
 * model, filtered by the non-empty boxes and the selected category row and ordered by F_code.
 * loadListKind fills the category list with the distinct values of one column and runs the search.
 * pickClient calls prepare before running the dialog, then reads the chosen row through
 * currentChoice, which first runs any search still waiting.
 */
#include "ui/clients/clientpickerdialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStringBuilder>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// One key serves the built-in columns, loading the saved layout and saving it, so a saved layout
// always applies to this grid.
const QString layoutKey = u"dlgcltrecxz"_s;

// caption is shown in cbbListType and passed to loadCategoryRows; field is the t_client column
// that is listed and filtered, and it is spliced into SQL text, so it must be a plain column name.
struct Category {
    QString caption;
    QString field;
};

// Built once; its index order is the index of cbbListType and the value of m_kind.
const QList<Category>& categories()
{
    static const QList<Category> kinds {
        {u"类    别"_s, u"F_type"_s},
        {u"型    号"_s, u"F_xingHao"_s},
        {u"购买地点"_s, u"F_area"_s},
        {u"安 装 部"_s, u"F_setupDept"_s},
        {u"开单批号"_s, u"F_KDcode"_s},
    };
    return kinds;
}

} // namespace

ClientPickerDialog::ClientPickerDialog(Database& database, QWidget* parent)
    : QDialog(parent)
    , edtName(new QLineEdit(this))
    , edtJScode(new QLineEdit(this))
    , edtKPcode(new QLineEdit(this))
    , sbFind(new QPushButton(u"查询(F8)"_s, this))
    , SpeedButton1(new QToolButton(this))
    , pList(new QWidget(this))
    , vleList(new QTableWidget(0, 2, pList))
    , cbbListType(new QComboBox(pList))
    , btnRefreshList(new QPushButton(u"刷新列表"_s, pList))
    , grid(new DataGrid(this))
    , model(new SqlPagedModel(database, this))
    , PopupMenu1(new QMenu(this))
    , miFieldList(PopupMenu1->addAction(u"显示字段列表"_s))
    , miSaveLayout(PopupMenu1->addAction(u"保存当前设置"_s))
    , BitBtn1(new QPushButton(u"确定"_s, this))
    , BitBtn2(new QPushButton(u"关闭"_s, this))
    , m_database(database)
    , m_searchDelay(new QTimer(this))
{
    setObjectName(u"ClientPickerDialog"_s);
    setWindowTitle(u"工程服务记录选择"_s);
    edtName->setObjectName(u"edtName"_s);
    edtJScode->setObjectName(u"edtJScode"_s);
    edtKPcode->setObjectName(u"edtKPcode"_s);
    sbFind->setObjectName(u"sbFind"_s);
    SpeedButton1->setObjectName(u"SpeedButton1"_s);
    pList->setObjectName(u"pList"_s);
    vleList->setObjectName(u"vleList"_s);
    cbbListType->setObjectName(u"cbbListType"_s);
    btnRefreshList->setObjectName(u"btnRefreshList"_s);
    grid->setObjectName(u"DBGridEh1"_s);
    model->setObjectName(u"QryClient"_s);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    miFieldList->setObjectName(u"miFieldList"_s);
    miSaveLayout->setObjectName(u"miSaveLayout"_s);
    BitBtn1->setObjectName(u"BitBtn1"_s);
    BitBtn2->setObjectName(u"BitBtn2"_s);
    edtName->setProperty("imeChinese", true);

    QHBoxLayout* top = buildSearchBar();
    buildCategoryPanel();
    buildGrid();

    // The grid takes all extra width through stretch factor 1; the start sizes 160 + 760 fit
    // inside the fixed width of 940.
    auto* body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(pList);
    body->addWidget(grid);
    body->setStretchFactor(1, 1);
    body->setSizes({160, 760});

    // With no auto-default button, Enter typed in a search box presses neither button; Enter
    // confirms only on a grid row, through eventFilter.
    BitBtn1->setAutoDefault(false);
    BitBtn2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(body, 1);
    layout->addLayout(buttons);
    setFixedSize(940, 580);

    bindActions();
}

QHBoxLayout* ClientPickerDialog::buildSearchBar()
{
    // It starts checked because pList starts visible; the toggled connections keep the panel and
    // the arrow in step.
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCheckable(true);
    SpeedButton1->setChecked(true);
    SpeedButton1->setText(u"◀"_s);
    SpeedButton1->setToolTip(u"显示或隐藏分类列表"_s);
    sbFind->setShortcut(QKeySequence(Qt::Key_F8));
    sbFind->setAutoDefault(false);
    auto* top = new QHBoxLayout;
    top->addWidget(SpeedButton1);
    // Each box gets stretch 1, so the three boxes share the free width equally.
    auto addBox = [&](const QString& caption, QLineEdit* box) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        top->addWidget(label);
        top->addWidget(box, 1);
    };
    addBox(u"用户名称："_s, edtName);
    addBox(u"机身编码："_s, edtJScode);
    addBox(u"票 据 号："_s, edtKPcode);
    top->addWidget(sbFind);
    return top;
}

void ClientPickerDialog::buildCategoryPanel()
{
    setUpCategoryTable(vleList, 36);
    cbbListType->addItems(categoryCaptions());
    btnRefreshList->setAutoDefault(false);
    auto* listLayout = new QVBoxLayout(pList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(vleList, 1);
    listLayout->addWidget(cbbListType);
    listLayout->addWidget(btnRefreshList);
    pList->setMinimumWidth(140);
}

void ClientPickerDialog::buildGrid()
{
    grid->setModel(model);
    grid->setColumns(builtinColumns(layoutKey));
    grid->setTitleSortEnabled(true, false);
    grid->setPopupMenu(PopupMenu1);
    grid->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter on the view lets eventFilter see Enter on a row.
    grid->view()->installEventFilter(this);
}

void ClientPickerDialog::bindActions()
{
    // The list narrows as the operator types; a short pause lets a burst of keys run one search.
    m_searchDelay->setSingleShot(true);
    // Each textChanged restarts the timer, so keys at 0, 100 and 200 ms run a single search at
    // about 350 ms.
    m_searchDelay->setInterval(150);
    connect(m_searchDelay, &QTimer::timeout, this, &ClientPickerDialog::runSearch);
    for (QLineEdit* box : {edtName, edtJScode, edtKPcode})
        connect(box, &QLineEdit::textChanged, this, [this] { m_searchDelay->start(); });
    connect(sbFind, &QPushButton::clicked, this, &ClientPickerDialog::runSearch);
    // A selection change searches by the new category value unless a fill is in progress (see
    // categoryClicked).
    connect(vleList, &QTableWidget::itemSelectionChanged, this, &ClientPickerDialog::categoryClicked);
    // Changing the kind refills the list for that kind; the refresh button refills the current
    // kind.
    connect(cbbListType, &QComboBox::currentIndexChanged, this, [this](int kind) { loadListKind(kind); });
    connect(btnRefreshList, &QPushButton::clicked, this, [this] { loadListKind(m_kind); });
    connect(SpeedButton1, &QToolButton::toggled, pList, &QWidget::setVisible);
    connect(SpeedButton1, &QToolButton::toggled, this,
        [this](bool shown) { SpeedButton1->setText(shown ? u"◀"_s : u"▶"_s); });
    connect(miFieldList, &QAction::triggered, this, [this] { chooseGridColumns(m_database, *grid); });
    connect(miSaveLayout, &QAction::triggered, this,
        [this] { askAndSaveGridLayout(m_database, *grid, layoutKey); });
    connect(grid, &DataGrid::rowDoubleClicked, this, &QDialog::accept);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList ClientPickerDialog::categoryCaptions()
{
    QStringList captions;
    for (const Category& c : categories())
        captions << c.caption;
    return captions;
}

void ClientPickerDialog::prepare(qint64 currentId)
{
    loadGridLayout(m_database, *grid, layoutKey);
    {
        // Blocked so setting index 0 does not fill the list through the signal as well as through
        // the explicit call below.
        const QSignalBlocker block(cbbListType);
        cbbListType->setCurrentIndex(0);
    }
    loadListKind(0);
    // Waits for the rows so that findRow can see them; a currentId of 0 or less skips the lookup
    // and leaves the grid on its own current row.
    model->waitForLoaded();
    const int row = currentId > 0 ? model->findRow(u"F_ID"_s, currentId) : -1;
    if (row >= 0)
        grid->setCurrentRow(row);
}

qint64 ClientPickerDialog::pickClient(qint64 currentId, int kind, const Target& target)
{
    m_editorKind = kind;
    prepare(currentId);
    // On reject the caller gets currentId back and the target is not called.
    if (m_database.prompter().execDialog(*this) != QDialog::Accepted)
        return currentId;
    const Choice chosen = currentChoice();
    // An id of 0 means no row was current, so the target is skipped, but 0 is still returned.
    if (chosen.id != 0 && target)
        target(chosen.id, chosen.code, chosen.name);
    return chosen.id;
}

ClientPickerDialog::Choice ClientPickerDialog::currentChoice()
{
    // A search still waiting on the timer would leave rows that do not match the boxes, so it runs
    // now.
    if (m_searchDelay->isActive())
        runSearch();
    model->waitForLoaded();
    Choice choice;
    const int row = grid->currentRow();
    if (row < 0)
        return choice;
    choice.id = model->value(row, u"F_ID"_s).toLongLong();
    choice.code = model->value(row, u"F_code"_s).toString();
    choice.name = model->value(row, u"F_name"_s).toString();
    return choice;
}

void ClientPickerDialog::runSearch()
{
    // Stopped so that a pending timeout does not repeat this search.
    m_searchDelay->stop();
    QVariantMap params;
    QStringList where;
    struct Box {
        QLineEdit* box;
        QString field;
    };
    const Box boxes[] = {{edtName, u"F_name"_s}, {edtJScode, u"F_JScode"_s}, {edtKPcode, u"F_KPcode"_s}};
    // n grows only for non-empty boxes, so with the name empty and both numbers typed the
    // parameters are s0 and s1.
    int n = 0;
    for (const Box& b : boxes) {
        const QString text = b.box->text().trimmed();
        if (!text.isEmpty())
            where << m_database.dialect().searchCondition(
                b.field, text, false, u"s"_s % QString::number(n++), params);
    }
    const int row = vleList->currentRow();
    // Row 0 adds no filter; any other row filters on the value in column 1, which is bound as
    // :category rather than spliced into the SQL.
    if (row > 0 && vleList->item(row, 1)) {
        where << categories()[m_kind].field % u" = :category"_s;
        params.insert(u"category"_s, vleList->item(row, 1)->text());
    }
    QString sql = u"select * from t_client"_s;
    if (!where.isEmpty())
        sql += u" where "_s % where.join(u" and "_s);
    // For example: select * from t_client where <condition on F_name> and F_type = :category order
    // by F_code.
    model->setQuery(sql % u" order by F_code"_s, params);
}

void ClientPickerDialog::loadListKind(int kind)
{
    // Ignores any index outside the kinds, such as the -1 a combo box reports when it has no
    // current item.
    if (kind < 0 || kind >= categories().size())
        return;
    // Set before the fill, because the search started from the fill reads m_kind to choose the
    // category column.
    m_kind = kind;
    const Category& c = categories()[kind];
    // While it is set, selection changes caused by the fill do not each start a search; the search
    // is passed to loadCategoryRows as its last argument instead.
    m_loadingCategories = true;
    // Only customers in use offer their values; the search itself lists stopped customers too.
    loadCategoryRows(m_database, vleList, c.caption,
        u"select distinct "_s % c.field % u" as F_name from t_client where F_useFlag = false and "_s % c.field
            % u" <> '' order by 1"_s,
        {}, [this] { runSearch(); });
    m_loadingCategories = false;
}

void ClientPickerDialog::categoryClicked()
{
    if (!m_loadingCategories)
        runSearch();
}

bool ClientPickerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a customer row confirms it, as a double click does.
    if (watched == grid->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The key is consumed only when there is a current row; otherwise it goes on to the base
        // filter.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && grid->currentRow() >= 0) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ClientPickerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centers the dialog on its own screen, or on the primary one when it has none; for the fixed
    // 940×580 size, rect().center() is (469, 289).
    if (const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

qint64 pickClientFor(
    Database& database, qint64 currentId, int kind, const ClientPickerDialog::Target& target, QWidget* parent)
{
    // The dialog lives on the stack and is destroyed when pickClient returns.
    ClientPickerDialog dlg(database, parent);
    return dlg.pickClient(currentId, kind, target);
}
