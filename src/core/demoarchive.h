#pragma once

#include <QDate>
#include <QString>
#include <functional>

class Database;
class QSqlDatabase;

// A customer archive of any size with realistic Chinese texts in every column (names, addresses,
// phone numbers, models, staff, remarks) and, per customer, repair, follow-up and complaint records:
// for demonstrations at scale and for the benchmarks. The same size, first code and day always give
// the same rows.
struct DemoArchiveSize {
    int customers = 1000;
    int recordsPerCustomer = 1; // of each kind
};

// Called every few hundred customers with the customers written so far; false stops the writing.
using DemoArchiveProgress = std::function<bool(qint64 done, qint64 total)>;

// Writes the customers and their records at the engine's speed (SQLite's own interface or COPY, the
// search index brought up to date once at the end), inside the caller's transaction (nothing here
// commits). Customers take the keys after every key handed out before. Customer codes run from HT<firstCode +
// 1> on, unique within the run and beyond firstCode; maintenance due dates lie around today, a few overdue.
// Gives false with the reason (an empty reason when the progress callback stopped it).
bool insertDemoRows(Database& database, const DemoArchiveSize& size, qint64 firstCode, const QDate& today,
    const DemoArchiveProgress& progress, QString* error);

// The highest number of the codes HT<digits> in t_client (0 when there is none): demo customers
// added later continue after it.
qint64 lastDemoCode(QSqlDatabase& db);
