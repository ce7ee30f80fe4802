#pragma once

#include <QStringList>

class QSqlDatabase;
class SqlDialect;

// Verifies an open database without changing it: schema version, every table and index, the
// shipped rows the program relies on, and the engine's own integrity check. Gives the problems
// found, in Chinese; an empty list means the database is sound.
QStringList checkDatabase(QSqlDatabase& db, const SqlDialect& dialect);
