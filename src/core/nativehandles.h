#pragma once

// The engines' own connection objects behind Qt's connections, for what Qt's drivers do not offer
// (online backup, bulk inserts, COPY, cancelling a running statement).

class QSqlDatabase;
struct sqlite3;
struct pg_conn;

// The SQLite connection behind a QSQLITE connection; nullptr for any other driver or a closed one.
sqlite3* sqliteHandle(QSqlDatabase& db);
// The libpq connection behind a QPSQL connection; nullptr for any other driver or a closed one.
pg_conn* postgresHandle(QSqlDatabase& db);
