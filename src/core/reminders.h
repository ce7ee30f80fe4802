#pragma once

#include "core/clientlist.h"

#include <QDate>
#include <QList>
#include <QString>

class AppIni;
class Database;
class SqlDialect;

// Maintenance reminders: customers whose maintenance contract (t_client.F_WH) and repair records
// whose periodic maintenance (t_WXrec.F_WH) fall due by their next maintenance date F_WHendDate.
// No reminder is lost: a due date that passed stays listed (overdue) until someone deals with it
// (markReminderDone) or moves it (postponeReminder). No widgets here.
//
// Every date compares as a whole day on both engines: a due date stored with a time of day counts
// as its day. Today comes from the data module's clock and is bound as a value, never the engine's.
// A due date before 1901-08-14 is the no-date value: such a row has no due date and is never listed.

enum class ReminderKind {
    Client, // a customer's maintenance contract
    Repair, // a repair record's periodic maintenance
};

enum class ReminderRange {
    Due, // due from today to today + the look-ahead
    OverdueAndDue, // the overdue rows (due before today) first, then the due ones
    Overdue, // due before today only
};

// A look-ahead in days as the window's spin boxes hold it: brought into 1–31 (a missing setting,
// read as 0, becomes 1).
int reminderLookAhead(int days);
// The look-aheads as config.ini holds them ([set] awokeday, awokeday1), brought into 1–31.
int configuredLookAhead(const AppIni& ini, ReminderKind kind);

// The list of one kind, ordered by due date then F_ID (overdue rows therefore first). Its own
// ORDER BY names fields of the list, so a paged list can take it as it stands.
//
// Fields: the list's columns as the window shows them, F_num "天数" (whole days from today to the due
// date, negative when overdue), and for the window's own use:
//   F_ID        the reminded row's key (the customer's for Client, the repair record's for Repair);
//   F_clientID  the customer's F_ID (the same as F_ID for Client);
//   F_WHendDate the due date, F_WHdate the cycle in days, F_version the reminded row's version
//               (pass it to markReminderDone / postponeReminder).
// Client: customers with a contract that are not stopped. Repair: repair records with periodic
// maintenance whose customer exists and is not stopped. A record finds its customer by F_cltcode;
// a record of an empty code by F_mainID (an empty code would match every customer without one).
SqlStatement reminderListStatement(
    ReminderKind kind, ReminderRange range, const QDate& today, int lookAhead, const SqlDialect& dialect);

// Rows due today and overdue rows, each kind and both together: what the main window's status bar
// shows as "今日到期 N · 逾期 M".
struct ReminderCounts {
    int clientsDueToday = 0;
    int clientsOverdue = 0;
    int repairsDueToday = 0;
    int repairsOverdue = 0;
    int dueToday() const { return clientsDueToday + repairsDueToday; }
    int overdue() const { return clientsOverdue + repairsOverdue; }
};
// Counts as of the clock's today. Gives false with the reason when a statement failed (nothing is
// shown: a status bar must not pop up messages); the counts are then zero.
bool countReminders(Database& database, ReminderCounts& counts, QString* error = nullptr);
// "今日到期 N · 逾期 M"
QString reminderStatusText(const ReminderCounts& counts);

// One statement per kind: the rows of a month grouped by day, fields F_day (0 for the month's first
// day, 1 for the second, ...) and F_count. Same conditions as the lists; past days count what is
// still overdue from them.
SqlStatement reminderCalendarStatement(ReminderKind kind, int year, int month, const SqlDialect& dialect);

struct ReminderDay {
    QDate date;
    int clients = 0;
    int repairs = 0;
};
// Every day of the month in order with its counts. Gives false with the reason when a statement
// failed; the list then holds no day.
bool reminderCalendar(
    Database& database, int year, int month, QList<ReminderDay>& days, QString* error = nullptr);

// The next due date after a maintenance visit today: at least one cycle on from the old due date,
// then on by whole cycles until the date lies after today. A due date that is missing (invalid or the
// no-date value) counts from today. Invalid when the cycle is not positive.
QDate nextDueDate(const QDate& oldDue, int cycleDays, const QDate& today);

enum class ReminderOutcome {
    Done,
    Refused, // the input or the row does not allow it (no cycle, no technician, a past date, ...)
    NoCycle, // refused: the contract has no positive cycle; the window may offer 推迟 instead
    ChangedElsewhere, // the row changed or went since it was listed; refresh and look again
    Failed, // a statement failed; the transaction was rolled back
};

struct ReminderResult {
    ReminderOutcome outcome = ReminderOutcome::Failed;
    QString message; // in Chinese, for the operator; empty when Done
    QDate dueDate; // the row's new due date when Done
    qint64 recordId = 0; // when Done: the visit record (t_WXrec) or follow-up record (t_HFrec) written
};

// "已处理": one transaction that records the maintenance visit — a repair record (t_WXrec) of the
// customer with today as report and repair date, the technician, reason "定期维护", the reminded
// machine's model, serial code and department, and the old and the new due date in its notes; the
// visit carries no cycle of its own, so the same machine is not reminded twice — moves the reminded
// row's due date on by nextDueDate, raises its version, and writes the log row. version is the
// F_version the row was listed with: when the row changed since, nothing is written. The caller shows
// the result's message; nothing is shown here.
ReminderResult markReminderDone(Database& database, ReminderKind kind, qint64 id, int version,
    const QString& technician, const QString& note = QString());

// "推迟…": one transaction that moves the due date to newDate (before today: refused), leaves a
// follow-up record (t_HFrec) in the customer's history dated today, by the operator, telling the old
// and new date with the note (required), raises the row's version, and writes the log row. Same
// version rule and messages as markReminderDone.
ReminderResult postponeReminder(
    Database& database, ReminderKind kind, qint64 id, int version, const QDate& newDate, const QString& note);
