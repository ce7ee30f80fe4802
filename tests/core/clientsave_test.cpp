/*
 * Tests the customer save path (saveClient, loadClient, nextClientCodeFor,
 * deleteClientWithRecords) on each engine. The fixture seeds t_client and the three record tables
 * with plain SQL, then reads codes back in F_ID order. A ScriptedPrompter holds queued answers and
 * records every message, so each test states which questions were asked and in what order.
 * Competing edits are played out through a second Database opened on the same scratch target, and
 * once through two threads saving at the same time. The last test covers the pure date helpers
 * nextMaintenanceDate and wholeDays, without a database.
 */
#include "core/clientlist.h"
#include "core/clientsave.h"
#include "core/formats.h"
#include "support/testdatabase.h"

#include <latch>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace
{

// These texts are compared verbatim with prompter.messages(), so they must match what saveClient
// shows, character for character.
const QString duplicateCode = u"用户ID码重复，请重新输入！"_s;
const QString saveFailed = u"保存失败，请检测数据库连接！"_s;
const QString receiptQuestion = u"票据号重复，是否保存当前输入？"_s;
const QString phoneQuestion = u"客户电话重复，是否保存当前输入？"_s;
const QString mobileQuestion = u"客户手机重复，是否保存当前输入？"_s;

class ClientSave : public EngineTest
{
protected:
    // Area, area ID and employee are fixed so later tests can see which loaded values a save keeps
    // or replaces. The row is found again by name, so names must differ within a test or the
    // lookup cannot tell the rows apart.
    qint64 addClient(const QString& code, const QString& name, const QString& receipt = {},
        const QString& phone = {}, const QString& mobile = {})
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void.
        EXPECT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name, F_kpcode, F_phone, F_handphone, F_area, "
            "F_areaID, F_empName) values (:c, :n, :k, :p, :m, '华东', 7, '张三')"_s,
            {{u"c"_s, code}, {u"n"_s, name}, {u"k"_s, receipt}, {u"p"_s, phone}, {u"m"_s, mobile}}));
        return database->queryInt(u"select F_ID from t_client where F_name = :n"_s, {{u"n"_s, name}});
    }

    // Gives the customer one row in each record table, linked both by F_mainID and by the code in
    // F_cltcode. The code is what a code change has to carry along.
    void addRecords(qint64 id, const QString& code)
    {
        for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s})
            ASSERT_TRUE(database->execSql(
                u"insert into "_s % table % u" (F_mainID, F_cltcode, F_cltName) values (:id, :c, '客户')"_s,
                {{u"id"_s, id}, {u"c"_s, code}}));
    }

    // The customer codes of the records of each record table, in table order.
    QStringList recordCodes()
    {
        QStringList codes;
        // Each entry joins one table's codes with commas in F_ID order. For example, records added
        // for OLD and then K2 give "OLD,K2", and a record with an empty code contributes an empty
        // item, as in "DUP,".
        for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s}) {
            QStringList list;
            for (const QStringList& r : rows(u"select F_cltcode from "_s % table % u" order by F_ID"_s))
                list << r.first();
            codes << list.join(u',');
        }
        return codes;
    }

    QStringList clientCodes()
    {
        QStringList codes;
        for (const QStringList& r : rows(u"select F_code from t_client order by F_ID"_s))
            codes << r.first();
        return codes;
    }

    // A second workstation on the same database: its own connection, operator, clock and prompter.
    struct Workstation {
        ScriptedPrompter prompter;
        Clock clock;
        std::unique_ptr<Database> database;
    };
    // The fixed clock makes F_changedAt predictable. The distinct operator makes F_changedBy and
    // the log rows show which workstation wrote.
    std::unique_ptr<Workstation> otherWorkstation(const QString& oper, const QDateTime& now)
    {
        auto other = std::make_unique<Workstation>();
        other->clock.setNow(now);
        other->database = std::make_unique<Database>(*ini, other->prompter, other->clock);
        QString why;
        EXPECT_TRUE(other->database->open(scratch->target(), &why)) << why.toStdString();
        other->database->login().currentOperator = oper;
        return other;
    }

    QList<QStringList> logRows() { return rows(u"select F_EmpName, F_OperType from LogRec order by F_ID"_s); }

    // Only the code, the name and a purchase date are set; every other field keeps its default.
    static ClientRecord named(const QString& code, const QString& name)
    {
        ClientRecord r;
        r.code = code;
        r.name = name;
        r.buyDate = QDate(2024, 3, 1);
        return r;
    }
};

// New customers against an archive of two: what is refused, asked and written.
TEST_P(ClientSave, RulesForNewCustomers)
{
    struct Case {
        const char* what;
        bool autoNumber;
        ClientRecord record;
        QStringList answers; // "yes"/"no" in order
        ClientSaveOutcome outcome;
        QStringList messages;
        std::optional<QString> codeWritten; // none: nothing written
    };
    auto rec = [](const QString& code, const QString& receipt = {}, const QString& phone = {},
                   const QString& mobile = {}) {
        ClientRecord r = named(code, u"新客户"_s);
        r.KPcode = receipt;
        r.phone = phone;
        r.handPhone = mobile;
        return r;
    };
    // The archive holds KH00000007, which carries receipt R-1, phone 021-1 and mobile 139, and
    // KH00000012, which has none. The cases show the rules. Codes are trimmed and compared
    // case-insensitively. With numbering on, a taken code is replaced by the greatest code plus
    // one (12 becomes KH00000013). A blank code is saved empty without a check. Receipt, phone and
    // mobile are asked about in that order, only when they match another customer, and a "no"
    // stops at that question.
    const QList<Case> cases {
        {"duplicate code, numbering off", false, rec(u" kh00000007 "_s), {}, ClientSaveOutcome::DuplicateCode,
            {duplicateCode}, {}},
        {"duplicate code, numbering on", true, rec(u"KH00000007"_s), {}, ClientSaveOutcome::Saved, {},
            u"KH00000013"_s},
        {"new code, numbering on", true, rec(u"X1"_s), {}, ClientSaveOutcome::Saved, {}, u"X1"_s},
        {"empty code", false, rec(u"  "_s), {}, ClientSaveOutcome::Saved, {}, u""_s},
        {"receipt no", false, rec(u"N1"_s, u"R-1"_s), {u"no"_s}, ClientSaveOutcome::ReceiptDeclined,
            {receiptQuestion}, {}},
        {"receipt yes, phone no", false, rec(u"N1"_s, u"r-1"_s, u"021-1"_s), {u"yes"_s, u"no"_s},
            ClientSaveOutcome::PhoneDeclined, {receiptQuestion, phoneQuestion}, {}},
        {"phone yes, mobile no", false, rec(u"N1"_s, {}, u" 021-1 "_s, u"139"_s), {u"yes"_s, u"no"_s},
            ClientSaveOutcome::MobileDeclined, {phoneQuestion, mobileQuestion}, {}},
        {"all three yes", false, rec(u"N1"_s, u"R-1"_s, u"021-1"_s, u"139"_s), {u"yes"_s, u"yes"_s, u"yes"_s},
            ClientSaveOutcome::Saved, {receiptQuestion, phoneQuestion, mobileQuestion}, u"N1"_s},
        {"numbers nobody has", false, rec(u"N1"_s, u"R-2"_s, u"021-2"_s, u"138"_s), {},
            ClientSaveOutcome::Saved, {}, u"N1"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same two customers. Deleting does not reset F_ID, which is
        // why rows are found by name rather than by ID.
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        addClient(u"KH00000007"_s, u"甲"_s, u"R-1"_s, u"021-1"_s, u"139"_s);
        addClient(u"KH00000012"_s, u"乙"_s);
        // Cleared so that answers and messages left from the previous case do not count toward
        // this one.
        prompter.clear();
        // Answers are queued in the order the questions are expected. A question with no queued
        // answer would make the case fail.
        for (const QString& a : c.answers)
            a == u"yes"_s ? prompter.answerYes() : prompter.answerNo();
        database->login().autoNumbering = c.autoNumber;

        // An ID of 0 saves a new customer; a nonzero ID changes that row.
        const ClientSaveResult result = saveClient(*database, c.record, 0);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(prompter.messages(), c.messages);
        const QList<QStringList> written = rows(u"select F_code from t_client where F_name = '新客户'"_s);
        if (!c.codeWritten) {
            EXPECT_TRUE(written.isEmpty());
        } else {
            ASSERT_EQ(written.size(), 1);
            EXPECT_EQ(written.first().first(), *c.codeWritten);
            EXPECT_EQ(result.code, *c.codeWritten);
        }
    }
}

TEST_P(ClientSave, ChangingACustomerRaisesNoQuestionAboutItsOwnValues)
{
    // Loading and saving unchanged values must not count as duplicates of itself, so the checks
    // leave out the customer's own row.
    const qint64 id = addClient(u"K1"_s, u"甲"_s, u"R-1"_s, u"021-1"_s, u"139"_s);
    addClient(u"K2"_s, u"乙"_s);
    ClientRecord r;
    ASSERT_TRUE(loadClient(*database, id, r));
    r.name = u"甲改"_s;
    EXPECT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Saved);
    EXPECT_TRUE(prompter.messages().isEmpty());

    // Taking another customer's code is refused.
    r.code = u"k2"_s;
    EXPECT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::DuplicateCode);
    EXPECT_EQ(prompter.messages(), QStringList {duplicateCode});
    EXPECT_EQ(clientCodes(), (QStringList {u"K1"_s, u"K2"_s}));
}

TEST_P(ClientSave, NonNumericCodeSuffixWithNumberingIsRefusedClearly)
{
    // Numbering applies only because 00000001 is taken. The greatest code then sorts as
    // KH-ABCDEFGH, whose tail is not a number, so no next code can be made. An error naming that
    // code is shown and nothing is inserted.
    addClient(u"00000001"_s, u"甲"_s);
    addClient(u"KH-ABCDEFGH"_s, u"乙"_s); // the greatest code
    database->login().autoNumbering = true;
    const ClientSaveResult result = saveClient(*database, named(u"00000001"_s, u"丙"_s), 0);
    EXPECT_EQ(result.outcome, ClientSaveOutcome::NoNextCode);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains(u"KH-ABCDEFGH"_s));
    EXPECT_EQ(prompter.shown().first().kind, int(MessKind::Error));
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 2);
}

TEST_P(ClientSave, FirstCodeOfAnEmptyArchiveAndAfterEightDigitCodes)
{
    // An empty archive starts at 00000001. Afterwards the greatest code, 00000012, plus one,
    // padded to eight digits, gives 00000013.
    EXPECT_EQ(nextClientCodeFor(*database).code, u"00000001"_s);
    addClient(u"00000007"_s, u"甲"_s);
    addClient(u"00000012"_s, u"乙"_s);
    EXPECT_EQ(nextClientCodeFor(*database).code, u"00000013"_s);
}

TEST_P(ClientSave, ChangedCodeTakesTheRecordsAlongInOneTransaction)
{
    const qint64 id = addClient(u"OLD"_s, u"甲"_s);
    const qint64 other = addClient(u"K2"_s, u"乙"_s);
    addRecords(id, u"OLD"_s);
    addRecords(other, u"K2"_s);
    ClientRecord r;
    ASSERT_TRUE(loadClient(*database, id, r));

    // The code is trimmed to NEW. All three tables move from OLD to NEW, and the neighbour's K2
    // records stay untouched.
    r.code = u" NEW "_s;
    ASSERT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(clientCodes(), (QStringList {u"NEW"_s, u"K2"_s}));
    EXPECT_EQ(recordCodes(), (QStringList(3, u"NEW,K2"_s)));

    // The last carry-over fails: the customer and every record table stay as they were.
    ASSERT_TRUE(loadClient(*database, id, r));
    // With t_TSrec gone the third carry-over fails. recordCodes() can no longer run, so the two
    // remaining tables are checked one by one to show that the whole transaction was rolled back.
    ASSERT_TRUE(database->execSql(u"drop table t_TSrec"_s));
    r.code = u"NEWER"_s;
    EXPECT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Failed);
    EXPECT_EQ(prompter.messages(), QStringList {saveFailed});
    EXPECT_EQ(clientCodes(), (QStringList {u"NEW"_s, u"K2"_s}));
    EXPECT_EQ(
        rows(u"select F_cltcode from t_HFrec order by F_ID"_s), (QList<QStringList> {{u"NEW"_s}, {u"K2"_s}}));
    EXPECT_EQ(
        rows(u"select F_cltcode from t_WXrec order by F_ID"_s), (QList<QStringList> {{u"NEW"_s}, {u"K2"_s}}));
}

// When the old code is shared by another customer or is empty, its records are left as they are,
// so every table still reads "DUP,".
TEST_P(ClientSave, RecordsOfASharedOrEmptyCodeStayPut)
{
    // Two customers with the same code (from an import): the records cannot be told apart.
    const qint64 id = addClient(u"DUP"_s, u"甲"_s);
    addClient(u"DUP"_s, u"乙"_s);
    const qint64 blank = addClient(QString(u""_s), u"丙"_s);
    addRecords(id, u"DUP"_s);
    addRecords(blank, u""_s);
    ClientRecord r;
    ASSERT_TRUE(loadClient(*database, id, r));
    r.code = u"ONE"_s;
    ASSERT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Saved);
    ASSERT_TRUE(loadClient(*database, blank, r));
    r.code = u"TWO"_s;
    ASSERT_EQ(saveClient(*database, r, blank).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(clientCodes(), (QStringList {u"ONE"_s, u"DUP"_s, u"TWO"_s}));
    EXPECT_EQ(recordCodes(), (QStringList(3, u"DUP,"_s)));
}

TEST_P(ClientSave, FieldsAreWrittenTrimmedOrAsTypedWithTheOperatorAndDates)
{
    // The loaded employee and area show what the save does with them: the employee is replaced by
    // the current operator, while the area is kept.
    const qint64 id = addClient(u"K1"_s, u"甲"_s);
    database->login().currentOperator = u"李四"_s;
    ClientRecord r;
    ASSERT_TRUE(loadClient(*database, id, r));
    EXPECT_EQ(r.empName, u"张三"_s);
    EXPECT_EQ(r.area, u"华东"_s);
    // Name and type are stored trimmed, while memo1 and the ZF fields are stored exactly as typed.
    // Quotes and backslashes survive the round trip.
    r.name = u"  O'Brien \"双\" \\ 客户  "_s;
    r.type = u" 商用 "_s;
    r.memo1 = u"  第一行\n第二行  "_s;
    r.ZF = {u" a "_s, u"b"_s, u""_s, u""_s, u" e"_s};
    r.amount = 3;
    r.totalPrice = 7.5;
    r.buyDate = QDate(2024, 2, 29);
    r.setupDate = QDate(2024, 1, 2);
    r.setupDate1 = QDate(); // unchecked
    r.YQdate = firstShownDate();
    r.RQ = {QDate(2023, 5, 6), QDate(), noDate()};
    // With WH off, the period is stored as 0 and the maintenance dates are stored empty. An
    // invalid QDate and noDate() give the same stored value as the unchecked setupDate1, while
    // firstShownDate() is stored as a different one.
    r.WH = false;
    r.WHdate = 30;
    r.WHbeginDate = QDate(2024, 1, 1);
    r.WHendDate = QDate(2024, 3, 31);
    r.useFlag = true;
    ASSERT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Saved);

    EXPECT_EQ(rows(u"select F_name, F_type, F_memo1, F_ZF1, F_ZF5, F_empName, F_area, F_areaID, F_amount, "
                   "F_totalprice from t_client"_s),
        (QList<QStringList> {{u"O'Brien \"双\" \\ 客户"_s, u"商用"_s, u"  第一行\n第二行  "_s, u" a "_s,
            u" e"_s, u"李四"_s, u"华东"_s, u"7"_s, u"3"_s, u"7.5"_s}}));
    EXPECT_EQ(
        rows(u"select F_buyDate, F_setupDate, F_setupDate1, F_YQdate, F_RQ1, F_RQ2, F_RQ3, F_WHbeginDate, "
             "F_WHendDate, F_awokeDate, F_WHdate from t_client"_s),
        (QList<QStringList> {{u"2024-02-29 00:00:00"_s, u"2024-01-02 00:00:00"_s, u"1900-08-14 00:00:00"_s,
            u"1901-08-14 00:00:00"_s, u"2023-05-06 00:00:00"_s, u"1900-08-14 00:00:00"_s,
            u"1900-08-14 00:00:00"_s, u"1900-08-14 00:00:00"_s, u"1900-08-14 00:00:00"_s,
            u"1900-08-14 00:00:00"_s, u"0"_s}}));
    EXPECT_TRUE(database->queryBool(u"select F_useFlag from t_client"_s));
    // Found again by what was typed, quotes and all.
    EXPECT_EQ(database->queryInt(
                  u"select F_ID from t_client where F_name = :n"_s, {{u"n"_s, u"o'brien \"双\" \\ 客户"_s}}),
        id);

    // A new customer starts without an area; the log tells both saves apart.
    ClientRecord fresh = named(u"K'2"_s, u"新"_s);
    fresh.WH = true;
    fresh.WHdate = 30;
    fresh.WHbeginDate = QDate(2024, 1, 1);
    fresh.WHendDate = QDate(2024, 3, 31);
    ASSERT_EQ(saveClient(*database, fresh, 0).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(rows(u"select F_code, F_area, F_empName, F_WHdate, F_WHbeginDate, F_WHendDate from t_client "
                   "where F_code = :c"_s,
                  {{u"c"_s, u"k'2"_s}}),
        (QList<QStringList> {
            {u"K'2"_s, u""_s, u"李四"_s, u"30"_s, u"2024-01-01 00:00:00"_s, u"2024-03-31 00:00:00"_s}}));
    // The new code K'2 is also found case-insensitively, quote included. The refused save adds no
    // log row, so the log holds only the change and the addition.
    EXPECT_EQ(
        saveClient(*database, named(u"k'2"_s, u"又一个"_s), 0).outcome, ClientSaveOutcome::DuplicateCode);
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType from LogRec order by F_ID"_s),
        (QList<QStringList> {{u"李四"_s, u"修改用户档案！"_s}, {u"李四"_s, u"增加用户档案！"_s}}));
}

// Two workstations change the same customer: the second save names the version it read and is
// refused; the operator learns who changed the customer and when, and chooses.
TEST_P(ClientSave, AStaleChangeIsRefusedWithWhoAndWhenThenTheOperatorChooses)
{
    // stored lists the name, version, last writer and change time, in that order. logRows is the
    // number of log rows expected after this workstation's save.
    struct Case {
        QString answer;
        ClientSaveOutcome outcome;
        QStringList stored; // name, version, last writer, time of the change
        int logRows;
    };
    // The other workstation's save makes version 1. Cancelling or reloading leaves that row and
    // its one log row in place. Overwriting writes version 2, with this workstation's operator and
    // clock, and adds a second log row.
    const QList<Case> cases {
        {u"取消"_s, ClientSaveOutcome::ChangedElsewhere,
            {u"乙的名字"_s, u"1"_s, u"李四"_s, u"2024-03-05 10:00:00"_s}, 1},
        {u"重新载入"_s, ClientSaveOutcome::ReloadWanted,
            {u"乙的名字"_s, u"1"_s, u"李四"_s, u"2024-03-05 10:00:00"_s}, 1},
        {u"覆盖"_s, ClientSaveOutcome::Saved, {u"甲的名字"_s, u"2"_s, u"admin"_s, u"2024-03-05 09:30:15"_s},
            2},
    };
    // Created once outside the loop; its clock stays at 10:00, which is the time the question must
    // name.
    auto other = otherWorkstation(u"李四"_s, QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Both tables are emptied so that every case starts at version 0 with no log rows.
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        ASSERT_TRUE(database->execSql(u"delete from LogRec"_s));
        const qint64 id = addClient(u"K1"_s, u"原名"_s);
        ClientRecord mine;
        ClientRecord theirs;
        ASSERT_TRUE(loadClient(*database, id, mine));
        ASSERT_TRUE(loadClient(*other->database, id, theirs));
        theirs.name = u"乙的名字"_s;
        ASSERT_EQ(saveClient(*other->database, theirs, id).outcome, ClientSaveOutcome::Saved);

        prompter.clear();
        prompter.answerChoice(c.answer);
        mine.name = u"甲的名字"_s;
        const ClientSaveResult result = saveClient(*database, mine, id);
        EXPECT_EQ(result.outcome, c.outcome);
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown().first().what, u"choice"_s);
        EXPECT_TRUE(
            prompter.messages().first().startsWith(u"该客户资料已被 李四 于 2024-03-05 10:00:00 修改"_s))
            << prompter.messages().first().toStdString();
        // The single queued choice was consumed, so exactly one question was asked.
        EXPECT_EQ(prompter.unanswered(), 0);
        EXPECT_EQ(rows(u"select F_name, F_version, F_changedBy, F_changedAt from t_client"_s),
            QList<QStringList> {c.stored});
        EXPECT_EQ(logRows().size(), c.logRows);
    }
}

// Saving over a row deleted elsewhere shows a warning and returns ChangedElsewhere. The row is not
// inserted again.
TEST_P(ClientSave, ACustomerDeletedElsewhereIsNotWrittenAgain)
{
    const qint64 id = addClient(u"K1"_s, u"甲"_s);
    ClientRecord mine;
    ASSERT_TRUE(loadClient(*database, id, mine));
    auto other = otherWorkstation(u"李四"_s, clock.now());
    QString why;
    ASSERT_TRUE(deleteClientWithRecords(*other->database, id, &why)) << why.toStdString();

    mine.name = u"改名"_s;
    EXPECT_EQ(saveClient(*database, mine, id).outcome, ClientSaveOutcome::ChangedElsewhere);
    EXPECT_EQ(prompter.messages(),
        QStringList {u"该客户资料已被其他用户删除，无法保存。您的输入仍保留在窗口中。"_s});
    EXPECT_EQ(prompter.shown().first().kind, int(MessKind::Warning));
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 0);
}

// The code is read under the row lock: whichever change comes last, the records end under the code
// their customer has.
TEST_P(ClientSave, CodeChangesFromTwoWorkstationsKeepTheRecordsWithTheirCustomer)
{
    const qint64 id = addClient(u"OLD"_s, u"甲"_s);
    const qint64 neighbour = addClient(u"K2"_s, u"乙"_s);
    addRecords(id, u"OLD"_s);
    addRecords(neighbour, u"K2"_s);
    ClientRecord mine;
    ClientRecord theirs;
    ASSERT_TRUE(loadClient(*database, id, mine));
    auto other = otherWorkstation(u"李四"_s, clock.now());
    ASSERT_TRUE(loadClient(*other->database, id, theirs));

    // The other workstation moves the records from OLD to B. The overwrite to A must move them
    // from the code the row has when it is locked, B, and not from the OLD this workstation read,
    // which no longer matches any record.
    theirs.code = u"B"_s;
    ASSERT_EQ(saveClient(*other->database, theirs, id).outcome, ClientSaveOutcome::Saved);
    mine.code = u"A"_s;
    prompter.answerChoice(u"覆盖"_s);
    ASSERT_EQ(saveClient(*database, mine, id).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(clientCodes(), (QStringList {u"A"_s, u"K2"_s}));
    EXPECT_EQ(recordCodes(), QStringList(3, u"A,K2"_s));
}

TEST_P(ClientSave, SimultaneousCodeChangesKeepTheRecordsWithTheirCustomer)
{
    const qint64 id = addClient(u"OLD"_s, u"甲"_s);
    addRecords(id, u"OLD"_s);
    ClientRecord read;
    ASSERT_TRUE(loadClient(*database, id, read));

    // Each workstation in a thread of its own, both saving at once over the version both read.
    struct Result {
        QString error;
        ClientSaveOutcome outcome = ClientSaveOutcome::Failed;
        int questions = 0;
    };
    // A count of two, so that both threads save only once both are ready.
    std::latch start(2);
    auto change = [&](const QString& code, Result& result) {
        // Each thread uses its own settings, prompter and connection; only the fixture's clock is
        // shared.
        AppIni ownIni(home->filePath(u"config.ini"_s));
        ScriptedPrompter ownPrompter;
        ownPrompter.answerChoice(u"覆盖"_s);
        Database own(ownIni, ownPrompter, clock);
        if (!own.open(scratch->target(), &result.error)) {
            // Counting down on failure releases the other thread, which would otherwise wait at
            // the latch forever.
            start.count_down();
            return;
        }
        ClientRecord r = read;
        r.code = code;
        start.arrive_and_wait();
        result.outcome = saveClient(own, r, id).outcome;
        result.questions = int(ownPrompter.shown().size());
    };
    Result a;
    Result b;
    std::thread first(change, u"A"_s, std::ref(a));
    std::thread second(change, u"B"_s, std::ref(b));
    first.join();
    second.join();
    ASSERT_TRUE(a.error.isEmpty() && b.error.isEmpty()) << a.error.toStdString() << b.error.toStdString();
    EXPECT_EQ(a.outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(b.outcome, ClientSaveOutcome::Saved);
    // Whichever save locks the row second finds version 1 and is asked. Its queued overwrite
    // answer lets it save, ending at version 2, and all records follow the code that won.
    EXPECT_EQ(a.questions + b.questions, 1); // the later one found the earlier one's change
    const QString code = clientCodes().value(0);
    EXPECT_TRUE(code == u"A"_s || code == u"B"_s) << code.toStdString();
    EXPECT_EQ(recordCodes(), QStringList(3, code));
    EXPECT_EQ(database->queryInt(u"select F_version from t_client"_s), 2);
}

// A change and its log row commit together: when the log row cannot be written, nothing is.
TEST_P(ClientSave, AChangeAndItsLogRowCommitTogether)
{
    const qint64 id = addClient(u"K1"_s, u"甲"_s);
    addRecords(id, u"K1"_s);
    ClientRecord r;
    ASSERT_TRUE(loadClient(*database, id, r));
    r.code = u"K9"_s;
    QString why;
    // Without LogRec no change can log itself, so the change, the addition and the deletion all
    // fail with nothing written. The version stays 0. Only the two saves show saveFailed; the
    // deletion reports through why.
    ASSERT_TRUE(database->execSql(u"alter table LogRec rename to LogRecAway"_s));
    EXPECT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Failed);
    EXPECT_EQ(saveClient(*database, named(u"N1"_s, u"新"_s), 0).outcome, ClientSaveOutcome::Failed);
    EXPECT_FALSE(deleteClientWithRecords(*database, id, &why));
    EXPECT_EQ(prompter.messages(), QStringList(2, saveFailed));
    EXPECT_EQ(clientCodes(), QStringList {u"K1"_s});
    EXPECT_EQ(recordCodes(), QStringList(3, u"K1"_s));
    EXPECT_EQ(database->queryInt(u"select F_version from t_client"_s), 0);

    // Once the table is back, the same change and the deletion both commit, each with its own log
    // row.
    ASSERT_TRUE(database->execSql(u"alter table LogRecAway rename to LogRec"_s));
    EXPECT_EQ(saveClient(*database, r, id).outcome, ClientSaveOutcome::Saved);
    EXPECT_TRUE(deleteClientWithRecords(*database, id, &why)) << why.toStdString();
    EXPECT_EQ(logRows(),
        (QList<QStringList> {{u"admin"_s, u"修改用户档案！"_s}, {u"admin"_s, u"删除客户资料！"_s}}));
}

INSTANTIATE_FOR_ENGINES(ClientSave);

TEST(ClientMaintenance, NextDateAndWholeDays)
{
    const QDate today(2024, 3, 5);
    struct Case {
        QDate first;
        int period;
        QDate next;
    };
    // The first date is stepped by the period until it is strictly after today. For example,
    // 2024-01-01 plus 30 days gives 01-31, then 03-01, then 03-31. 2024-02-04 plus 30 days lands
    // on today, so one more period gives 04-04. A period of zero or less gives no date.
    const QList<Case> cases {
        {QDate(2024, 1, 1), 30, QDate(2024, 3, 31)},
        {QDate(2024, 4, 1), 30, QDate(2024, 4, 1)}, // already after today
        {QDate(2024, 3, 5), 1, QDate(2024, 3, 6)}, // today itself is not later than today
        {QDate(2024, 2, 4), 30, QDate(2024, 4, 4)}, // lands on today: one more period
        {QDate(2024, 1, 1), 0, QDate()},
        {QDate(2024, 1, 1), -5, QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString() + " / " + std::to_string(c.period));
        EXPECT_EQ(nextMaintenanceDate(c.first, c.period, today), c.next);
    }
    // Halves go to the even neighbour: 29.5 gives 30, and so does 30.5.
    EXPECT_EQ(wholeDays(29.5), 30);
    EXPECT_EQ(wholeDays(30.5), 30);
    EXPECT_EQ(wholeDays(30.6), 31);
    EXPECT_EQ(wholeDays(-0.4), 0);
}

} // namespace
