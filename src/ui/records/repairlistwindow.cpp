/*
 * A record list of the Repair kind with a footer row, a delete question that names the bill code,
 * and column formats kept in a free function so that any list of repairs can apply the same ones.
 */
#include "ui/records/repairlistwindow.h"

#include "core/database.h"
#include "grids/datagrid.h"

using namespace Qt::StringLiterals;

RepairListWindow::RepairListWindow(Database& database, QWidget* parent)
    : RecordListWindow(database, RecordKind::Repair, parent)
{
    setObjectName(u"RepairListWindow"_s);
    // One footer row, for the sums a stored layout asks for.
    grid->setFooterVisible(true);
}

QString RepairListWindow::deleteQuestion(int row) const
{
    return u"真的要删除维修单号为 "_s + rowText(row, u"F_billCode"_s) + u" 维修记录吗？"_s;
}

void RepairListWindow::adjustColumns(GridColumns& columns) const
{
    // The display formats come from the database's display settings when the columns are adjusted.
    applyRepairColumnFormats(columns, m_database.display());
}

void applyRepairColumnFormats(GridColumns& columns, const DisplayState& display)
{
    for (GridColumn& c : columns) {
        // Field names are lowered first, so any spelling of a name matches. Each column takes at
        // most one rule because the branches exclude each other. A column not named here keeps its
        // own format.
        const QString f = c.fieldName.toLower();
        if (f == u"f_xfdate"_s)
            c.dateRule = true;
        else if (f == u"f_price"_s)
            c.displayFormat = display.priceFormat;
        else if (f == u"f_amount"_s)
            c.displayFormat = display.amountFormat;
        else if (f == u"f_totalprice"_s || f == u"f_shoukuan"_s)
            c.displayFormat = display.moneyFormat;
    }
}
