#pragma once

// Finding rows of a paged list by SQL over the whole list, not only the pages in memory. With an order
// that gives every row a place of its own, the list is searched by key ranges from the starting row on
// and the row found is placed by counting the rows before it, which an index on the keys answers;
// otherwise every row is numbered.

#include "grids/pagedstatement.h"

#include <functional>

class RowFinder
{
public:
    // A field of a row of the list, as the model has it (reading the row's page if needed).
    using ValueAt = std::function<QVariant(int row, const QString& field)>;

    // Runs on the database's own connection; the statement is the one whose rows are shown.
    RowFinder(Database& database, const PagedStatement& statement, int rowCount, ValueAt valueAt);

    // The first row whose field (as the statement names it) equals the value; -1 when none.
    int findValue(const QString& field, const QVariant& value) const;
    // The first row from fromRow on whose field, as text, starts with the prefix (letter case ignored).
    int findPrefix(const QString& field, const QString& prefix, int fromRow) const;

private:
    // The first row from fromRow on that meets the condition, whose values extra binds; -1 when none.
    int find(const QString& condition, const SqlParams& extra, int fromRow) const;
    int findNumbered(const QString& condition, SqlParams params, int fromRow) const;
    int positionOf(const QList<SortKey>& keys, const QVariantList& values) const;
    bool nullsFirstAscending() const;
    bool query(QSqlQuery& result, const QString& sql, const SqlParams& params) const;

    Database& m_database;
    const PagedStatement& m_statement;
    int m_rowCount;
    ValueAt m_valueAt;
};
