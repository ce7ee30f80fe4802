#pragma once

#include "core/database.h"

#include <QString>
#include <QStringList>

// A statement with its bound values.
struct SqlStatement {
    QString sql;
    SqlParams params;
};

// What the main window's customer list is filtered by.
struct ClientListFilter {
    bool seeAllClients = true; // false: only the operator's own customers
    QString curOper;
    int searchField = -1; // index into clientSearchFields(); -1 none chosen
    QString searchText; // used trimmed
    bool includeStopped = false; // "包含已停用"
    bool includePaid = false; // "包含已收款"
    int categoryKind = 0; // 0–7, see clientCategoryKinds()
    bool allCategories = true; // "全部" selected
    QString category; // the selected category name otherwise
};

struct ClientSearchField {
    QString caption; // as the search-field box shows it
    QStringList fields;
    bool prefix; // match from the start (true) or anywhere (false)
};
// The search fields in box order; the last ("业 务 员") only for operators who see every customer.
QList<ClientSearchField> clientSearchFields(bool seeAllClients);

struct ClientCategoryKind {
    QString caption;
    SqlStatement listStatement; // the names offered in the category list (column F_name)
    QStringList fields; // a selected name matches any of these fields
};
QList<ClientCategoryKind> clientCategoryKinds();

// The customer list's statement (all fields of t_client, without ORDER BY; the list orders by F_code).
// A search counts its matches first where the engine can (up to a few thousand index entries), and
// takes the form of its condition that gives the first page in code order fastest.
SqlStatement buildClientListStatement(const ClientListFilter& filter, Database& database);

// The number of customers the search plans match through the engine's index, added up over the plans
// and each counted up to its plan's manyHits; -1 when a plan cannot be counted or a count fails (its
// plain condition is right in any case).
int countSearchHits(Database& database, const QList<SearchPlan>& plans, const SqlParams& values);

// The statement's customers that belong to the operator (F_empName), for operators who may see only
// their own.
SqlStatement restrictToOperator(const SqlStatement& statement, const QString& oper);

// Deletes one customer and its service records in one transaction with the log row: the customer
// row by F_ID; its records by F_cltcode where the code is not empty and no other customer shares it,
// else by F_mainID. Gives false with the reason when nothing was deleted.
bool deleteClientWithRecords(Database& database, qint64 clientId, QString* error);

// Removes customers whose code and name are both empty (or NULL); gives false after a reported failure.
bool removeEmptyClients(Database& database);
