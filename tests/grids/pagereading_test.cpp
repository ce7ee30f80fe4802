#include "grids/pagedqueries.h"
#include "support/testdatabase.h"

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
// with empty (NULL) and equal keys, in both directions, on both engines.
TEST_P(PageReading, EveryWayToAPageGivesTheSameRows)
{
    const QList<std::pair<QVariant, QVariant>> clients {{u"abc"_s, u"甲"_s}, {QVariant(), u"乙"_s},
        {u"ABD"_s, QVariant()}, {u"abc"_s, u"甲"_s}, {u"b"_s, u"丙"_s}, {QVariant(), QVariant()},
        {u"Abc"_s, u"乙"_s}, {u"ab"_s, u"甲"_s}, {u"c"_s, QVariant()}, {u"B"_s, u"丙"_s},
        {QVariant(), u"甲"_s}, {u"abc"_s, QVariant()}, {u"d"_s, u"乙"_s}};
    for (int i = 0; i < clients.size(); ++i) {
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_XSshang) values (:c, :n, :x)"_s,
                {{u"c"_s, u"C%1"_s.arg(i + 1, 2, 10, QChar(u'0'))}, {u"n"_s, clients[i].first},
                    {u"x"_s, clients[i].second}}));
    }
    const StatementRunner run = databaseRunner(*database);
    const bool nullsFirst = nullsFirstAscending(run, database->dialect().qtDriver()).value_or(true);
    const QStringList sorts {u"F_name ASC"_s, u"F_name DESC"_s, u"F_XSshang DESC,F_name ASC"_s,
        u"F_XSshang ASC,F_name DESC,F_code ASC"_s, QString()};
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

} // namespace
