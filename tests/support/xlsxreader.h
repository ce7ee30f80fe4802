#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Reads back what a test wrote to an .xlsx: the zip entries, the sheet names and the cells of a
// sheet with their types and number formats. Enough for checking exports, not a general reader.
class XlsxReader
{
public:
    struct Cell {
        QString text;
        QString type; // the cell's "t" attribute: "inlineStr", "s", "str", "b" or empty for a number
        int numFmtId = 0; // number format of the cell's style (49 is text, "@")
        bool isText() const { return type == u"inlineStr" || type == u"s" || type == u"str"; }
    };
    using Row = QList<Cell>; // by column, from A; a missing cell is an empty Cell

    explicit XlsxReader(const QString& path);

    // Empty when the file was read; otherwise why not.
    const QString& error() const { return m_error; }
    QStringList entryNames() const { return m_entries.keys(); }
    QByteArray entry(const QString& name) const { return m_entries.value(name); }

    QStringList sheetNames() const;
    // The rows of the sheet (0 is the first), from row 1; rows missing in the file are empty.
    QList<Row> rows(int sheet = 0) const;
    // Only the texts.
    QList<QStringList> texts(int sheet = 0) const;

private:
    bool readZip(const QByteArray& zip);

    QMap<QString, QByteArray> m_entries;
    QString m_error;
};
