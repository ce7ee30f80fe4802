/*
 * Tests the customer-list code against a seeded database, with each case run once per engine:
 * building the filtered list statement, the search-field and category lists, deleting a customer
 * with its records, clearing empty customers and limiting any statement to one operator. SetUp
 * adds seven customers whose codes, letter case, quotes, percent and underscore signs and stopped
 * and paid flags are chosen so that each case below tells one rule apart. It also adds two t_code
 * entries. The names helper runs a built statement and returns the first column in F_ID order,
 * which is also insertion order.
 */
#include "core/clientlist.h"
#include "support/testdatabase.h"

using namespace Qt::StringLiterals;

namespace
{

class ClientList : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skipped or fatally failed base setup leaves nothing to seed, so the inserts are not
        // tried.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A field left as {} is not set. The fourth customer has an empty code and the last a null
        // string code, so code searches can tell the two apart. The second customer is stopped,
        // the third paid and the sixth both.
        struct Row {
            QVariant code, name, emp, type, address, goodA, goodB, yqsg, memo;
            bool stopped, paid;
        };
        const QList<Row> customers {
            {u"00000001"_s, u"上海浦东客户"_s, u"张三"_s, u"商用"_s, u"浦东新区"_s, u"空调"_s, {}, u"李四"_s,
                {}, false, false},
            {u"00000002"_s, u"北京客户 O'Brien"_s, u"王五"_s, u"家用"_s, {}, {}, {}, {}, {}, true, false},
            {u"00000003"_s, u"50% 折扣_客户"_s, u"张三"_s, u"商用"_s, {}, {}, u"空调"_s, {}, {}, false, true},
            {u""_s, u"无编号客户"_s, u"张三"_s, u""_s, {}, {}, {}, {}, {}, false, false},
            {u"KH0001"_s, u"abc Def"_s, u"王五"_s, {}, {}, {}, {}, {}, u"重要客户备注"_s, false, false},
            {u"00000006"_s, u"ABC def 上海"_s, u"王五"_s, {}, {}, {}, {}, {}, {}, true, true},
            {QVariant(QMetaType(QMetaType::QString)), u"空代码"_s, u"王五"_s, {}, {}, {}, {}, {}, {}, false,
                false},
        };
        for (const Row& r : customers) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_empName, F_type, F_buyAddress, F_AddGoodA, "
                "F_AddGoodB, F_YQSGemp, F_memo1, F_useFlag, F_IFshoukuan) values (:code, :name, :emp, "
                ":type, :address, :a, :b, :yqsg, :memo, :stopped, :paid)"_s,
                {{u"code"_s, r.code}, {u"name"_s, r.name}, {u"emp"_s, r.emp}, {u"type"_s, r.type},
                    {u"address"_s, r.address}, {u"a"_s, r.goodA}, {u"b"_s, r.goodB}, {u"yqsg"_s, r.yqsg},
                    {u"memo"_s, r.memo}, {u"stopped"_s, r.stopped}, {u"paid"_s, r.paid}}));
        }
        // These t_code entries hold the same gift and staff names that the first customer carries.
        ASSERT_TRUE(database->execSql(
            u"insert into t_code (F_type, F_name) values ('addgood', '空调'), ('ERSGemp', '李四')"_s));
    }

    // The statement is wrapped as a subquery so the order is by F_ID whatever order it uses
    // itself, and its own bound parameters are passed on.
    QStringList names(const ClientListFilter& filter)
    {
        const SqlStatement s = buildClientListStatement(filter, *database);
        QStringList result;
        for (const QStringList& row :
            rows(u"select F_name from ("_s + s.sql + u") q order by F_ID"_s, s.params))
            result << row.first();
        return result;
    }
};

TEST_P(ClientList, StatementFollowsSearchSwitchesCategoryAndOperator)
{
    struct Case {
        const char* what;
        ClientListFilter filter;
        QStringList expected;
    };
    // Both switches default to true here, unlike a default ClientListFilter, which the first case
    // shows leaves stopped and paid customers out.
    auto f = [](int field, const QString& text, bool stopped = true, bool paid = true) {
        ClientListFilter filter;
        filter.searchField = field;
        filter.searchText = text;
        filter.includeStopped = stopped;
        filter.includePaid = paid;
        return filter;
    };
    // includeStopped keeps its default, so stopped customers stay out of every category case and
    // only paid ones can be let in.
    auto category = [](int kind, const QString& name, bool paid = false) {
        ClientListFilter filter;
        filter.categoryKind = kind;
        filter.allCategories = false;
        filter.category = name;
        filter.includePaid = paid;
        return filter;
    };
    // With seeAllClients off, only 张三's customers are listed. The default switches still drop his
    // paid customer 50% 折扣_客户, which leaves two.
    ClientListFilter own;
    own.seeAllClients = false;
    own.curOper = u"张三"_s;

    // Default switches: 北京客户 (stopped), 50% 折扣_客户 (paid) and ABC def 上海 (both) drop out, which
    // leaves four. Searches of two and of three characters are both checked, and ', % and _ must
    // match only themselves. Code search matches from the start: 0000000 finds 00000001, 2, 3 and
    // 6 but not KH0001.
    const QList<Case> cases {
        {"switches clear: stopped and paid left out", ClientListFilter {},
            {u"上海浦东客户"_s, u"无编号客户"_s, u"abc Def"_s, u"空代码"_s}},
        {"stopped included", f(-1, {}, true, false),
            {u"上海浦东客户"_s, u"北京客户 O'Brien"_s, u"无编号客户"_s, u"abc Def"_s, u"空代码"_s}},
        {"no field chosen: text ignored", f(-1, u"nothing matches this"_s, false, false),
            {u"上海浦东客户"_s, u"无编号客户"_s, u"abc Def"_s, u"空代码"_s}},
        {"two characters scan", f(0, u"上海"_s), {u"上海浦东客户"_s, u"ABC def 上海"_s}},
        {"three characters use the index", f(0, u"浦东客"_s), {u"上海浦东客户"_s}},
        {"letter case ignored", f(0, u"ABC"_s), {u"abc Def"_s, u"ABC def 上海"_s}},
        {"quote literal", f(0, u"o'brien"_s), {u"北京客户 O'Brien"_s}},
        {"percent literal, indexed", f(0, u"50%"_s), {u"50% 折扣_客户"_s}},
        {"percent literal, short", f(0, u"%"_s), {u"50% 折扣_客户"_s}},
        {"underscore literal", f(0, u"_"_s), {u"50% 折扣_客户"_s}},
        {"very long text finds nothing", f(0, QString(3000, u'长')), {}},
        {"code with empty text: every customer with a code", f(1, {}),
            {u"上海浦东客户"_s, u"北京客户 O'Brien"_s, u"50% 折扣_客户"_s, u"无编号客户"_s, u"abc Def"_s,
                u"ABC def 上海"_s}},
        {"code matches from the start", f(1, u"0000000"_s),
            {u"上海浦东客户"_s, u"北京客户 O'Brien"_s, u"50% 折扣_客户"_s, u"ABC def 上海"_s}},
        {"code does not match inside", f(1, u"0001"_s), {}},
        {"gift name in either gift", f(6, u"空调"_s), {u"上海浦东客户"_s, u"50% 折扣_客户"_s}},
        {"address contains", f(2, u"新区"_s), {u"上海浦东客户"_s}},
        {"notes contain, short and indexed", f(13, u"重要客"_s), {u"abc Def"_s}},
        {"own customers only", own, {u"上海浦东客户"_s, u"无编号客户"_s}},
        {"category type", category(0, u"商用"_s), {u"上海浦东客户"_s}},
        {"category type with paid", category(0, u"商用"_s, true), {u"上海浦东客户"_s, u"50% 折扣_客户"_s}},
        {"category gift in either field", category(2, u"空调"_s, true),
            {u"上海浦东客户"_s, u"50% 折扣_客户"_s}},
        {"category staff of either phase", category(4, u"李四"_s), {u"上海浦东客户"_s}},
        {"category with a quote", category(0, u"O'Brien"_s), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty-text code case keeps the empty code of 无编号客户 but leaves out the null code of
        // 空代码.
        EXPECT_EQ(names(c.filter), c.expected);
    }
    // No case, the 3000-character search included, may leave a message for the user.
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(ClientList, SearchFieldsAndCategoryLists)
{
    // With true the list has 15 fields and ends with the staff caption. With false it has 14.
    EXPECT_EQ(clientSearchFields(true).size(), 15);
    EXPECT_EQ(clientSearchFields(true).last().caption, u"业 务 员"_s);
    EXPECT_EQ(clientSearchFields(false).size(), 14);

    const QList<ClientCategoryKind> kinds = clientCategoryKinds();
    ASSERT_EQ(kinds.size(), 8);
    // Each kind carries its own list statement, which is run as given and read by its first
    // column.
    auto list = [&](int kind) {
        QStringList result;
        for (const QStringList& row : rows(kinds[kind].listStatement.sql, kinds[kind].listStatement.params))
            result << row.first();
        return result;
    };
    // Types of customers in use (stopped ones left out), blank ones left out.
    EXPECT_EQ(list(0), QStringList {u"商用"_s});
    // 空调 and 李四 each appear just once, although both are in t_code and on the first customer.
    EXPECT_EQ(list(2), QStringList {u"空调"_s});
    EXPECT_EQ(list(4), QStringList {u"李四"_s});
}

TEST_P(ClientList, DeletingACustomerTakesItsRecordsAndNothingElse)
{
    // The table is emptied so the four customers added below are the only ones.
    ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
    auto addClient = [&](const QString& code) {
        database->execSql(u"insert into t_client (F_code, F_name) values (:c, :c)"_s, {{u"c"_s, code}});
        // The highest F_ID is taken as the key of the customer just added.
        return database->queryInt(u"select max(F_ID) from t_client"_s);
    };
    auto addRecords = [&](int mainId, const QString& code) {
        // One record per table, so each customer gets three.
        for (const QString& t : {u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s})
            database->execSql(u"insert into "_s + t + u" (F_mainID, F_cltcode) values (:m, :c)"_s,
                {{u"m"_s, mainId}, {u"c"_s, code}});
    };
    const int shared1 = addClient(u"X"_s);
    const int shared2 = addClient(u"X"_s);
    const int unique = addClient(u"Y"_s);
    const int blank = addClient(u""_s);
    addRecords(shared1, u"X"_s);
    addRecords(shared2, u"X"_s);
    addRecords(unique, u"Y"_s);
    addRecords(unique + 100, u"Y"_s); // written under an older key of the same customer
    addRecords(blank, u""_s);

    auto recordsOf = [&](const QString& condition) {
        return database->queryInt(u"select count(*) from t_WXrec where "_s + condition)
            + database->queryInt(u"select count(*) from t_HFrec where "_s + condition)
            + database->queryInt(u"select count(*) from t_TSrec where "_s + condition);
    };
    QString why;
    // shared1 shares code X with shared2, so only rows under shared1's F_mainID may go, and
    // shared2's three stay.
    ASSERT_TRUE(deleteClientWithRecords(*database, shared1, &why)) << why.toStdString();
    EXPECT_EQ(recordsOf(u"F_mainID = %1"_s.arg(shared1)), 0);
    EXPECT_EQ(recordsOf(u"F_mainID = %1"_s.arg(shared2)), 3);

    // Y belongs to one customer only, so records found by that code go too, including the three
    // under unique + 100.
    ASSERT_TRUE(deleteClientWithRecords(*database, unique, &why));
    EXPECT_EQ(recordsOf(u"F_cltcode = 'Y'"_s), 0);

    // An empty code matches by key only.
    ASSERT_TRUE(deleteClientWithRecords(*database, blank, &why));
    EXPECT_EQ(recordsOf(u"F_mainID = %1"_s.arg(blank)), 0);
    EXPECT_EQ(rows(u"select F_ID from t_client"_s), (QList<QStringList> {{QString::number(shared2)}}));
    // 15 records were added and 3 + 6 + 3 removed, which leaves only shared2's three, as its row
    // is the only customer left.
    EXPECT_EQ(recordsOf(u"1 = 1"_s), 3);
}

TEST_P(ClientList, AFailedDeleteChangesNothing)
{
    // t_HFrec is empty after SetUp, so the one record added here shows whether it survives.
    const int id = database->queryInt(u"select F_ID from t_client where F_code = '00000001'"_s);
    ASSERT_TRUE(database->execSql(
        u"insert into t_HFrec (F_mainID, F_cltcode) values (:m, '00000001')"_s, {{u"m"_s, id}}));
    // With t_TSrec gone the delete must report failure with a reason. The customer row and the
    // t_HFrec record must both be left in place, so no part of the delete may stay.
    ASSERT_TRUE(database->execSql(u"drop table t_TSrec"_s));
    QString why;
    EXPECT_FALSE(deleteClientWithRecords(*database, id, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_ID = :id"_s, {{u"id"_s, id}}), 1);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_HFrec"_s), 1);
}

TEST_P(ClientList, SearchesCountCharactersAndIgnoreLetterCaseBeyondAscii)
{
    // SetUp's customers remain, but none of them may match these texts.
    for (const QString& name : {u"张𬍤"_s, u"École Δelta"_s, u"ÅNGSTRÖM"_s})
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name) values ('X', :n)"_s, {{u"n"_s, name}}));
    struct Case {
        const char* what;
        QString text;
        QStringList expected;
    };
    const QList<Case> cases {
        {"two characters, one outside the basic plane", u"张𬍤"_s, {u"张𬍤"_s}},
        {"two non-ASCII letters in the other case", u"éC"_s, {u"École Δelta"_s}},
        {"one Greek letter in the other case", u"δ"_s, {u"École Δelta"_s}},
        {"longer non-ASCII text in the other case", u"ångström"_s, {u"ÅNGSTRÖM"_s}},
        {"a NUL in a long search is dropped", u"ÅNG\u0000STRÖM"_s, {u"ÅNGSTRÖM"_s}},
        {"a NUL in a short search is dropped", QString(u"张\u0000"_s), {u"张𬍤"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClientListFilter filter;
        filter.searchField = 0;
        filter.searchText = c.text;
        // Both switches are on so that stopped and paid customers are searched as well.
        filter.includeStopped = filter.includePaid = true;
        EXPECT_EQ(names(filter), c.expected);
    }
}

TEST_P(ClientList, ClearingEmptyCustomersTakesNullAsEmpty)
{
    // A null string variant, which is bound as NULL rather than as an empty string.
    const QVariant null(QMetaType(QMetaType::QString));
    const QList<std::pair<QVariant, QVariant>> added {
        {u""_s, u""_s}, {null, null}, {null, u""_s}, {u"X1"_s, null}};
    for (const auto& [code, name] : added)
        ASSERT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name) values (:c, :n)"_s, {{u"c"_s, code}, {u"n"_s, name}}));
    const int before = database->queryInt(u"select count(*) from t_client"_s);
    ASSERT_TRUE(removeEmptyClients(*database));
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), before - 3);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_code = 'X1'"_s), 1);
    // 空代码 has a null code but a name, so it is kept.
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name = '空代码'"_s), 1);
}

TEST_P(ClientList, AnOperatorLimitedToHisOwnSeesOnlyThoseWhateverTheStatement)
{
    // The statement carries its own parameter :p, which restrictToOperator must keep.
    const SqlStatement all {u"select * from t_client where F_name like :p"_s, {{u"p"_s, u"%客户%"_s}}};
    const SqlStatement own = restrictToOperator(all, u"王五"_s);
    QStringList names;
    for (const QStringList& row :
        rows(u"select F_name from ("_s + own.sql + u") q order by F_ID"_s, own.params))
        names << row.first();
    // Of the four customers whose names contain 客户, only 北京客户 O'Brien belongs to 王五.
    EXPECT_EQ(names, (QStringList {u"北京客户 O'Brien"_s}));
}

INSTANTIATE_FOR_ENGINES(ClientList);

} // namespace
