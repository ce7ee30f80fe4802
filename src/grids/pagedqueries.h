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
bool readPage(const StatementRunner& run, const PagedStatement& statement, int page, int pageSize, Rows& rows,
    QString* error);
std::optional<int> readCount(const StatementRunner& run, const PagedStatement& statement, QString* error);
// The sums go in by lower-cased field name.
bool readSums(const StatementRunner& run, const PagedStatement& statement, const QStringList& sumFields,
    QHash<QString, double>& sums, QString* error);
