#pragma once

#include "core/recordlists.h"
#include "reports/reportdata.h"

#include <QString>

class ClientListView;
class Database;
class QWidget;
class RecordPanes;
class SqlPagedModel;

// Gathering what a window hands to its report templates, from the lists as the window shows them
// (their statements and sorts, every row up to reportRowLimit rather than only the rows fetched).

// The main window's lists: the client list with its current customer, and the record lists of that
// customer with their current records. A record list left out is read from the database in date
// order (the repair editor knows the repair pane only).
struct MainReportLists {
    const SqlPagedModel* clients = nullptr;
    qint64 clientId = -1;
    const SqlPagedModel* records[3] = {nullptr, nullptr, nullptr};
    qint64 recordIds[3] = {-1, -1, -1};
};

// Fills "frxMain" and "frxDetail1".."frxDetail3", the company name and today. frxMain holds the
// whole client list when the template reads its rows (or wholeList is set, for the designer, where
// the template may come to read them); otherwise the current customer alone, so a one-customer
// sheet does not read the whole archive. Gives false after telling the operator of a failure. A list
// cut at reportRowLimit is marked truncated; the report windows tell the operator.
bool gatherMainReportInputs(Database& database, const QString& templateName, const MainReportLists& lists,
    bool wholeList, ReportInputs& inputs);

// Fills "frxDM" with the record list, memoDate with the filter's date range, the company name and
// today. Gives false after telling the operator of a failure.
bool gatherRecordListInputs(Database& database, const SqlPagedModel& list, qint64 currentId,
    const RecordListFilter& filter, ReportInputs& inputs);

// The main window's reports: the current-customer commands and the report manager use this.
class MainWindowReports
{
public:
    MainWindowReports(Database& database, ClientListView& clients, RecordPanes& panes);

    // A customer is selected in the client list.
    bool hasClient() const;
    // A repair of the current customer is selected in the repair pane.
    bool hasRepairRecord() const;
    // The preview of the template with the main window's data; nothing when the list is empty.
    void preview(const QString& templateName, QWidget* parent);
    // The designer of the template with the main window's data (with no customer, empty lists).
    void design(const QString& templateName, QWidget* parent);

private:
    MainReportLists lists() const;

    Database& m_database;
    ClientListView& m_clients;
    RecordPanes& m_panes;
};
