/*
 * Lets the user pick a direction and a priority for each grid column and turns the choice into
 * sort text. Each table row holds a fixed title and a direction cell; a double click cycles the
 * direction, and the move buttons swap the current row with its neighbour. sortText reads the rows
 * top to bottom, maps each title back to a field, and arrangeRows runs the dialog through the
 * database's prompter and returns that text, or empty when cancelled.
 */
#include "grids/sortdialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// A direction cell holds one of these two texts or nothing; sortText compares against them.
const QString ascending = u"升序"_s;
const QString descending = u"降序"_s;

QTableWidgetItem* fixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable the cells never open an editor.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

SortDialog::SortDialog(const GridColumns& columns, QWidget* parent)
    : QDialog(parent)
    , tblSort(new QTableWidget(static_cast<int>(columns.size()), 2, this))
    , lblHint(new QLabel(u"提示：双击空白处切换排序方式（升降无），单击上下移动键调整优先顺序"_s, this))
    , btnUp(new QPushButton(u"上移"_s, this))
    , btnDown(new QPushButton(u"下移"_s, this))
    , btnOK(new QPushButton(u"确定"_s, this))
    , btnCancel(new QPushButton(u"取消"_s, this))
    , m_columns(columns)
{
    setObjectName(u"SortDialog"_s);
    setWindowTitle(u"排序对话框"_s);
    tblSort->setObjectName(u"tblSort"_s);
    lblHint->setObjectName(u"lblHint"_s);
    btnUp->setObjectName(u"btnUp"_s);
    btnDown->setObjectName(u"btnDown"_s);
    btnOK->setObjectName(u"btnOK"_s);
    btnCancel->setObjectName(u"btnCancel"_s);

    tblSort->setHorizontalHeaderLabels({u"字段名称"_s, u"排序方式"_s});
    tblSort->verticalHeader()->hide();
    tblSort->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblSort->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblSort->setSelectionMode(QAbstractItemView::SingleSelection);
    tblSort->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int row = 0; row < columns.size(); ++row) {
        const GridColumn& c = columns.at(row);
        // The title falls back to the field name when there is no caption; sortText matches titles
        // by the same rule.
        tblSort->setItem(row, 0, fixedItem(c.caption.isEmpty() ? c.fieldName : c.caption));
        tblSort->setItem(row, 1, fixedItem(QString()));
    }
    // The first row is made current so the move buttons act at once.
    if (!columns.isEmpty())
        tblSort->setCurrentCell(0, 0);
    lblHint->setWordWrap(true);
    // Enter confirms; the move buttons act on a click only.
    btnUp->setAutoDefault(false);
    btnDown->setAutoDefault(false);
    btnOK->setDefault(true);

    auto* moves = new QVBoxLayout;
    moves->addWidget(btnUp);
    moves->addWidget(btnDown);
    moves->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(tblSort);
    top->addLayout(moves);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblHint);
    layout->addLayout(buttons);
    resize(360, 440);

    // A double click in either column cycles that row's direction.
    connect(tblSort, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { cycleDirection(row); });
    connect(btnUp, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(btnDown, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int SortDialog::rowCount() const
{
    return tblSort->rowCount();
}

QString SortDialog::title(int row) const
{
    return tblSort->item(row, 0)->text();
}

QString SortDialog::direction(int row) const
{
    return tblSort->item(row, 1)->text();
}

void SortDialog::cycleDirection(int row)
{
    if (row < 0 || row >= tblSort->rowCount())
        return;
    const QString now = direction(row);
    // Empty goes to ascending, ascending to descending, descending back to empty.
    tblSort->item(row, 1)->setText(now.isEmpty() ? ascending : now == ascending ? descending : QString());
}

void SortDialog::moveCurrent(int step)
{
    const int row = tblSort->currentRow();
    const int other = row + step;
    // Nothing happens without a current row or when the move would pass either end.
    if (row < 0 || other < 0 || other >= tblSort->rowCount())
        return;
    for (int col = 0; col < 2; ++col) {
        // takeItem removes the items without deleting them, so both cells of the two rows trade
        // places and a title keeps its direction.
        QTableWidgetItem* a = tblSort->takeItem(row, col);
        QTableWidgetItem* b = tblSort->takeItem(other, col);
        tblSort->setItem(row, col, b);
        tblSort->setItem(other, col, a);
    }
    // The current cell follows the moved row, in its column or in column 0 when none is current.
    tblSort->setCurrentCell(other, tblSort->currentColumn() < 0 ? 0 : tblSort->currentColumn());
}

QString SortDialog::sortText() const
{
    QString text;
    for (int row = 0; row < tblSort->rowCount(); ++row) {
        const QString dir = direction(row);
        if (dir.isEmpty())
            continue;
        const QString t = title(row);
        // Two columns may share a title; the first one in grid order stands for both.
        for (const GridColumn& c : m_columns) {
            if ((c.caption.isEmpty() ? c.fieldName : c.caption) == t) {
                // Each item ends in a comma and the field is lowered. Example: the rows name
                // ascending, then code descending, give "name ASC,code DESC,".
                text += c.fieldName.toLower() % (dir == ascending ? u" ASC"_s : u" DESC"_s) % u',';
                break;
            }
        }
    }
    return text;
}

QString arrangeRows(Database& database, DataGrid& grid)
{
    SortDialog dlg(grid.columns(), &grid);
    if (database.prompter().execDialog(dlg) != QDialog::Accepted)
        return {};
    return dlg.sortText();
}
