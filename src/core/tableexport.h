#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

class QSqlQuery;

// Rows of a query written to a spreadsheet (.xlsx) or a CSV file, for the grid export and for
// quimbrel-admin. No widgets here.

struct ExportColumn {
    QString field; // column of the query; empty for a column without data
    QString caption; // title in the first row (the field's name when empty)
    int width = 80; // pixels
};

struct TableExportResult {
    bool ok = false;
    bool cancelled = false;
    bool truncated = false; // more rows than a sheet holds: those beyond were left out
    bool readFailed = false; // the query failed part-way (error says so)
    qint64 rows = 0; // data rows written
    QString error; // why the file was not written, in Chinese
};

// The failure message of an export that could not write `path`, with the reason where one is found (a
// full disk, a folder without write permission, a read-only file); `error` is the errno of the failed
// write when known.
QString cannotWriteExport(const QString& path, int error = 0);

// A text as one CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line break.
QString csvQuoted(const QString& text);

// Called every few hundred rows with the rows written so far; false cancels the export, which then
// leaves the file that was there before, or none.
using TableExportProgress = std::function<bool(qint64 done)>;

// The plain text of a value as the exports write it: numbers without any display format ("1234.5"),
// dates as "yyyy-MM-dd" with " hh:mm:ss" when there is a time of day (a no-date value empty),
// booleans as "1" or "0".
QString plainCellText(const QVariant& value);

// Writes the titles and every row of the executed, forward-only query, all cells as text, in
// constant memory. The file is replaced only by a whole workbook: after a failure or a cancel the
// file that was there before stays as it was (or there is none).
TableExportResult writeXlsxTable(QSqlQuery& query, const QList<ExportColumn>& columns, const QString& path,
    const QString& sheetTitle, const TableExportProgress& progress = {});
// The same as CSV: UTF-8 with a byte order mark, comma separated, CR LF, quoted where needed; written
// whole or not at all.
TableExportResult writeCsvTable(QSqlQuery& query, const QList<ExportColumn>& columns, const QString& path,
    const TableExportProgress& progress = {});
