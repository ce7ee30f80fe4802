#pragma once

#include "core/workbookparts.h"

// Reading the cells of an .xlsx sheet part. Only the workbook*.cpp files include this.

namespace workbookparts
{

class XmlScanner;

// Control characters are stored escaped as _xHHHH_.
QString unescapeText(QString text);

// Reads the cells of one sheet part into a builder.
class XlsxSheetReader
{
public:
    XlsxSheetReader(
        const QStringList& shared, const QList<bool>& dateStyles, bool date1904, SheetBuilder& builder)
        : m_shared(shared)
        , m_dateStyles(dateStyles)
        , m_date1904(date1904)
        , m_builder(builder)
    {
    }

    // False when the sheet cannot be read: error() says why, or it is empty when the XML itself is
    // malformed (the scanner has the error) or the reading was cancelled.
    bool read(XmlScanner& xml);
    const QString& error() const { return m_error; }
    // The sheet row being read, for a message about malformed XML.
    int row() const { return m_row; }
    // Merged ranges and formulas without a stored result.
    QStringList notes() const;

private:
    enum class CellType : quint8 { Number, Shared, Inline, Formula, Boolean, Error, IsoDate };

    void readDimension(QByteArrayView ref);
    bool readRow(XmlScanner& xml);
    bool readCell(XmlScanner& xml);
    bool makeCell(CellType type, int style, QByteArrayView value, WorkbookCell& cell);
    bool outOfRange(const QString& place);

    const QStringList& m_shared;
    const QList<bool>& m_dateStyles;
    bool m_date1904;
    SheetBuilder& m_builder;
    int m_row = 0;
    int m_column = -1;
    bool m_inRow = false;
    QString m_error;
    QStringList m_merged;
    QStringList m_formulasWithoutValue;
    int m_formulaCount = 0;
    QByteArray m_value; // the <v> of the cell being read
};

} // namespace workbookparts
