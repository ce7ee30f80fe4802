#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

// What a report template is filled from: named datasets (rows read from a window's list), the
// company name, the window's date-range line and a few named texts. No widgets here.

// The most rows a report takes from one list. A longer list is cut there and the caller says so:
// a document of more rows is neither readable on paper nor quick to lay out.
inline constexpr qsizetype reportRowLimit = 20000;

// The dataset names templates know: the main window's "frxMain" (the client list) and
// "frxDetail1".."frxDetail3" (the repair, follow-up and complaint panes), and "frxDM" (the list of
// the window that prints).
QStringList reportDatasetNames();

struct ReportDataset {
    QString name;
    QStringList fields; // every field of the list, in its order
    QList<QVariantList> rows; // values in the order of fields
    int currentRow = -1; // the row selected in the window, -1 for none
    bool truncated = false; // the list had more rows than were read

    int fieldIndex(const QString& field) const; // without regard to letter case; -1 when absent
};

struct ReportInputs {
    QList<ReportDataset> datasets;
    QString companyName; // sCurKHname
    QString dateLine; // memoDate
    QDate today; // printDate
    QMap<QString, QString> texts; // further named texts, e.g. the chart's "Memo1" and "Memo2"

    const ReportDataset* dataset(const QString& name) const;
    // True when any dataset was cut at reportRowLimit.
    bool truncated() const;
};

// Reads the rows of an executed query (from where it stands) into a dataset named name, at most
// limit rows. The row whose F_ID equals currentId becomes the current one (-1: none). Gives false
// with the query's error text when reading fails.
bool readReportDataset(QSqlQuery& query, const QString& name, qsizetype limit, ReportDataset& dataset,
    qint64 currentId = -1, QString* error = nullptr);
