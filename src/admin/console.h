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
// quimbrel-admin stats FIELD [--from DATE] [--to DATE] [--include-stopped] [--csv]
int statsCommand(Database& database, ConnectionTarget target, const QStringList& args);
// quimbrel-admin reset-password NAME [--stdin]
int resetPasswordCommand(Database& database, ConnectionTarget target, const QString& name, bool fromStdin);
// quimbrel-admin export clients FILE.xlsx|FILE.csv
int exportCommand(Database& database, ConnectionTarget target, const QStringList& options);
// quimbrel-admin demo-data --customers N [--records-per-customer K] [--append]
int demoDataCommand(Database& database, ConnectionTarget target, const QStringList& args);
// quimbrel-admin import FILE [--sheet NAME] [--mapping FILE] [--on-duplicate skip|update|add] [--dry-run]
int importCommand(Database& database, ConnectionTarget target, const QStringList& options);

// quimbrel-admin backup [--to DIR] | restore FILE [--yes] | verify FILE | compact
struct BackupArguments {
    QString command;
    QString folder; // backup --to
    QString file; // restore, verify
    bool yes = false; // restore without asking
};
// Reads the arguments of the backup commands; false when they are not one of them or not well formed.
bool parseBackupArguments(const QStringList& args, BackupArguments& parsed);
int backupCommand(Database& database, const ConnectionTarget& target, const BackupArguments& arguments,
    const QString& home);
