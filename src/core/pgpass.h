#pragma once

#include <QString>

// One line of libpq's password file: host, port, database and user, then the password. "*" in one
// of the first four fields matches anything.
struct PgPassEntry {
    QString host;
    QString port;
    QString database;
    QString user;
    QString password;
};

// The password file libpq reads: $PGPASSFILE when set, else ~/.pgpass.
QString pgPassPath();

// Puts the entry into the password file: a line for the same host, port, database and user is
// replaced, every other line is kept as it stands. The file is written atomically and readable by
// its owner only (libpq ignores a password file that others can read). Gives false with a Chinese
// reason when it could not be written; the old file is then unchanged.
bool writePgPassEntry(const QString& path, const PgPassEntry& entry, QString* error);
