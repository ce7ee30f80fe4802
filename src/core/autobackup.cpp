/*
 * Runs the start-up backup: run checks the schedule against the clock's date, takes the folder
 * from SysInfo's F_BakPath, makes the folder if needed, and stops early when the day's file
 * already exists; otherwise BackupService writes the file with the ini's keep count. m_file and
 * m_error are cleared at the start of each run, so file() and error() describe only the latest
 * call. Failures go through tellFailure, which records the day in the ini so that the operator
 * sees at most one failure message a day.
 */
#include "core/autobackup.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

StartupBackup::StartupBackup(Database& database)
    : m_database(database)
{
}

QString StartupBackup::defaultFolder()
{
    return QDir(homeFolder()).filePath(u"backup"_s);
}

QString StartupBackup::folderFor(const QString& setting)
{
    const QString folder = setting.trimmed();
    // A blank or whitespace-only setting falls back to <home>/backup; for example "  " gives the
    // default folder.
    return folder.isEmpty() ? defaultFolder() : folder;
}

StartupBackup::Outcome StartupBackup::run(const BackupProgress& progress)
{
    m_file.clear();
    m_error.clear();
    const QDate today = m_database.clock().today();
    if (!scheduledBackupDue(m_database.ini().backupSchedule(), today))
        return Outcome::NotDue;

    const QString setting = m_database.queryText(u"select F_BakPath from SysInfo"_s);
    const QString folder = folderFor(setting);
    // Only tellFailure sets m_error, and it runs only for an unnamed folder that could not be
    // made. An empty m_error therefore means the operator declined, or a named folder failed and
    // has already been reported.
    if (!ensureFolder(setting, folder))
        return m_error.isEmpty() ? Outcome::NoFolder : Outcome::Failed;

    const QString file = dailyBackupFileName(folder, today);
    // An existing day's file counts as done whatever it holds; it is not checked here.
    if (QFileInfo(file).isFile()) {
        m_file = file;
        return Outcome::AlreadyDone;
    }
    const BackupResult result
        = BackupService(m_database).backupTo(file, backupKeepCount(m_database.ini()), progress);
    if (result.cancelled)
        return Outcome::Cancelled;
    if (!result.ok) {
        tellFailure(result.error);
        return Outcome::Failed;
    }
    // result.file is the absolute path that writeBackup computed; the plain name is used only if
    // that comes back empty.
    m_file = result.file.isEmpty() ? file : result.file;
    return Outcome::Written;
}

// The default folder is made without asking; a folder the operator named is made only when asked.
bool StartupBackup::ensureFolder(const QString& setting, const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (setting.trimmed().isEmpty()) {
        if (QDir().mkpath(folder) && QFileInfo(folder).isDir()) {
            makeOwnerOnly(folder);
            return true;
        }
        tellFailure(u"无法创建备份目录 %1"_s.arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    Prompter& prompter = m_database.prompter();
    if (prompter.showMessage(u"当前目录"_s + setting + u" 不存在，是否创建！"_s, MessKind::Question) != 1)
        return false;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        prompter.showMessage(u"目录"_s + setting + u" 创建失败,请检测路径是否合法!"_s, MessKind::Error);
        return false;
    }
    return true;
}

// Told once a day: the next start of the same day tries again, but quietly.
void StartupBackup::tellFailure(const QString& why)
{
    m_error = why;
    AppIni& ini = m_database.ini();
    const QDate today = m_database.clock().today();
    // A second failure on the same day goes only to the log, so repeated starts do not show the
    // dialog again.
    if (backupLastFailedDay(ini) == today) {
        qWarning("start-up backup failed again: %s", qPrintable(why));
        return;
    }
    setBackupLastFailedDay(ini, today);
    m_database.prompter().showMessage(u"数据备份失败！\n"_s + why, MessKind::Error);
}
