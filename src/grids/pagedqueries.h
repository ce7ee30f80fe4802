#pragma once

// Running a paged list's statements on a given connection (the model's own or the loading thread's):
// its fields, a page of rows, the count and the column sums.

#include "grids/pagecache.h"
#include "grids/pagedstatement.h"

#include <QHash>
#include <optional>

// Prepares, binds by name and runs a statement, forward only.
bool runStatement(QSqlDatabase& db, const SqlDialect& dialect, QSqlQuery& query, const QString& sql,
    const SqlParams& params, QString* error);

// Learns the statement's fields (and which are yes/no fields) without reading any row.
bool readFields(QSqlDatabase& db, const SqlDialect& dialect, PagedStatement& statement, QString* error);
bool readPage(QSqlDatabase& db, const SqlDialect& dialect, const PagedStatement& statement, int page,
    int pageSize, Rows& rows, QString* error);
std::optional<int> readCount(
    QSqlDatabase& db, const SqlDialect& dialect, const PagedStatement& statement, QString* error);
// The sums go in by lower-cased field name.
bool readSums(QSqlDatabase& db, const SqlDialect& dialect, const PagedStatement& statement,
    const QStringList& sumFields, QHash<QString, double>& sums, QString* error);
