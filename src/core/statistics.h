#pragma once

#include "core/clientlist.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class Database;
class SqlDialect;

// The statistics over the customer archive and the service records: which conditions each window
// offers, the statements they run (every value bound, every count, sum and grouping in SQL), the
// period texts of their printouts and the distribution counts of the chart. No widgets here.
//
// Statements are given without ORDER BY (the paged list adds its sort); `order` holds the default.

// One "contains" condition box of the customer statistics.
struct StatCondition {
    QString name; // the box's name, e.g. "edtName", "cbbType"
    QString caption; // its label, e.g. "工程名称："
    QString field; // the column of t_client it matches, e.g. "F_name"
    QString codeType; // t_code F_type of its pick list; empty: a plain text box
};

// The nineteen condition boxes of the customer statistics, in the order their clauses apply.
const QList<StatCondition>& clientStatConditions();

// The three customer detail statistics and the totals statistic.
enum class ClientStatKind { Service, Installation, Gifts, Totals };

struct ClientStatDefinition {
    ClientStatKind kind;
    QString caption; // window caption
    QString layoutKey; // grid layout key
    QString templateName; // report template
    QString exportTitle;
    QStringList conditions; // names of the condition boxes the window offers, in order
    bool stateChoices = true; // use-state and payment choices
    QList<QPair<QString, QString>> columns; // designed grid columns: field, title (title may be empty)
};

const ClientStatDefinition& clientStatDefinition(ClientStatKind kind);

// The period, conditions and choices of a customer statistic as the operator set them.
struct ClientStatFilter {
    bool thisYear = true; // "本年"; false: "历史" with the pickers below
    bool fromSet = false;
    QDate from;
    bool toSet = false;
    QDate to;
    int useState = 1; // 0 all, 1 in use (F_useFlag false), 2 no longer in use
    int payment = 1; // 0 all, 1 not paid (F_IFshoukuan false), 2 paid
    QMap<QString, QString> conditions; // box name → text as typed (used trimmed; blank adds nothing)
};

// The purchase-date bounds of a filter, both inclusive whole days: "本年" the calendar year of today;
// "历史" the ticked pickers, an unticked one open (1900-08-14 below, 3000-08-14 above).
struct DateBounds {
    QDate from;
    QDate to;
};
DateBounds clientStatBounds(const ClientStatFilter& filter, const QDate& today);

// A period whose start lies after its end: the message to show, else empty.
QString periodError(const ClientStatFilter& filter);
// Why the totals cannot be put beside the same period a year earlier, else empty: periodError's
// message, or "历史" with both pickers unticked (the earlier period would be the same, open one). One
// open bound alone stays open in the earlier period (everything up to the same day a year earlier).
QString compareError(const ClientStatFilter& filter);

// The detail list: every column of t_client for the rows in the period and conditions (the
// conditions the kind offers only; the choices only where the kind has them). Default order F_ID.
struct StatStatement {
    SqlStatement statement;
    QString order; // default sort text, e.g. "F_ID ASC"
};
// A condition box on a field of the customer list's search index reads that index where it answers the
// text (the engine's search condition beside the literal match).
StatStatement clientDetailStatement(
    const SqlDialect& dialect, ClientStatKind kind, const ClientStatFilter& filter, const QDate& today);

// The nine dimensions of the totals statistic: caption and column.
const QList<QPair<QString, QString>>& totalsDimensions();

// One row per value of the dimension's column (NULL and '' together as one empty value) with the
// sums F_amount, F_price, F_totalprice, F_shouKuan, F_ERfukuan, F_HTweikuan, as F_name and those
// names. With compare, the same sums over the same period a year earlier beside them (columns with
// the suffix "_prev") and the change in percent of F_totalprice ("F_change", NULL when the earlier
// sum is 0). The earlier period moves each bound a year back (2024-02-29 to 2023-02-28); a value found
// in one period only has 0 for the other's sums. Default order F_name.
StatStatement clientTotalsStatement(const SqlDialect& dialect, int dimension, const ClientStatFilter& filter,
    const QDate& today, bool compare);

// memoDate of the printouts. Service: "本年" written "yyyy年01月01日"; the others "yyyy-01-01"; "历史"
// the ticked dates as "yyyy年MM月dd日", else "启用系统" and "当前日期".
QString clientStatMemoDate(ClientStatKind kind, const ClientStatFilter& filter, const QDate& today);

// The follow-up (visits) and complaint statistics over the records joined to their customers.
enum class RecordStatKind { Visits, Complaints };

struct RecordStatDefinition {
    RecordStatKind kind;
    QString caption;
    QString layoutKey;
    QString templateName;
    QString exportTitle;
    QString dateCaption; // "回访日期：" or "投诉日期："
    QList<StatCondition> conditions; // with field qualified ("c.F_name", "t.F_empName", ...)
    QList<QPair<QString, QString>> columns;
};
const RecordStatDefinition& recordStatDefinition(RecordStatKind kind);

struct RecordStatFilter {
    bool fromSet = false;
    QDate from;
    bool toSet = false;
    QDate to;
    QMap<QString, QString> conditions; // box name → text
};
// Default order: the record date, then F_ID. Each record is listed once, with the first customer (lowest
// F_ID) of its code; a record without a code or whose customer is gone has empty customer columns, and
// any customer condition then excludes it.
// The conditions on the customers' texts count their matches through the customer list's search index
// (see countSearchHits), up to manyCustomers. Where one matches fewer, the matching customers are read
// through the index and their records sorted; where every counted one matches as many or more, the
// records are read in the list's order, each checked against its customer (a first page is then a few
// thousand records away, while sorting the records of a hundred thousand customers takes seconds). A
// text that the index cannot count keeps the first form; so do many matches counted through an index
// condition rather than by the engine itself (a server), only without that condition.
StatStatement recordStatStatement(Database& database, RecordStatKind kind, const RecordStatFilter& filter,
    int manyCustomers = SearchPlan::FewHits);

// The chart's eleven dimensions: caption and column.
const QList<QPair<QString, QString>>& distributionDimensions();

struct DistributionFilter {
    bool fromSet = true;
    QDate from;
    bool toSet = true;
    QDate to;
    bool includeStopped = false; // "包含已停用"
};

struct DistributionRow {
    QString value; // empty for NULL and '' alike
    qint64 count = 0;
};

// A purchase-date range whose start lies after its end: the message to show, else empty.
QString distributionPeriodError(const DistributionFilter& filter);

// Counts of customers per value of the dimension's column, largest first (then by value).
SqlStatement distributionStatement(int dimension, const DistributionFilter& filter);
// Runs it; false after a failure that the database reported (shown through the prompter).
bool countDistribution(
    Database& database, int dimension, const DistributionFilter& filter, QList<DistributionRow>& rows);
// Keeps the `keep` largest values and folds the rest into one row "其他" (keep <= 0: all rows), largest
// first.
QList<DistributionRow> foldSmallest(const QList<DistributionRow>& rows, int keep);
// The text a value is shown with: "(空)" for an empty value.
QString distributionLabel(const QString& value);
