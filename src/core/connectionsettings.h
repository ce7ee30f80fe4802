#pragma once

#include "core/database.h"
#include "core/pgpass.h"

#include <QString>

class AppIni;

// The connection keys of [config] as the connection dialog edits them: the local database (the
// folder of Service.db, empty for <home>/data/) or a PostgreSQL server named by a libpq service or
// by host, port, database and user. No password: that stays in libpq's password file.
struct ConnectionSettings {
    bool server = false;
    QString dataFolder;
    bool useService = false;
    QString pgService;
    QString pgHost;
    int pgPort = 5432;
    QString pgDatabase;
    QString pgUser;

    static ConnectionSettings fromIni(const AppIni& ini);
    // Where these settings lead, as start-up would connect.
    ConnectionTarget target(const QString& home) const;
    bool operator==(const ConnectionSettings&) const = default;
};

// What is wrong with the settings as typed, in Chinese; empty when they can be saved. A local
// folder must already hold Service.db (start-up creates a new database only in the default folder).
QString settingsProblem(const ConnectionSettings& settings, const QString& home);

// Writes the settings to config.ini in one atomic write. A server named by a service gets the
// host, database and user keys emptied (they would override the service's own), and the other way
// round. The keys of the engine not chosen stay as they were. Gives false with the reason.
bool saveConnectionSettings(AppIni& ini, const ConnectionSettings& settings, QString* error);

// The result of trying a connection.
struct ConnectionCheck {
    bool ok = false;
    QString message; // success or the reason, in Chinese, for the operator
    // A server connection that succeeded: the entry of libpq's password file that matches it, as
    // libpq itself would look it up (the password field left empty).
    PgPassEntry passwordEntry;
};

// Tries the connection on a connection of its own (the program's own connection is not touched)
// and changes nothing in the database: it looks whether the database is one of this program's, or
// empty and ready to receive the tables (UTF-8, the extensions citext and pg_trgm available and
// creatable). A password, when given, is used for this attempt only.
ConnectionCheck testConnection(const ConnectionTarget& target, const QString& password = {});

// The reason of a failed server connection in Chinese, from libpq's message.
QString explainConnectionFailure(const QString& libpqMessage, const ConnectionTarget& target);
