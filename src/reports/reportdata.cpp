/*
 * Looks up datasets and fields by name without regard to letter case, and copies the rows of an
 * executed SQL query into a ReportDataset, stopping at a row limit and marking the row that
 * carries the current id.
 */
#include "reports/reportdata.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

QStringList reportDatasetNames()
{
    return {u"frxMain"_s, u"frxDetail1"_s, u"frxDetail2"_s, u"frxDetail3"_s, u"frxDM"_s};
}

int ReportDataset::fieldIndex(const QString& field) const
{
    for (int i = 0; i < fields.size(); ++i) {
        if (fields.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const ReportDataset* ReportInputs::dataset(const QString& name) const
{
    for (const ReportDataset& set : datasets) {
        if (set.name.compare(name, Qt::CaseInsensitive) == 0)
            return &set;
    }
    return nullptr;
}

bool ReportInputs::truncated() const
{
    return std::any_of(
        datasets.cbegin(), datasets.cend(), [](const ReportDataset& set) { return set.truncated; });
}

bool readReportDataset(QSqlQuery& query, const QString& name, qsizetype limit, ReportDataset& dataset,
    qint64 currentId, QString* error)
{
    // The dataset is reset first, so a failed read leaves only the rows read before the error and
    // nothing from an earlier call.
    dataset = ReportDataset();
    dataset.name = name;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        dataset.fields << record.fieldName(i);
    const int idField = dataset.fieldIndex(u"F_ID"_s);
    while (query.next()) {
        // The check runs after next() has found a row, so truncated is set only when a row beyond
        // the limit exists: with limit 2 and exactly 2 rows, the flag stays false.
        if (dataset.rows.size() >= limit) {
            dataset.truncated = true;
            break;
        }
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        // With no F_ID column, or with a negative currentId, no row becomes current; when several
        // rows carry the id, the last of them is kept.
        if (currentId >= 0 && idField >= 0 && row.at(idField).toLongLong() == currentId)
            dataset.currentRow = static_cast<int>(dataset.rows.size());
        dataset.rows << row;
    }
    // An error inside next() ends the loop just as the end of the rows does, so the error is
    // checked only after the loop.
    if (query.lastError().type() != QSqlError::NoError) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}
