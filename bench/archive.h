#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// Writes a customer archive for benchmarks: a new SQLite database with the program's schema, the given
// number of customers with realistic Chinese texts in every column, and per customer the given number of
// repair, follow-up and complaint records. The same arguments always give the same archive.
struct ArchiveSpec {
    QString file;
    int customers = 100000;
    int recordsPerCustomer = 1;
};

// The day the archive's maintenance due dates are spread around, as a clock set to it sees them: most
// contracts fall due within the year after it, a few are overdue.
inline QDate archiveToday()
{
    return QDate(2024, 3, 5);
}

// Gives false with the reason when the archive could not be written (an existing file is replaced).
bool writeArchive(const ArchiveSpec& spec, QString* error);

// Writes one table as CSV with a header row (NULL as nothing, every other value quoted), for psql's \copy.
// Gives false after a failure, which is printed.
bool exportTableAsCsv(QSqlDatabase& db, const QString& table, const QString& file);
// Writes the tables of an SQLite archive as FOLDER/<table>.csv. Gives false after a failure, which is
// printed.
bool exportTablesAsCsv(const QString& sqliteFile, const QString& folder, const QStringList& tables);
