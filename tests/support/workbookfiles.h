#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Spreadsheet files built byte by byte for the reader tests and the fuzz run: a zip of given parts,
// an OLE2 compound file of given streams, a minimal .xlsx around a sheet's XML, a BIFF8 .xls, and
// the one sample table written in every format the import reads.
namespace workbookfiles
{

struct Part {
    QString name;
    QByteArray data;
};

// Stored (not deflated) entries; zip64 writes every size and offset in the zip64 records instead.
QByteArray zip(const QList<Part>& parts, bool zip64 = false);
// A version 3 compound file (512-byte sectors); streams under 4096 bytes are padded with zeros to
// that size so that they sit in ordinary sectors.
QByteArray compoundFile(const QList<Part>& streams);

// An .xlsx whose only sheet "Sheet1" is sheetXml (the <sheetData> and what follows, without the
// <worksheet> element). sharedStrings are <si> elements; styles the numFmts and cellXfs elements.
QByteArray xlsx(const QByteArray& sheetXml, const QByteArray& sharedStrings = {},
    const QByteArray& styles = {}, bool date1904 = false, bool zip64 = false);

// The sample table: titles 姓名 金额 日期 备注 已付, then
//   张三  1234.5  2024-07-09  (empty)  TRUE
//   李四  2       2023-01-31  老客户    FALSE
// with a blank row between the titles and 张三 in the spreadsheets, so that 张三 sits on row 3.
bool writeSampleXlsx(const QString& path); // with libxlsxwriter, dates in a date format
QByteArray sampleXls(bool withPassword = false); // BIFF8 with a date style and shared strings
QByteArray sampleCsv(); // UTF-8, comma, LF

bool writeFile(const QString& path, const QByteArray& data);

} // namespace workbookfiles
