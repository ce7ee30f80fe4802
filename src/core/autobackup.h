#pragma once

#include "core/backup.h"

#include <QString>

class Database;

// The backup the main window runs once at start-up, on the schedule of [config] ibak: at most one
// backup a day, the day's file dpYYYYMMDD.back in the backup folder of SysInfo (empty: the folder
// "backup" of the home folder, made without asking), older backups beyond the kept number removed
// once the new one is verified. A failure is told once a day, not at every start; a success says
// nothing.
class StartupBackup
{
public:
    enum class Outcome {
        NotDue, // the schedule does not call for one today
        AlreadyDone, // the day's file is there
        Written,
        NoFolder, // the named folder is missing and the operator did not let it be made, or it could not be
        Failed,
        Cancelled,
    };

    explicit StartupBackup(Database& database);

    // The backup folder as set, or the default one when none is set.
    static QString folderFor(const QString& setting);
    static QString defaultFolder();

    Outcome run(const BackupProgress& progress = {});
    // The backup written (Written), or the one of the day that was there (AlreadyDone).
    const QString& file() const { return m_file; }
    // Why the backup failed (Failed), in Chinese.
    const QString& error() const { return m_error; }

private:
    bool ensureFolder(const QString& setting, const QString& folder);
    void tellFailure(const QString& why);

    Database& m_database;
    QString m_file;
    QString m_error;
};
