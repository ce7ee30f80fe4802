#include "core/passwords.h"
#include "core/statistics.h"
#include "schema/schemacheck.h"
#include "schema/schemaupgrade.h"
#include "schema/shipped.h"
#include "schema/tables.h"
#include "support/testdatabase.h"

#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

class NewDatabase : public EngineTest
{
protected:
    // Reopens the same database in a second data module.
    std::unique_ptr<Database> reopen(QString* why, SchemaReport* report = nullptr)
    {
        auto other = std::make_unique<Database>(*ini, prompter, clock);
        if (!other->open(scratch->target(), why, report))
            return nullptr;
        return other;
    }

    // Opens the database again, which brings it up from `version`: every step from there reported, the
    // schema sound. Null, with the failure recorded, when it does not open.
    std::unique_ptr<Database> reopenUpgradedFrom(int version);

    // The columns of an index in their order, lower case.
    QStringList indexColumns(const QString& index)
    {
        QStringList names;
        for (const QStringList& row : GetParam() == TestEngine::Sqlite
                ? rows(u"select name from pragma_index_info('"_s % index % u"') order by seqno"_s)
                : rows(u"select a.attname from pg_index i join pg_class c on c.oid = i.indexrelid "
                       "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey) "
                       "where c.relname = '"_s
                    % index % u"' order by array_position(i.indkey, a.attnum)"_s))
            names << row[0].toLower();
        return names;
    }
};

// The steps an upgrade from the version reports, one per version up to the current one.
QStringList upgradeStepsFrom(int version)
{
    QStringList steps;
    for (int v = version; v < CurrentSchemaVersion; ++v)
        steps << u"已将数据库从版本 %1 升级到版本 %2"_s.arg(v).arg(v + 1);
    return steps;
}

std::unique_ptr<Database> NewDatabase::reopenUpgradedFrom(int version)
{
    QString why;
    SchemaReport report;
    auto upgraded = reopen(&why, &report);
    if (!upgraded) {
        ADD_FAILURE() << why.toStdString();
        return nullptr;
    }
    EXPECT_EQ(report.steps, upgradeStepsFrom(version));
    EXPECT_TRUE(checkDatabase(upgraded->connection(), upgraded->dialect()).isEmpty());
    return upgraded;
}

TEST_P(NewDatabase, HoldsTheShippedContents)
{
    EXPECT_EQ(database->schemaVersion(), CurrentSchemaVersion);
    EXPECT_TRUE(checkDatabase(database->connection(), database->dialect()).isEmpty());

    EXPECT_EQ(rows(u"select F_Name, F_Flag, F_xtFlag from OperList"_s).size(), 1);
    const QString adminHash
        = database->queryText(u"select F_PassWord from OperList where F_Name = 'ADMIN'"_s);
    EXPECT_TRUE(verifyPassword(QString(), adminHash));
    EXPECT_FALSE(verifyPassword(u"admin"_s, adminHash));

    EXPECT_EQ(database->queryInt(u"select count(*) from Limits"_s), 36);
    EXPECT_EQ(rows(u"select F_code from Limits where F_flag = false"_s), (QList<QStringList> {{u"105"_s}}));
    QStringList codes;
    for (const QStringList& r : rows(u"select F_code from Limits order by F_code"_s))
        codes << r.first();
    QStringList expected;
    for (auto [group, last] : {std::pair {100, 6}, {200, 10}, {300, 8}, {400, 8}, {500, 4}}) {
        for (int i = 1; i <= last; ++i)
            expected << QString::number(group + i);
    }
    EXPECT_EQ(codes, expected);

    const QList<QStringList> keyValues = rows(u"select F_Value from KeyValue order by F_ID"_s);
    ASSERT_EQ(keyValues.size(), 15);
    EXPECT_EQ(keyValues[0].first(), u"字符项一"_s);
    EXPECT_EQ(keyValues[10].first(), u"日期项三"_s);
    EXPECT_EQ(keyValues[11].first(), u"2"_s);
    EXPECT_EQ(keyValues[13].first(), u"2"_s);

    for (const GridLayoutDef& g : builtinGridLayouts()) {
        SCOPED_TRACE(g.key.toString().toStdString());
        // Stored keys are found in any letter case, and the rows keep the built-in column order.
        const QList<QStringList> stored
            = rows(u"select F_FieldName from cfg_Grid where F_name = :k order by F_Order"_s,
                {{u"k"_s, g.key.toString().toUpper()}});
        ASSERT_EQ(stored.size(), static_cast<qsizetype>(g.columns.size()));
        EXPECT_EQ(stored.first().first(), g.columns.front().fieldName.toString());
        EXPECT_EQ(stored.last().first(), g.columns.back().fieldName.toString());
    }
    EXPECT_EQ(database->queryInt(u"select count(*) from cfg_import where F_tablename = 'T_CLIENT'"_s),
        static_cast<int>(shippedImportMap().size()));
    EXPECT_EQ(database->queryInt(u"select count(*) from SysInfo"_s), 1);
}

TEST_P(NewDatabase, OpeningAgainChangesNothing)
{
    const int gridRows = database->queryInt(u"select count(*) from cfg_Grid"_s);
    QString why;
    SchemaReport report;
    auto again = reopen(&why, &report);
    ASSERT_TRUE(again) << why.toStdString();
    EXPECT_FALSE(report.created);
    EXPECT_EQ(report.fromVersion, CurrentSchemaVersion);
    EXPECT_EQ(again->queryInt(u"select count(*) from cfg_Grid"_s), gridRows);
    EXPECT_EQ(again->queryInt(u"select count(*) from OperList"_s), 1);
}

TEST_P(NewDatabase, RefusesADatabaseOfAnotherProgramOrANewerVersion)
{
    QString why;
    ASSERT_TRUE(
        database->execSql(u"update SchemaInfo set F_version = :v"_s, {{u"v"_s, CurrentSchemaVersion + 1}}));
    EXPECT_FALSE(reopen(&why));
    EXPECT_TRUE(why.contains(u"高于本程序"_s)) << why.toStdString();

    ASSERT_TRUE(database->execSql(u"drop table SchemaInfo"_s));
    EXPECT_FALSE(reopen(&why));
    EXPECT_TRUE(why.contains(u"不是本系统的数据库"_s)) << why.toStdString();
    // Nothing was added to the foreign database.
    EXPECT_EQ(database->queryInt(u"select count(*) from OperList"_s), 1);
    EXPECT_FALSE(checkDatabase(database->connection(), database->dialect()).isEmpty());
}

TEST_P(NewDatabase, CheckFindsMissingShippedRows)
{
    ASSERT_TRUE(database->execSql(u"delete from Limits where F_code = '304'"_s));
    ASSERT_TRUE(database->execSql(u"delete from cfg_Grid where F_name = 'awokegl2'"_s));
    const QStringList problems = checkDatabase(database->connection(), database->dialect());
    EXPECT_EQ(problems.size(), 2) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.join(u'\n').contains(u"304"_s));
    EXPECT_TRUE(problems.join(u'\n').contains(u"awokegl2"_s));
}

// A database of version 1 has no row versions: it is brought up to date in one transaction, its
// rows starting at version 0, or left as it was when a step fails.
TEST_P(NewDatabase, UpgradesAVersionOneDatabaseInOneTransaction)
{
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('K1', '甲')"_s));
    auto dropRowVersions = [&](QStringView table) {
        for (const ColumnDef& c : rowVersionColumns())
            ASSERT_TRUE(database->execSql(u"alter table "_s % table % u" drop column "_s % c.name));
    };
    for (const QStringView table : versionedTables()) {
        if (table != u"t_code")
            dropRowVersions(table);
    }
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 1"_s));

    // t_code still has its columns, so adding them fails at the last table.
    QString why;
    EXPECT_FALSE(reopen(&why));
    EXPECT_TRUE(why.contains(u"未作任何改动"_s)) << why.toStdString();
    const QStringList problems = checkDatabase(database->connection(), database->dialect());
    EXPECT_TRUE(problems.contains(
        u"数据库版本为 1，本程序需要版本 %1（可用 quimbrel-admin init 升级）。"_s.arg(CurrentSchemaVersion)));
    EXPECT_TRUE(problems.contains(u"数据表 t_client 缺少字段 F_version"_s))
        << problems.join(u'\n').toStdString();
    EXPECT_TRUE(problems.contains(u"数据表 t_WXrec 缺少字段 F_changedAt"_s));

    dropRowVersions(u"t_code");
    SchemaReport report;
    auto upgraded = reopen(&why, &report);
    ASSERT_TRUE(upgraded) << why.toStdString();
    EXPECT_EQ(report.fromVersion, 1);
    EXPECT_EQ(report.toVersion, CurrentSchemaVersion);
    EXPECT_EQ(report.steps, upgradeStepsFrom(1));
    EXPECT_TRUE(checkDatabase(upgraded->connection(), upgraded->dialect()).isEmpty());
    EXPECT_EQ(rows(u"select F_code, F_version, F_changedBy from t_client"_s),
        (QList<QStringList> {{u"K1"_s, u"0"_s, u""_s}}));
    // The version cannot be left empty.
    EXPECT_FALSE(upgraded->execSql(u"update t_client set F_version = null"_s));
}

// Version 3 adds the reminders' indexes on the maintenance flags with the due date.
TEST_P(NewDatabase, UpgradesAVersionTwoDatabaseWithTheReminderIndexes)
{
    const QString indexNames = GetParam() == TestEngine::Sqlite
        ? u"select name from sqlite_master where type = 'index' and name in ('ix_client_due', 'ix_wxrec_due') order by name"_s
        : u"select indexname from pg_indexes where indexname in ('ix_client_due', 'ix_wxrec_due') order by indexname"_s;
    const QList<QStringList> expected {{u"ix_client_due"_s}, {u"ix_wxrec_due"_s}};
    EXPECT_EQ(rows(indexNames), expected);
    ASSERT_TRUE(database->execSql(u"drop index ix_client_due"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 2"_s));

    auto upgraded = reopenUpgradedFrom(2);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(rows(indexNames), expected);
    EXPECT_EQ(upgraded->schemaVersion(), CurrentSchemaVersion);
}

// Version 4 renews the search index's update trigger: the index still follows every change of a
// searched text, and a change of other fields leaves the customer findable.
TEST_P(NewDatabase, UpgradesAVersionThreeDatabaseAndTheSearchStillFollowsChanges)
{
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('K1', '上海浦东客户')"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 3"_s));
    auto upgraded = reopenUpgradedFrom(3);
    ASSERT_TRUE(upgraded);

    auto found = [&](const QString& text) {
        SqlParams params;
        const QString condition
            = upgraded->dialect().searchCondition(u"F_name"_s, text, false, u"p"_s, params);
        return upgraded->queryText(u"select F_code from t_client where "_s % condition, params);
    };
    ASSERT_TRUE(upgraded->execSql(u"update t_client set F_code = 'K2'"_s));
    EXPECT_EQ(found(u"浦东客"_s), u"K2"_s);
    ASSERT_TRUE(upgraded->execSql(u"update t_client set F_name = '北京朝阳客户'"_s));
    EXPECT_EQ(found(u"浦东客"_s), QString());
    EXPECT_EQ(found(u"朝阳客"_s), u"K2"_s);
}

// Version 5 adds the statistics' index.
TEST_P(NewDatabase, UpgradesAnOlderDatabaseWithTheStatisticsIndex)
{
    const QString indexNames = GetParam() == TestEngine::Sqlite
        ? u"select name from sqlite_master where type = 'index' and name = :n"_s
        : u"select indexname from pg_indexes where indexname = :n"_s;
    const QList<QStringList> expected {{u"ix_client_stats"_s}};
    EXPECT_EQ(rows(indexNames, {{u"n"_s, u"ix_client_stats"_s}}), expected);
    ASSERT_TRUE(database->execSql(u"drop index ix_client_stats"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 4"_s));

    auto upgraded = reopenUpgradedFrom(4);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(rows(indexNames, {{u"n"_s, u"ix_client_stats"_s}}), expected);
}

// Version 10 widens the indexes of the columns that the totals group by with the conditions and the
// summed columns, and drops the salesman's totals index of version 9, which the salesman's index covers.
TEST_P(NewDatabase, UpgradesAVersionNineDatabaseWithTheTotalsIndexes)
{
    ASSERT_TRUE(database->execSql(u"drop index ix_client_maker"_s));
    ASSERT_TRUE(database->execSql(u"create index ix_client_maker on t_client (F_maker, F_useFlag)"_s));
    ASSERT_TRUE(database->execSql(u"create index ix_client_maker_totals on t_client (F_maker, F_useFlag, "
                                  "F_IFshoukuan, F_buyDate, F_amount)"_s));
    ASSERT_TRUE(
        database->execSql(u"insert into t_client (F_code, F_maker, F_amount) values ('K1', '张三', 2)"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 9"_s));

    auto upgraded = reopenUpgradedFrom(9);
    ASSERT_TRUE(upgraded);
    EXPECT_TRUE(indexColumns(u"ix_client_maker_totals"_s).isEmpty());
    const QStringList totalsColumns {u"f_useflag"_s, u"f_ifshoukuan"_s, u"f_buydate"_s, u"f_amount"_s,
        u"f_price"_s, u"f_totalprice"_s, u"f_shoukuan"_s, u"f_erfukuan"_s, u"f_htweikuan"_s};
    for (const auto& dimension : totalsDimensions()) {
        const QString& column = dimension.second;
        const QString index = u"ix_client_"_s % column.mid(2).toLower();
        SCOPED_TRACE(index.toStdString());
        EXPECT_EQ(indexColumns(index), QStringList {column.toLower()} + totalsColumns);
    }
    EXPECT_EQ(upgraded->queryInt(u"select sum(F_amount) from t_client where F_maker = '张三'"_s), 2);
}

// Version 6 gives each chart column an index with the use flag; the column indexes of version 1 become
// ones of the same name with more columns (F_ID before the use flag since version 10).
TEST_P(NewDatabase, UpgradesAVersionFiveDatabaseWithTheChartIndexes)
{
    ASSERT_TRUE(database->execSql(u"drop index ix_client_type"_s));
    ASSERT_TRUE(database->execSql(u"create index ix_client_type on t_client (F_type)"_s));
    ASSERT_TRUE(database->execSql(u"drop index ix_client_addgooda"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 5"_s));

    auto upgraded = reopenUpgradedFrom(5);
    ASSERT_TRUE(upgraded);
    // The type's index has the totals' columns behind these since version 10; the other chart columns'
    // have F_ID after the column.
    EXPECT_EQ(indexColumns(u"ix_client_type"_s).mid(0, 2), (QStringList {u"f_type"_s, u"f_useflag"_s}));
    EXPECT_EQ(
        indexColumns(u"ix_client_addgooda"_s), (QStringList {u"f_addgooda"_s, u"f_id"_s, u"f_useflag"_s}));
}

// Version 7 adds the index of one- and two-character searches and the serial number's index, and
// indexes the customers already there.
TEST_P(NewDatabase, UpgradesAVersionSixDatabaseAndFindsItsCustomersByOneCharacter)
{
    const bool sqlite = GetParam() == TestEngine::Sqlite;
    if (sqlite) {
        for (const QString& drop : {u"drop trigger client_short_ai"_s, u"drop trigger client_short_ad"_s,
                 u"drop trigger client_short_au"_s, u"drop table client_short"_s,
                 u"drop index ix_client_jscode"_s})
            ASSERT_TRUE(database->execSql(drop));
    }
    ASSERT_TRUE(database->execSql(
        u"insert into t_client (F_code, F_name, F_JScode) values ('K1', '上海浦东客户', 'SN001')"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 6"_s));
    auto upgraded = reopenUpgradedFrom(6);
    ASSERT_TRUE(upgraded);
    for (const QString& text : {u"浦"_s, u"浦东"_s, u"户"_s}) {
        SqlParams params;
        const QString condition
            = upgraded->dialect().searchCondition(u"F_name"_s, text, false, u"p"_s, params);
        EXPECT_EQ(upgraded->queryText(u"select F_code from t_client where "_s % condition, params), u"K1"_s)
            << text.toStdString();
    }
    if (sqlite) {
        EXPECT_EQ(
            upgraded->queryInt(u"select count(*) from sqlite_master where name = 'ix_client_jscode'"_s), 1);
        ASSERT_TRUE(upgraded->execSql(u"insert into t_client (F_code, F_name) values ('K2', '浦西')"_s));
        EXPECT_EQ(
            upgraded->queryInt(u"select count(*) from client_short where client_short match '浦*'"_s), 2);
    }
}

// Version 8 adds the indexes that sort the customer list by its number and date columns; the purchase
// date's and the switches' indexes of version 1 are made again with F_ID.
TEST_P(NewDatabase, UpgradesAVersionSevenDatabaseWithTheListsSortIndexes)
{
    ASSERT_TRUE(database->execSql(u"drop index ix_client_sort_totalprice"_s));
    ASSERT_TRUE(database->execSql(u"drop index ix_client_buydate"_s));
    ASSERT_TRUE(database->execSql(u"create index ix_client_buydate on t_client (F_buyDate)"_s));
    ASSERT_TRUE(database->execSql(u"drop index ix_client_switches"_s));
    ASSERT_TRUE(database->execSql(
        u"create index ix_client_switches on t_client (F_useFlag, F_IFshoukuan, F_code)"_s));
    ASSERT_TRUE(database->execSql(u"update SchemaInfo set F_version = 7"_s));

    auto upgraded = reopenUpgradedFrom(7);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(indexColumns(u"ix_client_sort_totalprice"_s), (QStringList {u"f_totalprice"_s, u"f_id"_s}));
    EXPECT_EQ(indexColumns(u"ix_client_buydate"_s), (QStringList {u"f_buydate"_s, u"f_id"_s}));
    EXPECT_EQ(indexColumns(u"ix_client_switches"_s),
        (QStringList {u"f_useflag"_s, u"f_ifshoukuan"_s, u"f_code"_s, u"f_id"_s}));
}

// Version 10 orders the customer list's text columns by index: a new index for the columns without
// one, and F_ID added to the two gift columns' chart indexes and to the single-column ones of version 1. The
// serial number's index is the server's alone: SQLite's search index on it gives the same order.
TEST_P(NewDatabase, UpgradesAVersionNineDatabaseWithTheTextColumnsSortIndexes)
{
    const bool sqlite = GetParam() == TestEngine::Sqlite;
    for (const QString& sql : {u"drop index ix_client_sort_zf1"_s, u"drop index ix_client_sort_type"_s,
             u"drop index ix_client_addgooda"_s,
             u"create index ix_client_addgooda on t_client (F_AddgoodA, F_useFlag)"_s,
             u"drop index ix_client_name"_s, u"create index ix_client_name on t_client (F_name)"_s,
             u"update SchemaInfo set F_version = 9"_s})
        ASSERT_TRUE(database->execSql(sql)) << sql.toStdString();
    if (!sqlite) {
        ASSERT_TRUE(database->execSql(u"drop index ix_client_sort_jscode"_s));
    }

    auto upgraded = reopenUpgradedFrom(9);
    ASSERT_TRUE(upgraded);
    EXPECT_EQ(indexColumns(u"ix_client_sort_zf1"_s), (QStringList {u"f_zf1"_s, u"f_id"_s}));
    EXPECT_EQ(indexColumns(u"ix_client_sort_type"_s), (QStringList {u"f_type"_s, u"f_id"_s}));
    EXPECT_EQ(
        indexColumns(u"ix_client_addgooda"_s), (QStringList {u"f_addgooda"_s, u"f_id"_s, u"f_useflag"_s}));
    EXPECT_EQ(indexColumns(u"ix_client_name"_s), (QStringList {u"f_name"_s, u"f_id"_s}));
    EXPECT_EQ(indexColumns(u"ix_client_sort_jscode"_s),
        sqlite ? QStringList() : (QStringList {u"f_jscode"_s, u"f_id"_s}));
}

INSTANTIATE_FOR_ENGINES(NewDatabase);

// Creation is one transaction: when a step fails, the database is left as empty as it was.
class FailedCreation : public ::testing::TestWithParam<TestEngine>
{
};

TEST_P(FailedCreation, LeavesNothingBehind)
{
    ScratchDatabase scratch(GetParam());
    if (!scratch.problem().isEmpty()) {
        if (GetParam() == TestEngine::Postgres
            && qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") != 1)
            GTEST_SKIP() << scratch.problem().toStdString();
        FAIL() << scratch.problem().toStdString();
    }
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    ScriptedPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget raw = scratch.target();
    raw.upgradeSchema = false;
    QString why;
    ASSERT_TRUE(database.open(raw, &why)) << why.toStdString();
    // A view takes the name of the last index, so creation fails at its very end.
    ASSERT_TRUE(database.execSql(u"create view ix_cfgimport_table as select 1 as x"_s));
    database.close();

    EXPECT_FALSE(database.open(scratch.target(), &why));
    EXPECT_TRUE(why.contains(u"未作任何改动"_s)) << why.toStdString();
    ASSERT_TRUE(database.open(raw, &why)) << why.toStdString();
    EXPECT_TRUE(database.dialect().existingTables(database.connection()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Engines, FailedCreation, ::testing::Values(TestEngine::Sqlite, TestEngine::Postgres), engineName);

} // namespace
