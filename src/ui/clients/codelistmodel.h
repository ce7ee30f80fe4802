#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

// One dictionary row as the dictionary window holds it. Values read as NULL stay NULL unless edited.
struct CodeRow {
    qint64 id = -1; // -1: appended, not yet written
    QVariant type;
    QVariant name;
    QVariant code;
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
    QList<CodeRow> m_read;
    QList<CodeRow> m_rows;
    QString m_nameTitle;
    bool m_editable = false;
};
