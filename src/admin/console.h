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
