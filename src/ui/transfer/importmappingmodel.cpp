/*
 * Holds the field-to-sheet-column choice of an import as a two-column table: column 0 the field's
 * caption, read-only, and column 1 the chosen sheet title, edited through ImportTitleDelegate's
 * drop-down. setMapping replaces fields, titles and mapping together under a model reset. setData
 * keeps every stored title either empty, leaving the field unfilled, or one of the sheet's titles,
 * so mapping() always reads back a valid choice.
 */
#include "ui/transfer/importmappingmodel.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

ImportMappingModel::ImportMappingModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ImportMappingModel::setMapping(
    const QList<ImportField>& fields, const QStringList& titles, const ImportMapping& mapping)
{
    beginResetModel();
    m_fields = fields;
    m_titles = titles;
    m_mapping = mapping;
    // Trimmed or padded to one entry per field, so data() and setData() can index it by row.
    m_mapping.resize(m_fields.size());
    endResetModel();
}

int ImportMappingModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

int ImportMappingModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ImportMappingModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects an index of another model or out of range, so the at() calls below stay
    // in bounds.
    if ((role != Qt::DisplayRole && role != Qt::EditRole)
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return index.column() == 0 ? m_fields.at(index.row()).caption : m_mapping.at(index.row());
}

QVariant ImportMappingModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return u"源字段名"_s;
    if (section == 1)
        return u"对应的Excel字段"_s;
    return {};
}

Qt::ItemFlags ImportMappingModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 1)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ImportMappingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != 1)
        return false;
    const QString title = value.toString();
    // Only a title of the sheet, or none.
    if (!title.isEmpty() && !m_titles.contains(title))
        return false;
    m_mapping[index.row()] = title;
    Q_EMIT dataChanged(index, index);
    return true;
}

// Keeps a reference to read the titles from, so the model must outlive the delegate.
ImportTitleDelegate::ImportTitleDelegate(const ImportMappingModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
{
}

QWidget* ImportTitleDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    box->setObjectName(u"cbbExcelField"_s);
    box->addItem(QString());
    box->addItems(m_model.titles());
    return box;
}

void ImportTitleDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // A stored title missing from the list gives -1, clamped to 0, the empty entry.
    box->setCurrentIndex(qMax(0, box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly)));
}

void ImportTitleDelegate::setModelData(
    QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // Goes through setData, so the same title check applies to the chosen text.
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
}
