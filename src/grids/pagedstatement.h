#pragma once

// The statement of a paged list and the SQL built around it: the body without ORDER BY, the order in
// force (closed by F_ID so that pages stay stable), and the page, count, sum and search statements.

#include "core/database.h"
#include "grids/sortkeys.h"

#include <utility>

// Splits a final ORDER BY at the outermost level off the statement (quotes, parentheses and comments
// are skipped); a trailing semicolon goes too. Gives the body and the order without its keywords.
std::pair<QString, QString> splitOwnOrder(const QString& statement);

// What a statement gives and how its rows are ordered.
struct PagedStatement {
    QString body; // the statement without ORDER BY
    SqlParams params;
    QString ownOrder; // the statement's own ORDER BY, as written
    QStringList fields;
    QList<bool> boolFields;
    QList<SortKey> sort; // the sort in force; empty: the statement's own order

    // The ORDER BY text (without the keywords), with F_ID last so that equal keys keep one order.
    QString orderClause() const;
    // The keys of the order closed by F_ID, so that every row has a place of its own; nothing when the
    // statement lacks a single F_ID or orders by something other than its fields.
    std::optional<QList<SortKey>> uniqueKeys() const;

    // Gives the statement's fields without reading any row.
    QString fieldsStatement() const;
    // One page of rows; binds :qb_limit and :qb_offset.
    QString pageStatement() const;
    QString countStatement() const;
    // The count and the sums in one pass over the rows.
    QString totalsStatement(const QStringList& sumFields) const;
    QString sumStatement(const QStringList& sumFields) const;
    // Numbers the rows in list order and gives the number of the first one after :qb_from that meets
    // the condition.
    QString rowNumberStatement(const QString& condition) const;
    // The key values of the first row in list order that meets the condition, within a range of keys
    // (empty: anywhere in the list).
    QString firstMatchStatement(
        const QStringList& keyFields, const QString& condition, const QString& range) const;
    // The number of rows in the key ranges together.
    QString rangeCountStatement(const QStringList& ranges) const;

    // Reading by keys (with uniqueKeys() only). The rows of a key range in list order, or backwards from
    // its end; binds :qb_limit.
    QString rangePageStatement(const QString& range, bool backwards) const;
    // The key values of the row :qb_offset rows from the start of the list, or from its end.
    QString keysAtStatement(bool backwards) const;
    // One page counted from the end of the list, read backwards; binds :qb_limit and :qb_offset.
    QString backwardPageStatement() const;
};
