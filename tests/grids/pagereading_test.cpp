#include "core/clientlist.h"
#include "grids/pagedqueries.h"
#include "schema/shipped.h"
#include "schema/tables.h"
#include "support/testdatabase.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

class PageReading : public EngineTest
{
protected:
    QList<qint64> ids(const Rows& rows, int idField)
    {
        QList<qint64> list;
        for (const QVariantList& row : rows)
            list << row.value(idField).toLongLong();
        return list;
    }
};

// However a page is reached — by skipping rows, from the keys of either neighbour, by the keys of its
// own first or last row alone, or backwards from the end — it holds the rows that skipping to it gives,
// with empty (NULL) and equal keys, in both directions, on both engines. The server reads the rows off
// the columns' indexes wherever it can, as it does in a large list.
TEST_P(PageReading, EveryWayToAPageGivesTheSameRows)
{
    if (GetParam() == TestEngine::Postgres) {
        ASSERT_TRUE(database->execSql(u"set enable_seqscan = off"_s));
    }
    const QList<std::pair<QVariant, QVariant>> clients {{u"abc"_s, u"甲"_s}, {QVariant(), u"乙"_s},
        {u"ABD"_s, QVariant()}, {u"abc"_s, u"甲"_s}, {u"b"_s, u"丙"_s}, {QVariant(), QVariant()},
        {u"Abc"_s, u"乙"_s}, {u"ab"_s, u"甲"_s}, {u"c"_s, QVariant()}, {u"B"_s, u"丙"_s},
        {QVariant(), u"甲"_s}, {u"abc"_s, QVariant()}, {u"d"_s, u"乙"_s}};
    for (int i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name, F_XSshang, F_ZF1) values (:c, :n, :x, :x)"_s,
            {{u"c"_s, u"C%1"_s.arg(i + 1, 2, 10, QChar(u'0'))}, {u"n"_s, clients[i].first},
                {u"x"_s, clients[i].second}}));
    }
    const StatementRunner run = databaseRunner(*database);
    const bool nullsFirst = nullsFirstAscending(run, database->dialect().qtDriver()).value_or(true);
    const QStringList sorts {u"F_name ASC"_s, u"F_name DESC"_s, u"F_XSshang DESC,F_name ASC"_s,
        u"F_XSshang ASC,F_name DESC,F_code ASC"_s, u"F_ZF1 ASC"_s, u"F_ZF1 DESC"_s, QString()};
    constexpr int pageSize = 3;
    for (const QString& sort : sorts) {
        SCOPED_TRACE(sort.toStdString());
        PagedStatement statement;
        statement.body = u"select * from t_client where F_code <> :none"_s;
        statement.params = {{u"none"_s, u"x"_s}};
        QString error;
        ASSERT_TRUE(readFields(run, statement, &error)) << error.toStdString();
        statement.sort = *parseSortText(sort, &statement.fields);
        const auto keys = statement.uniqueKeys();
        ASSERT_TRUE(keys.has_value());
        const int idField = fieldIndex(statement.fields, u"F_ID"_s);

        PageRequest whole;
        whole.pageSize = 100;
        Rows all;
        ASSERT_TRUE(readPage(run, statement, whole, all, &error)) << error.toStdString();
        ASSERT_EQ(all.size(), clients.size());
        auto keysOf = [&](const QVariantList& row) {
            QVariantList values;
            for (const SortKey& k : *keys)
                values << row.value(fieldIndex(statement.fields, k.field));
            return values;
        };

        const int count = int(all.size());
        for (int page = 0; page * pageSize < count; ++page) {
            const int first = page * pageSize;
            const Rows expected = all.mid(first, pageSize);
            QList<PageRequest> ways;
            PageRequest base;
            base.page = page;
            base.pageSize = pageSize;
            base.nearRows = 0;
            base.nullsFirstAscending = nullsFirst;
            ways << base; // uncounted: the first row's keys, then on from there
            base.count = count;
            ways << base; // counted: from the nearer end
            if (first > 0) {
                PageRequest before = base;
                before.anchor = PageRequest::Anchor::Before;
                before.anchorKeys = keysOf(all[first - 1]);
                ways << before;
            }
            if (first + pageSize < count) {
                PageRequest after = base;
                after.anchor = PageRequest::Anchor::After;
                after.anchorKeys = keysOf(all[first + pageSize]);
                ways << after;
            }
            PageRequest nearEnds = base;
            nearEnds.nearRows = count / 2; // the first half skips from the start, the rest from the end
            ways << nearEnds;
            for (int way = 0; way < ways.size(); ++way) {
                Rows rows;
                ASSERT_TRUE(readPage(run, statement, ways[way], rows, &error)) << error.toStdString();
                EXPECT_EQ(ids(rows, idField), ids(expected, idField)) << "page " << page << " way " << way;
            }
        }
    }
}

INSTANTIATE_FOR_ENGINES(PageReading);

// A click on the title of any column of the customer list reads its first page off an index in either
// direction: no plan sorts every customer (a click on a remark's title sorts nothing). The texts have
// empty and equal values; the planner has its figures, as after an import; the server is told to sort
// only when nothing else gives the order, since for a few hundred rows it would.
TEST_P(PageReading, EveryColumnOfTheListSortsByAnIndex)
{
    const bool sqlite = GetParam() == TestEngine::Sqlite;
    const TableDef* clients = findTable(u"t_client");
    ASSERT_TRUE(clients);
    const GridLayoutDef* layout = nullptr;
    for (const GridLayoutDef& l : builtinGridLayouts())
        layout = l.key == u"clientmain" ? &l : layout;
    ASSERT_TRUE(layout);
    QList<const ColumnDef*> columns;
    QStringList texts;
    for (const GridColumnDef& column : layout->columns) {
        const auto def = std::find_if(clients->columns.begin(), clients->columns.end(),
            [&](const ColumnDef& c) { return c.name.compare(column.fieldName, Qt::CaseInsensitive) == 0; });
        ASSERT_NE(def, clients->columns.end()) << column.fieldName.toString().toStdString();
        if (def->kind == ColumnKind::Memo)
            continue;
        columns << &*def;
        if (def->kind == ColumnKind::Text && def->name != u"F_code" && def->name != u"F_name")
            texts << def->name.toString() % u" = :t"_s;
    }
    for (int i = 1; i <= 300; ++i) {
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_totalprice, F_useFlag, "
                                      "F_IFshoukuan) values (:c, :n, :p, :u, :s)"_s,
            {{u"c"_s, u"C%1"_s.arg(i)}, {u"n"_s, u"客户%1"_s.arg(i)}, {u"p"_s, i * 7 % 113},
                {u"u"_s, i % 10 == 0}, {u"s"_s, i % 7 == 0}}));
        const QVariant text = i % 5 == 0 ? QVariant() : QVariant(u"值%1"_s.arg(i % 13));
        ASSERT_TRUE(
            database->execSql(u"update t_client set "_s % texts.join(u", "_s) % u" where F_code = :c"_s,
                {{u"t"_s, text}, {u"c"_s, u"C%1"_s.arg(i)}}));
    }
    for (const QString& sql : database->dialect().optimizeStatements()) {
        ASSERT_TRUE(database->execSql(sql));
    }
    if (!sqlite) {
        ASSERT_TRUE(database->execSql(u"set enable_sort = off"_s));
    }
    const StatementRunner run = databaseRunner(*database);
    PagedStatement statement;
    statement.body = buildClientListStatement(ClientListFilter(), *database).sql;
    QString error;
    ASSERT_TRUE(readFields(run, statement, &error)) << error.toStdString();
    for (const ColumnDef* column : columns) {
        for (const QString& direction : {u" ASC"_s, u" DESC"_s}) {
            const QString sort = column->name.toString() % direction;
            SCOPED_TRACE(sort.toStdString());
            statement.sort = *parseSortText(sort, &statement.fields);
            const QString page = statement.pageStatement()
                                     .replace(u":qb_limit"_s, u"100"_s)
                                     .replace(u":qb_offset"_s, u"0"_s);
            const QString plan = (sqlite ? u"EXPLAIN QUERY PLAN "_s : u"EXPLAIN "_s) % page;
            QStringList lines;
            for (const QStringList& row : rows(plan))
                lines << row.join(u' ');
            EXPECT_FALSE(lines.join(u'\n').contains(sqlite ? u"TEMP B-TREE"_s : u"Sort"_s))
                << lines.join(u'\n').toStdString();
        }
    }
    EXPECT_EQ(columns.size(), 53);
}

} // namespace
