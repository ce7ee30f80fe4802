/*
 * Tests the admin tool's demo-data command on every engine, through the parameterized EngineTest
 * fixture. Each test gets a scratch database, and a config.ini in the scratch folder points the
 * tool at that same database. The tests check the counts of customers and records, that records
 * are linked back to their customers, the code numbering, and that a filled archive is refused
 * unless --append is given. They also check that bad options fail as misuse without writing
 * anything, that demo customers are reachable through the customer search, that later inserts get
 * fresh keys, and that a missing database is created for SQLite only.
 */
#include "app/adminrun.h"
#include "support/testdatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

// quimbrel-admin demo-data on a database of each engine, named by a config.ini in the scratch folder
// (for SQLite the folder's data/Service.db is the database itself).
class AdminDemoData : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base SetUp may skip the test, for an engine that is not available, or fail;
        // returning early avoids touching scratch in either case.
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The ini sits in the scratch folder because demo() runs the tool with that folder as its
        // home.
        AppIni adminIni(scratch->folder() + u"/config.ini"_s);
        scratch->configure(adminIni);
        ASSERT_TRUE(adminIni.lastError().isEmpty()) << adminIni.lastError().toStdString();
    }

    RunResult demo(const QStringList& options)
    {
        return runAdmin(scratch->folder(), QStringList {u"demo-data"_s} + options);
    }

    // The table name is concatenated into the SQL; only fixed names are passed.
    int count(const QString& table) { return database->queryInt(u"select count(*) from "_s + table); }
};

TEST_P(AdminDemoData, FillsAnEmptyArchiveAndAppendsOnlyWhenTold)
{
    // 30 customers with 2 records each gives 60 rows in each record table.
    const RunResult made = demo({u"--customers"_s, u"30"_s, u"--records-per-customer"_s, u"2"_s});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(u"30 位客户"_s)) << made.out.toStdString();
    EXPECT_EQ(count(u"t_client"_s), 30);
    for (const QString& table : {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(count(table), 60);
        // Every record belongs to its customer by key, code and name.
        EXPECT_EQ(database->queryInt(u"select count(*) from "_s + table
                      + u" r join t_client c on c.F_ID = r.F_mainID and c.F_code = r.F_cltCode "
                        "and c.F_name = r.F_cltName"_s),
            60);
    }
    EXPECT_EQ(database->queryInt(u"select count(distinct F_code) from t_client"_s), 30);
    // Codes run from HT0000001 upward, HT plus seven digits, with no gaps for 30 customers.
    EXPECT_EQ(database->queryText(u"select min(F_code) || ' ' || max(F_code) from t_client"_s),
        u"HT0000001 HT0000030"_s);
    // Chinese names, addresses and phone numbers, not placeholders.
    static const QRegularExpression chinese(u"^\\p{Han}{2,}"_s);
    for (const QStringList& row : rows(u"select F_name, F_buyAddress, F_handphone from t_client"_s)) {
        EXPECT_TRUE(chinese.match(row[0]).hasMatch()) << row[0].toStdString();
        EXPECT_TRUE(chinese.match(row[1]).hasMatch()) << row[1].toStdString();
        EXPECT_EQ(row[2].size(), 11) << row[2].toStdString();
    }

    // A non-empty archive without --append is a failure (1), not misuse, and adds nothing.
    const RunResult refused = demo({u"--customers"_s, u"5"_s});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(u"--append"_s)) << refused.err.toStdString();
    EXPECT_EQ(count(u"t_client"_s), 30);

    // --records-per-customer 0 adds customers only, so the record tables stay at 60.
    const RunResult appended
        = demo({u"--customers"_s, u"5"_s, u"--records-per-customer"_s, u"0"_s, u"--append"_s});
    ASSERT_EQ(appended.exitCode, 0) << appended.err.toStdString();
    EXPECT_EQ(count(u"t_client"_s), 35);
    EXPECT_EQ(count(u"t_WXrec"_s), 60);
    EXPECT_EQ(database->queryInt(u"select count(distinct F_code) from t_client"_s), 35);
    // Numbering continues after the existing codes: 30 + 5 gives HT0000035.
    EXPECT_EQ(database->queryText(u"select max(F_code) from t_client"_s), u"HT0000035"_s);
}

TEST_P(AdminDemoData, BadOptionsAreRefusedAndChangeNothing)
{
    // Every case is misuse and must exit with 2 and write nothing to standard output: no options,
    // a missing value, zero, a non-numeric count, a negative count, no --customers, and an option
    // demo-data does not take.
    const QList<QStringList> cases {
        {},
        {u"--customers"_s},
        {u"--customers"_s, u"0"_s},
        {u"--customers"_s, u"十"_s},
        {u"--customers"_s, u"10"_s, u"--records-per-customer"_s, u"-1"_s},
        {u"--records-per-customer"_s, u"2"_s},
        {u"--customers"_s, u"10"_s, u"--yes"_s},
    };
    for (const QStringList& options : cases) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const RunResult r = demo(options);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.trimmed().isEmpty());
    }
    // None of the cases wrote a customer.
    EXPECT_EQ(count(u"t_client"_s), 0);
}

// Demo customers are found by the customer search (its index is filled for them), and a customer
// added afterwards gets a key of its own.
TEST_P(AdminDemoData, DemoCustomersAreSearchableAndLaterCustomersGetNewKeys)
{
    const RunResult made = demo({u"--customers"_s, u"20"_s});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    for (const QStringList& row : rows(u"select F_ID, F_handphone, F_buyAddress from t_client"_s)) {
        for (const auto& [field, text] :
            {std::pair {u"F_handphone"_s, row[1].mid(2, 7)}, std::pair {u"F_buyAddress"_s, row[2]}}) {
            SCOPED_TRACE(QString(field + u' ' + text).toStdString());
            SqlParams params {{u"id"_s, row[0]}};
            // The dialect builds the engine's condition and adds its own values to params
            // alongside :id; a count of 1 means the search finds that customer.
            const QString condition
                = database->dialect().searchCondition(field, text, false, u"typed"_s, params);
            EXPECT_EQ(database->queryInt(
                          u"select count(*) from t_client where F_ID = :id and "_s + condition, params),
                1);
        }
    }
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('X1', '新客户')"_s));
    // 21 after 20 demo customers means the key generator was left past the demo rows, so a new
    // insert does not collide with them.
    EXPECT_EQ(database->queryInt(u"select F_ID from t_client where F_code = 'X1'"_s), 21);
}

// A SQLite file that is not there is made; a PostgreSQL database is only ever filled, never created:
// its absence is told plainly and nothing is made.
TEST_P(AdminDemoData, AMissingDatabaseIsMadeOnlyForSqlite)
{
    QTemporaryDir otherHome;
    AppIni otherIni(otherHome.filePath(u"config.ini"_s));
    // A random suffix gives a name that no existing database has.
    const QString missing
        = u"quimbrel_grid_rest_missing_"_s + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The other home gets the scratch engine's settings; for PostgreSQL only the database name is
    // then changed to the missing one.
    scratch->configure(otherIni);
    if (GetParam() == TestEngine::Postgres)
        otherIni.setPgDatabase(missing);
    ASSERT_TRUE(otherIni.lastError().isEmpty()) << otherIni.lastError().toStdString();

    const RunResult r = runAdmin(otherHome.path(), {u"demo-data"_s, u"--customers"_s, u"3"_s});
    if (GetParam() == TestEngine::Sqlite) {
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(QFileInfo::exists(otherHome.filePath(u"data/Service.db"_s)));
        return;
    }
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(u"没有数据库 "_s + missing)) << r.err.toStdString();
    // The catalogue is read through the fixture's own connection, which proves the tool created no
    // database.
    EXPECT_EQ(
        database->queryInt(u"select count(*) from pg_database where datname = :n"_s, {{u"n"_s, missing}}), 0);
}

// Runs every test of this fixture once for each engine.
INSTANTIATE_FOR_ENGINES(AdminDemoData);

} // namespace
