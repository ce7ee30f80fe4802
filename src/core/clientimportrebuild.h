#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Database;

// A write of many rows keeps each index of the table up to date row by row: a search of the index and
// a page changed per row and index, which for the customers' many text indexes (each comparing without
// letter case) costs far more than the rows themselves. Making an index anew sorts the rows once. So a
// write that adds many rows relative to the rows already there drops the indexes that only speed up
// reading, writes, and makes them again from their stored definitions before the commit. Indexes that
// enforce something (primary keys, unique indexes, constraints) stay and check every row as before.
//
// All of it runs inside the caller's transaction: a rollback (a failure or a cancel) brings every
// dropped index back as it was, and until the commit no other connection writes the table.

// Whether writing that many rows into a table of `existing` rows is done faster with its indexes made
// anew: when they are at least as many as the rows there. A build sorts every row of the table, old and
// new; keeping the indexes up to date costs only for the rows written, but each costs more. Measured on
// the customers' table (100,000 rows there): writing as many again takes less processor time with the
// build on SQLite and the same on PostgreSQL (less waiting there), half as many already more.
bool rebuildPays(qint64 existing, qint64 written);

class IndexRebuild
{
public:
    // Decides for a write of `written` rows into the table (counting at most what the decision needs)
    // and, when it pays, drops the table's indexes that enforce nothing. False with the reason.
    bool dropIfItPays(Database& database, const QString& table, qint64 written, QString* why);
    // Drops the table's indexes that enforce nothing, keeping their definitions. False with the reason.
    bool drop(Database& database, const QString& table, QString* why);
    // Makes the dropped indexes again, one after the other; goOn (when given) is asked after each and
    // stops the work when it answers false (with an empty reason). False with the reason.
    bool create(Database& database, QString* why, const std::function<bool()>& goOn = {});

    // The indexes dropped and not yet made again.
    const QStringList& dropped() const { return m_names; }

private:
    QStringList m_names;
    QStringList m_definitions;
};
