#pragma once

#include <QString>
#include <QStringList>

class ReportDocument;

// The preview's exports. PDF and PNG are the pages as printed; HTML, ODT and plain text the
// document's content; CSV and XLSX the tables of the document, one row per table row (CSV with
// ";" between values, UTF-8 with a byte-order mark so spreadsheet programs read Chinese). A
// document without tables gives one column of its paragraphs.
enum class ReportExportFormat { Pdf, Html, Odt, Xlsx, Csv, Png, Text };

// The file-name suffix of a format ("pdf", "png", ...).
QString reportExportSuffix(ReportExportFormat format);

// Writes the document to path (its folder is made when missing). PNG writes one picture per page:
// path itself for a one-page document, else path with "_1", "_2", ... before the suffix. Gives
// false with the reason in Chinese; a failed export leaves no half-written file and no page of a
// partly written set. written receives the files made. title names the document inside the PDF
// and the HTML page and the sheet of the workbook.
bool exportReport(const ReportDocument& document, ReportExportFormat format, const QString& path,
    QString* why, QStringList* written = nullptr, const QString& title = {});
