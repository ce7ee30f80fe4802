#include "ui/clients/codelistmodel.h"

using namespace Qt::StringLiterals;

void CodeListModel::setRows(QList<CodeRow> rows)
{
    beginResetModel();
    m_read = std::move(rows);
    m_rows = m_read;
    endResetModel();
}

void CodeListModel::dropChanges()
{
    beginResetModel();
    m_rows = m_read;
    endResetModel();
}

int CodeListModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(CodeRow());
    endInsertRows();
    return row;
}

void CodeListModel::setAllTypes(const QString& key)
{
    for (CodeRow& r : m_rows)
        r.type = key;
}

const CodeRow* CodeListModel::readRow(qint64 id) const
{
    for (const CodeRow& r : m_read) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

void CodeListModel::setNameTitle(const QString& title)
{
    m_nameTitle = title;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int CodeListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CodeListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CodeListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const CodeRow& r = m_rows.at(index.row());
    return (index.column() == 0 ? r.name : r.code).toString();
}

bool CodeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_editable)
        return false;
    QVariant& cell = index.column() == 0 ? m_rows[index.row()].name : m_rows[index.row()].code;
    // An editor opened and left as it was does not turn a NULL into an empty text.
    if (cell.toString() == value.toString())
        return true;
    cell = value.toString();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags CodeListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && m_editable)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant CodeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return section == 0 ? m_nameTitle : u"助记码"_s;
}
