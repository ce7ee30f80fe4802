#include "core/clientlist.h"
#include "schema/dialect.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// Customers whose texts share characters in many ways: one and two characters at the start, inside and
// at the end of a text, a character outside the basic plane, letters in both cases, spaces and
// punctuation, a field left empty or NULL.
struct Customer {
    QVariant name, address, phone, memo;
};

const QVariant none(QMetaType(QMetaType::QString));

const QList<Customer> customers {
    {u"欧阳娜"_s, u"北京市朝阳区"_s, u"010-1234"_s, u"王伟来电"_s},
    {u"王伟"_s, u"上海市"_s, u"13812345678"_s, none},
    {u"张𬍤伟"_s, u"𬍤山路1号"_s, u"021"_s, u"已回访, 王 伟"_s},
    {u"Wang Wei 王"_s, u"广州"_s, none, u"abc"_s},
    {u"欧"_s, u""_s, u""_s, u""_s},
    {none, u"欧阳路12号"_s, u"12"_s, u"𬍤"_s},
};

// The fields searched anywhere in the text: two with the index of short texts, a number without it.
const QStringList fields {u"F_name"_s, u"F_buyAddress"_s, u"F_phone"_s, u"F_memo1"_s};

QVariant fieldOf(const Customer& c, const QString& field)
{
    const QList<QVariant> values {c.name, c.address, c.phone, c.memo};
    return values[fields.indexOf(field)];
}

class SearchIndex : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int i = 0; i < customers.size(); ++i)
            ASSERT_NO_FATAL_FAILURE(insert(customers[i], i + 1));
    }

    void insert(const Customer& c, int number)
    {
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_buyAddress, F_phone, F_memo1) "
                              "values (:code, :name, :address, :phone, :memo)"_s,
                {{u"code"_s, u"K%1"_s.arg(number)}, {u"name"_s, c.name}, {u"address"_s, c.address},
                    {u"phone"_s, c.phone}, {u"memo"_s, c.memo}}));
    }

    // The codes of the customers whose field holds the text, by a plain reading of every row.
    static QStringList scanned(const QList<Customer>& all, const QString& field, const QString& text)
    {
        QStringList codes;
        for (int i = 0; i < all.size(); ++i) {
            const QVariant v = fieldOf(all[i], field);
            if (!v.isNull() && v.toString().contains(text, Qt::CaseInsensitive))
                codes << u"K%1"_s.arg(i + 1);
        }
        return codes;
    }

    QStringList codesWhere(const QString& condition, const SqlParams& params)
    {
        QStringList codes;
        for (const QStringList& row :
            rows(u"select F_code from t_client where "_s % condition % u" order by F_ID"_s, params))
            codes << row.first();
        return codes;
    }

    // Every form of the search's condition, each of which must find the same customers.
    QList<std::pair<const char*, QString>> forms(const QString& field, const QString& text, SqlParams& params)
    {
        const SearchPlan plan = database->dialect().searchPlan(field, text, false, u"s"_s, params);
        QList<std::pair<const char*, QString>> all {{"through the index", plan.condition}};
        if (!plan.memberCondition.isEmpty())
            all.append({"as members of the matches", plan.memberCondition});
        if (!plan.rowCondition.isEmpty())
            all.append({"checked row by row", plan.rowCondition});
        return all;
    }

    void expectFoundAsScanned(const QList<Customer>& all, const QStringList& texts)
    {
        for (const QString& field : fields) {
            for (const QString& text : texts) {
                SCOPED_TRACE(QString(field % u" contains \""_s % text % u'"').toStdString());
                SqlParams params;
                for (const auto& [how, condition] : forms(field, text, params)) {
                    SCOPED_TRACE(how);
                    EXPECT_EQ(codesWhere(condition, params), scanned(all, field, text));
                }
            }
        }
    }
};

const QStringList texts {u"欧"_s, u"王"_s, u"伟"_s, u"𬍤"_s, u"王伟"_s, u"张𬍤"_s, u"𬍤伟"_s,
    u"欧阳"_s, u"欧阳娜"_s, u"张𬍤伟"_s, u"𬍤山路"_s, u"w"_s, u"WA"_s, u"wAn"_s, u"市"_s, u"1"_s,
    u"12"_s, u"123"_s, u" "_s, u", "_s, u"王 伟"_s, u"号"_s, u"x"_s, u"-"_s};

TEST_P(SearchIndex, FindsWhatAPlainScanFindsForTextsOfEveryLength)
{
    expectFoundAsScanned(customers, texts);

    // The list as the main window builds it, stopped and paid customers included.
    for (const QString& text : {u"欧"_s, u"王伟"_s, u"𬍤"_s, u"欧阳娜"_s}) {
        SCOPED_TRACE(text.toStdString());
        ClientListFilter filter;
        filter.searchField = 0;
        filter.searchText = text;
        filter.includeStopped = filter.includePaid = true;
        const SqlStatement s = buildClientListStatement(filter, *database);
        QStringList codes;
        for (const QStringList& row :
            rows(u"select F_code from ("_s % s.sql % u") q order by F_ID"_s, s.params))
            codes << row.first();
        EXPECT_EQ(codes, scanned(customers, u"F_name"_s, text));
    }
}

TEST_P(SearchIndex, FollowsEveryChangeOfTheSearchedTexts)
{
    QList<Customer> all = customers;
    ASSERT_TRUE(
        database->execSql(u"update t_client set F_name = '欧阳锋', F_memo1 = null where F_code = 'K2'"_s));
    all[1].name = u"欧阳锋"_s;
    all[1].memo = none;
    ASSERT_TRUE(database->execSql(u"update t_client set F_buyAddress = '王府井' where F_code = 'K6'"_s));
    all[5].address = u"王府井"_s;
    ASSERT_TRUE(database->execSql(u"delete from t_client where F_code = 'K1'"_s));
    all[0] = Customer {none, none, none, none};
    // A change of other fields leaves the customer as it was found.
    ASSERT_TRUE(
        database->execSql(u"update t_client set F_code = 'K3', F_type = '商用' where F_code = 'K3'"_s));
    expectFoundAsScanned(
        all, {u"欧"_s, u"王"_s, u"伟"_s, u"王伟"_s, u"欧阳"_s, u"阳锋"_s, u"府"_s, u"𬍤"_s});
}

// A bulk insert sets the triggers aside and indexes what it inserted in one pass afterwards.
TEST_P(SearchIndex, ABulkInsertFillsTheIndexInOnePass)
{
    const SqlDialect& dialect = database->dialect();
    const int lastId = database->queryInt(u"select max(F_ID) from t_client"_s);
    for (const QString& trigger : dialect.searchIndexInsertTriggers())
        ASSERT_TRUE(database->execSql(u"drop trigger "_s % trigger));
    const QList<Customer> added {
        {u"欧阳修"_s, u"滁州"_s, u"0550"_s, u"醉翁亭"_s}, {u"王安石"_s, u"临川"_s, u"12"_s, u"变法"_s}};
    for (int i = 0; i < added.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(insert(added[i], customers.size() + i + 1));
    for (const QString& fill : dialect.searchIndexFillStatements())
        ASSERT_TRUE(database->execSql(fill, {{u"fromId"_s, lastId}}));
    for (const QString& statement : dialect.searchIndexStatements()) {
        for (const QString& trigger : dialect.searchIndexInsertTriggers()) {
            if (statement.startsWith(u"CREATE TRIGGER "_s % trigger % u' ')) {
                ASSERT_TRUE(database->execSql(statement));
            }
        }
    }
    insert({u"欧阳询"_s, none, none, none}, customers.size() + added.size() + 1);
    const QList<Customer> all = customers + added + QList<Customer> {{u"欧阳询"_s, none, none, none}};
    expectFoundAsScanned(all, {u"欧"_s, u"欧阳"_s, u"欧阳修"_s, u"王"_s, u"安石"_s, u"12"_s, u"翁"_s});
}

INSTANTIATE_FOR_ENGINES(SearchIndex);

} // namespace
