#include "core/clientrenumbering.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

const QStringList recordTables {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s};

class ClientRenumbering : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Customer 12 has the code customer 7 is about to get; 21 and 22 share a code (once in
        // another letter case); 20 is numbered already.
        const QList<std::pair<qint64, QString>> clients {{7, u"B-1"_s}, {12, u"00000007"_s},
            {20, u"00000020"_s}, {21, u"shared"_s}, {22, u"SHARED"_s}, {23, QString()},
            {12345678, u"it's 100%"_s}, {123456789, u"Y"_s}};
        for (const auto& [id, code] : clients)
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_ID, F_code, F_name) values (:id, :code, :name)"_s,
                {{u"id"_s, id}, {u"code"_s, code}, {u"name"_s, QString(u"客户"_s % QString::number(id))}}));
        // Each record as (its customer's F_ID as written, its code) and where it must end up.
        const QList<std::tuple<qint64, QString>> records {
            {7, u"B-1"_s}, // its customer's new code
            {12, u"00000007"_s}, // follows customer 12, not the customer who now has 00000007
            {99, u"b-1"_s}, // the one customer with that code, whatever F_mainID says
            {22, u"Shared"_s}, // a shared code: the customer it names
            {5, u"SHARED"_s}, // a shared code naming neither: stays
            {23, QString()}, // no code: stays
            {0, u"ORPHAN"_s}, // nobody's code: stays
            {20, u"00000020"_s}, // already right
            {123456789, u"Y"_s},
        };
        for (const QString& table : recordTables) {
            for (const auto& [mainId, code] : records)
                ASSERT_TRUE(database->execSql(u"insert into "_s % table
                        % u" (F_mainID, F_cltcode, F_cltName) values (:id, :code, '客户')"_s,
                    {{u"id"_s, mainId}, {u"code"_s, code}}));
        }
        clock.setNow(QDateTime(QDate(2024, 6, 1), QTime(8, 0, 0)));
        database->login().currentOperator = u"李四"_s;
    }

    // "code/version/changedBy" of every row, in F_ID order.
    QStringList state(const QString& table)
    {
        const QString code = table == u"t_client"_s ? u"F_code"_s : u"F_cltcode"_s;
        QStringList out;
        for (const QStringList& r :
            rows(u"select "_s % code % u", F_version, F_changedBy from "_s % table % u" order by F_ID"_s))
            out << r.join(u'/');
        return out;
    }

    QList<QStringList> everything()
    {
        QList<QStringList> all {state(u"t_client"_s)};
        for (const QString& table : recordTables)
            all << state(table);
        all << QStringList {QString::number(database->queryInt(u"select count(*) from LogRec"_s))};
        return all;
    }
};

TEST(RenumberedClientCode, PadsToEightDigitsAndNeverCutsLongerKeys)
{
    EXPECT_EQ(renumberedClientCode(7), u"00000007"_s);
    EXPECT_EQ(renumberedClientCode(12345678), u"12345678"_s);
    EXPECT_EQ(renumberedClientCode(123456789), u"123456789"_s);
}

TEST_P(ClientRenumbering, GivesEveryCustomerItsKeyAsCodeAndCarriesTheRecords)
{
    QList<std::pair<qint64, qint64>> seen;
    const RenumberResult result = renumberClients(
        *database,
        [&](qint64 done, qint64 total) {
            seen << std::pair {done, total};
            return true;
        },
        4);
    ASSERT_EQ(result.outcome, RenumberResult::Outcome::Done) << result.error.toStdString();

    EXPECT_EQ(state(u"t_client"_s),
        (QStringList {u"00000007/1/李四"_s, u"00000012/1/李四"_s, u"00000020/0/"_s, u"00000021/1/李四"_s,
            u"00000022/1/李四"_s, u"00000023/1/李四"_s, u"12345678/1/李四"_s, u"123456789/1/李四"_s}));
    const QStringList recordsAfter {u"00000007/1/李四"_s, u"00000012/1/李四"_s, u"00000007/1/李四"_s,
        u"00000022/1/李四"_s, u"SHARED/0/"_s, u"/0/"_s, u"ORPHAN/0/"_s, u"00000020/0/"_s,
        u"123456789/1/李四"_s};
    for (const QString& table : recordTables)
        EXPECT_EQ(state(table), recordsAfter) << table.toStdString();
    EXPECT_EQ(result.clients, 7);
    EXPECT_EQ(result.records, 3 * 5);
    EXPECT_EQ(rows(u"select F_changedAt from t_client where F_ID = 7"_s).value(0).value(0),
        u"2024-06-01 08:00:00"_s);
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType from LogRec"_s).value(0),
        (QStringList {u"李四"_s, u"重新生成户口编号！"_s}));

    // Told before the first batch and after each: 9 rows in batches of 4 per record table, 8 customers.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), (std::pair<qint64, qint64> {0, 35}));
    EXPECT_EQ(seen.last(), (std::pair<qint64, qint64> {35, 35}));
    EXPECT_EQ(seen.size(), 1 + 3 * 3 + 2);
    for (int i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].first, seen[i - 1].first);
}

TEST_P(ClientRenumbering, CancelledAtAnyPointLeavesEverythingAsItWas)
{
    const QList<QStringList> before = everything();
    // Cancelled in the records, and in the customers after some of them have their new codes.
    for (const qint64 stopAt : {6, 31}) {
        const RenumberResult result = renumberClients(
            *database, [&](qint64 done, qint64) { return done < stopAt; }, 3);
        EXPECT_EQ(result.outcome, RenumberResult::Outcome::Cancelled);
        EXPECT_EQ(everything(), before) << "cancelled at " << stopAt;
    }
    // And the database still takes the renumbering afterwards.
    EXPECT_EQ(renumberClients(*database, {}).outcome, RenumberResult::Outcome::Done);
}

TEST_P(ClientRenumbering, AnEmptyArchiveIsDoneAtOnce)
{
    for (const QString& table : recordTables)
        ASSERT_TRUE(database->execSql(u"delete from "_s % table));
    ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
    const RenumberResult result = renumberClients(*database, {});
    EXPECT_EQ(result.outcome, RenumberResult::Outcome::Done) << result.error.toStdString();
    EXPECT_EQ(result.clients, 0);
}

INSTANTIATE_FOR_ENGINES(ClientRenumbering);

} // namespace
