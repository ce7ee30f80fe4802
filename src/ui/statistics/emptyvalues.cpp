/*
 * Replaces a grid's item delegate with one that paints a read but empty cell of one named field
 * with the label distributionLabel gives an empty value, while the model keeps the empty value.
 * shownText reads a cell through that delegate when it is installed, so callers get the same text
 * the grid paints.
 */
#include "ui/statistics/emptyvalues.h"

#include "core/statistics.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"

#include <QStyledItemDelegate>
#include <QTableView>

namespace
{

class EmptyValueDelegate final : public QStyledItemDelegate
{
public:
    EmptyValueDelegate(const QString& field, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_field(field)
    {
    }

    QString textOf(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The grid's rule: row colours stand whatever the selection.
        if (index.data(Qt::BackgroundRole).isValid())
            option->state &= ~QStyle::State_Selected;
        const auto* model = qobject_cast<const SqlPagedModel*>(index.model());
        // A row not read in yet has no value at all; a read empty value is an empty text.
        if (!model || !option->text.isEmpty() || !index.data(Qt::EditRole).isValid())
            return;
        const QString field = model->columns().value(index.column()).fieldName;
        // The field name matches without regard to case, so "Name" and "NAME" are the same column.
        if (field.compare(m_field, Qt::CaseInsensitive) == 0)
            option->text = distributionLabel(QString());
    }

private:
    QString m_field;
};

} // namespace

void showEmptyValues(DataGrid& grid, const QString& field)
{
    QAbstractItemDelegate* old = grid.view()->itemDelegate();
    grid.view()->setItemDelegate(new EmptyValueDelegate(field, grid.view()));
    // The old delegate is deleted only after the view has the new one, so the view never holds a
    // freed delegate.
    delete old;
}

QString shownText(const DataGrid& grid, int row, int column)
{
    const QModelIndex index = grid.view()->model()->index(row, column);
    // The cast tells whether showEmptyValues ran on this grid; without it the model's display text
    // is returned unchanged.
    if (const auto* delegate = dynamic_cast<const EmptyValueDelegate*>(grid.view()->itemDelegate()))
        return delegate->textOf(index);
    return index.data().toString();
}
