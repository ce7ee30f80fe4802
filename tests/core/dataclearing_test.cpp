/*
 * Tests clearing chosen kinds of data on each engine. The fixture seeds the five data tables with
 * two customers, one record of each kind per customer and a dictionary row. It also writes a log
 * line so LogRec is not empty. The tests then compare the row counts of every listed table before
 * and after clearData. One test checks that only the tables mapped from the chosen kinds are
 * emptied; the other makes a delete fail partway and expects nothing to change.
 */
#include "core/dataclearing.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// The first five are the data tables that seed() empties and refills; the rest must keep their
// rows.
const QStringList everyTable {u"t_client"_s, u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s, u"t_code"_s,
    u"OperList"_s, u"OperLimit"_s, u"Limits"_s, u"LogRec"_s, u"cfg_Grid"_s, u"cfg_import"_s, u"SysInfo"_s,
    u"KeyValue"_s};

class DataClearing : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base setup may skip or fail the test, and seeding would then run against no
        // database.
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        seed();
        // Gives LogRec a row, so clearing data would show if it touched the log.
        database->writeLog(u"测试"_s);
    }

    // Two customers with a record of each kind, and a dictionary row.
    void seed()
    {
        for (const QString& t : everyTable.mid(0, 5))
            ASSERT_TRUE(database->execSql(u"delete from "_s + t));
        for (const QString& code : {u"C1"_s, u"C2"_s}) {
            ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values (:c, :n)"_s,
                {{u"c"_s, code}, {u"n"_s, u"客户"_s}}));
            for (const QString& table : {u"t_HFrec"_s, u"t_WXrec"_s, u"t_TSrec"_s})
                ASSERT_TRUE(database->execSql(
                    u"insert into "_s % table % u" (F_cltcode) values (:c)"_s, {{u"c"_s, code}}));
        }
        ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('type', '商用')"_s));
    }

    // Row counts of every table, by name.
    QMap<QString, int> counts()
    {
        QMap<QString, int> out;
        for (const QString& t : everyTable)
            out[t] = rows(u"select count(*) from "_s + t).value(0).value(0).toInt();
        return out;
    }
};

TEST_P(DataClearing, EmptiesOnlyTheChosenTables)
{
    // The empty choice must change nothing; the others pick a single kind, a pair, and all kinds,
    // in any order.
    const QList<QList<ClearableData>> choices {{}, {ClearableData::Complaints, ClearableData::Clients},
        {ClearableData::Codes},
        {ClearableData::Clients, ClearableData::FollowUps, ClearableData::Repairs, ClearableData::Complaints,
            ClearableData::Codes}};
    for (const QList<ClearableData>& chosen : choices) {
        // Each choice starts from freshly seeded tables, since the previous choice emptied some.
        seed();
        QMap<QString, int> expected = counts();
        // Only the tables that clearableTable maps the chosen kinds to drop to zero; every other
        // count stays as seeded.
        for (const ClearableData d : chosen)
            expected[clearableTable(d)] = 0;
        QString why;
        ASSERT_TRUE(clearData(*database, chosen, &why)) << why.toStdString();
        EXPECT_EQ(counts(), expected) << chosen.size();
    }
}

TEST_P(DataClearing, AFailureOnTheThirdTableLeavesEveryTableAsItWas)
{
    // The trigger refuses any delete from t_WXrec. SQLite raises the error inside the trigger,
    // while Postgres needs a plpgsql function first.
    if (GetParam() == TestEngine::Sqlite) {
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before delete on t_WXrec begin select raise(abort, 'refused'); end"_s));
    } else {
        ASSERT_TRUE(database->execSql(u"create function refuse() returns trigger as $$ begin "
                                      "raise exception 'refused'; end $$ language plpgsql"_s));
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before delete on t_WXrec for each row execute function refuse()"_s));
    }
    const QMap<QString, int> before = counts();
    QString why;
    EXPECT_FALSE(clearData(*database,
        {ClearableData::Clients, ClearableData::FollowUps, ClearableData::Repairs, ClearableData::Complaints,
            ClearableData::Codes},
        &why));
    // The trigger's error text must reach why. The counts must equal those taken before, so tables
    // emptied before the refusal are back as they were.
    EXPECT_TRUE(why.contains(u"refused"_s)) << why.toStdString();
    EXPECT_EQ(counts(), before);
}

INSTANTIATE_FOR_ENGINES(DataClearing);

} // namespace
