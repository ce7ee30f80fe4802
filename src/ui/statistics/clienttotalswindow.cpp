#include "ui/statistics/clienttotalswindow.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "ui/statistics/emptyvalues.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRadioButton>
#include <QStringBuilder>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The summed columns; with the comparison each has a column "<field>_prev" of the earlier year.
const QStringList& summedFields()
{
    static const QStringList fields {
        u"F_amount"_s, u"F_price"_s, u"F_totalprice"_s, u"F_shouKuan"_s, u"F_ERfukuan"_s, u"F_HTweikuan"_s};
    return fields;
}

constexpr QStringView changeField = u"F_change";
constexpr QStringView prevSuffix = u"_prev";

bool isCompareColumn(const GridColumn& c)
{
    return c.fieldName.endsWith(prevSuffix, Qt::CaseInsensitive)
        || c.fieldName.compare(changeField, Qt::CaseInsensitive) == 0;
}

} // namespace

ClientTotalsWindow::ClientTotalsWindow(Database& database, QWidget* parent)
    : ClientStatisticsWindow(database, ClientStatKind::Totals, parent)
    , RadioGroup4(new QButtonGroup(this))
    , chkCompare(new QCheckBox(u"与上年同期比较"_s, this))
{
    auto* box = new QGroupBox(u"统计项目"_s, this);
    box->setObjectName(u"RadioGroup4"_s);
    RadioGroup4->setObjectName(u"RadioGroup4"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(6, 2, 6, 2);
    const auto& dimensions = totalsDimensions();
    for (int i = 0; i < dimensions.size(); ++i) {
        auto* button = new QRadioButton(dimensions[i].first, box);
        button->setObjectName(u"RadioGroup4_"_s + QString::number(i));
        RadioGroup4->addButton(button, i);
        row->addWidget(button);
    }
    RadioGroup4->button(0)->setChecked(true);
    chkCompare->setObjectName(u"chkCompare"_s);
    auto* dimensionRow = new QHBoxLayout;
    dimensionRow->addWidget(box);
    dimensionRow->addWidget(chkCompare);
    dimensionRow->addStretch(1);
    conditionsLayout()->insertLayout(1, dimensionRow);

    showEmptyValues(*grid, u"F_name"_s);

    connect(RadioGroup4, &QButtonGroup::idClicked, this, &ClientTotalsWindow::dimensionChanged);
    // A shown result always has the columns of the statement that made it.
    connect(chkCompare, &QCheckBox::toggled, this, &ClientTotalsWindow::dimensionChanged);
    dimensionChanged();
}

void ClientTotalsWindow::dimensionChanged()
{
    // A shown result always belongs to the dimension chosen.
    closeResult();
    GridColumns columns = grid->columns();
    adjustColumns(columns);
    grid->setColumns(columns);
}

// The first column is titled after the dimension, a stored layout's title notwithstanding: the shipped
// layout calls it "用户名称", which a list of types or salesmen is not. The comparison's columns follow
// the layout's own while the check box is ticked.
void ClientTotalsWindow::adjustColumns(GridColumns& columns) const
{
    for (GridColumn& c : columns) {
        if (c.fieldName.compare(u"F_name"_s, Qt::CaseInsensitive) == 0)
            c.caption = totalsDimensions().value(qMax(0, RadioGroup4->checkedId())).first;
    }
    columns.removeIf(isCompareColumn);
    if (!chkCompare->isChecked())
        return;
    for (const QString& field : summedFields()) {
        auto base = std::find_if(columns.cbegin(), columns.cend(),
            [&field](const GridColumn& c) { return c.fieldName.compare(field, Qt::CaseInsensitive) == 0; });
        GridColumn prev = base != columns.cend() ? *base : GridColumn();
        prev.fieldName = field % prevSuffix;
        prev.caption = (base != columns.cend() ? base->caption : field) % u"(上年)"_s;
        prev.visible = true;
        prev.width = qMax(prev.width, 120); // the longer title stays readable
        columns << prev;
    }
    GridColumn change;
    change.fieldName = changeField.toString();
    change.caption = u"成交金额增减(%)"_s;
    change.alignment = GridAlign::Right;
    change.displayFormat = u"0.00"_s;
    columns << change;
}

// A few rows of large sums: a column narrower than its values widens on screen, so that no sum is cut off
// (the stored layout keeps its widths unless the operator saves it).
void ClientTotalsWindow::resultShown()
{
    QTableView* view = grid->view();
    QHeaderView* header = view->horizontalHeader();
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical))
            continue;
        // The view's own measure of the rows shown (public on the base class).
        const int wanted = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(logical);
        if (header->sectionSize(logical) < wanted)
            header->resizeSection(logical, wanted);
    }
}

bool ClientTotalsWindow::buildStatement(StatStatement& statement)
{
    const ClientStatFilter f = filter();
    // Beside an open period there is no earlier one to compare with: the engine says so.
    const QString error = chkCompare->isChecked() ? compareError(f) : periodError(f);
    if (!error.isEmpty()) {
        m_database.prompter().showMessage(error, MessKind::Warning);
        return false;
    }
    statement = clientTotalsStatement(m_database.dialect(), RadioGroup4->checkedId(), f,
        m_database.clock().today(), chkCompare->isChecked());
    return true;
}
