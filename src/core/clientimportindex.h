#pragma once

#include <QString>
#include <QStringList>

class Database;

// The customer search index is kept by triggers on t_client that fire once per row. A write of many
// customers at once sets them aside inside its transaction and brings the index up to date for all the
// written rows in one statement per trigger statement, which is many times faster and leaves the same
// index. Only triggers of the plain form "AFTER INSERT|UPDATE [OF ...] ON t_client BEGIN ... END" whose
// statements read either the old or the new row are set aside; any other trigger keeps firing per row.

enum class BulkWrite { Insert, Update };

struct BulkIndexStatements {
    QStringList drop; // the triggers set aside
    QStringList before; // before the write: the index entries of the rows about to change removed
    QStringList after; // after the write: the index entries of the written rows
    QStringList restore; // the triggers made again, as they were
    QStringList triggers; // names of the triggers set aside
};

// The statements for a bulk write of the customers that rowsCondition (a condition on t_client's own
// columns, such as "F_ID > 41") selects, from the statements that make the search index (the dialect's
// searchIndexStatements()).
BulkIndexStatements bulkIndexStatements(
    const QStringList& indexStatements, BulkWrite write, const QString& rowsCondition);

// Sets the search index's triggers aside for a bulk write of the rows rowsCondition selects, when the
// database has them exactly as the program makes them (otherwise they are left to fire per row and
// the statements are empty). Run statements->after once the rows are written, then statements->restore.
bool setSearchIndexAside(Database& database, BulkWrite write, const QString& rowsCondition,
    BulkIndexStatements* statements, QString* why);
// Runs the statements in order; false with the reason at the first that fails.
bool runStatements(Database& database, const QStringList& statements, QString* why);
