/*
 * A dialog lists a grid's columns as checkable items in the order given, each ticked when its
 * column is visible, and falls back to the field name when a column has no caption.
 * chooseGridColumns runs it through the database's prompter. After 确定 it passes each changed tick
 * by index to DataGrid::setColumnVisible. visibility() returns one bool per item, in item order.
 */
#include "grids/columnchooserdialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ColumnChooserDialog::ColumnChooserDialog(const GridColumns& columns, QWidget* parent)
    : QDialog(parent)
    , lstFields(new QListWidget(this))
    , btnOK(new QPushButton(u"确定"_s, this))
    , btnCancel(new QPushButton(u"取消"_s, this))
{
    setObjectName(u"ColumnChooserDialog"_s);
    setWindowTitle(u"字段列表"_s);
    lstFields->setObjectName(u"lstFields"_s);
    btnOK->setObjectName(u"btnOK"_s);
    btnCancel->setObjectName(u"btnCancel"_s);

    for (const GridColumn& c : columns) {
        auto* item = new QListWidgetItem(c.caption.isEmpty() ? c.fieldName : c.caption, lstFields);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(c.visible ? Qt::Checked : Qt::Unchecked);
    }
    if (lstFields->count() > 0)
        lstFields->setCurrentRow(0);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstFields);
    layout->addLayout(buttons);
    btnOK->setDefault(true);
    resize(260, 420);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QList<bool> ColumnChooserDialog::visibility() const
{
    QList<bool> ticks;
    ticks.reserve(lstFields->count());
    for (int i = 0; i < lstFields->count(); ++i)
        ticks << (lstFields->item(i)->checkState() == Qt::Checked);
    return ticks;
}

void chooseGridColumns(Database& database, DataGrid& grid)
{
    // DataGrid::columns() gives the columns in screen order, and setColumnVisible maps a screen
    // index back through the header, so ticks and columns line up. Only the columns whose tick
    // changed are touched, and a cancelled dialog changes nothing.
    const GridColumns columns = grid.columns();
    ColumnChooserDialog dlg(columns, &grid);
    if (database.prompter().execDialog(dlg) != QDialog::Accepted)
        return;
    const QList<bool> ticks = dlg.visibility();
    for (int i = 0; i < columns.size() && i < ticks.size(); ++i) {
        if (columns.at(i).visible != ticks.at(i))
            grid.setColumnVisible(i, ticks.at(i));
    }
}
