/*
 * Collects the data a report needs from the main window's lists and hands it to the preview or the
 * designer. MainWindowReports tells whether a customer or repair record is current and snapshots
 * the client list and the three record panes, with their current keys, into MainReportLists.
 * gatherMainReportInputs turns that snapshot into one client dataset followed by three record
 * datasets in kind order. Record-list windows use gatherRecordListInputs, which gives a single
 * dataset. When a read fails, it is logged and the gather returns false, so nothing is shown.
 */
#include "ui/reports/reportsources.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "reports/clientreportdata.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "ui/main/clientlistview.h"
#include "ui/main/recordpanes.h"
#include "ui/reports/reportwindows.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace
{

// Reads a whole list as the grid shows it into a dataset; a failure is told to the operator.
bool readList(Database& database, const SqlPagedModel* list, const QString& name, qint64 currentId,
    ReportDataset& dataset)
{
    QSqlQuery query;
    if (!openGridList(database, list, query))
        return false;
    QString why;
    // At most reportRowLimit rows are read, and the row whose key equals currentId is marked as
    // the current one.
    if (readReportDataset(query, name, reportRowLimit, dataset, currentId, &why))
        return true;
    qWarning("report list %s failed: %s", qPrintable(name), qPrintable(why));
    database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
    return false;
}

// The current row's key of a list shown in a grid, -1 when it has none.
qint64 currentKey(const DataGrid* grid, const SqlPagedModel* list)
{
    if (!grid || !list)
        return -1;
    // The list must finish loading before the row count and key are read, or a row past the loaded
    // part would give -1.
    list->waitForLoaded();
    const int row = grid->currentRow();
    return row >= 0 && row < list->rowCount() ? list->rowId(row) : -1;
}

} // namespace

bool gatherMainReportInputs(Database& database, const QString& templateName, const MainReportLists& lists,
    bool wholeList, ReportInputs& inputs)
{
    // Inputs are reset first, so a failed gather leaves nothing from an earlier call.
    inputs = ReportInputs();
    inputs.companyName = database.login().companyName;
    inputs.today = database.clock().today();

    ReportDataset client;
    const QString source = loadReportTemplate(homeFolder(), templateName).source;
    // Only the current customer is read when the whole list is not wanted, a customer is current
    // and the template does not use frxMain's rows. Design (wholeList true) or a list template
    // reads the whole client list instead.
    const bool oneClient = !wholeList && lists.clientId >= 0 && !templateUsesRows(source, u"frxMain"_s);
    QString why;
    if (oneClient) {
        if (!readClientDataset(database, lists.clientId, client, &why)) {
            qWarning("report customer failed: %s", qPrintable(why));
            database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
            return false;
        }
    } else if (!readList(database, lists.clients, u"frxMain"_s, lists.clientId, client)) {
        return false;
    }
    inputs.datasets << client;

    // The current customer's F_code is used to read records when a pane has no list; it is empty
    // without a current row.
    const int codeField = client.fieldIndex(u"F_code"_s);
    const int current = client.currentRow;
    const QString code
        = current >= 0 && codeField >= 0 ? client.rows.at(current).at(codeField).toString() : QString();
    for (int kind = 0; kind < 3; ++kind) {
        const QString name = clientRecordsDatasetName(kind);
        ReportDataset records;
        records.name = name; // an empty list without a customer keeps its name
        bool ok = true;
        // A pane list is read as the grid shows it; without one, the current customer's records
        // are read by code; without a customer, the named dataset stays empty.
        if (lists.records[kind]) {
            ok = readList(database, lists.records[kind], name, lists.recordIds[kind], records);
        } else if (current >= 0) {
            ok = readClientRecords(database, kind, code, lists.recordIds[kind], records, &why);
            if (!ok) {
                qWarning("report records failed: %s", qPrintable(why));
                database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
            }
        }
        if (!ok)
            return false;
        // Datasets follow in a fixed order: the client first, then record kinds 0 to 2.
        inputs.datasets << records;
    }
    return true;
}

bool gatherRecordListInputs(Database& database, const SqlPagedModel& list, qint64 currentId,
    const RecordListFilter& filter, ReportInputs& inputs)
{
    inputs = ReportInputs();
    inputs.companyName = database.login().companyName;
    inputs.today = database.clock().today();
    inputs.dateLine = dateRangeTitle(filter.from, filter.fromSet, filter.to, filter.toSet, QString());
    ReportDataset rows;
    if (!readList(database, &list, u"frxDM"_s, currentId, rows))
        return false;
    inputs.datasets << rows;
    return true;
}

MainWindowReports::MainWindowReports(Database& database, ClientListView& clients, RecordPanes& panes)
    : m_database(database)
    , m_clients(clients)
    , m_panes(panes)
{
}

bool MainWindowReports::hasClient() const
{
    // The client list must finish loading before its count is trusted.
    m_clients.model()->waitForLoaded();
    return m_clients.count() > 0 && m_clients.currentClientId() >= 0;
}

bool MainWindowReports::hasRepairRecord() const
{
    // A repair record is the current row of pane 0, and it only counts when a customer is current.
    return hasClient() && currentKey(m_panes.grid(0), m_panes.query(0)) >= 0;
}

MainReportLists MainWindowReports::lists() const
{
    MainReportLists lists;
    lists.clients = m_clients.model();
    // Without a current customer, clientId is -1, so gatherMainReportInputs reads the whole client
    // list.
    lists.clientId = hasClient() ? m_clients.currentClientId() : -1;
    for (int kind = 0; kind < 3; ++kind) {
        lists.records[kind] = m_panes.query(kind);
        lists.recordIds[kind] = currentKey(m_panes.grid(kind), m_panes.query(kind));
    }
    return lists;
}

void MainWindowReports::preview(const QString& templateName, QWidget* parent)
{
    // Previewing requires a current customer, but designing does not.
    if (!hasClient())
        return;
    ReportInputs inputs;
    if (!gatherMainReportInputs(m_database, templateName, lists(), false, inputs))
        return;
    showReportPreview(m_database, templateName, inputs, parent);
}

void MainWindowReports::design(const QString& templateName, QWidget* parent)
{
    ReportInputs inputs;
    // Design passes wholeList as true, so the designer always receives the full client list.
    if (!gatherMainReportInputs(m_database, templateName, lists(), true, inputs))
        return;
    showReportDesigner(m_database, templateName, inputs, parent);
}
