#pragma once

#include <QStringList>
#include <QTextStream>

// The standard output and error streams of quimbrel-admin's commands.
QTextStream& out();
QTextStream& err();

// Prints the usage of every command on the error stream.
void usage();

class Database;
struct ConnectionTarget;

// quimbrel-admin due [--days N] [--csv]
int dueCommand(Database& database, ConnectionTarget target, const QStringList& options);
// quimbrel-admin reset-password NAME [--stdin]
int resetPasswordCommand(Database& database, ConnectionTarget target, const QString& name, bool fromStdin);
// quimbrel-admin export clients FILE.xlsx|FILE.csv
int exportCommand(Database& database, ConnectionTarget target, const QStringList& options);
// quimbrel-admin import FILE [--sheet NAME] [--mapping FILE] [--on-duplicate skip|update|add] [--dry-run]
int importCommand(Database& database, ConnectionTarget target, const QStringList& options);
