/*
 * Tests the data helpers of Database on each engine. They cover case-insensitive names and text,
 * literal handling of quotes and pattern characters, and lookups that return empty values or show
 * one error message. They also cover deleting by id, pick lists, next codes, the operation log,
 * permissions, the transaction guard, stored dates and compacting. The fixture's scripted prompter
 * records every message shown, so each test can check whether a call stayed silent or complained.
 */
#include "core/formats.h"
#include "core/passwords.h"
#include "schema/dialect.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace
{

// The message that a failed query, lookup or statement shows; opening and deleting show their own
// wording.
const QString operationFailed = u"操作失败，请检查数据连接... "_s;

class DataServices : public EngineTest
{
protected:
    void addClient(const QString& code, const QString& name = u"客户"_s)
    {
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values (:code, :name)"_s,
            {{u"code"_s, code}, {u"name"_s, name}}));
    }
};

TEST_P(DataServices, TableFieldAndTextNamesIgnoreLetterCase)
{
    addClient(u"Ab-1"_s, u"Quimbrel Ltd"_s);
    // Table, column and compared text differ in letter case from the stored ones, and each query
    // must still find the one row.
    for (const QString& sql : {u"select count(*) from t_client"_s, u"select count(*) from T_CLIENT"_s,
             u"select count(*) from t_Client where F_CODE = 'ab-1'"_s,
             u"select count(*) from t_client where f_name like '%quimbrel%'"_s}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_EQ(database->queryInt(sql), 1);
    }
    // Bound values also compare without regard to case.
    EXPECT_EQ(database->queryInt(
                  u"select count(*) from t_client where F_name = :n"_s, {{u"n"_s, u"QUIMBREL LTD"_s}}),
        1);
    QSqlQuery q;
    ASSERT_TRUE(database->openQuery(q, u"select * from t_client"_s));
    ASSERT_TRUE(q.next());
    // Result fields are found by name in any letter case.
    EXPECT_EQ(q.value(u"f_code"_s).toString(), u"Ab-1"_s);
    EXPECT_EQ(q.value(u"F_NAME"_s).toString(), u"Quimbrel Ltd"_s);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(DataServices, QuotesAndPatternCharactersAreTakenLiterally)
{
    // Each name holds a quote, a LIKE wildcard, a backslash or a statement break. Stored by
    // binding, each must come back as it was and be found once by its own pattern.
    const QStringList awkward {
        u"O'Brien"_s, u"50% off_now"_s, u"back\\slash"_s, u"'; drop table t_client; --"_s, u"\"双引号\""_s};
    for (const QString& name : awkward)
        addClient(u"C-"_s + name, name);
    for (const QString& name : awkward) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(database->queryText(u"select F_name from t_client where F_code = :c"_s,
                      {{u"c"_s, QString(u"C-"_s + name)}}),
            name);
        // likeContains escapes % and _ with a backslash, matching the escape clause, and wraps the
        // name in wildcards.
        EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name like :p escape '\\'"_s,
                      {{u"p"_s, likeContains(name)}}),
            1);
    }
    // "%" and "_" match only themselves.
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name like :p escape '\\'"_s,
                  {{u"p"_s, likeContains(u"%"_s)}}),
        1);
    database->login().currentOperator = u"O'Neil"_s;
    // Quotes in the operator name and the log text are written as plain text.
    database->writeLog(u"修改'记录"_s);
    EXPECT_EQ(
        database->queryText(u"select F_OperType from LogRec where F_EmpName = :e"_s, {{u"e"_s, u"O'Neil"_s}}),
        u"修改'记录"_s);
    // A code carrying a quoted or-clause must find no permission rather than match every row.
    EXPECT_FALSE(database->hasPermission(u"101' or '1'='1"_s));
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(DataServices, LookupsGiveEmptyValuesForNoRowAndReportFailures)
{
    // Finding no row is not a failure: the lookups give empty text, 0 and false, with no message.
    EXPECT_EQ(database->queryText(u"select F_name from t_client where F_code = 'none'"_s), QString());
    EXPECT_EQ(database->queryInt(u"select F_ID from t_client where F_code = 'none'"_s), 0);
    EXPECT_FALSE(database->queryBool(u"select F_useFlag from t_client where F_code = 'none'"_s));
    EXPECT_TRUE(prompter.messages().isEmpty());

    struct Case {
        std::function<void()> call;
        QString message;
    };
    // Each failing call returns its empty value and shows exactly one error message; the prompter
    // is cleared before each call.
    const QList<Case> failures {
        {[&] { EXPECT_EQ(database->queryText(u"selec nonsense"_s), QString()); }, operationFailed},
        {[&] { EXPECT_EQ(database->queryInt(u"select F_nothing from t_client"_s), 0); }, operationFailed},
        {[&] { EXPECT_FALSE(database->queryBool(u"select 1 from no_table"_s)); }, operationFailed},
        {[&] { EXPECT_FALSE(database->execSql(u"update no_table set x = 1"_s)); }, operationFailed},
        {[&] {
             QSqlQuery q;
             EXPECT_FALSE(database->openQuery(q, u"select * from no_table"_s));
         },
            u"打开操作失败，请检查数据连接... "_s},
        {[&] { EXPECT_FALSE(database->deleteById(u"no_table"_s, 1)); },
            u"删除操作失败，请检查数据连接... "_s},
        {[&] { EXPECT_FALSE(database->deleteById(u"t_client where 1=1; --"_s, 1)); },
            u"删除操作失败，请检查数据连接... "_s},
    };
    for (const Case& c : failures) {
        prompter.clear();
        c.call();
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown().first().text, c.message);
        EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::Error));
    }
}

TEST_P(DataServices, DeleteByIdRemovesOnlyThatRow)
{
    addClient(u"1"_s);
    addClient(u"2"_s);
    const int id = database->queryInt(u"select F_ID from t_client where F_code = '1'"_s);
    ASSERT_TRUE(database->deleteById(u"T_Client"_s, id));
    EXPECT_EQ(rows(u"select F_code from t_client"_s), (QList<QStringList> {{u"2"_s}}));
}

TEST_P(DataServices, PickListsSkipBlanksAndOfferEachValueOnce)
{
    // Blank, spaces-only and duplicate values sit next to A and B, and the 'type' row must not be
    // listed.
    for (const QString& v : {u""_s, u"  "_s, u"A"_s, u"B"_s, u"A"_s})
        ASSERT_TRUE(
            database->execSql(u"insert into t_code (F_type, F_name) values ('maker', :v)"_s, {{u"v"_s, v}}));
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('type', 'C')"_s));
    QStringList items {u"untouched"_s};
    // The bound kind MAKER matches the stored maker through case-insensitive comparison.
    ASSERT_TRUE(database->pickListItems(
        u"select distinct F_name from t_code where F_name <> '' and F_type = :k order by F_name"_s,
        {{u"k"_s, u"MAKER"_s}}, items));
    // The list is replaced: one empty entry, then A and B once each.
    EXPECT_EQ(items, (QStringList {QString(), u"A"_s, u"B"_s}));

    items = QStringList {u"untouched"_s};
    // On failure the list keeps its old contents and the error message is shown.
    EXPECT_FALSE(database->pickListItems(u"select F_name from nowhere"_s, {}, items));
    EXPECT_EQ(items, QStringList {u"untouched"_s});
    EXPECT_TRUE(prompter.wasShown(operationFailed));
}

TEST_P(DataServices, NextCodeContinuesTheLargestCode)
{
    struct Case {
        QStringList codes;
        QString next; // empty: no next code
    };
    // All cases use width 8. With no code the result is 00000001. A prefix is kept and the digits
    // continue, so KH00000099 becomes KH00000100. 99999999 wraps to 00000000. A shorter code keeps
    // its length, so 123 becomes 124. A9 has no next code. In the last case max(F_code) compares
    // text, so KH0000A001 is the largest, and it has no next code.
    const QList<Case> cases {
        {{}, u"00000001"_s},
        {{u"KH00000099"_s}, u"KH00000100"_s},
        {{u"00000007"_s, u"00000012"_s}, u"00000013"_s},
        {{u"99999999"_s}, u"00000000"_s},
        {{u"123"_s}, u"124"_s},
        {{u"A9"_s}, QString()},
        {{u"00000001"_s, u"KH0000A001"_s}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codes.join(u',').toStdString());
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        for (const QString& code : c.codes)
            addClient(code);
        const Database::NextCodeResult r = database->nextCode(u"select max(F_code) from t_client"_s, 8);
        EXPECT_EQ(r.ok, !c.next.isEmpty());
        EXPECT_EQ(r.code, c.next);
        // error is set exactly when ok is false.
        EXPECT_EQ(r.error.isEmpty(), r.ok);
    }
}

TEST_P(DataServices, WriteLogRecordsOperatorDateAndTimeAndNeverComplains)
{
    database->login().currentOperator = u"张三"_s;
    database->writeLog(u"登录成功！"_s);
    // The date and time come from the fixture's clock, not the wall clock.
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType, F_OperDate, F_OperTime from LogRec"_s),
        (QList<QStringList> {{u"张三"_s, u"登录成功！"_s, u"2024-03-05"_s, u"09:30:15"_s}}));

    // With LogRec gone the write fails, and writeLog must still show nothing.
    ASSERT_TRUE(database->execSql(u"drop table LogRec"_s));
    database->writeLog(u"增加维修记录！"_s);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(DataServices, PermissionsFollowGrantedNamesAndAdminHoldsAll)
{
    // clerk is granted the limit named by code 201, because grants are stored by name, not by
    // code.
    ASSERT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) "
                                  "select 'clerk', F_name from Limits where F_code = '201'"_s));
    struct Case {
        QString oper;
        QString code;
        bool granted;
    };
    // Operator names compare without regard to case, and admin, in any case, holds every code.
    const QList<Case> cases {
        {u"clerk"_s, u"201"_s, true},
        {u"CLERK"_s, u"201"_s, true},
        {u"clerk"_s, u"202"_s, false},
        {u"other"_s, u"201"_s, false},
        {u"admin"_s, u"504"_s, true},
        {u"Admin"_s, u"101"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.oper + u" "_s + c.code).toStdString());
        database->login().currentOperator = c.oper;
        EXPECT_EQ(database->hasPermission(c.code), c.granted);
    }
}

TEST_P(DataServices, TransactionGuardRollsBackUnlessCommitted)
{
    {
        // Leaving the scope without commit rolls the insert back.
        DbTransaction tx(*database);
        ASSERT_TRUE(tx.started());
        addClient(u"gone"_s);
    }
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 0);
    {
        DbTransaction tx(*database);
        addClient(u"kept"_s);
        EXPECT_TRUE(tx.commit());
    }
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 1);
}

TEST_P(DataServices, DatesRoundTripAndTheNoDateValueShowsBlank)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 5, 9));
    // A real date-time, the no-date value and the first shown date all go through the same date
    // columns.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_buyDate, F_setupDate, F_awokeDate) "
                                  "values ('d', :a, :b, :c)"_s,
        {{u"a"_s, when}, {u"b"_s, noDate()}, {u"c"_s, firstShownDate()}}));
    QSqlQuery q;
    ASSERT_TRUE(database->openQuery(q, u"select F_buyDate, F_setupDate, F_awokeDate from t_client"_s));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(SqlDialect::readDateTime(q.value(0)), when);
    // noDate is shown blank, while firstShownDate is the first date that is shown, 1901-08-14.
    EXPECT_EQ(formatDateCell(q.value(1), u"yyyy-MM-dd"), QString());
    EXPECT_EQ(formatDateCell(q.value(2), u"yyyy-MM-dd"), u"1901-08-14"_s);
    // Whole-day comparison with a bound "today" finds a record of today at any time of day.
    EXPECT_EQ(
        database->queryInt(u"select count(*) from t_client where F_buyDate >= :from and F_buyDate < :to"_s,
            {{u"from"_s, QDate(2024, 3, 5)}, {u"to"_s, QDate(2024, 3, 6)}}),
        1);
}

TEST_P(DataServices, CompactDatabaseRuns)
{
    addClient(u"x"_s);
    // Runs on both engines with a row present and must show no message.
    EXPECT_TRUE(database->compactDatabase());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

INSTANTIATE_FOR_ENGINES(DataServices);

} // namespace
