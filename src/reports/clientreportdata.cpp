/*
 * Reads the data of the archive's reports straight from the database for printing outside the
 * windows. readRequestedReportData sorts the template into a dispatch sheet, a record list or a
 * customer's report, rejects options that do not fit it, and passes on to the matching reader. A
 * customer's code goes through clientByCode to a single key, and readClientReportData then reads
 * the customer as frxMain and its three kinds of records. Every failure returns false and leaves
 * the reason in error when error is not null.
 */
#include "reports/clientreportdata.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "reports/reporttemplates.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

QString clientRecordsStatement(int kind)
{
    // Any kind other than 0 or 1 falls through to the complaints table. F_ID is the second sort
    // key, so records with the same date keep a fixed order.
    switch (kind) {
    case 0:
        return u"select * from t_WXrec where F_cltCode = :F_code order by F_BXdate, F_ID"_s;
    case 1:
        return u"select * from t_HFrec where F_cltCode = :F_code order by F_date, F_ID"_s;
    default:
        return u"select * from t_TSrec where F_cltCode = :F_code order by F_tsDate, F_ID"_s;
    }
}

QString clientRecordsDatasetName(int kind)
{
    // Any int is accepted: kind 2 gives "frxDetail3".
    return u"frxDetail%1"_s.arg(kind + 1);
}

bool readClientDataset(Database& database, qint64 clientId, ReportDataset& dataset, QString* error)
{
    QSqlQuery query;
    query.setForwardOnly(true);
    if (!database.run(query, u"select * from t_client where F_ID = :id"_s, {{u"id"_s, clientId}}, error))
        return false;
    // At most one row is read, and clientId marks it as current.
    if (!readReportDataset(query, u"frxMain"_s, 1, dataset, clientId, error))
        return false;
    // A statement that succeeds but finds no row means the key is unknown.
    if (dataset.rows.isEmpty()) {
        if (error)
            *error = u"没有找到该客户"_s;
        return false;
    }
    return true;
}

bool readClientRecords(Database& database, int kind, const QString& clientCode, qint64 currentId,
    ReportDataset& dataset, QString* error)
{
    QSqlQuery query;
    query.setForwardOnly(true);
    // Short-circuit: the dataset is read only when the statement ran, and error holds the reason
    // from whichever step failed.
    return database.run(query, clientRecordsStatement(kind), {{u"F_code"_s, clientCode}}, error)
        && readReportDataset(
            query, clientRecordsDatasetName(kind), reportRowLimit, dataset, currentId, error);
}

bool readClientReportData(
    Database& database, qint64 clientId, qint64 repairId, ReportInputs& inputs, QString* error)
{
    // Reset first so that no dataset from an earlier call stays behind. After a failure, inputs
    // may still hold the datasets read before it.
    inputs = ReportInputs();
    inputs.companyName = database.login().companyName;
    inputs.today = database.clock().today();
    ReportDataset client;
    if (!readClientDataset(database, clientId, client, error))
        return false;
    // readClientDataset succeeded, so rows has at least one row and first() is valid.
    const int codeField = client.fieldIndex(u"F_code"_s);
    const QString code = client.rows.first().at(codeField).toString();
    inputs.datasets << client;
    // The datasets follow the order frxMain, frxDetail1..3. Only the repairs (kind 0) get repairId
    // as their current record; the other kinds get -1.
    for (int kind = 0; kind < 3; ++kind) {
        ReportDataset records;
        if (!readClientRecords(database, kind, code, kind == 0 ? repairId : -1, records, error))
            return false;
        inputs.datasets << records;
    }
    return true;
}

bool readRecordListReportData(
    Database& database, int kind, const RecordListFilter& filter, ReportInputs& inputs, QString* error)
{
    inputs = ReportInputs();
    inputs.companyName = database.login().companyName;
    inputs.today = database.clock().today();
    inputs.dateLine = dateRangeTitle(filter.from, filter.fromSet, filter.to, filter.toSet, QString());
    const SqlStatement statement = buildRecordListStatement(kind, filter);
    QSqlQuery query;
    query.setForwardOnly(true);
    ReportDataset list;
    if (!database.run(query, statement.sql, statement.params, error)
        || !readReportDataset(query, u"frxDM"_s, reportRowLimit, list, -1, error))
        return false;
    inputs.datasets << list;
    return true;
}

qint64 latestRepairOf(Database& database, const QString& clientCode, QString* error)
{
    QSqlQuery query;
    if (!database.run(query,
            u"select F_ID from t_WXrec where F_cltCode = :code order by F_BXdate desc, F_ID desc"_s,
            {{u"code"_s, clientCode}}, error))
        return -1;
    // Only the first row is read, which is the latest by report date and then by key. A -1 stands
    // for both "no repairs" and "failure"; only error tells them apart.
    return query.next() ? query.value(0).toLongLong() : -1;
}

namespace
{

bool fail(QString* error, const QString& why)
{
    // Returns false so that callers can write "return fail(...)".
    if (error)
        *error = why;
    return false;
}

// The key of the one customer with the code; -1 with the reason when there is none or several.
qint64 clientByCode(Database& database, const QString& code, QString* error)
{
    QSqlQuery query;
    // The reason is kept locally so that fail() passes it on only when the caller gave error.
    QString why;
    if (!database.run(query, u"select F_ID from t_client where F_code = :code order by F_ID"_s,
            {{u"code"_s, code}}, &why)) {
        fail(error, why);
        return -1;
    }
    QList<qint64> keys;
    while (query.next())
        keys << query.value(0).toLongLong();
    // No match and several matches both give -1. Duplicate codes are refused rather than settled
    // by taking the lowest key, e.g. two customers with one code give "有 2 个客户…".
    if (keys.isEmpty())
        fail(error, u"没有合同编号为“%1”的客户。"_s.arg(code));
    else if (keys.size() > 1)
        fail(error, u"有 %1 个客户的合同编号都是“%2”，无法确定打印哪一个。"_s.arg(keys.size()).arg(code));
    return keys.size() == 1 ? keys.first() : -1;
}

// The customer code of a repair record; false with the reason when there is no such record.
bool repairClientCode(Database& database, qint64 recordId, QString& code, QString* error)
{
    QSqlQuery query;
    QString why;
    if (!database.run(
            query, u"select F_cltCode from t_WXrec where F_ID = :id"_s, {{u"id"_s, recordId}}, &why))
        return fail(error, why);
    if (!query.next())
        return fail(error, u"没有编号为 %1 的维修记录。"_s.arg(recordId));
    code = query.value(0).toString();
    return true;
}

bool readRepairSheetData(
    Database& database, const ReportRequest& request, ReportInputs& inputs, QString* error)
{
    QString code = request.clientCode;
    qint64 recordId = request.recordId;
    // A given record decides the customer: it checks a given code, or supplies the code when none
    // was given.
    if (recordId >= 0) {
        QString recordCode;
        if (!repairClientCode(database, recordId, recordCode, error))
            return false;
        // Codes compare without regard to letter case, as the database compares them.
        if (!code.isEmpty() && recordCode.compare(code, Qt::CaseInsensitive) != 0)
            return fail(error, u"维修记录 %1 不属于合同编号为“%2”的客户。"_s.arg(recordId).arg(code));
        if (code.isEmpty())
            code = recordCode;
        if (code.isEmpty())
            return fail(error, u"维修记录 %1 没有合同编号，请用 --client 指定客户。"_s.arg(recordId));
    } else if (code.isEmpty()) {
        return fail(error, u"请用 --client 指定客户的合同编号，或用 --record 指定维修记录。"_s);
    }
    const qint64 clientId = clientByCode(database, code, error);
    if (clientId < 0)
        return false;
    // No record was given, so the customer's latest repair is taken. An empty reason means the
    // customer has no repairs, not that the read failed.
    if (recordId < 0) {
        QString why;
        recordId = latestRepairOf(database, code, &why);
        if (recordId < 0)
            return fail(error, why.isEmpty() ? u"合同编号为“%1”的客户没有维修记录。"_s.arg(code) : why);
    }
    return readClientReportData(database, clientId, recordId, inputs, error);
}

} // namespace

bool readRequestedReportData(
    Database& database, const ReportRequest& request, ReportInputs& inputs, QString* error)
{
    // The index of a name in listReports is the record kind passed on: frHFrecMan gives 1
    // (follow-ups).
    static const QStringList clientReports {
        u"frCltXianqing"_s, u"frCltList"_s, u"frCltXingFeng"_s, u"frCltBiaoqian"_s, u"frKhxsPGD"_s};
    static const QStringList listReports {u"frWXrecMan"_s, u"frHFrecMan"_s, u"frTSrecMan"_s};
    const ReportTemplateInfo* info = findReportTemplate(request.templateName);
    if (!info)
        return fail(error, u"没有名为“%1”的报表模板。"_s.arg(request.templateName));
    // The dispatch sheet is in neither list and is the only report that takes --record.
    const bool sheet = info->name == u"frKhwxPGD"_s;
    const int list = static_cast<int>(listReports.indexOf(info->name));
    if (!sheet && list < 0 && !clientReports.contains(info->name))
        return fail(error, u"“%1”（%2）只能在它自己的窗口中打印。"_s.arg(info->title, info->name));
    // The options are checked in this order: --record only for the sheet, dates only for the
    // lists, and no --client for the lists.
    if (request.recordId >= 0 && !sheet)
        return fail(error, u"--record 只用于客户维修派工单（frKhwxPGD）。"_s);
    const bool dates = request.filter.fromSet || request.filter.toSet;
    if (dates && list < 0)
        return fail(error, u"--from 和 --to 只用于维修、回访和投诉记录列表。"_s);
    if (list >= 0) {
        if (!request.clientCode.isEmpty())
            return fail(error, u"记录列表打印全部客户的记录，不用 --client。"_s);
        return readRecordListReportData(database, list, request.filter, inputs, error);
    }
    if (sheet)
        return readRepairSheetData(database, request, inputs, error);
    if (request.clientCode.isEmpty())
        return fail(error, u"请用 --client 指定客户的合同编号。"_s);
    const qint64 clientId = clientByCode(database, request.clientCode, error);
    // Short-circuit: a failed lookup returns false with its reason already set.
    return clientId >= 0 && readClientReportData(database, clientId, -1, inputs, error);
}
