/*
 * Holds one dictionary page twice, as read (m_read) and as edited (m_rows): the grid edits m_rows,
 * and save compares them against m_read to find what to write. setRows loads both lists,
 * dropChanges copies m_read back, and editedRows picks the appended rows that are not blank plus
 * the read rows whose type, name or code differ. save writes those rows in one transaction, each
 * checked against the F_version it was read at. When save reports ChangedElsewhere,
 * overrideConflicts takes the versions it found, so a second save writes over them. The table side
 * shows name and code and accepts edits only after setEditable(true).
 */
#include "ui/clients/codelistmodel.h"

#include "core/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// A NULL and an empty text differ here although their toString() results match: NULL against ""
// gives false, and two NULLs give true.
bool sameValue(const QVariant& a, const QVariant& b)
{
    return a.isNull() == b.isNull() && a.toString() == b.toString();
}

// Whitespace-only counts as blank, so an appended row with name "  " and a NULL code is not
// written.
bool isBlank(const QVariant& v)
{
    return v.toString().trimmed().isEmpty();
}

} // namespace

// The rows are moved into m_read and then copied to m_rows; the reset makes attached views read
// everything again.
void CodeListModel::setRows(QList<CodeRow> rows)
{
    beginResetModel();
    m_read = std::move(rows);
    m_rows = m_read;
    endResetModel();
}

// Every edit and every appended row is discarded by copying the read rows back.
void CodeListModel::dropChanges()
{
    beginResetModel();
    m_rows = m_read;
    endResetModel();
}

// The new row keeps id -1, so editedRows treats it as appended, and save writes it only once its
// name or code is not blank.
int CodeListModel::appendRow()
{
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(CodeRow());
    endInsertRows();
    return row;
}

// Only m_rows changes and no dataChanged is sent, because type is not a shown column; any read row
// whose type differed from key now counts as edited.
void CodeListModel::setAllTypes(const QString& key)
{
    for (CodeRow& r : m_rows)
        r.type = key;
}

// A linear search over the read rows; the pointer refers into m_read and holds only until that
// list is next changed.
const CodeRow* CodeListModel::readRow(qint64 id) const
{
    for (const CodeRow& r : m_read) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

QList<CodeRow> CodeListModel::editedRows() const
{
    QList<CodeRow> edited;
    for (const CodeRow& r : m_rows) {
        // Appended rows (id < 0) have no read counterpart, and a read row missing from m_read is
        // taken as edited.
        const CodeRow* was = r.id < 0 ? nullptr : readRow(r.id);
        if (r.id < 0 ? !isBlank(r.name) || !isBlank(r.code)
                     : !was || !sameValue(was->type, r.type) || !sameValue(was->name, r.name)
                    || !sameValue(was->code, r.code))
            edited << r;
    }
    return edited;
}

CodeListModel::SaveOutcome CodeListModel::save(
    Database& database, QList<CodeConflict>& conflicts, QString& error) const
{
    // Cleared first, so conflicts lists only what this pass found.
    conflicts.clear();
    DbTransaction transaction(database);
    if (!transaction.started()) {
        error = database.connection().lastError().text();
        return SaveOutcome::Failed;
    }
    QSqlQuery query;
    for (const CodeRow& r : editedRows()) {
        const SqlParams values {{u"type"_s, r.type}, {u"name"_s, r.name}, {u"code"_s, r.code}};
        if (r.id < 0) {
            if (!database.run(query,
                    u"insert into t_code (F_type, F_name, F_code) values (:type, :name, :code)"_s, values,
                    &error))
                return SaveOutcome::Failed;
            continue;
        }
        // lockRow fills change with whether the row still exists and with its current version,
        // which is then compared with the version this row was read at.
        RowChange change;
        if (!lockRow(database, u"t_code"_s, r.id, {}, query, change, &error))
            return SaveOutcome::Failed;
        if (!change.exists || change.version != r.version) {
            // Every such row is found before the operator is asked; nothing is written meanwhile.
            conflicts << CodeConflict {r, change};
            continue;
        }
        SqlParams update = values;
        // The where clause below matches F_version against :version, which comes from the
        // parameters versionParams adds for the read version.
        update.insert(versionParams(database, r.version));
        update.insert(u"id"_s, r.id);
        if (!database.run(query,
                u"update t_code set F_type = :type, F_name = :name, F_code = :code, "_s % versionAssignments()
                    % u" where F_ID = :id and F_version = :version"_s,
                update, &error))
            return SaveOutcome::Failed;
    }
    // Any conflict returns before the log row and the commit, so nothing written in this pass is
    // committed.
    if (!conflicts.isEmpty())
        return SaveOutcome::ChangedElsewhere;
    if (!database.writeLogInTransaction(u"修改选项设置！"_s, &error))
        return SaveOutcome::Failed;
    if (!transaction.commit()) {
        error = database.connection().lastError().text();
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Saved;
}

void CodeListModel::overrideConflicts(const QList<CodeConflict>& conflicts)
{
    for (const CodeConflict& c : conflicts) {
        // Both lists take the found version so that they stay alike, and the next save's lockRow
        // check passes for these rows.
        for (QList<CodeRow>* list : {&m_read, &m_rows}) {
            for (CodeRow& r : *list) {
                if (r.id == c.row.id)
                    r.version = c.change.version;
            }
        }
        if (c.change.exists)
            continue;
        // Gone elsewhere: the edited row is written as a new one.
        for (CodeRow& r : m_rows) {
            if (r.id == c.row.id)
                r.id = -1;
        }
    }
}

QStringList CodeListModel::editedRowTexts() const
{
    QStringList lines;
    for (const CodeRow& r : editedRows())
        lines << QString(m_nameTitle).remove(u' ') % u"："_s % r.name.toString() % u"　助记码："_s
                % r.code.toString();
    return lines;
}

void CodeListModel::setNameTitle(const QString& title)
{
    m_nameTitle = title;
    // Only column 0's header depends on the title.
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
    // Both roles give text, so a NULL value shows and edits as an empty string.
    return (index.column() == 0 ? r.name : r.code).toString();
}

bool CodeListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Edits are refused while the model is not editable, and flags withholds ItemIsEditable then
    // as well.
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
