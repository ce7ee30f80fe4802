#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;
class SqlDialect;

// The schema version this program writes. A new database is created at this version directly;
// an older one is brought up to it by the numbered steps in schemaupgrade.cpp.
constexpr int CurrentSchemaVersion = 10;

struct SchemaReport {
    bool created = false; // the database was empty and now holds the schema and shipped contents
    int fromVersion = 0;
    int toVersion = 0;
    QStringList steps; // what was done, in Chinese, for the administrator's tool
};

// Creates or upgrades the schema in one transaction. Gives false with a Chinese reason when the
// database is not one of this program's, is newer than the program, or a statement failed; then
// nothing has changed.
bool bringSchemaUpToDate(QSqlDatabase& db, const SqlDialect& dialect, SchemaReport& report, QString* error);

// The statements that create the current schema in an empty database: tables, indexes and the search
// indexes with their triggers, no rows.
QStringList currentSchemaStatements(const SqlDialect& dialect);

// The indexes that earlier versions made and a later upgrade step drops: a database of an older version
// may still hold them.
QStringList retiredSchemaIndexes();

// Reads the schema version; 0 when the database holds no schema of this program.
int readSchemaVersion(QSqlDatabase& db, const SqlDialect& dialect);
