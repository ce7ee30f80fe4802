#pragma once

#include "core/database.h"

#include <QString>
#include <functional>

class AppIni;

// The program's name as the operator sees it, and the version text beside it.
namespace Product
{
inline QString title()
{
    return QStringLiteral("Quimbrel售后服务管理系统");
}
inline QString version()
{
    return QStringLiteral("v1.80(企业版) ");
}
} // namespace Product

// The home folder: $QUIMBREL_HOME when set, else the desktop's per-user data folder of the program.
// It holds config.ini, data/, Qr/, backups and exports.
QString homeFolder();
QString configPath(const QString& home);

// Where the settings say the database is. For SQLite, [config] ds names the folder of Service.db
// (relative to the home folder when not absolute); empty means <home>/data/, where a missing
// database is created.
// An unknown driver or an absurd ds value is a problem (in Chinese) when problem is given: the
// settings are then not to be used.
ConnectionTarget targetFromSettings(const AppIni& ini, const QString& home, QString* problem = nullptr);

// Files and folders of the archive (the local database, exports, backups) are for the operator's
// account only: read and write (and, for a folder, enter) by the owner.
void makeOwnerOnly(const QString& path);

// Connects the data module as start-up does. A home that has been used before never gets a new
// empty database without the operator's choice (a missing default database is asked about; a
// settings problem ends the run with its message). When the embedded database cannot be opened the
// operator is told why and may pick the database file; its folder is written to [config] ds and
// the connection is tried again, for as long as the operator keeps picking. Gives false when the
// operator cancels or a server database cannot be reached (after saying why). progress receives
// the start-up texts, and an empty text when start-up is about to ask the operator something.
bool connectAtStartup(Database& database, AppIni& ini, const QString& home,
    const std::function<void(const QString&)>& progress = {});
