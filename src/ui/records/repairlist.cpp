#include "ui/records/repairlist.h"

#include "core/tdmdata.h"
#include "grids/dbgrideh.h"

using namespace Qt::StringLiterals;

TfrmWXrecMan::TfrmWXrecMan(TdmData& dm, QWidget* parent)
    : RecordListWindow(dm, RecordKind::Repair, parent)
{
    setObjectName(u"TfrmWXrecMan"_s);
    // One footer row, for the sums a stored layout asks for.
    DBGridEh1->setFooterVisible(true);
}

QString TfrmWXrecMan::deleteQuestion(int row) const
{
    return u"真的要删除维修单号为 "_s + rowText(row, u"F_billCode"_s) + u" 维修记录吗？"_s;
}

void TfrmWXrecMan::adjustColumns(GridColumns& columns) const
{
    // An open repair has no repair date; amounts take the custom formats.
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
}
