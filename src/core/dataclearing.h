#pragma once

#include <QList>
#include <QString>

class Database;

// The kinds of data the operator may empty at once, typically the test data entered before the
// system goes into use. Nothing else (operators, permissions, the log, layouts, the import map,
// company details, custom settings) is ever emptied.
enum class ClearableData {
    Clients, // t_client
    FollowUps, // t_HFrec
    Repairs, // t_WXrec
    Complaints, // t_TSrec
    Codes, // t_code, the dictionary behind every pick list
};

// The table a kind of data lives in.
QString clearableTable(ClearableData data);

// Empties the tables of the chosen kinds, always in the order of ClearableData whatever the order
// given, in one transaction: either every chosen table is empty afterwards or none has lost a row.
// Gives false with the reason. Nothing chosen empties nothing and succeeds.
bool clearData(Database& database, const QList<ClearableData>& chosen, QString* error);
