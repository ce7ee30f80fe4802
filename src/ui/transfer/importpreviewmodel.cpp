/*
 * Presents an ImportPlan as a table without copying it: row r is plan row r, model column 0 is a
 * computed state, and model column c ≥ 1 is plan column c − 1. Reads go straight to the plan's
 * rows, problems and texts. Edits go to the plan's setText and setTexts, then dataChanged is
 * raised for the edited cells and for the whole state column, since one edit can change duplicate
 * states elsewhere. planChanged fires on every change so the page can recount. With no plan, both
 * counts are zero, so no valid index exists.
 */
#include "ui/transfer/importpreviewmodel.h"

#include "core/clientimport.h"

#include <QBrush>
#include <QColor>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{
const QColor faultBackground(255, 205, 205);
const QColor faultText(170, 0, 0);
} // namespace

ImportPreviewModel::ImportPreviewModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_plan ? 0 : int(m_plan->rows().size());
}

int ImportPreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_plan ? 0 : int(m_plan->columns().size()) + 1;
}

QString ImportPreviewModel::stateText(int row) const
{
    // Precedence: a row with a problem is faulty even if it also matches a customer, and an
    // existing customer (existingId > 0) is told before a repeat of an earlier sheet row
    // (duplicateOfRow ≥ 0).
    const ImportRow& r = m_plan->rows().at(row);
    if (r.hasProblem())
        return u"有错误，不导入"_s;
    if (r.existingId > 0)
        return u"已存在："_s % r.duplicateReason;
    if (r.duplicateOfRow >= 0)
        return u"重复："_s % r.duplicateReason;
    return u"新客户"_s;
}

QString ImportPreviewModel::problemText(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() == 0)
        return {};
    const ImportRow& r = m_plan->rows().at(index.row());
    const QString problem = r.problem(index.column() - 1);
    if (problem.isEmpty())
        return {};
    // Example: a problem in model column 3 of the row read from sheet row 12 gives 第 12 行, the
    // caption of plan column 2, then the problem.
    return u"第 %1 行 %2：%3"_s.arg(r.sourceRow)
        .arg(m_plan->columns().at(index.column() - 1).caption, problem);
}

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const
{
    // Also guards the plan pointer: with no plan rowCount is 0, so no index passes.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ImportRow& r = m_plan->rows().at(index.row());
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return stateText(index.row());
        case Qt::ForegroundRole:
            if (r.hasProblem())
                return QBrush(faultText);
            // Duplicates get brown text; new rows keep the view's default colour.
            return r.isDuplicate() ? QBrush(QColor(150, 90, 0)) : QVariant();
        default:
            return {};
        }
    }
    const int column = index.column() - 1;
    const QString problem = r.problem(column);
    const bool faulty = !problem.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return r.texts.at(column);
    case Qt::ToolTipRole:
        return faulty ? problem : QVariant();
    case Qt::BackgroundRole:
        return faulty ? QBrush(faultBackground) : QVariant();
    case Qt::ForegroundRole:
        return faulty ? QBrush(faultText) : QVariant();
    default:
        return {};
    }
}

QVariant ImportPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (!m_plan)
        return {};
    if (orientation == Qt::Vertical) {
        // The row number the spreadsheet shows, so the operator finds the row in his file.
        if (section < 0 || section >= m_plan->rows().size())
            return {};
        // The sheet row rather than section + 1, since removed rows make the two drift apart.
        return m_plan->rows().at(section).sourceRow;
    }
    if (section == 0)
        return u"状态"_s;
    // Sections run from 1 to columns().size() here, one more than the plan's last index because of
    // the state column.
    if (section < 0 || section > m_plan->columns().size())
        return {};
    return m_plan->columns().at(section - 1).caption;
}

Qt::ItemFlags ImportPreviewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() > 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool ImportPreviewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() == 0)
        return false;
    // An unchanged text is accepted without touching the plan or marking the preview edited, so
    // opening and closing an editor leaves isEdited() false.
    if (value.toString() == m_plan->rows().at(index.row()).texts.at(index.column() - 1))
        return true;
    m_plan->setText(index.row(), index.column() - 1, value.toString());
    m_edited = true;
    Q_EMIT dataChanged(index, index);
    statesChanged();
    return true;
}

void ImportPreviewModel::setTexts(const QList<int>& rows, int column, const QString& text)
{
    // column is a model column: 0, the state, and anything past the last are ignored.
    if (!m_plan || column <= 0 || column >= columnCount())
        return;
    m_plan->setTexts(rows, column - 1, text);
    m_edited = true;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, column), index(rowCount() - 1, column));
    statesChanged();
}

void ImportPreviewModel::removePlanRows(const QList<int>& rows)
{
    if (!m_plan)
        return;
    // A reset rather than row-removal signals, since the removed rows need not form one block.
    beginResetModel();
    m_plan->removeRows(rows);
    m_edited = true;
    endResetModel();
    Q_EMIT planChanged();
}

void ImportPreviewModel::setPlan(ImportPlan* plan)
{
    beginResetModel();
    m_plan = plan;
    // A new plan starts unedited.
    m_edited = false;
    endResetModel();
    Q_EMIT planChanged();
}

// A changed code, name or phone may make other rows duplicates or not, and a fixed cell the row good.
void ImportPreviewModel::statesChanged()
{
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
    Q_EMIT planChanged();
}
