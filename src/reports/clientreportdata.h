#pragma once

#include "core/recordlists.h"
#include "reports/reportdata.h"

#include <QString>

class Database;

// The datasets of the archive's reports read straight from the database, for printing outside the
// windows (quimbrel-admin) and for the parts of a window's data that it does not list itself.

// The statement of one kind of a customer's records (0 repairs, 1 follow-up visits, 2 complaints),
// as the main window's record panes list them: by the customer's code (parameter F_code), in date
// order.
QString clientRecordsStatement(int kind);
// The dataset name of a kind of record: "frxDetail1" .. "frxDetail3".
QString clientRecordsDatasetName(int kind);

// One customer as "frxMain": its only row, current. Gives false with the reason; an unknown key
// gives false with "没有找到该客户".
bool readClientDataset(Database& database, qint64 clientId, ReportDataset& dataset, QString* error);
// The records of one kind of the customer with the code, the record currentId current (-1: none).
bool readClientRecords(Database& database, int kind, const QString& clientCode, qint64 currentId,
    ReportDataset& dataset, QString* error);

// What the main window hands to a customer's report when that customer is selected: the customer
// as frxMain, its records as frxDetail1..3 with the repair repairId current (-1: none), the company
// name of the login and today from the clock.
bool readClientReportData(
    Database& database, qint64 clientId, qint64 repairId, ReportInputs& inputs, QString* error);

// What a record list (0 repairs, 1 follow-ups, 2 complaints) hands to its report for a filter: the
// list as "frxDM" (at most reportRowLimit rows), memoDate the filter's date range, the company name
// of the login and today.
bool readRecordListReportData(
    Database& database, int kind, const RecordListFilter& filter, ReportInputs& inputs, QString* error);

// The latest repair of a customer by report date (then by key); -1 when it has none or on a
// failure (error set then).
qint64 latestRepairOf(Database& database, const QString& clientCode, QString* error);

// A report asked for outside the windows (quimbrel-admin report).
struct ReportRequest {
    QString templateName;
    QString clientCode; // the customer of a customer's report; empty: none given
    qint64 recordId = -1; // the repair of the repair dispatch sheet; -1: the customer's latest
    RecordListFilter filter; // the date range of a record list (other fields unused)
};

// The inputs of a requested report: a customer's report gets the customer with its records (the
// repair dispatch sheet also its repair, which must belong to the customer when both are given);
// a record list's report that list for the date range. Reports printed only from their own window
// (reminders, statistics, the chart), unknown templates, customers and records give false with the
// reason in Chinese.
bool readRequestedReportData(
    Database& database, const ReportRequest& request, ReportInputs& inputs, QString* error);
