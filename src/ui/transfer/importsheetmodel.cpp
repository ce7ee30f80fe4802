/*
 * Presents a SheetData from the workbook reader as a flat read-only table: rows from its rows,
 * columns from its titles, display text only. It holds a reference, so the sheet must outlive the
 * model and reset() must follow every change to it.
 */
#include "ui/transfer/importsheetmodel.h"

#include "core/workbook.h"

ImportSheetModel::ImportSheetModel(const SheetData& sheet, QObject* parent)
    : QAbstractTableModel(parent)
    , m_sheet(sheet)
{
}

int ImportSheetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_sheet.rows.size());
}

int ImportSheetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_sheet.titles.size());
}

QVariant ImportSheetModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_sheet.rows.cell(index.row(), index.column()).text;
}

QVariant ImportSheetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section < m_sheet.titles.size() ? m_sheet.titles.at(section) : QVariant();
    if (section < m_sheet.sourceRows.size())
        return m_sheet.sourceRows.at(section);
    // Without a known source row number the header counts from 2, as the spreadsheet's row 1 holds
    // the titles.
    return section + 2;
}

void ImportSheetModel::reset()
{
    beginResetModel();
    endResetModel();
}
