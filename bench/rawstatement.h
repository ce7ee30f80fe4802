#pragma once

// Runs a statement of the program straight through the engine's own library on the connection's native
// handle (the sqlite3 C API, libpq), reading every row, so that a benchmark can set the program's time
// beside the engine's own for the same statement and parameters.

#include "core/database.h"

// Milliseconds for preparing, binding and stepping through every row; negative on failure (the reason
// in error).
double rawStatementMillis(Database& database, const QString& sql, const SqlParams& params, QString* error);
