/*
 * Builds the SQL behind the maintenance reminders and runs the counts and the month calendar from
 * it. reminderSource is the shared core: a FROM/WHERE over one kind's rows whose due day falls in
 * a half-open range of days bound as text. The list, count and calendar statements each put their
 * own select in front and bind any extra day they need. Ranges are taken from the database clock's
 * today, the look-ahead brought into 1–31, and firstShownDate() as the lower bound for overdue
 * rows. nextDueDate is plain date arithmetic with no database access.
 */
#include "core/reminders.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/reminderstatements.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// Starts with the customer's F_ID as F_ID and ends with a comma and space, so the day-difference
// field that reminderListStatement appends follows directly.
const QString clientColumns = u"c.F_ID as F_ID, c.F_code, c.F_name, c.F_area, c.F_phone, c.F_handPhone, "
                              "c.F_type, c.F_KDcode, c.F_xingHao, c.F_JScode, c.F_amount, c.F_price, "
                              "c.F_totalprice, c.F_IFshouKuan, c.F_buyAddress, c.F_buyDate, c.F_setupDate, "
                              "c.F_KPcode, c.F_setupDept, c.F_maker, c.F_postcode, c.F_shouKuan, "
                              "c.F_setupDate1, c.F_XSshang, c.F_ERfukuan, c.F_HTweikuan, c.F_XMjingLi, "
                              "c.F_YQSGemp, c.F_ERSGemp, c.F_SQTSemp, c.F_ZJemp, "_s;

// Has no F_ID of its own: reminderListStatement appends wx.F_ID as F_ID, so F_ID names the repair
// record, and c.F_ID is selected separately as F_clientID. Ends with a comma and space like
// clientColumns.
const QString repairColumns = u"c.F_code, c.F_name, c.F_area, c.F_phone, c.F_handPhone, c.F_type, "
                              "c.F_KDcode, c.F_buyDate, wx.F_bxDate, wx.F_xfDate, wx.F_xingHao, "
                              "wx.F_reason, wx.F_JScode, wx.F_amount, wx.F_price, wx.F_totalprice, "
                              "wx.F_shouKuan, wx.F_setupDept, wx.F_billCode, wx.F_FWname, wx.F_GHPJname, "_s;

// The first day after the range, as bound into the upper limit.
QDate rangeEnd(ReminderRange range, const QDate& today, int lookAhead)
{
    // The bound is exclusive. Overdue stops before today; otherwise the window runs through today
    // plus the look-ahead. With look-ahead 7 the bound is today + 8, so days today … today + 7 are
    // listed; a look-ahead of 0 is first raised to 1.
    return range == ReminderRange::Overdue ? today : today.addDays(reminderLookAhead(lookAhead) + 1);
}

QDate rangeStart(ReminderRange range, const QDate& today)
{
    // Due starts at today; OverdueAndDue and Overdue start at firstShownDate(), so every earlier
    // due date still unhandled falls inside.
    return range == ReminderRange::Due ? today : firstShownDate();
}

} // namespace

int reminderLookAhead(int days)
{
    // For example, 0 gives 1, 45 gives 31, and 10 stays 10.
    return qBound(1, days, 31);
}

int configuredLookAhead(const AppIni& ini, ReminderKind kind)
{
    // Each kind reads its own setting, and both go through the same 1–31 bound.
    return reminderLookAhead(
        kind == ReminderKind::Client ? ini.clientReminderDays() : ini.repairReminderDays());
}

QString dueDayText(const QDate& day)
{
    // A day without a time: on SQLite, where dates are stored as text, "2024-01-15" sorts before
    // "2024-01-15 00:00:00" and every time of that day, and after every time of the day before; the
    // server reads it as the day's midnight. Either way a range of days takes in whole days.
    return day.toString(u"yyyy-MM-dd"_s);
}

SqlStatement reminderSource(ReminderKind kind, const QDate& from, const QDate& until)
{
    SqlStatement s;
    // Both bounds are bound as day texts, which gives the half-open range [from, until) of whole
    // days.
    s.params = {{u"dueFrom"_s, dueDayText(from)}, {u"dueUntil"_s, dueDayText(until)}};
    if (kind == ReminderKind::Client) {
        // Customer rows need the contract flag set and the customer not stopped; the due date is
        // compared against the bound day texts.
        s.sql = u" from t_client c where c.F_WH = true and c.F_useFlag = false "
                "and c.F_WHendDate >= :dueFrom and c.F_WHendDate < :dueUntil"_s;
        return s;
    }
    // Inner join: a repair record whose key finds no customer is left out of every list, count and
    // calendar.
    s.sql = u" from t_WXrec wx join t_client c on c.F_ID = "_s % repairClientKey(u"wx"_s)
        % u" where wx.F_WH = true and wx.F_WHendDate >= :dueFrom and wx.F_WHendDate < :dueUntil "
          "and c.F_useFlag = false"_s;
    return s;
}

QString repairClientKey(const QString& alias)
{
    // The record's customer is the one with its code; a record of an empty code belongs to the
    // customer it was written for. When customers share a code, the one it was written for wins, else
    // the first, so a record is listed once.
    const QString code = alias % u".F_cltcode"_s;
    const QString mainId = alias % u".F_mainID"_s;
    // Yields an SQL expression, not a value. With an empty or null code it is F_mainID; otherwise
    // it is the customer with that code and that F_mainID, else the smallest F_ID with the code,
    // or null when no customer has the code, so the join drops the record.
    return u"(case when coalesce("_s % code % u", '') = '' then "_s % mainId
        % u" else coalesce((select k.F_ID from t_client k where k.F_code = "_s % code % u" and k.F_ID = "_s
        % mainId % u"), (select min(k.F_ID) from t_client k where k.F_code = "_s % code % u")) end)"_s;
}

SqlStatement reminderListStatement(
    ReminderKind kind, ReminderRange range, const QDate& today, int lookAhead, const SqlDialect& dialect)
{
    // rangeStart and rangeEnd choose the range; reminderSource supplies the from/where text and
    // binds :dueFrom and :dueUntil.
    SqlStatement s = reminderSource(kind, rangeStart(range, today), rangeEnd(range, today, lookAhead));
    // :today is bound apart from the range bounds because F_num counts from it even when the range
    // starts elsewhere.
    s.params.insert(u"today"_s, dueDayText(today));
    const QString row = kind == ReminderKind::Client ? u"c"_s : u"wx"_s;
    const QString fields = kind == ReminderKind::Client ? QString(clientColumns)
                                                        : QString(repairColumns % u"wx.F_ID as F_ID, "_s);
    // The order is select, columns, F_num, the key and version fields, then the source text
    // already in s.sql, then an ORDER BY on output names. The result replaces the bare source in
    // s.sql.
    s.sql = u"select "_s % fields % dialect.dayDiff(u":today"_s, row % u".F_WHendDate"_s)
        % u" as F_num, c.F_ID as F_clientID, "_s % row % u".F_WHendDate as F_WHendDate, "_s % row
        % u".F_WHdate as F_WHdate, "_s % row % u".F_version as F_version"_s % s.sql
        % u" order by F_WHendDate, F_ID"_s;
    return s;
}

bool countReminders(Database& database, ReminderCounts& counts, QString* error)
{
    // Zeroed first so that every early return leaves zeros; found is copied in only after all four
    // counts succeed.
    counts = ReminderCounts();
    const QDate today = database.clock().today();
    ReminderCounts found;
    for (const ReminderKind kind : {ReminderKind::Client, ReminderKind::Repair}) {
        const bool client = kind == ReminderKind::Client;
        for (const bool overdue : {false, true}) {
            // Overdue counts [firstShownDate(), today); due today counts [today, today + 1), that
            // is, only today.
            const SqlStatement s = overdue ? reminderSource(kind, firstShownDate(), today)
                                           : reminderSource(kind, today, today.addDays(1));
            QSqlQuery q;
            // A failed run, or a count query that gives no row, ends the whole count with false.
            if (!database.run(q, u"select count(*)"_s % s.sql, s.params, error) || !q.next())
                return false;
            const int n = q.value(0).toInt();
            (overdue ? (client ? found.clientsOverdue : found.repairsOverdue)
                     : (client ? found.clientsDueToday : found.repairsDueToday))
                = n;
        }
    }
    counts = found;
    return true;
}

QString reminderStatusText(const ReminderCounts& counts)
{
    return u"今日到期 %1 · 逾期 %2"_s.arg(counts.dueToday()).arg(counts.overdue());
}

SqlStatement reminderCalendarStatement(ReminderKind kind, int year, int month, const SqlDialect& dialect)
{
    const QDate first(year, month, 1);
    // The range is the whole month: [first day, first day of the next month).
    SqlStatement s = reminderSource(kind, first, first.addMonths(1));
    s.params.insert(u"monthStart"_s, dueDayText(first));
    const QString row = kind == ReminderKind::Client ? u"c"_s : u"wx"_s;
    // F_day is the day difference from :monthStart, so a row due on the 5th gives 4; group by 1
    // and order by 1 refer to that first selected column.
    s.sql = u"select "_s % dialect.dayDiff(u":monthStart"_s, row % u".F_WHendDate"_s)
        % u" as F_day, count(*) as F_count"_s % s.sql % u" group by 1 order by 1"_s;
    return s;
}

bool reminderCalendar(Database& database, int year, int month, QList<ReminderDay>& days, QString* error)
{
    days.clear();
    const QDate first(year, month, 1);
    // QDate rejects a month outside 1–12 or a year 0; this is checked before any statement is
    // built from it.
    if (!first.isValid()) {
        if (error)
            *error = u"无效的月份：%1-%2"_s.arg(year).arg(month);
        return false;
    }
    QList<ReminderDay> calendar;
    // One entry per day with zero counts, so days without reminders still appear and the list
    // index equals F_day.
    for (int d = 0; d < first.daysInMonth(); ++d)
        calendar.append({first.addDays(d), 0, 0});
    for (const ReminderKind kind : {ReminderKind::Client, ReminderKind::Repair}) {
        const SqlStatement s = reminderCalendarStatement(kind, year, month, database.dialect());
        QSqlQuery q;
        if (!database.run(q, s.sql, s.params, error))
            return false;
        while (q.next()) {
            const int day = q.value(0).toInt();
            // A day difference outside the month, whether negative or past the last day, is
            // skipped instead of indexing out of range.
            if (day < 0 || day >= calendar.size())
                continue;
            (kind == ReminderKind::Client ? calendar[day].clients : calendar[day].repairs)
                = q.value(1).toInt();
        }
    }
    // Copied into days only after both kinds ran, so a failure leaves days empty as cleared above.
    days = calendar;
    return true;
}

QDate nextDueDate(const QDate& oldDue, int cycleDays, const QDate& today)
{
    if (cycleDays <= 0 || !today.isValid())
        return {};
    // Counts from today when the old due date is invalid or the no-date value.
    const QDate start = oldDue.isValid() && !isNoDate(oldDue) ? oldDue : today;
    // At least one cycle on: a visit made before the due date still ends that cycle.
    QDate next = start.addDays(cycleDays);
    // Worked case: cycle 30, old due today − 70. next is today − 40, behind is 40, and 40/30 = 1,
    // so moving 2 cycles on gives today + 20. A next equal to today gives behind 0 and moves one
    // whole cycle.
    if (next <= today) {
        const qint64 behind = next.daysTo(today);
        next = next.addDays((behind / cycleDays + 1) * cycleDays);
    }
    return next;
}
