/*
 * Tests of the client import: how typed cell values are read, how the search index's triggers are
 * rewritten into bulk statements, whether the native character-pairs function matches the index's
 * own SQL, and the whole ImportPlan and writeImport path on each engine. ClientImportTest's SetUp
 * points QUIMBREL_HOME at the test's home, leaves one customer C001 in t_client, loads the import
 * fields and builds a seven-row sheet. Each test then builds an ImportPlan from the sheet and a
 * proposed mapping before it reads rows, counts or edits, or passes the plan to writeImport. It
 * then checks the summary, the stored rows, the log, the indexes and what the search finds.
 */
#include "core/characterpairs.h"
#include "core/clientimport.h"
#include "core/clientimportindex.h"
#include "core/clientimportrebuild.h"
#include "core/clientsave.h"
#include "core/database.h"
#include "core/loginstate.h"
#include "core/nativehandles.h"
#include "schema/dialect.h"
#include "schema/searchsql.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

TEST(ImportValue, ReadsWhatPeopleTypeAndNamesWhatItCannot)
{
    struct Case {
        ColumnKind kind;
        // Width caps the length of text: "  王伟  " is trimmed to two characters and fits in 5,
        // while "王伟明" is three characters and is a problem at width 2.
        int width;
        QString text;
        QVariant value; // invalid: a problem
    };
    // Numbers accept thousands commas and half- or full-width currency signs, but "12,34" and
    // "约100" are refused and a Long refuses "2.5". Empty Bool text reads as false. Dates accept
    // dashes, slashes, 年月日, eight digits and the serial 45482, all giving 2024-07-09, and a time
    // part is dropped. Empty date text gives 1900-08-14, while an impossible day or a year before
    // 1900 is a problem.
    const QList<Case> cases {
        {ColumnKind::Text, 5, u"  王伟  "_s, u"王伟"_s},
        {ColumnKind::Text, 2, u"王伟明"_s, {}},
        {ColumnKind::Double, 0, u"1,234.50"_s, 1234.5},
        {ColumnKind::Double, 0, u"¥ 12,000"_s, 12000.0},
        {ColumnKind::Double, 0, u"￥８８"_s, 88.0},
        {ColumnKind::Double, 0, u"-3.5"_s, -3.5},
        {ColumnKind::Double, 0, u"12,34"_s, {}},
        {ColumnKind::Double, 0, u"约100"_s, {}},
        {ColumnKind::Long, 0, u"2.5"_s, {}},
        {ColumnKind::Long, 0, u"7"_s, 7},
        {ColumnKind::Bool, 0, u"是"_s, true},
        {ColumnKind::Bool, 0, u"FALSE"_s, false},
        {ColumnKind::Bool, 0, u""_s, false},
        {ColumnKind::Bool, 0, u"也许"_s, {}},
        {ColumnKind::Date, 0, u"2024-07-09"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u"2024/7/9"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u"2024年7月9日"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u"20240709"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u"45482"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u"2024-07-09 13:30"_s, QDate(2024, 7, 9)},
        {ColumnKind::Date, 0, u""_s, QDate(1900, 8, 14)},
        {ColumnKind::Date, 0, u"2025-02-30"_s, {}},
        {ColumnKind::Date, 0, u"1899-01-01"_s, {}},
        {ColumnKind::Date, 0, u"下周"_s, {}},
    };
    // Each case runs through an ImportField built from field name, caption, an empty third member,
    // kind and width.
    for (const Case& c : cases) {
        QString problem;
        const QVariant v = importValue({u"F_x"_s, u"x"_s, {}, c.kind, c.width}, c.text, &problem);
        // When a value is expected, no problem may be reported and the value must match. Otherwise
        // only the problem is checked, and the misread value is printed.
        if (c.value.isValid()) {
            EXPECT_TRUE(problem.isEmpty()) << c.text.toStdString() << ": " << problem.toStdString();
            EXPECT_EQ(v, c.value) << c.text.toStdString();
        } else {
            EXPECT_FALSE(problem.isEmpty())
                << c.text.toStdString() << " was read as " << v.toString().toStdString();
        }
    }
    // An empty Double cell gives a null value rather than 0, unlike the Bool and Date cases above,
    // which give false and a fixed date.
    QString problem;
    EXPECT_TRUE(importValue({u"F_x"_s, u"x"_s, {}, ColumnKind::Double, 0}, u""_s, &problem).isNull());
}

// Empty text becomes a default cell, so a blank sheet cell looks the same as one absent from the
// file.
WorkbookCell text(const QString& t)
{
    return t.isEmpty() ? WorkbookCell {} : WorkbookCell {WorkbookCell::Kind::Text, t, 0};
}

// How the search index's triggers are replaced for a bulk write, and the forms left to fire per row.
TEST(BulkIndexStatements, ReplacesPlainTriggersOnly)
{
    // The SQLite dialect's statements that create the search index, its triggers among them. They
    // are the input that bulkIndexStatements parses.
    const QStringList made = SqlDialect::forDriver(u"QSQLITE"_s)->searchIndexStatements();
    // The condition picks the rows the bulk write touched. Each per-row trigger body is turned
    // into one statement over all of them.
    const BulkIndexStatements insert = bulkIndexStatements(made, BulkWrite::Insert, u"F_ID > 7"_s);
    // Both search indexes: the trigram one and the one of character pairs.
    EXPECT_EQ(insert.triggers, (QStringList {u"client_fts_ai"_s, u"client_short_ai"_s}));
    // An insert has no old entries, so nothing is removed beforehand and only the fills run after
    // the write.
    EXPECT_TRUE(insert.before.isEmpty());
    ASSERT_EQ(insert.after.size(), 2);
    // The fills keep the order of the triggers they replace: client_fts first, then client_short.
    EXPECT_TRUE(insert.after[0].startsWith(u"INSERT INTO client_fts(rowid, F_name"_s));
    EXPECT_TRUE(insert.after[1].startsWith(u"INSERT INTO client_short(rowid, F_name"_s));
    // Each fill reads a subquery aliased as new, so the trigger's references to new.column resolve
    // unchanged against every touched row.
    for (const QString& fill : insert.after)
        EXPECT_TRUE(fill.endsWith(u"FROM (SELECT * FROM t_client WHERE F_ID > 7) AS new"_s));
    // For an update, the _au triggers are dropped. Their old entries are removed before the write,
    // reading the rows aliased as old, and fresh entries are filled after it.
    const BulkIndexStatements update = bulkIndexStatements(made, BulkWrite::Update, u"F_ID = 3"_s);
    EXPECT_EQ(update.triggers, (QStringList {u"client_fts_au"_s, u"client_short_au"_s}));
    EXPECT_EQ(
        update.drop, (QStringList {u"DROP TRIGGER client_fts_au"_s, u"DROP TRIGGER client_short_au"_s}));
    ASSERT_EQ(update.before.size(), 2);
    for (const QString& removal : update.before) {
        EXPECT_TRUE(removal.contains(u"'delete', old.F_ID"_s));
        EXPECT_TRUE(removal.endsWith(u"AS old"_s));
    }
    ASSERT_EQ(update.after.size(), 2);
    // restore holds the original CREATE statements of the dropped triggers, taken from made, so
    // they can be made again after the write.
    EXPECT_EQ(update.restore, made.filter(QRegularExpression(u"TRIGGER client_\\w+_au "_s)));

    // An index filled by a select over a function of the row.
    const BulkIndexStatements grams
        = bulkIndexStatements({u"CREATE TRIGGER g_ai AFTER INSERT ON t_client BEGIN INSERT INTO g(id, w) "
                               "SELECT new.F_ID, value FROM grams(new.F_name); END"_s},
            BulkWrite::Insert, u"F_ID > 7"_s);
    // When the trigger's body is a select over a function of the row, the row subquery is placed
    // before the function in the FROM list. That lets grams(new.F_name) see each row.
    EXPECT_EQ(grams.after,
        QStringList {u"INSERT INTO g(id, w) SELECT new.F_ID, value FROM (SELECT * FROM "
                     "t_client WHERE F_ID > 7) AS new, grams(new.F_name)"_s});
    // Triggers outside the plain form: one with a WHEN clause, a BEFORE trigger, a DELETE body, an
    // expression mixing old and new, two statements, and another table.
    const QString kept[] = {
        u"CREATE TRIGGER k AFTER INSERT ON t_client WHEN new.F_name <> '' BEGIN INSERT INTO g(id) "
        "VALUES (new.F_ID); END"_s,
        u"CREATE TRIGGER k BEFORE INSERT ON t_client BEGIN INSERT INTO g(id) VALUES (new.F_ID); END"_s,
        u"CREATE TRIGGER k AFTER INSERT ON t_client BEGIN DELETE FROM g WHERE id = new.F_ID; END"_s,
        u"CREATE TRIGGER k AFTER UPDATE ON t_client BEGIN INSERT INTO g(id) VALUES (old.F_ID + new.F_ID); END"_s,
        u"CREATE TRIGGER k AFTER UPDATE ON t_client BEGIN INSERT INTO g(id) VALUES (new.F_ID); "
        "INSERT INTO g(id) VALUES (old.F_ID); END"_s,
        u"CREATE TRIGGER k AFTER INSERT ON t_other BEGIN INSERT INTO g(id) VALUES (new.F_ID); END"_s,
    };
    for (const QString& trigger : kept) {
        const BulkIndexStatements none = bulkIndexStatements({trigger}, BulkWrite::Insert, u"1"_s);
        const BulkIndexStatements alsoNone = bulkIndexStatements({trigger}, BulkWrite::Update, u"1"_s);
        // None of these is dropped for either kind of write, so they keep firing per row.
        EXPECT_TRUE(none.drop.isEmpty() && alsoNone.drop.isEmpty()) << trigger.toStdString();
    }
}

// A bulk fill of the short-text index computes the character pairs natively: for every kind of value
// the same text as the index's own SQL (the characters SQLite counts, a NUL ending the text, a blob's
// bytes), and for the removal of old entries as well as the fill.
TEST(CharacterPairs, NativeFunctionGivesWhatTheIndexSqlGives)
{
    // A connection of its own, closed inside the block before removeDatabase, so no QSqlDatabase
    // handle is still alive when it is removed.
    const QString connection = u"pairs"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, connection);
        db.setDatabaseName(u":memory:"_s);
        ASSERT_TRUE(db.open());
        // Registers the native function on the raw SQLite handle. The rewritten selects below
        // cannot run without it.
        ASSERT_TRUE(addCharacterPairsFunction(sqliteHandle(db)));
        QSqlQuery q(db);
        ASSERT_TRUE(
            q.exec(u"create table t_client (F_ID integer primary key, F_name, F_buyAddress, F_XSshang, "
                   "F_memo1)"_s));
        // Values of every storage kind: null, empty, ASCII, Chinese, punctuation and spaces, a
        // character beyond the basic plane, hex literals cast to text, an integer, a real, and
        // blobs including an empty one.
        const QString values[] = {u"null"_s, u"''"_s, u"'a'"_s, u"'欧阳娜'"_s, u"'上海 浦东, 88号'"_s,
            u"'张𬍤x'"_s, u"cast(x'61006263' as text)"_s, u"cast(x'80c3a1c0' as text)"_s, u"12345"_s,
            u"1.5"_s, u"x'41420043'"_s, u"x''"_s};
        for (const QString& v : values) {
            // Each value goes into both F_name and F_XSshang, next to a fixed address and a null
            // memo. The four fields' pairs therefore cover the value, a constant, the value again,
            // and null.
            ASSERT_TRUE(q.exec(u"insert into t_client (F_name, F_buyAddress, F_XSshang, F_memo1) values (%1, "
                               "'路', %1, null)"_s.arg(v)));
        }
        const QStringList made = SqlDialect::forDriver(u"QSQLITE"_s)->searchIndexStatements();
        // value(1) picks the second statement of each list, the client_short one by the order
        // checked above, and gives an empty string if it is missing.
        const QString fill = bulkIndexStatements(made, BulkWrite::Insert, u"1 = 1"_s).after.value(1);
        const QString removal = bulkIndexStatements(made, BulkWrite::Update, u"1 = 1"_s).before.value(1);
        // The selects of the statements, with their number of columns (the last four the fields' pairs).
        const std::pair<QString, int> statements[] = {{fill, 5}, {removal, 6}};
        for (const auto& [statement, width] : statements) {
            SCOPED_TRACE(statement.toStdString());
            // Only the select part after " SELECT " is kept. It can then be run as the body of a
            // CTE, without the INSERT INTO head.
            const QString select = statement.mid(statement.indexOf(u" SELECT "_s));
            // Each value of the pairs as its kind and its bytes.
            auto read = [&](const QString& sql) {
                QStringList names;
                QStringList shown;
                for (int i = 1; i <= width; ++i) {
                    names << u"c%1"_s.arg(i);
                    // For width 5 this keeps c2..c5; for width 6, c3..c6.
                    if (i > width - 4)
                        shown << u"typeof(c%1) || ':' || hex(c%1)"_s.arg(i);
                }
                std::vector<std::string> got; // printed readably when they differ
                EXPECT_TRUE(q.exec(u"with r("_s + names.join(u',') + u") as ("_s + sql + u") select "_s
                    + shown.join(u" || ' ' || "_s) + u" from r"_s))
                    << q.lastError().text().toStdString();
                while (q.next())
                    got.push_back(q.value(0).toString().toStdString());
                return got;
            };
            // Rewrites the select to call the native function. The check on the next line shows
            // that the json_each form was really replaced.
            const QString native = withCharacterPairsFunction(select, characterPairsFunction);
            EXPECT_FALSE(native.contains(u"json_each"_s));
            const std::vector<std::string> expected = read(select);
            // One row per inserted value: 12 for the list above.
            EXPECT_EQ(expected.size(), std::size(values));
            EXPECT_EQ(read(native), expected);
        }
    }
    // Runs after the block has ended, once db and q are destroyed.
    QSqlDatabase::removeDatabase(connection);
}

// Runs against each engine. The fixture's home, clock and database come from EngineTest.
class ClientImportTest : public EngineTest
{
protected:
    // The codes of the customers the search index finds for the text in the field, in code order.
    QString found(const QString& field, const QString& text)
    {
        QVariantMap params;
        // searchCondition returns the WHERE text and binds its values into params, which are
        // passed on with the SQL. No match gives an empty string, which the tests use to mean "not
        // found".
        const QString condition = database->dialect().searchCondition(field, text, false, u"t"_s, params);
        QStringList codes;
        for (const QStringList& r :
            rows(u"select F_code from t_client where "_s + condition + u" order by F_code"_s, params))
            codes << r.value(0);
        return codes.join(u',');
    }

    // Returns early when the base fixture skipped the engine or failed, so nothing below touches a
    // missing database.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Holds QUIMBREL_HOME at the test's home for the test's lifetime. TearDown resets it
        // before the base fixture tears down.
        env = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        ASSERT_NO_FATAL_FAILURE(resetClients());
        // Fields must be loaded before any ImportPlan or proposeMapping uses them.
        ASSERT_TRUE(loadImportFields(*database, fields));
        // The title "用户 名称" has a space, yet the plan's caption is "用户名称" (checked in the first
        // test), so the mapping still finds the name field.
        sheet.titles = {u"合同编号"_s, u"用户 名称"_s, u"手机"_s, u"购买日期"_s, u"成交金额"_s, u"备注"_s};
        auto add = [&](QStringList cells) {
            QList<WorkbookCell> row;
            for (const QString& c : cells)
                row << text(c);
            sheet.rows << row;
            // Sheet row numbers: the titles are row 1, so the first data row gets 2.
            sheet.sourceRows << int(sheet.rows.size()) + 1;
        };
        add({u"N1"_s, u"新客户甲"_s, u"13800000001"_s, u"2024/7/9"_s, u"1,200"_s, u""_s}); // row 2: good
        add({u"N2"_s, u"新客户乙"_s, u""_s, u"2024-13-01"_s, u"abc"_s, u""_s}); // 3: two faults
        // The blank row is dropped by the plan. Plan rows 0..5 are therefore sheet rows 2, 3, 5,
        // 6, 7 and 8.
        add({u""_s, u""_s, u""_s, u""_s, u""_s, u""_s}); // 4: blank, left out
        add({u"c001"_s, u"老客户改名"_s, u""_s, u""_s, u"9"_s, u"更新"_s}); // 5: code exists
        add({u""_s, u"老客户"_s, u"13900000000"_s, u""_s, u""_s, u""_s}); // 6: name + mobile exist
        add({u"N1"_s, u"新客户甲二"_s, u""_s, u""_s, u"1300"_s, u"后一行"_s}); // 7: repeats row 2
        add({u"N3"_s, u""_s, u""_s, u""_s, u""_s, u"没名字"_s}); // 8: no name
    }
    void TearDown() override
    {
        env.reset();
        EngineTest::TearDown();
    }

    // One customer: C001 老客户 with a mobile number.
    void resetClients()
    {
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_handphone, F_totalprice) "
                                      "values ('C001', '老客户', '13900000000', 5)"_s));
    }
    // Counts all customers, C001 included, so a table left untouched shows 1.
    int clients() { return rows(u"select count(*) from t_client"_s).value(0).value(0).toInt(); }

    std::unique_ptr<ScopedEnv> env;
    QList<ImportField> fields;
    SheetData sheet;
};

TEST_P(ClientImportTest, ChecksEveryRowAndFindsDuplicates)
{
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles))) << plan.error().toStdString();
    // Seven sheet rows minus the blank one.
    ASSERT_EQ(plan.rows().size(), 6);
    QStringList captions;
    for (const ImportField& f : plan.columns())
        captions << f.caption;
    // Columns follow the field order, not the sheet's: 成交金额 comes before 购买日期.
    EXPECT_EQ(captions,
        (QStringList {u"合同编号"_s, u"用户名称"_s, u"手机"_s, u"成交金额"_s, u"购买日期"_s, u"备注"_s}));

    // Plan row 1 is sheet row 3. Its problems are indexed by plan column, 3 being the amount and 4
    // the date.
    const ImportRow& faulty = plan.rows()[1];
    EXPECT_EQ(faulty.sourceRow, 3);
    EXPECT_TRUE(faulty.problems[3].contains(u"不是有效的数字"_s));
    EXPECT_TRUE(faulty.problems[4].contains(u"不是有效的日期"_s));
    // "c001" matches the archive's C001, so codes are compared regardless of case.
    EXPECT_EQ(plan.rows()[2].duplicateReason, u"合同编号 c001 已存在"_s);
    // Sheet row 6 has no code but matches C001 by name and mobile, so it carries C001's id.
    EXPECT_GT(plan.rows()[3].existingId, 0);
    // Sheet row 7 repeats code N1, and the reason names sheet row 2.
    EXPECT_EQ(plan.rows()[4].duplicateReason, u"与表中第 2 行重复"_s);
    EXPECT_EQ(plan.rows()[5].problems[1], u"用户名称不能为空"_s);
    // Good is sheet row 2 alone. Faulty is rows 3 and 8, duplicates rows 5, 6 and 7.
    ImportPlan::Counts c = plan.counts();
    EXPECT_EQ(c.good, 1);
    EXPECT_EQ(c.faulty, 2);
    EXPECT_EQ(c.duplicates, 3);

    // Fixed in the preview.
    plan.setText(1, 3, u"¥800"_s);
    plan.setText(1, 4, u"2024年1月2日"_s);
    plan.setText(5, 1, u"有名字了"_s);
    // setText checks the edited cell again. With the amount, date and name fixed, sheet rows 3 and
    // 8 become good, giving 3.
    c = plan.counts();
    EXPECT_EQ(c.good, 3);
    EXPECT_EQ(c.faulty, 0);
}

TEST_P(ClientImportTest, BatchEditChecksTheEditedRowsAgain)
{
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
    // Rows 0 (N1), 2 (c001, in the archive) and 4 (N1 again) get one new code; 99 is no row.
    plan.setTexts({0, 2, 4, 99}, 0, u"N7"_s);
    // After N7 goes to rows 0, 2 and 4 (index 99 is ignored), row 0 repeats nothing before it. Row
    // 2 no longer matches the archive.
    EXPECT_FALSE(plan.rows()[0].isDuplicate());
    EXPECT_EQ(plan.rows()[2].existingId, 0);
    EXPECT_EQ(plan.rows()[2].duplicateOfRow, 0);
    // Row 4 now repeats row 0's N7, named by its sheet row 2.
    EXPECT_EQ(plan.rows()[4].duplicateReason, u"与表中第 2 行重复"_s);
    // Both rows now match C001 in the archive, and row 0's N7 is left without a repeat.
    plan.setTexts({2, 4}, 0, u"C001"_s);
    EXPECT_GT(plan.rows()[2].existingId, 0);
    EXPECT_GT(plan.rows()[4].existingId, 0);
    EXPECT_FALSE(plan.rows()[0].isDuplicate());
    // A checked column other than a key: each row checked.
    plan.setTexts({0, 1}, 3, u"x"_s);
    // Column 3 is the amount, so "x" is a problem in row 0 as well as in row 1.
    EXPECT_TRUE(plan.rows()[0].hasProblem());
    EXPECT_TRUE(plan.rows()[1].problems[3].contains(u"不是有效的数字"_s));
}

// Skip writes only N1 and skips the three duplicates. Update adds N1 and makes 2 updates, skipping
// 1. Add writes all four, giving 5 customers.
TEST_P(ClientImportTest, DuplicatesFollowTheChosenAction)
{
    struct Case {
        DuplicateAction action;
        int added, updated, skipped, clients;
        QString oldName;
    };
    const QList<Case> cases {
        {DuplicateAction::Skip, 1, 0, 3, 2, u"老客户"_s},
        {DuplicateAction::Update, 1, 2, 1, 2, u"老客户"_s},
        {DuplicateAction::Add, 4, 0, 0, 5, u"老客户"_s},
    };
    for (const Case& k : cases) {
        ASSERT_NO_FATAL_FAILURE(resetClients());
        ImportPlan plan(*database, fields);
        ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
        const ImportSummary s = writeImport(*database, plan, k.action);
        ASSERT_TRUE(s.ok) << s.error.toStdString();
        EXPECT_EQ(s.added, k.added) << int(k.action);
        EXPECT_EQ(s.updated, k.updated) << int(k.action);
        EXPECT_EQ(s.skipped, k.skipped) << int(k.action);
        // The two faulty rows are refused whatever the duplicate action.
        EXPECT_EQ(s.refused, 2);
        EXPECT_EQ(clients(), k.clients) << int(k.action);
    }
    // After "update": row 5 changed C001 (name, amount, memo; never its code) and row 6, which matched
    // it by name and mobile, changed it again with the cells it has; row 7 folded into row 2.
    ASSERT_NO_FATAL_FAILURE(resetClients());
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
    ASSERT_TRUE(writeImport(*database, plan, DuplicateAction::Update).ok);
    // Row 5 renamed C001 and set amount 9 and memo 更新. Row 6 then set the name back to 老客户 from
    // its own cells, while its empty amount and memo left row 5's values.
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_memo1, F_version from t_client where F_code = 'C001'"_s),
        (QList<QStringList> {{u"老客户"_s, u"9"_s, u"更新"_s, u"2"_s}}));
    // N1 holds sheet row 7's cells: the later row wins over row 2.
    EXPECT_EQ(rows(u"select F_name, F_totalprice, F_memo1 from t_client where F_code = 'N1'"_s),
        (QList<QStringList> {{u"新客户甲二"_s, u"1300"_s, u"后一行"_s}}));
}

TEST_P(ClientImportTest, WritesTypedValuesAndTheEditorsDefaults)
{
    // Into a table of one customer the new one goes straight in; into one of many more, through a
    // temporary table.
    for (const int others : {0, 20}) {
        // Zero others writes into a table of one customer; twenty others gives a table of 21.
        SCOPED_TRACE(others);
        ASSERT_NO_FATAL_FAILURE(resetClients());
        for (int i = 0; i < others; ++i) {
            ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values (:code, '又一位')"_s,
                {{u"code"_s, u"F%1"_s.arg(i)}}));
        }
        ImportPlan plan(*database, fields);
        ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
        ASSERT_TRUE(writeImport(*database, plan, DuplicateAction::Skip).ok);
        const QList<QStringList> got
            = rows(u"select F_name, F_handphone, F_totalprice, F_useFlag, F_IFshoukuan, "
                   "F_empName, F_type from t_client where F_code = 'N1'"_s);
        ASSERT_EQ(got.size(), 1);
        // "1,200" is stored as the number 1200.
        EXPECT_EQ(got[0].mid(0, 3), (QStringList {u"新客户甲"_s, u"13800000001"_s, u"1200"_s}));
        // F_empName is not in the sheet; it is filled with admin, and F_type is left empty.
        EXPECT_EQ(got[0][5], u"admin"_s);
        EXPECT_EQ(got[0][6], u""_s);
        // As the client editor reads it.
        ClientRecord record;
        ASSERT_TRUE(loadClient(*database,
            rows(u"select F_ID from t_client where F_code = 'N1'"_s).value(0).value(0).toLongLong(), record));
        // "2024/7/9" is read back as a date, and the unmapped flags default to false.
        EXPECT_EQ(record.buyDate, QDate(2024, 7, 9));
        EXPECT_FALSE(record.useFlag);
        EXPECT_FALSE(record.IFshoukuan);
        EXPECT_EQ(record.totalPrice, 1200.0);
        // Stored as every other save stores a date, so that ranges in statements find it.
        EXPECT_EQ(rows(u"select count(*) from t_client where F_buyDate = :d and F_setupDate = :none"_s,
                      {{u"d"_s, QDate(2024, 7, 9)}, {u"none"_s, QDate(1900, 8, 14)}})
                      .value(0)
                      .value(0),
            u"1"_s);
    }
    // One log entry per pass of the loop.
    EXPECT_EQ(rows(u"select count(*) from LogRec where F_OperType like '导入客户资料%'"_s).value(0).value(0),
        u"2"_s);
}

TEST_P(ClientImportTest, CancelOrFailureWritesNothing)
{
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
    ImportSummary s
        = writeImport(*database, plan, DuplicateAction::Add, [](qint64, qint64) { return false; });
    // A progress callback that returns false cancels the import: it is marked cancelled, not ok,
    // and nothing is written.
    EXPECT_TRUE(s.cancelled);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(clients(), 1);

    // The database refuses a row part-way (a second customer of the same name, under a rule this
    // test adds): the rows written before it are rolled back too.
    ASSERT_TRUE(database->execSql(u"create unique index ux_test_name on t_client (F_name)"_s));
    // Sheet row 6 brings a second 老客户 under Add, which the unique index refuses. The rows written
    // before it are rolled back, and no log entry remains.
    s = writeImport(*database, plan, DuplicateAction::Add);
    EXPECT_FALSE(s.ok);
    EXPECT_TRUE(s.error.contains(u"没有导入任何客户"_s)) << s.error.toStdString();
    EXPECT_EQ(s.added, 0);
    EXPECT_EQ(clients(), 1);
    EXPECT_EQ(rows(u"select count(*) from LogRec where F_OperType like '导入客户资料%'"_s).value(0).value(0),
        u"0"_s);
}

// Many customers are written with the search index's triggers set aside: the index must answer for the
// new and changed customers as before, and the triggers keep it for the saves that follow.
TEST_P(ClientImportTest, SearchIndexAnswersForImportedCustomers)
{
    // A newline, a tab, a backslash and a trailing space; the stored memo must equal it exactly.
    const QString memo = u"两行\n备注\t含 \\ 号 "_s;
    SheetData two;
    two.titles = {u"合同编号"_s, u"用户名称"_s, u"手机"_s, u"备注"_s};
    // C001 appears twice, so both rows update it, the second adding the mobile. That gives updated
    // 2.
    two.rows = {{text(u"C001"_s), text(u"张三丰师傅"_s), {}, text(memo)},
        {text(u"N9"_s), text(u"全新的客户"_s), text(u"13812345678"_s), {}},
        {text(u"C001"_s), text(u"张三丰师傅"_s), text(u"13911112222"_s), {}}};
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(two, proposeMapping(fields, two.titles)));
    const ImportSummary s = writeImport(*database, plan, DuplicateAction::Update);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    ASSERT_EQ(s.updated, 2);

    // The update bumps F_version and records admin as the changer.
    EXPECT_EQ(rows(u"select F_name, F_handphone, F_memo1, F_version, F_changedBy from t_client "
                   "where F_code = 'C001'"_s),
        (QList<QStringList> {{u"张三丰师傅"_s, u"13911112222"_s, memo, u"2"_s, u"admin"_s}}));
    struct Case {
        QString field, text, codes;
    };
    const Case imported[] = {
        {u"F_name"_s, u"三丰师"_s, u"C001"_s},
        {u"F_name"_s, u"老客户"_s, u""_s}, // the old name left the index
        {u"F_handphone"_s, u"3911112"_s, u"C001"_s},
        {u"F_name"_s, u"全新的"_s, u"N9"_s},
        {u"F_handphone"_s, u"1234567"_s, u"N9"_s},
        {u"F_memo1"_s, u"含 \\ 号"_s, u"C001"_s},
        // One and two characters are answered by an index of their own.
        {u"F_name"_s, u"丰师"_s, u"C001"_s},
        {u"F_name"_s, u"老客"_s, u""_s},
        {u"F_name"_s, u"新"_s, u"N9"_s},
    };
    // Each search runs against the index as it stands after the bulk write.
    for (const Case& k : imported)
        EXPECT_EQ(found(k.field, k.text), k.codes) << k.text.toStdString();
    // The saves after the import keep the index.
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values ('P1', '后来的客户')"_s));
    // Runs through the triggers made again after the import. The rename must leave the old name
    // unfindable.
    ASSERT_TRUE(database->execSql(u"update t_client set F_name = '改过的客户' where F_code = 'N9'"_s));
    const Case saved[] = {
        {u"F_name"_s, u"后来的"_s, u"P1"_s},
        {u"F_name"_s, u"改过的"_s, u"N9"_s},
        {u"F_name"_s, u"全新的"_s, u""_s},
        {u"F_name"_s, u"后来"_s, u"P1"_s},
        {u"F_name"_s, u"全新"_s, u""_s},
    };
    for (const Case& k : saved)
        EXPECT_EQ(found(k.field, k.text), k.codes) << k.text.toStdString();
}

// The import hands its texts to the engine in its own way: they must be stored byte for byte as every
// other save stores them, whatever the characters (one beyond the basic plane, a lone surrogate, none).
TEST_P(ClientImportTest, StoresTextsAsEverySaveDoes)
{
    // A lone high surrogate between two characters.
    const QString lone = u"孤"_s + QChar(0xD800) + u"字"_s;
    const QList<QStringList> texts
        = {{u"张𬍤"_s, u"Ωé ü \\ 号"_s}, {lone, u""_s}, {u"  前后有空格的名字  "_s, u"两行\n备注"_s}};
    SheetData sheet3;
    sheet3.titles = {u"合同编号"_s, u"用户名称"_s, u"备注"_s};
    for (qsizetype i = 0; i < texts.size(); ++i) {
        sheet3.rows << QList<WorkbookCell> {text(u"T%1"_s.arg(i)), text(texts[i][0]), text(texts[i][1])};
        // Sheet rows start at 2, below the titles.
        sheet3.sourceRows << int(i) + 2;
    }
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet3, proposeMapping(fields, sheet3.titles)));
    const ImportSummary s = writeImport(*database, plan, DuplicateAction::Skip);
    ASSERT_TRUE(s.ok) << s.error.toStdString();
    ASSERT_EQ(s.added, int(texts.size()));
    // The hex of the stored bytes: UTF-8 encoded on Postgres, hex() on SQLite.
    const QString bytes = GetParam() == TestEngine::Postgres
        ? u"select encode(convert_to(F_name::text, 'UTF8'), 'hex'), encode(convert_to(F_memo1::text, "
          u"'UTF8'), "
          "'hex') from t_client where F_code = :code"_s
        : u"select hex(F_name), hex(F_memo1) from t_client where F_code = :code"_s;
    // The plan column mapped to a field, or -1 when none is.
    auto column = [&](const QString& field) {
        for (int c = 0; c < plan.columns().size(); ++c) {
            if (plan.columns()[c].field == field)
                return c;
        }
        return -1;
    };
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        // The values the import meant to store, saved through the program's connection.
        const ImportRow& row = plan.rows()[i];
        // The same values saved through execSql under code R<i>. The bytes stored by the import
        // under T<i> must equal these.
        ASSERT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name, F_memo1) values (:code, :name, :memo)"_s,
            {{u"code"_s, u"R%1"_s.arg(i)}, {u"name"_s, plan.value(row, column(u"F_name"_s))},
                {u"memo"_s, plan.value(row, column(u"F_memo1"_s))}}));
        const QList<QStringList> imported = rows(bytes, {{u"code"_s, u"T%1"_s.arg(i)}});
        ASSERT_EQ(imported.size(), 1);
        EXPECT_EQ(imported, rows(bytes, {{u"code"_s, u"R%1"_s.arg(i)}}));
    }
}

// A write large for the table drops the indexes that enforce nothing, among them any the archive
// has beyond the program's own, and makes them again before the commit; a cancel while they are gone
// brings them all back, and the search answers as before.
TEST_P(ClientImportTest, LargeWriteMakesTheIndexesAnewAndACancelKeepsThem)
{
    // An index beyond the program's own, which must also be dropped and made again.
    ASSERT_TRUE(database->execSql(u"create index ix_test_memo on t_client (F_memo1)"_s));
    const bool server = GetParam() == TestEngine::Postgres;
    const QString indexes = server
        ? u"select indexname, indexdef from pg_indexes where tablename = 't_client' order by 1"_s
        : u"select name, sql from sqlite_master where type = 'index' and tbl_name = 't_client' "
          "order by 1"_s;
    const QList<QStringList> before = rows(indexes);
    // Enough indexes that dropping them shows up as a drop of more than 10.
    ASSERT_GT(before.size(), 10);
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
    // The progress past the rows gathered is the writing: there the indexes are counted.
    qsizetype leastIndexes = before.size();
    // Progress past half the total is the writing phase. There it records the fewest indexes seen
    // and cancels if asked.
    auto writing = [&](bool cancel) {
        return [&, cancel](qint64 done, qint64 total) {
            if (2 * done <= total)
                return true;
            leastIndexes = qMin(leastIndexes, rows(indexes).size());
            return !cancel;
        };
    };
    const ImportSummary cancelled = writeImport(*database, plan, DuplicateAction::Add, writing(true));
    EXPECT_TRUE(cancelled.cancelled);
    // Fewer indexes during the write shows they were dropped. After the cancel the list,
    // definitions included, is back as before.
    EXPECT_LT(leastIndexes, before.size() - 10);
    EXPECT_EQ(rows(indexes), before);
    EXPECT_EQ(clients(), 1);
    EXPECT_EQ(found(u"F_name"_s, u"老客户"_s), u"C001"_s);
    EXPECT_EQ(found(u"F_name"_s, u"新客户"_s), u""_s);

    leastIndexes = before.size();
    const ImportSummary written = writeImport(*database, plan, DuplicateAction::Add, writing(false));
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_LT(leastIndexes, before.size() - 10);
    EXPECT_EQ(rows(indexes), before);
    // Add wrote sheet rows 2 and 7, both N1, and the search finds both.
    EXPECT_EQ(found(u"F_name"_s, u"新客户"_s), u"N1,N1"_s);

    // A few rows into a table of many more: each index kept up to date as they go in.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name) values (:code, '又一位')"_s,
            {{u"code"_s, u"F%1"_s.arg(i)}}));
    }
    // The table now holds 25 customers and 4 are written. rebuildPays is false for that, so no
    // index is dropped.
    leastIndexes = before.size();
    ASSERT_TRUE(writeImport(*database, plan, DuplicateAction::Add, writing(false)).ok);
    EXPECT_EQ(leastIndexes, before.size());
    EXPECT_EQ(found(u"F_name"_s, u"新客户"_s), u"N1,N1,N1,N1"_s);
}

// A rebuild pays only when some rows are written and the rows already there do not outnumber them:
// 100 and 100 pays, 101 and 100 does not.
TEST(IndexRebuild, PaysFromAsManyRowsAsThereAre)
{
    const struct {
        qint64 existing, written;
        bool pays;
    } cases[] = {{0, 1, true}, {100, 100, true}, {101, 100, false}, {1000000, 10, false}, {0, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(rebuildPays(c.existing, c.written), c.pays) << c.existing << " " << c.written;
}

TEST_P(ClientImportTest, AutomaticNumbersForRowsWithoutACode)
{
    // C001's code becomes 00000041, so the two rows without a code get the next numbers, 00000042
    // and 00000043.
    database->login().autoNumbering = true;
    ASSERT_TRUE(database->execSql(u"update t_client set F_code = '00000041'"_s));
    SheetData two;
    two.titles = {u"用户名称"_s};
    two.rows = {{text(u"甲"_s)}, {text(u"乙"_s)}};
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(two, proposeMapping(fields, two.titles)));
    ASSERT_TRUE(writeImport(*database, plan, DuplicateAction::Add).ok);
    EXPECT_EQ(rows(u"select F_code, F_name from t_client where F_name <> '老客户' order by F_code"_s),
        (QList<QStringList> {{u"00000042"_s, u"甲"_s}, {u"00000043"_s, u"乙"_s}}));
}

TEST_P(ClientImportTest, RemembersTheMappingOfALayout)
{
    // The mapping is indexed by field position and holds the sheet title chosen for each field.
    ImportMapping mapping = proposeMapping(fields, sheet.titles);
    const qsizetype memo = std::find_if(fields.begin(), fields.end(), [](auto& f) {
        return f.field == u"F_memo1";
    }) - fields.begin();
    const qsizetype area = std::find_if(fields.begin(), fields.end(), [](auto& f) {
        return f.field == u"F_area";
    }) - fields.begin();
    EXPECT_EQ(mapping[memo], u"备注"_s);
    mapping[memo].clear();
    mapping[area] = u"备注"_s;
    QString error;
    // The memo's title is moved to F_area and remembered for this set of titles.
    ASSERT_TRUE(rememberMapping(fields, sheet.titles, mapping, &error)) << error.toStdString();

    QStringList shuffled = sheet.titles;
    std::reverse(shuffled.begin(), shuffled.end());
    // The same titles in another order give the remembered mapping.
    EXPECT_EQ(proposeMapping(fields, shuffled), mapping);
    // Another layout is proposed afresh.
    EXPECT_EQ(proposeMapping(fields, {u"备注"_s})[memo], u"备注"_s);
}

TEST_P(ClientImportTest, MissingNameColumnOrUnknownTitleIsRefused)
{
    ImportPlan plan(*database, fields);
    // A mapping with no titles at all: the name field is unmapped, and the error names it.
    ImportMapping none(fields.size());
    EXPECT_FALSE(plan.build(sheet, none));
    EXPECT_TRUE(plan.error().contains(u"用户名称"_s));
    ImportMapping wrong = proposeMapping(fields, sheet.titles);
    // A title the sheet does not have is refused, and the error names it.
    wrong[0] = u"不存在的列"_s;
    EXPECT_FALSE(plan.build(sheet, wrong));
    EXPECT_TRUE(plan.error().contains(u"不存在的列"_s));
}

TEST_P(ClientImportTest, RefusedRowsSavedWithTheirReasons)
{
    ImportPlan plan(*database, fields);
    ASSERT_TRUE(plan.build(sheet, proposeMapping(fields, sheet.titles)));
    // Skip leaves the duplicates unwritten, but only the refused rows go to the file.
    const ImportSummary s = writeImport(*database, plan, DuplicateAction::Skip);
    const QString path = home->filePath(u"refused.csv"_s);
    QString error;
    ASSERT_TRUE(saveRefusedRows(plan, s, path, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines are split on CRLF after the first three bytes of the file are skipped.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // The header plus the two refused rows, sheet rows 3 and 8.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(u"行号,原因,合同编号,用户名称"_s));
    // Each line starts with the sheet row number, then the reasons as "caption：reason" joined by
    // "；", then the row's cells.
    EXPECT_TRUE(
        lines[1].startsWith(u"3,成交金额：“abc”不是有效的数字；购买日期：“2024-13-01”不是有效的日期"_s))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(u"8,用户名称：用户名称不能为空,N3"_s)) << lines[2].toStdString();
}

// Each import test runs on both engines.
INSTANTIATE_TEST_SUITE_P(
    Engines, ClientImportTest, ::testing::Values(TestEngine::Sqlite, TestEngine::Postgres), engineName);

} // namespace
