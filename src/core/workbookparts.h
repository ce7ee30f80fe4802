#pragma once

#include "core/workbook.h"

#include <QDate>
#include <QTime>

// What the format readers share: opening each format, building a sheet row by row, and turning a
// spreadsheet's numbers into the texts the import shows. Only the workbook*.cpp files include this.

namespace workbookparts
{

// The largest sheet a spreadsheet can hold.
inline constexpr int maxRows = 1048576;
inline constexpr int maxColumns = 16384;

// Serial day numbers are converted between the two date systems by this many days.
inline constexpr double days1904 = 1462;

std::unique_ptr<Workbook> openXlsx(const QString& path, QString* error);
std::unique_ptr<Workbook> openCompoundFile(const QString& path, QString* error); // .xls or encrypted
std::unique_ptr<Workbook> openText(const QString& path, QString* error);

// Little-endian numbers of the binary formats, read at a byte offset of the data.
inline quint16 le16(const QByteArray& data, qsizetype at)
{
    return static_cast<quint16>(
        static_cast<quint8>(data.at(at)) | (static_cast<quint8>(data.at(at + 1)) << 8));
}
inline quint32 le32(const QByteArray& data, qsizetype at)
{
    return le16(data, at) | (quint32(le16(data, at + 2)) << 16);
}

// "A" for 0, "XFD" for 16383.
QString columnName(int column);
// "B3" for row 3 (1-based) and column 1 (0-based).
QString cellName(int row, int column);

// The number as a spreadsheet shows it in its general format, without grouping: integers in full,
// other numbers to 15 significant digits.
QString numberText(double value);
WorkbookCell numberCell(double value);
// A date cell from a serial number in the 1900 date system.
WorkbookCell dateCell(double serial);
// The serial number of a date and time (1900 date system, with its 1900 leap-year quirk).
double dateTimeToSerial(const QDate& date, const QTime& time);

QString cancelledMessage();
QString damagedMessage(const QString& fileName);
QString encryptedMessage();

// Gathers the cells of a sheet as the reader meets them, row by row and left to right, and makes
// the title row and the data rows out of them. Rows holding no value at all are left out, so their
// numbers are missing from sourceRows.
class SheetBuilder
{
public:
    SheetBuilder(SheetData& sheet, const WorkbookProgress& progress, qint64 total);

    // Rows expected (for the progress), -1 when not known.
    void setTotal(qint64 total) { m_total = total; }
    // fileRow is 1-based, as the spreadsheet shows it.
    void beginRow(int fileRow);
    // column is 0-based; a later cell at the same place replaces the earlier one.
    void setCell(int column, WorkbookCell&& cell);
    // False when the progress callback cancelled.
    bool endRow();
    // Completes the titles (every column that holds a value gets one) and reports the last progress.
    bool finish();

private:
    SheetData& m_sheet;
    const WorkbookProgress& m_progress;
    qint64 m_total;
    int m_fileRow = 0;
    qint64 m_emptyRows = 0;
    bool m_haveTitles = false;
    int m_width = 0; // columns holding a value in any row
    int m_used = 0; // cells of the current row up to its last value
    QList<WorkbookCell> m_current;
};

} // namespace workbookparts
