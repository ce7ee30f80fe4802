// Dealing with a reminder: the maintenance visit ("已处理") and the postponement ("推迟…"), each one
// transaction over the reminded row, locked and written only over the version it was listed with.
#include "core/clock.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/reminders.h"
#include "core/reminderstatements.h"
#include "core/rowchange.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// The reminded row and its customer as read under the lock.
struct RemindedRow {
    // Read from F_WH; when false, both actions stop with Refused.
    bool hasContract = false;
    // The maintenance cycle from F_WHdate, handed to nextDueDate.
    int cycle = 0;
    // The date part of F_WHendDate: the due date that the action moves.
    QDate due;
    QString model;
    QString serial;
    QString department;
    QString billCode; // a repair record's; empty for a customer
    // Stays 0 when the customer row no longer exists; lockReminded then refuses.
    qint64 clientId = 0;
    QString clientCode;
    QString clientName;
};

QString tableOf(ReminderKind kind)
{
    // A customer's own reminder lives on the customer row; any other kind lives on a repair
    // record.
    return kind == ReminderKind::Client ? u"t_client"_s : u"t_WXrec"_s;
}

QString subjectOf(ReminderKind kind)
{
    return kind == ReminderKind::Client ? u"该客户资料"_s : u"该维修记录"_s;
}

QString dayText(const QDate& day)
{
    // A fixed year-month-day form for memo and log texts, whatever the locale.
    return day.toString(u"yyyy-MM-dd"_s);
}

ReminderResult outcome(ReminderOutcome kind, const QString& message)
{
    ReminderResult r;
    r.outcome = kind;
    r.message = message;
    return r;
}

ReminderResult failed(const QString& why)
{
    // The technical reason goes to the log only; the operator sees the general save-failed
    // message.
    qWarning("reminder action failed: %s", qPrintable(why));
    return outcome(ReminderOutcome::Failed, DbMessages::saveFailed());
}

// Locks the customer row, so that a code change elsewhere waits until the record written here is in
// and then carries it along. Gives false when the statement failed.
bool lockClient(Database& database, qint64 clientId, RemindedRow& row, QString* why)
{
    QSqlQuery q;
    RowChange change;
    // The extra columns come after lockRow's own, so F_code and F_name are read at indices 3 and
    // 4.
    if (!lockRow(database, u"t_client"_s, clientId, u"F_code, F_name"_s, q, change, why))
        return false;
    // A missing customer is not a failure here: the call gives true with clientId 0, and the
    // caller decides.
    row.clientId = change.exists ? clientId : 0;
    if (change.exists) {
        row.clientCode = q.value(3).toString();
        row.clientName = q.value(4).toString();
    }
    return true;
}

// Inside the transaction: locks the reminded row and reads it with its customer. Gives the outcome
// that stops the action (ChangedElsewhere, Refused, Failed), or Done to go on.
ReminderResult lockReminded(
    Database& database, ReminderKind kind, qint64 id, int version, RemindedRow& row, QString* why)
{
    const bool client = kind == ReminderKind::Client;
    // Both kinds share their first six extra columns, so indices 3 to 8 mean the same for either.
    // A repair record adds its bill code at 9 and its customer key at 10.
    const QString extra = client
        ? u"F_WH, F_WHdate, F_WHendDate, F_xinghao, F_JScode, F_setupDept"_s
        : u"F_WH, F_WHdate, F_WHendDate, F_xinghao, F_JScode, F_setupDept, F_billcode, "_s
            % repairClientKey(u"t_WXrec"_s);
    QSqlQuery q;
    RowChange change;
    if (!lockRow(database, tableOf(kind), id, extra, q, change, why))
        return failed(*why);
    // A deleted row, or one written since it was listed, is never touched. The operator is told
    // what changed and asked to refresh.
    if (!change.exists || change.version != version) {
        return outcome(ReminderOutcome::ChangedElsewhere,
            describeChange(subjectOf(kind), change) % u"，请刷新后再处理。"_s);
    }
    row.hasContract = q.value(3).toBool();
    row.cycle = q.value(4).toInt();
    row.due = SqlDialect::readDateTime(q.value(5)).date();
    row.model = q.value(6).toString();
    row.serial = q.value(7).toString();
    row.department = q.value(8).toString();
    // Checked before the customer is locked, so a row without a contract takes no second lock.
    if (!row.hasContract)
        return outcome(ReminderOutcome::Refused, subjectOf(kind) % u"没有定期维护，无需处理。"_s);
    // For a customer reminder the reminded row is the customer itself, so its own key is locked
    // again to read its code and name.
    const qint64 clientId = client ? id : q.value(10).toLongLong();
    if (!client)
        row.billCode = q.value(9).toString();
    // The customer is always locked after the reminded row.
    if (!lockClient(database, clientId, row, why))
        return failed(*why);
    if (row.clientId == 0)
        return outcome(ReminderOutcome::Refused, u"找不到该维修记录所属的客户，无法处理。"_s);
    return outcome(ReminderOutcome::Done, {});
}

// Moves the reminded row's due date over the version read.
bool moveDueDate(
    Database& database, ReminderKind kind, qint64 id, int version, const QDate& due, QString* why)
{
    // The version binding comes from versionParams, matching both the version check and
    // versionAssignments in the statement.
    SqlParams params = versionParams(database, version);
    params.insert(u"due"_s, due);
    params.insert(u"ID"_s, id);
    QSqlQuery q;
    if (!database.run(q,
            u"update "_s % tableOf(kind) % u" set F_WHendDate = :due, "_s % versionAssignments()
                % u" where F_ID = :ID and F_version = :version"_s,
            params, why))
        return false;
    if (q.numRowsAffected() != 1) { // cannot happen under the lock; never count a blind write
        *why = u"no row updated"_s;
        return false;
    }
    return true;
}

// Runs the insert and gives the new row's key (0 after a failure).
qint64 insertReturningId(Database& database, const QString& sql, const SqlParams& params, QString* why)
{
    QSqlQuery q;
    // An insert that returns no row also gives 0.
    if (!database.run(q, sql % u" returning F_ID"_s, params, why) || !q.next())
        return 0;
    const qint64 key = q.value(0).toLongLong();
    q.finish(); // a statement still stepping would keep SQLite from committing
    return key;
}

// Records the visit as a repair record reported and repaired today, with zero amounts and no
// contract of its own (F_WH false, contract dates from noDate()). The memo gives the old and next
// due dates, then the bill code and the note when present, each after "；".
qint64 insertVisit(Database& database, const RemindedRow& row, const QDate& next, const QString& technician,
    const QString& note, QString* why)
{
    const QDate today = database.clock().today();
    QString memo = u"定期维护：原定 "_s % dayText(row.due) % u"，下次维护日期 "_s % dayText(next);
    if (!row.billCode.isEmpty())
        memo += u"；维修单号 "_s % row.billCode;
    if (!note.trimmed().isEmpty())
        memo += u"；"_s % note.trimmed();
    return insertReturningId(database,
        u"insert into t_WXrec (F_mainID, F_cltcode, F_cltName, F_bxdate, F_xfdate, F_xinghao, F_reason, "
        "F_JScode, F_amount, F_price, F_totalprice, F_shoukuan, F_setupDept, F_billcode, F_mem1, F_fwName, "
        "F_GHPJname, F_WH, F_WHdate, F_WHbeginDate, F_WHendDate) values (:mainID, :code, :name, :today, "
        ":repaired, :model, :reason, :serial, 0, 0, 0, 0, :department, '', :memo, :technician, '', false, 0, "
        ":noBegin, :noEnd)"_s,
        {{u"mainID"_s, row.clientId}, {u"code"_s, row.clientCode}, {u"name"_s, row.clientName},
            {u"today"_s, today}, {u"repaired"_s, today}, {u"model"_s, row.model},
            {u"reason"_s, u"定期维护"_s}, {u"serial"_s, row.serial}, {u"department"_s, row.department},
            {u"memo"_s, memo}, {u"technician"_s, technician.trimmed()}, {u"noBegin"_s, noDate()},
            {u"noEnd"_s, noDate()}},
        why);
}

// Records the postponement as a follow-up visit by the operator logged in. The operator's note
// goes in F_mem1; the old and new due dates, plus a repair record's bill code, go in F_mem2.
qint64 insertFollowUp(
    Database& database, const RemindedRow& row, const QDate& newDate, const QString& note, QString* why)
{
    const QDate today = database.clock().today();
    QString handled = u"定期维护由 "_s % dayText(row.due) % u" 推迟到 "_s % dayText(newDate);
    if (!row.billCode.isEmpty())
        handled += u"（维修单号 "_s % row.billCode % u"）"_s;
    return insertReturningId(database,
        u"insert into t_HFrec (F_mainID, F_cltcode, F_cltName, F_date, F_empname, F_mem1, F_mem2, "
        u"F_editDate) "
        "values (:mainID, :code, :name, :today, :oper, :note, :handled, :edited)"_s,
        {{u"mainID"_s, row.clientId}, {u"code"_s, row.clientCode}, {u"name"_s, row.clientName},
            {u"today"_s, today}, {u"oper"_s, database.login().currentOperator}, {u"note"_s, note.trimmed()},
            {u"handled"_s, handled}, {u"edited"_s, today}},
        why);
}

// One transaction around the action's writes; the body gives Done (then the transaction commits) or
// the outcome that stops it.
template <typename Body> ReminderResult inTransaction(Database& database, Body body)
{
    DbTransaction transaction(database);
    // Failing to begin is reported like any other failed write.
    if (!transaction.started())
        return failed(transaction.error());
    QString why;
    // One reason text serves every step of the body, so failed(*why) reports whichever step
    // stopped.
    ReminderResult result = body(&why);
    // Any outcome other than Done returns without commit.
    if (result.outcome != ReminderOutcome::Done)
        return result;
    if (!transaction.commit())
        return failed(transaction.error());
    return result;
}

} // namespace

ReminderResult markReminderDone(Database& database, ReminderKind kind, qint64 id, int version,
    const QString& technician, const QString& note)
{
    // Checked before any transaction, so a missing technician locks nothing.
    if (technician.trimmed().isEmpty())
        return outcome(ReminderOutcome::Refused, u"请选择维修人员！"_s);
    // Today is read once, before the transaction, and used to compute the next due date.
    const QDate today = database.clock().today();
    return inTransaction(database, [&](QString* why) {
        RemindedRow row;
        ReminderResult r = lockReminded(database, kind, id, version, row, why);
        if (r.outcome != ReminderOutcome::Done)
            return r;
        const QDate next = nextDueDate(row.due, row.cycle, today);
        // An invalid next date means no cycle is set. The operator is pointed to postponing, which
        // takes a date directly.
        if (!next.isValid()) {
            return outcome(ReminderOutcome::NoCycle,
                u"没有设定维护周期，无法算出下次维护日期。可以用“推迟…”指定下次维护日期。"_s);
        }
        r.recordId = insertVisit(database, row, next, technician, note, why);
        // The visit, the due date and the log row are written in this order. Whichever fails first
        // ends the body with Failed, and nothing is committed.
        if (r.recordId == 0 || !moveDueDate(database, kind, id, version, next, why)
            || !database.writeLogInTransaction(
                u"处理维护提醒！合同编号 "_s % row.clientCode % u"，下次维护日期 "_s % dayText(next), why))
            return failed(*why);
        // The caller gets the new due date alongside the new record's key.
        r.dueDate = next;
        return r;
    });
}

ReminderResult postponeReminder(
    Database& database, ReminderKind kind, qint64 id, int version, const QDate& newDate, const QString& note)
{
    const QDate today = database.clock().today();
    // Today itself is accepted. An invalid date, or one before today, is refused before any lock
    // is taken.
    if (!newDate.isValid() || newDate < today)
        return outcome(ReminderOutcome::Refused, u"推迟后的维护日期不能早于今天！"_s);
    // A reason is required because it becomes the follow-up visit's note.
    if (note.trimmed().isEmpty())
        return outcome(ReminderOutcome::Refused, u"请填写推迟的原因！"_s);
    return inTransaction(database, [&](QString* why) {
        RemindedRow row;
        ReminderResult r = lockReminded(database, kind, id, version, row, why);
        if (r.outcome != ReminderOutcome::Done)
            return r;
        // The follow-up and the log both quote the due date read under the lock as the old date.
        r.recordId = insertFollowUp(database, row, newDate, note, why);
        if (r.recordId == 0 || !moveDueDate(database, kind, id, version, newDate, why)
            || !database.writeLogInTransaction(u"推迟维护提醒！合同编号 "_s % row.clientCode % u"，由 "_s
                    % dayText(row.due) % u" 推迟到 "_s % dayText(newDate),
                why))
            return failed(*why);
        // The caller gets the date now due and the follow-up's key.
        r.dueDate = newDate;
        return r;
    });
}
