#pragma once

#include "core/clientimport.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

// The mapping of sheet columns to the fields an import may fill: per field its caption ("源字段名")
// and the sheet column that fills it ("对应的Excel字段"), the latter chosen from the sheet's titles.
class ImportMappingModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ImportMappingModel(QObject* parent = nullptr);

    // A new proposal: the fields, the sheet's titles and the mapping proposed for them.
    void setMapping(
        const QList<ImportField>& fields, const QStringList& titles, const ImportMapping& mapping);
    const ImportMapping& mapping() const { return m_mapping; }
    const QStringList& titles() const { return m_titles; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    QList<ImportField> m_fields;
    QStringList m_titles;
    ImportMapping m_mapping;
};

// Edits "对应的Excel字段" with a drop-down of the sheet's titles after an empty entry (no column).
class ImportTitleDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ImportTitleDelegate(const ImportMappingModel& model, QObject* parent = nullptr);

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    const ImportMappingModel& m_model;
};
