/*
 * Tests SqlPagedModel on each engine the fixture is instantiated for. The model loads a
 * statement's rows in the background page by page, and counts and sums the whole list off this
 * thread. It also checks sort texts against the statement's fields, finds rows by value or prefix
 * in sort order, and formats cells from grid columns. Each test fills t_client, then calls
 * setQuery and setOrderBy, and calls waitForLoaded before it reads rows. Signal spies catch the
 * results that arrive later, and QAbstractItemModelTester checks that every reset and change keeps
 * Qt's model contract.
 */
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The exact text the prompter must show once when a statement cannot be opened; it is compared as
// is, trailing space included.
const QString openFailed = u"打开操作失败，请检查数据连接... "_s;

// Fixture over EngineTest, which supplies database and prompter; the helpers fill t_client and
// read back a model's codes in row order.
class PagedModel : public EngineTest
{
protected:
    // Customers C0001 … Cn; names repeat every ten rows ("客户0" … "客户9") so that sorts by name have ties;
    // F_amount is the customer's number and F_totalprice a tenth of it.
    void addClients(int n)
    {
        // All inserts run in one transaction, and the commit is asserted, so a test reads the rows
        // only once all of them are there.
        DbTransaction tx(*database);
        QSqlQuery q(database->connection());
        // Prepared once and bound anew for each row.
        ASSERT_TRUE(q.prepare(u"insert into t_client (F_code, F_name, F_amount, F_totalprice, F_memo1) "
                              "values (:code, :name, :amount, :total, :memo)"_s));
        for (int i = 1; i <= n; ++i) {
            // Zero-padded to four digits, so text order of codes equals numeric order: i = 7 gives
            // C0007 and i = 301 gives C0301.
            q.bindValue(u":code"_s, u"C%1"_s.arg(i, 4, 10, QChar(u'0')));
            // i % 10: customer 11 gets 客户1 like customer 1, and customer 10 gets 客户0.
            q.bindValue(u":name"_s, u"客户%1"_s.arg(i % 10));
            q.bindValue(u":amount"_s, i);
            // Dividing by 10.0 keeps the total fractional: customer 7 gets 0.7.
            q.bindValue(u":total"_s, i / 10.0);
            q.bindValue(u":memo"_s, u"备注%1"_s.arg(i));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(tx.commit());
    }

    // value() returns rows whose pages are not in memory yet, unlike data(), so this walks every
    // row of the list.
    QStringList codes(SqlPagedModel& model)
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.value(row, u"F_code"_s).toString();
        return list;
    }

    // The same code addClients gives customer i, e.g. code(51) is C0051.
    static QString code(int i) { return u"C%1"_s.arg(i, 4, 10, QChar(u'0')); }
};

TEST(GridColumns, BuiltinColumnsTakeTheDateRuleFromTheirFormat)
{
    // The grid name is matched without regard to case: clientmain in a later test finds this same
    // grid.
    const GridColumns columns = builtinColumns(u"CLIENTMAIN");
    ASSERT_FALSE(columns.isEmpty());
    EXPECT_EQ(columns.first().fieldName, u"F_name"_s);
    EXPECT_EQ(columns.first().footerValue, u"合  计"_s);
    // Returns a copy of the first column with the given field name.
    auto find = [](const GridColumns& cols, const QString& field) {
        return *std::find_if(
            cols.cbegin(), cols.cend(), [&](const GridColumn& c) { return c.fieldName == field; });
    };
    EXPECT_TRUE(find(columns, u"F_buyDate"_s).dateRule);
    EXPECT_FALSE(find(columns, u"F_name"_s).dateRule);
    EXPECT_FALSE(find(columns, u"F_totalprice"_s).dateRule);
    // A time of day is no date: its cells are never blanked.
    EXPECT_FALSE(find(builtinColumns(u"tsrecman"), u"F_tstime"_s).dateRule);
    // An unknown grid name gives no columns at all.
    EXPECT_TRUE(builtinColumns(u"no such grid").isEmpty());
}

// 320 rows at 25 a page make 13 pages (12 full, one of 20), so reading them all with a cache limit
// of 3 must drop older pages.
TEST_P(PagedModel, PassesTheModelTesterAndPagesRowsInWithABoundedCache)
{
    addClients(320);
    SqlPagedModel model(*database);
    model.setPageSize(25);
    model.setCacheLimit(3);
    // Fatal mode stops the test at the first breach of the model contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A sort is accepted before any statement is set.
    ASSERT_TRUE(model.setOrderBy(u"F_code ASC"_s));
    ASSERT_TRUE(model.setQuery(u"select * from t_client"_s));
    model.waitForLoaded();
    EXPECT_EQ(model.rowCount(), 320);
    EXPECT_EQ(model.cachedPageCount(), 1); // the first screen only

    // The view's way: a row far down is empty at first and arrives with dataChanged.
    const QStringList fields = model.fieldNames();
    // Compared without case, as field lookups in this model ignore case (see f_CODE below).
    const auto codeField = std::find_if(fields.cbegin(), fields.cend(),
        [](const QString& f) { return f.compare(u"F_code"_s, Qt::CaseInsensitive) == 0; });
    ASSERT_NE(codeField, fields.cend());
    const int farCol = int(codeField - fields.cbegin()); // without columns, one column per field
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Row 300 lies on page 12 (300 / 25), which is not loaded yet, so data() answers with an empty
    // value at once and the page follows later.
    EXPECT_EQ(model.data(model.index(300, farCol)).toString(), QString());
    ASSERT_TRUE(changed.wait(10000));
    // Row 300 is the 301st customer, hence code(301).
    EXPECT_EQ(model.data(model.index(300, farCol)).toString(), code(301));

    // Every row reads back in order, yet no more than three pages stay in memory.
    QStringList expected;
    for (int i = 1; i <= 320; ++i)
        expected << code(i);
    // Reading all 320 codes passes through all 13 pages.
    EXPECT_EQ(codes(model), expected);
    EXPECT_LE(model.cachedPageCount(), 3);
    // The field name's letter case does not matter; row 5 is the sixth customer.
    EXPECT_EQ(model.value(5, u"f_CODE"_s).toString(), code(6));
    EXPECT_EQ(model.rowId(0), model.value(0, u"F_ID"_s).toLongLong());
    // Row 320 is past the end (rows 0 to 319), so it gives an invalid value, as does an unknown
    // field.
    EXPECT_FALSE(model.value(320, u"F_code"_s).isValid());
    EXPECT_FALSE(model.value(0, u"F_nosuch"_s).isValid());
    // Nothing was reported to the user during all this.
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// Accepted: a comma list of the statement's own fields, each with an optional ASC or DESC; a
// trailing comma and the empty text also pass. Anything else is rejected, and the previous sort
// stays.
TEST_P(PagedModel, SortTextsAreCheckedAgainstTheStatementsFields)
{
    addClients(30);
    SqlPagedModel model(*database);
    // The statement gives only F_ID, F_code and F_name, so a sort on F_amount is refused.
    ASSERT_TRUE(model.setQuery(u"select F_ID, F_code, F_name from t_client"_s));
    model.waitForLoaded();
    struct Case {
        QString text;
        bool accepted;
    };
    const QList<Case> cases {
        {u"f_name; drop table t_client"_s, false},
        {u"f_name ASC; drop table t_client"_s, false},
        {u"F_amount ASC"_s, false}, // a field of the table, but not of the statement
        {u"f_name ASCENDING"_s, false},
        {u"f_name asc, (select 1)"_s, false},
        {u"1"_s, false},
        {u"f_name ASC,f_code DESC,"_s, true},
        {u"F_NAME desc"_s, true},
        {u"f_code"_s, true},
        {QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Resetting to a known sort first shows that a rejected text leaves the sort as it was.
        ASSERT_TRUE(model.setOrderBy(u"F_code DESC"_s));
        EXPECT_EQ(model.setOrderBy(c.text), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(model.orderBy(), u"F_code DESC"_s);
        }
    }
    // None of the rejected texts touched the table: all 30 rows are still there.
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 30);
}

TEST_P(PagedModel, RowsFollowTheSortWithEqualKeysInKeyOrder)
{
    addClients(40);
    SqlPagedModel model(*database);
    // 20 rows at 7 a page make three pages (7, 7, 6), so equal names fall on different pages.
    model.setPageSize(7);
    // The parameter is bound by its name without the colon.
    ASSERT_TRUE(model.setQuery(u"select * from t_client where F_amount <= :most"_s, {{u"most"_s, 20}}));
    // firstCodes checks only the leading rows. For example, f_name ASC puts 客户0 (C0010, C0020)
    // before 客户1 (C0001, C0011), and the ties go lower code first.
    struct Case {
        QString sort;
        QStringList firstCodes;
    };
    // Names repeat every ten customers: "客户1" is C0001 and C0011, "客户0" is C0010 and C0020.
    const QList<Case> cases {
        {u"F_code ASC"_s, {code(1), code(2), code(3)}},
        {u"F_code DESC"_s, {code(20), code(19), code(18)}},
        {u"f_name ASC,"_s, {code(10), code(20), code(1), code(11)}},
        {u"f_name DESC,f_code ASC"_s, {code(9), code(19), code(8), code(18)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sort.toStdString());
        ASSERT_TRUE(model.setOrderBy(c.sort));
        model.waitForLoaded();
        ASSERT_EQ(model.rowCount(), 20);
        EXPECT_EQ(codes(model).mid(0, c.firstCodes.size()), c.firstCodes);
        // The sort is applied by adding an ORDER BY to the statement the model runs.
        EXPECT_TRUE(model.orderedStatement().contains(u" order by "_s));
    }
    // The statement's own ORDER BY orders the rows until a sort is set.
    ASSERT_TRUE(model.setOrderBy(QString()));
    ASSERT_TRUE(model.setQuery(
        u"select * from t_client where F_amount <= :most order by F_amount desc;"_s, {{u"most"_s, 5}}));
    model.waitForLoaded();
    EXPECT_EQ(codes(model), (QStringList {code(5), code(4), code(3), code(2), code(1)}));
}

TEST_P(PagedModel, ANewerStatementWinsOverOneStillLoading)
{
    addClients(300);
    SqlPagedModel model(*database);
    // Small pages keep the first statement busy loading while the second is set.
    model.setPageSize(10);
    QSignalSpy loaded(&model, &SqlPagedModel::loaded);
    ASSERT_TRUE(model.setQuery(u"select * from t_client order by F_code"_s));
    // Lets the first statement's load start before it is replaced.
    QCoreApplication::processEvents(); // the first load starts in the background
    ASSERT_TRUE(model.setQuery(
        u"select * from t_client where F_amount > :n order by F_code desc"_s, {{u"n"_s, 295}}));
    model.waitForLoaded();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.value(0, u"F_code"_s).toString(), code(300));
    // Whatever the first statement still delivers is dropped.
    QTest::qWait(200);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(codes(model), (QStringList {code(300), code(299), code(298), code(297), code(296)}));
    // loaded fires once, for the newer statement only.
    EXPECT_EQ(loaded.count(), 1);
}

// The first page does not wait for the count, and a new statement does not wait for the statements
// still running for the old one: they are stopped.
TEST_P(PagedModel, RowsShowBeforeTheCountAndANewStatementStopsTheOldOnes)
{
    addClients(30);
    SqlPagedModel model(*database);
    model.setPageSize(10);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Counting this list, or summing it, would never end.
    model.setSumFields({u"F_amount"_s});
    const QString endless
        = u"with recursive n(x) as (select 1 union all select x + 1 from n) select x as F_amount from n"_s;
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy loaded(&model, &SqlPagedModel::loaded);
    ASSERT_TRUE(model.setQuery(endless));
    // modelReset is awaited rather than loaded, which never comes while the count runs.
    ASSERT_TRUE(reset.wait(10000));
    // Only the first page shows while the count is unknown.
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_FALSE(model.isCounted());
    // -1 stands for "not counted yet".
    EXPECT_EQ(model.countEstimate(), -1);
    EXPECT_FALSE(model.hasSum(u"F_amount"_s));
    // Row 9 holds x = 10, since the recursion starts at 1.
    EXPECT_EQ(model.value(9, u"F_amount"_s).toInt(), 10);
    EXPECT_EQ(loaded.count(), 0);

    // The new statement must not wait for the endless count and sum, which are stopped.
    ASSERT_TRUE(model.setQuery(u"select * from t_client"_s));
    model.waitForLoaded();
    EXPECT_TRUE(model.isCounted());
    EXPECT_EQ(model.rowCount(), 30);
    EXPECT_EQ(loaded.count(), 1);
    // Sums arrive after loaded, so the check polls for them.
    QTRY_VERIFY_WITH_TIMEOUT(model.hasSum(u"F_amount"_s), 10000);
    // 1 + 2 + … + 30 = 465.
    EXPECT_DOUBLE_EQ(model.sum(u"F_amount"_s), 465.0);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(PagedModel, SumsAndFoundRowsCoverTheWholeListInItsOrder)
{
    addClients(250);
    SqlPagedModel model(*database);
    model.setPageSize(20);
    // F_amount > 50 leaves customers 51 to 250: 200 rows.
    ASSERT_TRUE(model.setQuery(u"select * from t_client where F_amount > :n"_s, {{u"n"_s, 50}}));
    ASSERT_TRUE(model.setOrderBy(u"F_code DESC"_s));
    // The sum fields are set after the statement and the sort, and are still computed with this
    // load.
    model.setSumFields({u"F_totalprice"_s});
    QSignalSpy sums(&model, &SqlPagedModel::sumsChanged);
    model.waitForLoaded();
    ASSERT_EQ(model.rowCount(), 200);
    // The footer's sums come with the load, off this thread.
    if (!model.hasSum(u"F_totalprice"_s)) {
        ASSERT_TRUE(sums.wait(10000));
    }
    EXPECT_TRUE(model.hasSum(u"F_TOTALPRICE"_s));
    EXPECT_FALSE(model.hasSum(u"F_amount"_s));
    // 51 + … + 250 = 30100; the prices are a tenth of that.
    EXPECT_DOUBLE_EQ(model.sum(u"F_amount"_s), 30100.0);
    EXPECT_NEAR(model.sum(u"f_totalprice"_s), 3010.0, 1e-6);
    // An unknown field sums to 0.
    EXPECT_EQ(model.sum(u"F_nosuch"_s), 0.0);

    // Sorted by code descending: C0250 is row 0 and C0051 is row 199.
    EXPECT_EQ(model.findRow(u"F_code"_s, code(250)), 0);
    EXPECT_EQ(model.findRow(u"f_code"_s, code(51)), 199);
    EXPECT_EQ(model.findRow(u"F_code"_s, code(10)), -1); // not in the list
    // Customer 100 sits at row 250 − 100 = 150 in descending order.
    EXPECT_EQ(model.findRow(u"F_amount"_s, 100), 150);
    EXPECT_EQ(model.findRow(u"F_name"_s, u"客户7"_s), 3); // C0247 after C0250, C0249, C0248
    EXPECT_EQ(model.findRow(u"F_nosuch"_s, 1), -1);
    // Letter case is ignored, and so are pattern characters in what is looked for.
    EXPECT_EQ(model.findPrefix(u"F_code"_s, u"c01"_s, 0), 51); // C0199
    // From row 4 the next 客户7 is C0237, ten customers below C0247.
    EXPECT_EQ(model.findPrefix(u"F_name"_s, u"客户7"_s, 4), 13); // the next 客户7 after row 3
    // % and _ are matched literally, so no code matches them.
    EXPECT_EQ(model.findPrefix(u"F_code"_s, u"C%"_s, 0), -1);
    EXPECT_EQ(model.findPrefix(u"F_code"_s, u"C_"_s, 0), -1);

    ASSERT_TRUE(model.setOrderBy(u"F_code ASC"_s));
    model.waitForLoaded();
    // With the ascending sort, the lowest remaining code, C0051, moves to row 0.
    EXPECT_EQ(model.findRow(u"F_code"_s, code(51)), 0);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// Rows are found by their order keys; empty keys (NULL), equal keys and letter case must place them
// exactly where the pages put them, on both engines and in both directions.
TEST_P(PagedModel, FoundRowsAreWhereThePagesPutThemWhateverTheSort)
{
    // Eleven customers with NULL names and NULL F_XSshang, repeated names and names differing only
    // in case, so ties, NULL placement and case all come up.
    const QList<std::pair<QVariant, QVariant>> clients {{u"abc"_s, u"甲"_s}, {QVariant(), u"乙"_s},
        {u"ABD"_s, QVariant()}, {u"abc"_s, u"甲"_s}, {u"b"_s, u"丙"_s}, {QVariant(), QVariant()},
        {u"Abc"_s, u"乙"_s}, {u"ab"_s, u"甲"_s}, {u"c"_s, QVariant()}, {u"B"_s, u"丙"_s},
        {QVariant(), u"甲"_s}};
    for (int i = 0; i < clients.size(); ++i) {
        // code(i + 1) keeps every F_code unique, so findRow on it has a single answer.
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_XSshang) values (:c, :n, :x)"_s,
                {{u"c"_s, code(i + 1)}, {u"n"_s, clients[i].first}, {u"x"_s, clients[i].second}}));
    }
    struct Case {
        QString statement;
        QString sort;
    };
    const QList<Case> cases {
        {u"select * from t_client"_s, u"F_name ASC"_s},
        {u"select * from t_client"_s, u"F_name DESC"_s},
        {u"select * from t_client"_s, u"F_XSshang DESC,F_name ASC"_s},
        {u"select * from t_client"_s, u"F_XSshang ASC,F_name DESC,F_code ASC"_s},
        {u"select * from t_client"_s, QString()},
        // Without F_ID every row is numbered instead.
        {u"select F_code, F_name from t_client"_s, u"F_code DESC"_s},
    };
    // One model is reused across all statements and sorts.
    SqlPagedModel model(*database);
    model.setPageSize(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(c.statement + u" / "_s + c.sort).toStdString());
        ASSERT_TRUE(model.setOrderBy(c.sort));
        ASSERT_TRUE(model.setQuery(c.statement));
        model.waitForLoaded();
        ASSERT_EQ(model.rowCount(), clients.size());
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row) {
            // Each row's own code must lead findRow back to that row.
            EXPECT_EQ(model.findRow(u"F_code"_s, model.value(row, u"F_code"_s)), row);
            names << model.value(row, u"F_name"_s).toString();
        }
        // x matches no name. The expected row is found by scanning from the start row with a
        // case-insensitive startsWith, and a NULL name reads as empty text.
        for (const QString& prefix : {u"ab"_s, u"AbC"_s, u"b"_s, u"c"_s, u"x"_s}) {
            for (int from = 0; from < names.size(); ++from) {
                int expected = -1;
                for (int row = from; row < names.size() && expected < 0; ++row) {
                    if (names[row].startsWith(prefix, Qt::CaseInsensitive))
                        expected = row;
                }
                EXPECT_EQ(model.findPrefix(u"F_name"_s, prefix, from), expected)
                    << prefix.toStdString() << " from " << from;
            }
        }
    }
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(PagedModel, AFailingStatementIsReportedAndLeavesAnEmptyListThatStillWorks)
{
    addClients(12);
    SqlPagedModel model(*database);
    // The tester stays attached through the failure, so the empty list must still keep the model
    // contract.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(model.setQuery(u"select * from t_client"_s));
    model.waitForLoaded();
    ASSERT_EQ(model.rowCount(), 12);

    QSignalSpy failed(&model, &SqlPagedModel::queryFailed);
    // A statement that fails returns false.
    EXPECT_FALSE(model.setQuery(u"select * from t_nosuch where F_code = :c"_s, {{u"c"_s, u"x"_s}}));
    model.waitForLoaded();
    // The failure is shown once, as an error.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().text, openFailed);
    EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::Error));
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // After a failure the model is closed and answers as an empty list: no rows, zero sums, no
    // found rows.
    EXPECT_FALSE(model.isOpen());
    EXPECT_EQ(model.sum(u"F_amount"_s), 0.0);
    EXPECT_EQ(model.findRow(u"F_code"_s, code(1)), -1);

    // A good statement afterwards opens the model again, with no further message.
    ASSERT_TRUE(model.setQuery(u"select * from t_client where F_amount <= 3"_s));
    model.waitForLoaded();
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(prompter.shown().size(), 1);
}

TEST_P(PagedModel, RefreshShowsWhatWasSavedSinceAndKeepsTheSort)
{
    addClients(5);
    SqlPagedModel model(*database);
    ASSERT_TRUE(model.setQuery(u"select * from t_client"_s));
    // The sort is set after the statement, and refresh must keep it.
    ASSERT_TRUE(model.setOrderBy(u"F_code DESC"_s));
    model.waitForLoaded();
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('C9999', '新客户')"_s));
    QSignalSpy loaded(&model, &SqlPagedModel::loaded);
    // refresh reruns the same statement and picks up the row saved since.
    ASSERT_TRUE(model.refresh());
    model.waitForLoaded();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(model.rowCount(), 6);
    // C9999 is the highest code, so the descending sort puts the new customer first.
    EXPECT_EQ(model.value(0, u"F_name"_s).toString(), u"新客户"_s);
    EXPECT_EQ(model.orderBy(), u"F_code DESC"_s);

    // clear drops the statement, so there is nothing left to refresh.
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.isOpen());
    EXPECT_FALSE(model.refresh());
}

TEST_P(PagedModel, CellsShowFormattedValuesAlignmentAndRowColours)
{
    // The earlier timestamp is the value F_buyDate must show blank, and the later one is shown;
    // F_RQ1 stays NULL.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_totalprice, F_amount, F_buyDate, "
                                  u"F_setupDate, F_IFshoukuan, "
                                  "F_useFlag) values ('A', '甲', 1234.5, 2, :nodate, :shown, :yes, :no)"_s,
        {{u"nodate"_s, QDateTime(QDate(1900, 8, 14), QTime(0, 0))},
            {u"shown"_s, QDateTime(QDate(1901, 8, 14), QTime(0, 0))}, {u"yes"_s, true}, {u"no"_s, false}}));
    SqlPagedModel model(*database);
    model.setColumns(builtinColumns(u"clientmain"));
    // The callback gives a foreground and background colour for a row, or nullopt for none, and
    // reads the row through the model itself.
    model.setRowColours([&](int row) -> std::optional<std::pair<QColor, QColor>> {
        if (model.value(row, u"F_IFshoukuan"_s).toBool())
            return std::pair {QColor(Qt::blue), QColor(Qt::cyan)};
        return std::nullopt;
    });
    ASSERT_TRUE(model.setQuery(u"select * from t_client"_s));
    model.waitForLoaded();
    ASSERT_EQ(model.rowCount(), 1);
    auto columnOf = [&](const QString& field) {
        for (int c = 0; c < model.columnCount(); ++c) {
            if (model.columns().at(c).fieldName == field)
                return c;
        }
        return -1;
    };
    auto text = [&](const QString& field) { return model.index(0, columnOf(field)).data().toString(); };
    // The price shows with a currency sign, digit grouping and two decimals.
    EXPECT_EQ(text(u"F_totalprice"_s), u"￥1,234.50"_s);
    EXPECT_EQ(text(u"F_amount"_s), u"2"_s);
    EXPECT_EQ(text(u"F_buyDate"_s), QString()); // the no-date value shows blank
    EXPECT_EQ(text(u"F_setupDate"_s), u"1901-08-14"_s);
    EXPECT_EQ(text(u"F_RQ1"_s), QString()); // empty
    // Boolean fields show as check states, and a text field has none.
    EXPECT_EQ(model.index(0, columnOf(u"F_IFshoukuan"_s)).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(0, columnOf(u"F_useFlag"_s)).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.index(0, columnOf(u"F_name"_s)).data(Qt::CheckStateRole), QVariant());
    // Numbers align to the right.
    EXPECT_EQ(model.index(0, columnOf(u"F_totalprice"_s)).data(Qt::TextAlignmentRole).value<Qt::Alignment>()
            & Qt::AlignHorizontal_Mask,
        Qt::AlignRight);
    // Column headers come from the grid column titles.
    EXPECT_EQ(model.headerData(columnOf(u"F_name"_s), Qt::Horizontal).toString(), u"用户名称"_s);
    // The row's colours apply to every column, here columns 0 and 3.
    EXPECT_EQ(model.index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::blue));
    EXPECT_EQ(model.index(0, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::cyan));
    // A column whose field the statement does not give stays empty.
    GridColumn missing;
    missing.fieldName = u"F_nosuch"_s;
    // Replacing the columns takes effect at once, without a new statement.
    model.setColumns({builtinColumns(u"clientmain").first(), missing});
    EXPECT_EQ(model.index(0, 1).data().toString(), QString());
    EXPECT_EQ(model.index(0, 0).data().toString(), u"甲"_s);
}

// Runs every PagedModel test on each engine.
INSTANTIATE_FOR_ENGINES(PagedModel);

} // namespace
