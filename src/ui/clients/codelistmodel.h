#pragma once

#include "core/rowchange.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

class Database;

// One dictionary row as the dictionary window holds it. Values read as NULL stay NULL unless edited.
struct CodeRow {
    qint64 id = -1; // -1: appended, not yet written
    int version = 0; // F_version as read
    QVariant type;
    QVariant name;
    QVariant code;
};

// A row that another workstation changed or deleted since the page was read: the row as edited
// here, and as it stands.
struct CodeConflict {
    CodeRow row;
    RowChange change;
};

// The list of one dictionary page with the edits not yet saved: the rows as read are kept beside the
// rows as edited, so that 取消 can put them back and 保存 can tell what changed. Two columns: the
// name under the page's title and the mnemonic code.
class CodeListModel final : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<CodeRow> rows);
    void dropChanges();
    // Appends a blank row and gives its number.
    int appendRow();
    void setAllTypes(const QString& key);
    const QList<CodeRow>& rows() const { return m_rows; }
    // The row of that F_ID as it was read, or null.
    const CodeRow* readRow(qint64 id) const;

    enum class SaveOutcome { Saved, ChangedElsewhere, Failed };
    // Writes the page's edits in one transaction with the log row: the appended rows that are not
    // blank and the read rows that were edited, each of these over the version it was read at. When
    // any of them changed or went elsewhere since, nothing is written and they are listed in
    // conflicts; a failure gives the reason in error.
    SaveOutcome save(Database& database, QList<CodeConflict>& conflicts, QString& error) const;
    // Makes the next save write over what the conflicts found: rows changed elsewhere take their
    // current version, rows deleted elsewhere are written again as new rows.
    void overrideConflicts(const QList<CodeConflict>& conflicts);
    // The rows a save would write, as lines to copy from.
    QStringList editedRowTexts() const;

    void setEditable(bool editable) { m_editable = editable; }
    void setNameTitle(const QString& title);
    const QString& nameTitle() const { return m_nameTitle; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // The rows a save writes: appended rows that are not blank, read rows that were edited.
    QList<CodeRow> editedRows() const;

    QList<CodeRow> m_read;
    QList<CodeRow> m_rows;
    QString m_nameTitle;
    bool m_editable = false;
};
