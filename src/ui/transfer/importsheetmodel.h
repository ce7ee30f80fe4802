#pragma once

#include <QAbstractTableModel>

struct SheetData;

// The rows of a sheet as read, under its titles, read-only. Shows the sheet it is given without
// copying it; reset() after the sheet was read again.
class ImportSheetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ImportSheetModel(const SheetData& sheet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void reset();

private:
    const SheetData& m_sheet;
};
