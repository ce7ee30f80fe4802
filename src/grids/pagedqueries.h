#pragma once

// Running a paged list's statements on a given connection (the model's own or the loading thread's):
// its fields, a page of rows, the count and the column sums.

#include "grids/pagecache.h"
#include "grids/pagedstatement.h"

#include <QHash>
#include <functional>
#include <optional>

// Prepares, binds by name and runs a statement, forward only.
bool runStatement(QSqlDatabase& db, const SqlDialect& dialect, QSqlQuery& query, const QString& sql,
    const SqlParams& params, QString* error);

// Runs one statement of a paged list. The model's own statements run through the data module, which
// opens a lost connection again; the loading thread's run on the thread's own connection.
using StatementRunner
    = std::function<bool(QSqlQuery& query, const QString& sql, const SqlParams& params, QString* error)>;
StatementRunner connectionRunner(QSqlDatabase& db, const SqlDialect& dialect);
StatementRunner databaseRunner(Database& database);

// Learns the statement's fields (and which are yes/no fields) without reading any row.
bool readFields(const StatementRunner& run, PagedStatement& statement, QString* error);

// Where a page of the list lies and what is known around it.
struct PageRequest {
    // The order keys (PagedStatement::uniqueKeys) of the row just before the page or just after it, when a
    // neighbouring page is in memory.
    enum class Anchor { None, Before, After };
    int page = 0;
    int pageSize = 200;
    int count = -1; // rows in the list; -1 while not counted
    Anchor anchor = Anchor::None;
    QVariantList anchorKeys;
    bool nullsFirstAscending = true;
    // Rows nearer than this to either end of the list are reached by skipping rows: cheap there, and
    // one statement even where no index serves the order.
    int nearRows = 1000;
};

// Reads one page. Near the start of the list it skips rows with OFFSET; near the end it reads the list
// backwards; elsewhere, when the order places every row, it reads on from a neighbouring page's keys,
// or finds the page's first (or last) row by its keys alone and reads on from there, so that the engine
// neither skips nor sorts whole rows it does not give.
bool readPage(const StatementRunner& run, const PagedStatement& statement, const PageRequest& request,
    Rows& rows, QString* error);
// Where the engine sorts NULL in an ascending order (SQLite first, PostgreSQL last); known per driver
// after the first question. Nothing when it cannot be asked.
std::optional<bool> nullsFirstAscending(const StatementRunner& run, const QString& qtDriver);
std::optional<int> readCount(const StatementRunner& run, const PagedStatement& statement, QString* error);
// The count and the sums of the fields, in one pass.
std::optional<int> readTotals(const StatementRunner& run, const PagedStatement& statement,
    const QStringList& sumFields, QHash<QString, double>& sums, QString* error);
// The sums go in by lower-cased field name.
bool readSums(const StatementRunner& run, const PagedStatement& statement, const QStringList& sumFields,
    QHash<QString, double>& sums, QString* error);
