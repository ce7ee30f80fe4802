#pragma once

#include <QAbstractTableModel>

class ImportPlan;

// The checked rows of an import as a table, straight over the plan (a sheet of 100,000 rows is never
// copied into items). Column 0 tells whether the row is a new customer or repeats one; the others are
// the mapped fields, editable. A cell that cannot be written shows red, with its reason as tooltip.
class ImportPreviewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ImportPreviewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Shows a plan (built again: every row and column may differ), or none.
    void setPlan(ImportPlan* plan);
    // Sets one field's text in several rows (indexes of rows()), checking each again.
    void setTexts(const QList<int>& rows, int column, const QString& text);
    // Drops rows from the import.
    void removePlanRows(const QList<int>& rows);

    // Why the cell cannot be written ("第 3 行 手机：…"), or empty.
    QString problemText(const QModelIndex& index) const;
    // Whether the operator changed the preview since the plan was set.
    bool isEdited() const { return m_edited; }
    // The text of column 0 for a row.
    QString stateText(int row) const;

Q_SIGNALS:
    // Counts or duplicate states may have changed.
    void planChanged();

private:
    void statesChanged();

    ImportPlan* m_plan = nullptr;
    bool m_edited = false;
};
