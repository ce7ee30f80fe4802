/*
 * Tests the maintenance-reminder core once per database engine: which customers and repair records
 * the reminder lists show, the counts and month calendar, the next-due-date rule, and marking a
 * reminder done or postponed. The fixture sets the clock to 9:30 on 2024-01-15 and seeds t_client
 * and t_WXrec rows with plain SQL. It then runs the statement reminderListStatement builds and
 * reads each row into a Listed pair. The done and postpone tests check the moved due date, the
 * F_version step, and the visit, follow-up and log rows written. They also check that a stale
 * version, a refusal or a failed write leaves every table as it was.
 */
#include "core/reminders.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// One row of a reminder list; the defaulted == lets EXPECT_EQ compare whole lists, order included.
struct Listed {
    QString key; // the customer's code or the repair's bill number
    // F_num: whole days from today to the due date, negative when overdue.
    int days;
    bool operator==(const Listed&) const = default;
};

// googletest calls this to print a Listed in failure messages, as key:days, e.g. TODAY:0.
void PrintTo(const Listed& l, std::ostream* os)
{
    *os << l.key.toStdString() << ':' << l.days;
}

class Reminders : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Returns early when the base fixture skipped this engine or already failed, so the clock
        // is only set on a usable database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Every day count in the cases below is taken from this date; the 9:30 time of day must
        // not change it.
        setToday(QDate(2024, 1, 15));
    }

    void setToday(const QDate& day) { clock.setNow(QDateTime(day, QTime(9, 30))); }

    // Takes the highest F_ID as the id of the row just inserted, which holds while ids only grow.
    qint64 lastId(const QString& table)
    {
        return database->queryText(u"select max(F_ID) from "_s % table).toLongLong();
    }

    // contract goes to F_WH, the cycle in days to F_WHdate, due to F_WHendDate and stopped to
    // F_useFlag; the name (code plus 名称) and serial (SN- plus code) are what the done test expects
    // copied into the visit.
    qint64 addClient(
        const QString& code, const QVariant& due, int cycle = 30, bool contract = true, bool stopped = false)
    {
        EXPECT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_WH, F_WHdate, F_WHendDate, "
                              u"F_useFlag, F_xinghao, F_JScode) "
                              "values (:code, :name, :wh, :cycle, :due, :stopped, 'KF-35', :serial)"_s,
                {{u"code"_s, code}, {u"name"_s, QString(code % u"名称"_s)}, {u"wh"_s, contract},
                    {u"cycle"_s, cycle}, {u"due"_s, due}, {u"stopped"_s, stopped},
                    {u"serial"_s, QString(u"SN-"_s % code)}}));
        return lastId(u"t_client"_s);
    }

    // The customer is named twice, by code in F_cltcode and by id in F_mainID, so the join test
    // can make the two disagree.
    qint64 addRepair(const QString& bill, const QString& clientCode, qint64 mainId, const QVariant& due,
        int cycle = 90, bool contract = true)
    {
        EXPECT_TRUE(database->execSql(
            u"insert into t_WXrec (F_billcode, F_cltcode, F_mainID, F_WH, F_WHdate, F_WHendDate, F_xinghao) "
            "values (:bill, :code, :main, :wh, :cycle, :due, 'KF-50')"_s,
            {{u"bill"_s, bill}, {u"code"_s, clientCode}, {u"main"_s, mainId}, {u"wh"_s, contract},
                {u"cycle"_s, cycle}, {u"due"_s, due}}));
        return lastId(u"t_WXrec"_s);
    }

    // Builds the list statement for the clock's date and this engine's dialect and runs it. Each
    // row is read by its key column and F_num. A failed query is reported as a test failure and
    // gives an empty list.
    QList<Listed> listed(ReminderKind kind, ReminderRange range, int lookAhead)
    {
        const SqlStatement s
            = reminderListStatement(kind, range, clock.today(), lookAhead, database->dialect());
        const QString key = kind == ReminderKind::Client ? u"F_code"_s : u"F_billCode"_s;
        QList<Listed> result;
        QSqlQuery q;
        QString why;
        if (!database->run(q, s.sql, s.params, &why)) {
            ADD_FAILURE() << why.toStdString();
            return result;
        }
        while (q.next())
            result.append({q.value(key).toString(), q.value(u"F_num"_s).toInt()});
        return result;
    }

    // F_version is the counter markReminderDone and postponeReminder compare with the version the
    // caller listed; each successful change adds one.
    int version(const QString& table, qint64 id)
    {
        return database->queryInt(
            u"select F_version from "_s % table % u" where F_ID = :id"_s, {{u"id"_s, id}});
    }
    // Keeps only the first ten characters of F_WHendDate, the date without its time, e.g.
    // 2024-02-09.
    QString due(const QString& table, qint64 id)
    {
        return rows(u"select F_WHendDate from "_s % table % u" where F_ID = :id"_s, {{u"id"_s, id}})
            .value(0)
            .value(0)
            .left(10);
    }
};

QDateTime at(int y, int m, int d, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hour, minute));
}

// Which customers the list shows, and with how many days, by the range and the look-ahead.
TEST_P(Reminders, ClientListTakesWholeDaysWithOverdueFirst)
{
    addClient(u"TODAY"_s, at(2024, 1, 15, 18, 45)); // a time of day counts as its day
    addClient(u"TOMORROW"_s, at(2024, 1, 16));
    // Feb 15 is 31 days ahead (16 left in January plus 15); the cases show IN32, at 32 days, is
    // never listed, even with a look-ahead of 99.
    addClient(u"IN31"_s, at(2024, 2, 15));
    addClient(u"IN32"_s, at(2024, 2, 16));
    addClient(u"FEB2"_s, at(2024, 2, 2));
    // 23:59 on Jan 10 still counts as five days overdue, not four.
    addClient(u"OVERDUE"_s, at(2024, 1, 10, 23, 59));
    // 214 days to the end of 2021, 730 for 2022 and 2023 and 14 into January give -958.
    addClient(u"LONGAGO"_s, at(2021, 6, 1));
    // Stopped customers and the one without a contract never appear, whatever their date.
    addClient(u"STOPPED"_s, at(2024, 1, 15), 30, true, true);
    addClient(u"STOPPEDOLD"_s, at(2024, 1, 1), 30, true, true);
    addClient(u"NOCONTRACT"_s, at(2024, 1, 15), 30, false);
    addClient(u"NODATE"_s, at(1900, 8, 14)); // a contract without a date falls due never

    struct Case {
        QDate today;
        ReminderRange range;
        int lookAhead;
        QList<Listed> expected;
    };
    const QDate jan15(2024, 1, 15);
    // Each expected list runs from most overdue to furthest ahead, so FEB2 at 18 days comes before
    // IN31 though it was inserted after it. In the last case, Jan 30 with five days reaches Feb 4,
    // and only FEB2 at 3 is listed.
    const Case cases[] = {
        // No settings yet (0) counts as one day: today and tomorrow.
        {jan15, ReminderRange::Due, 0, {{u"TODAY"_s, 0}, {u"TOMORROW"_s, 1}}},
        {jan15, ReminderRange::Due, 1, {{u"TODAY"_s, 0}, {u"TOMORROW"_s, 1}}},
        {jan15, ReminderRange::Due, 31,
            {{u"TODAY"_s, 0}, {u"TOMORROW"_s, 1}, {u"FEB2"_s, 18}, {u"IN31"_s, 31}}},
        {jan15, ReminderRange::Due, 99,
            {{u"TODAY"_s, 0}, {u"TOMORROW"_s, 1}, {u"FEB2"_s, 18}, {u"IN31"_s, 31}}},
        {jan15, ReminderRange::OverdueAndDue, 1,
            {{u"LONGAGO"_s, -958}, {u"OVERDUE"_s, -5}, {u"TODAY"_s, 0}, {u"TOMORROW"_s, 1}}},
        {jan15, ReminderRange::Overdue, 31, {{u"LONGAGO"_s, -958}, {u"OVERDUE"_s, -5}}},
        {QDate(2024, 1, 30), ReminderRange::Due, 5, {{u"FEB2"_s, 3}}},
    };
    // The clock moves for each case, because listed computes from clock.today().
    for (const Case& c : cases) {
        setToday(c.today);
        EXPECT_EQ(listed(ReminderKind::Client, c.range, c.lookAhead), c.expected)
            << c.today.toString(Qt::ISODate).toStdString() << " range " << static_cast<int>(c.range)
            << " look-ahead " << c.lookAhead;
    }
}

// A repair is reminded once, with its own key and its customer's; a stopped or missing customer
// takes its repairs out; a record of an empty code belongs to the customer it was written for.
TEST_P(Reminders, RepairListJoinsEachRecordToItsOneCustomer)
{
    const qint64 active = addClient(u"K1"_s, at(2030, 1, 1));
    const qint64 stopped = addClient(u"K2"_s, at(2030, 1, 1), 30, true, true);
    const qint64 noCode = addClient(QString(), at(2030, 1, 1));
    addClient(QString(), at(2030, 1, 1)); // another customer without a code
    const qint64 shared = addClient(u"K3"_s, at(2030, 1, 1));
    addClient(u"K3"_s, at(2030, 1, 1)); // a code two customers share

    // The code is typed in lower case yet the record still reaches customer K1, which is also its
    // F_mainID.
    const qint64 r1 = addRepair(u"R-ACTIVE"_s, u"k1"_s, active, at(2024, 1, 16, 8));
    addRepair(u"R-STOPPED"_s, u"K2"_s, stopped, at(2024, 1, 15));
    // F_mainID points at an active customer, but no customer has code K9, so the record is left
    // out.
    addRepair(u"R-MISSING"_s, u"K9"_s, active, at(2024, 1, 15));
    // Two customers have no code; F_mainID decides that this record belongs to noCode.
    addRepair(u"R-EMPTY"_s, QString(), noCode, at(2024, 1, 15));
    // K3 is shared by two customers; the record is listed once, for the one in F_mainID, and Jan
    // 13 gives -2.
    addRepair(u"R-SHARED"_s, u"K3"_s, shared, at(2024, 1, 13));
    addRepair(u"R-NOCONTRACT"_s, u"K1"_s, active, at(2024, 1, 15), 90, false);

    // R-STOPPED, R-MISSING and R-NOCONTRACT are absent; R-ACTIVE due 08:00 tomorrow counts as 1.
    EXPECT_EQ(listed(ReminderKind::Repair, ReminderRange::OverdueAndDue, 1),
        (QList<Listed> {{u"R-SHARED"_s, -2}, {u"R-EMPTY"_s, 0}, {u"R-ACTIVE"_s, 1}}));
    // The Due range drops R-SHARED, which is two days overdue.
    EXPECT_EQ(listed(ReminderKind::Repair, ReminderRange::Due, 1),
        (QList<Listed> {{u"R-EMPTY"_s, 0}, {u"R-ACTIVE"_s, 1}}));

    const SqlStatement s = reminderListStatement(
        ReminderKind::Repair, ReminderRange::OverdueAndDue, clock.today(), 1, database->dialect());
    // Wrapping the statement as a subquery checks that each row carries its customer's id and
    // code. R-SHARED is the second-last insert, R-NOCONTRACT being last, and R-EMPTY is r1 + 3,
    // after R-STOPPED and R-MISSING.
    EXPECT_EQ(rows(u"select F_ID, F_clientID, F_code from ("_s % s.sql % u") q"_s, s.params),
        (QList<QStringList> {{QString::number(lastId(u"t_WXrec"_s) - 1), QString::number(shared), u"K3"_s},
            {QString::number(r1 + 3), QString::number(noCode), u""_s},
            {QString::number(r1), QString::number(active), u"K1"_s}}));
}

TEST_P(Reminders, CountsAndCalendarFollowTheListsConditions)
{
    const qint64 k1 = addClient(u"K1"_s, at(2024, 1, 15, 17));
    addClient(u"K2"_s, at(2024, 1, 3));
    addClient(u"K3"_s, at(2024, 1, 31));
    addClient(u"K4"_s, at(2024, 1, 15), 30, true, true); // stopped
    addClient(u"K5"_s, at(2024, 2, 1)); // next month
    addRepair(u"R1"_s, u"K1"_s, k1, at(2024, 1, 15, 8));
    addRepair(u"R2"_s, u"K1"_s, k1, at(2024, 1, 15));
    addRepair(u"R3"_s, u"K1"_s, k1, at(2023, 12, 31, 23, 59));
    // The only customer with code K4 is stopped, so R4 counts nowhere.
    addRepair(u"R4"_s, u"K4"_s, 0, at(2024, 1, 3)); // of the stopped customer

    ReminderCounts counts;
    QString why;
    ASSERT_TRUE(countReminders(*database, counts, &why)) << why.toStdString();
    // K1 at 17:00 counts as due today; K2 is overdue; K3 later this month, K4 stopped and K5 next
    // month are not counted.
    EXPECT_EQ(counts.clientsDueToday, 1);
    EXPECT_EQ(counts.clientsOverdue, 1);
    // R1 and R2 fall due today; R3 at 23:59 on Dec 31 is overdue.
    EXPECT_EQ(counts.repairsDueToday, 2);
    EXPECT_EQ(counts.repairsOverdue, 1);
    // The text adds both kinds: 1 + 2 due today and 1 + 1 overdue.
    EXPECT_EQ(reminderStatusText(counts), u"今日到期 3 · 逾期 2"_s);

    QList<ReminderDay> days;
    // One entry per day of the month. January's busy days are the 3rd (K2), the 15th (K1 with R1
    // and R2) and the 31st (K3).
    ASSERT_TRUE(reminderCalendar(*database, 2024, 1, days, &why)) << why.toStdString();
    ASSERT_EQ(days.size(), 31);
    QStringList busy;
    for (const ReminderDay& d : days) {
        if (d.clients || d.repairs)
            busy << u"%1:%2/%3"_s.arg(d.date.day()).arg(d.clients).arg(d.repairs);
    }
    EXPECT_EQ(busy, (QStringList {u"3:1/0"_s, u"15:1/2"_s, u"31:1/0"_s}));
    ASSERT_TRUE(reminderCalendar(*database, 2023, 12, days, &why));
    // R3 at 23:59 on Dec 31 lands on December's last day.
    EXPECT_EQ(days.last().repairs, 1);
    // Month 13 is rejected with false.
    EXPECT_FALSE(reminderCalendar(*database, 2024, 13, days, &why));
}

// The cases show the rule: add the cycle to the old date at least once and keep adding until the
// date lies after today. For example, 2023-12-01 every 7 days passes Jan 5 and Jan 12 and stops at
// Jan 19. A cycle of zero or less gives an invalid date.
TEST(NextDueDate, MovesAtLeastOneCycleAndPastToday)
{
    const QDate today(2024, 1, 15);
    struct Case {
        QDate oldDue;
        int cycle;
        QDate expected;
    };
    const Case cases[] = {
        {QDate(2024, 1, 10), 30, QDate(2024, 2, 9)}, // overdue: one cycle is enough
        {QDate(2024, 1, 15), 30, QDate(2024, 2, 14)}, // due today
        {QDate(2024, 1, 20), 30, QDate(2024, 2, 19)}, // dealt with early: still the next cycle
        {QDate(2023, 12, 1), 7, QDate(2024, 1, 19)}, // many cycles behind
        {QDate(2024, 1, 8), 7, QDate(2024, 1, 22)}, // one cycle lands on today: one more
        {QDate(1900, 8, 14), 30, QDate(2024, 2, 14)}, // no date: from today
        {QDate(2024, 1, 10), 0, QDate()},
        {QDate(2024, 1, 10), -5, QDate()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextDueDate(c.oldDue, c.cycle, today), c.expected) << c.oldDue.toString().toStdString();
}

TEST_P(Reminders, DoneRecordsTheVisitAndMovesTheCustomerToItsNextCycle)
{
    const qint64 id = addClient(u"K1"_s, at(2024, 1, 10), 30);
    // Passing the version the list showed lets markReminderDone detect a change made since.
    const int listedVersion = version(u"t_client"_s, id);

    const ReminderResult r
        = markReminderDone(*database, ReminderKind::Client, id, listedVersion, u" 张师傅 "_s, u"换滤网"_s);
    ASSERT_EQ(r.outcome, ReminderOutcome::Done) << r.message.toStdString();
    // Jan 10 plus 30 days is Feb 9, already after today, so one cycle is enough.
    EXPECT_EQ(r.dueDate, QDate(2024, 2, 9));
    EXPECT_EQ(due(u"t_client"_s, id), u"2024-02-09"_s);
    EXPECT_EQ(version(u"t_client"_s, id), listedVersion + 1);
    // The visit copies the customer's code, name, model and serial. Its report and visit dates are
    // today, the operator name is trimmed and the reason is 定期维护. F_WH and F_WHdate are 0, so the
    // visit has no contract or cycle. The memo gives the old and new dates and then the note.
    EXPECT_EQ(
        rows(u"select F_mainID, F_cltcode, F_cltName, F_bxdate, F_xfdate, F_fwName, F_reason, F_xinghao, "
             "F_JScode, case when F_WH then 1 else 0 end, F_WHdate, F_mem1 from t_WXrec where F_ID = :id"_s,
            {{u"id"_s, r.recordId}}),
        (QList<QStringList> {{QString::number(id), u"K1"_s, u"K1名称"_s, u"2024-01-15 00:00:00"_s,
            u"2024-01-15 00:00:00"_s, u"张师傅"_s, u"定期维护"_s, u"KF-35"_s, u"SN-K1"_s, u"0"_s, u"0"_s,
            u"定期维护：原定 2024-01-10，下次维护日期 2024-02-09；换滤网"_s}}));
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType from LogRec where F_OperType like '处理维护提醒%'"_s),
        (QList<QStringList> {{u"admin"_s, u"处理维护提醒！合同编号 K1，下次维护日期 2024-02-09"_s}}));
    // Dealt with: no longer overdue, due again in 25 days, and the visit itself reminds of nothing.
    EXPECT_TRUE(listed(ReminderKind::Client, ReminderRange::OverdueAndDue, 24).isEmpty());
    EXPECT_EQ(listed(ReminderKind::Client, ReminderRange::Due, 25), (QList<Listed> {{u"K1"_s, 25}}));
    EXPECT_TRUE(listed(ReminderKind::Repair, ReminderRange::OverdueAndDue, 31).isEmpty());

    // The same reminder as listed before: already dealt with elsewhere, nothing written twice.
    const ReminderResult again
        = markReminderDone(*database, ReminderKind::Client, id, listedVersion, u"张师傅"_s);
    // The version has moved on since listedVersion, so the second call writes nothing and its
    // message names the operator who made the change.
    EXPECT_EQ(again.outcome, ReminderOutcome::ChangedElsewhere);
    EXPECT_TRUE(again.message.contains(u"已被 admin"_s)) << again.message.toStdString();
    EXPECT_EQ(database->queryInt(u"select count(*) from t_WXrec"_s), 1);
}

TEST_P(Reminders, DoneOfARepairMovesTheRecordAndWritesAVisitWithoutACycle)
{
    const qint64 client = addClient(u"K1"_s, at(2030, 1, 1));
    // Jan 15 plus 90 days is Apr 14: 16 days left in January, 29 in February of 2024 and 31 in
    // March make 76, then 14 more.
    const qint64 repair = addRepair(u"B-7"_s, u"K1"_s, client, at(2024, 1, 15, 16), 90);

    const ReminderResult r
        = markReminderDone(*database, ReminderKind::Repair, repair, version(u"t_WXrec"_s, repair), u"李工"_s);
    ASSERT_EQ(r.outcome, ReminderOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(due(u"t_WXrec"_s, repair), u"2024-04-14"_s);
    // The visit takes the repair's model, has no cycle and stores the same no-date value as
    // NODATE, so it never falls due itself; the memo names the bill.
    EXPECT_EQ(
        rows(u"select F_cltcode, F_xinghao, F_WHdate, F_WHendDate, F_mem1 from t_WXrec where F_ID = :id"_s,
            {{u"id"_s, r.recordId}}),
        (QList<QStringList> {{u"K1"_s, u"KF-50"_s, u"0"_s, u"1900-08-14 00:00:00"_s,
            u"定期维护：原定 2024-01-15，下次维护日期 2024-04-14；维修单号 B-7"_s}}));
    EXPECT_EQ(listed(ReminderKind::Repair, ReminderRange::OverdueAndDue, 31), QList<Listed> {});
}

// Refusals write nothing and say why; a failure inside the transaction leaves nothing behind.
TEST_P(Reminders, DoneIsRefusedOrRolledBackWhole)
{
    // A zero cycle gives no next date, so done is answered with NoCycle and a message containing
    // 推迟, the word the postpone history rows use.
    const qint64 noCycle = addClient(u"K0"_s, at(2024, 1, 15), 0);
    const qint64 id = addClient(u"K1"_s, at(2024, 1, 10), 30);
    const qint64 orphan = addRepair(u"B-9"_s, u"K9"_s, 0, at(2024, 1, 15));

    ReminderResult r = markReminderDone(*database, ReminderKind::Client, noCycle, 0, u"张师傅"_s);
    EXPECT_EQ(r.outcome, ReminderOutcome::NoCycle);
    EXPECT_TRUE(r.message.contains(u"推迟"_s));
    // A blank operator name is refused.
    EXPECT_EQ(
        markReminderDone(*database, ReminderKind::Client, id, 0, u"  "_s).outcome, ReminderOutcome::Refused);
    // The repair's code K9 has no customer, so it is refused.
    EXPECT_EQ(markReminderDone(*database, ReminderKind::Repair, orphan, 0, u"张师傅"_s).outcome,
        ReminderOutcome::Refused);
    // An id that no longer exists is treated like a stale version.
    EXPECT_EQ(markReminderDone(*database, ReminderKind::Client, 9999, 0, u"张师傅"_s).outcome,
        ReminderOutcome::ChangedElsewhere);

    // The log row cannot be written: the visit and the new date go with it.
    ASSERT_TRUE(database->execSql(u"drop table LogRec"_s));
    // With LogRec gone the last write fails. The visit row, the new due date and the version step
    // are rolled back with it, so only the orphan repair row remains.
    r = markReminderDone(*database, ReminderKind::Client, id, 0, u"张师傅"_s);
    EXPECT_EQ(r.outcome, ReminderOutcome::Failed);
    EXPECT_EQ(r.message, DbMessages::saveFailed());
    EXPECT_EQ(database->queryInt(u"select count(*) from t_WXrec"_s), 1);
    EXPECT_EQ(due(u"t_client"_s, id), u"2024-01-10"_s);
    EXPECT_EQ(version(u"t_client"_s, id), 0);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_HFrec"_s), 0);
}

TEST_P(Reminders, PostponeMovesTheDateAndLeavesAFollowUpInTheHistory)
{
    const qint64 client = addClient(u"K1"_s, at(2024, 1, 10), 0);
    const qint64 repair = addRepair(u"B-7"_s, u"K1"_s, client, at(2024, 1, 12));

    // Jan 14 lies before today, so it is refused; a customer with a zero cycle can still be
    // postponed.
    EXPECT_EQ(postponeReminder(*database, ReminderKind::Client, client, 0, QDate(2024, 1, 14), u"客户出差"_s)
                  .outcome,
        ReminderOutcome::Refused);
    // A blank reason is refused.
    EXPECT_EQ(
        postponeReminder(*database, ReminderKind::Client, client, 0, QDate(2024, 1, 20), u" "_s).outcome,
        ReminderOutcome::Refused);

    ReminderResult r
        = postponeReminder(*database, ReminderKind::Client, client, 0, QDate(2024, 1, 20), u"客户出差"_s);
    ASSERT_EQ(r.outcome, ReminderOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(due(u"t_client"_s, client), u"2024-01-20"_s);
    EXPECT_EQ(version(u"t_client"_s, client), 1);
    // A new date equal to today is accepted.
    r = postponeReminder(*database, ReminderKind::Repair, repair, 0, QDate(2024, 1, 15), u"等配件"_s);
    ASSERT_EQ(r.outcome, ReminderOutcome::Done) << r.message.toStdString();
    EXPECT_EQ(due(u"t_WXrec"_s, repair), u"2024-01-15"_s);

    // Each postpone writes a follow-up under the customer, the repair's one included. The reason
    // goes in F_mem1 and the old and new dates in F_mem2, which names the bill for a repair.
    EXPECT_EQ(rows(u"select F_mainID, F_cltcode, F_cltName, F_date, F_empname, F_mem1, F_mem2 from t_HFrec "
                   "order by F_ID"_s),
        (QList<QStringList> {{QString::number(client), u"K1"_s, u"K1名称"_s, u"2024-01-15 00:00:00"_s,
                                 u"admin"_s, u"客户出差"_s, u"定期维护由 2024-01-10 推迟到 2024-01-20"_s},
            {QString::number(client), u"K1"_s, u"K1名称"_s, u"2024-01-15 00:00:00"_s, u"admin"_s, u"等配件"_s,
                u"定期维护由 2024-01-12 推迟到 2024-01-15（维修单号 B-7）"_s}}));
    EXPECT_EQ(database->queryInt(u"select count(*) from LogRec where F_OperType like '推迟维护提醒%'"_s), 2);
    // B-7 is now due today, so it is listed with 0.
    EXPECT_EQ(listed(ReminderKind::Repair, ReminderRange::OverdueAndDue, 1), (QList<Listed> {{u"B-7"_s, 0}}));
}

// The parameterized tests of the fixture are instantiated here, for the engines the macro covers.
INSTANTIATE_FOR_ENGINES(Reminders);

} // namespace
