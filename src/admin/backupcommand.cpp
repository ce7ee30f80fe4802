// quimbrel-admin backup, restore, verify and compact: the backup engine for scripts and timers.
#include "admin/console.h"
#include "core/appini.h"
#include "core/backup.h"
#include "core/clock.h"
#include "core/database.h"

#include <QDir>
#include <QFileInfo>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// Opens the configured database but never creates it, so backup, restore and compact fail with the
// reason on the error stream rather than act on a fresh empty archive. The target is taken by
// value, so the caller's copy keeps its own createIfMissing.
bool openArchive(Database& database, ConnectionTarget target)
{
    target.createIfMissing = false;
    QString why;
    if (database.open(target, &why))
        return true;
    err() << why << Qt::endl;
    return false;
}

// Prints one table per line in the QMap's key order. The negative field width pads the name on the
// right to 12 characters, so "t_client" with 42 rows prints as the name, four spaces, a tab, then
// 42.
void printCounts(const QMap<QString, qint64>& counts)
{
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out() << u"  %1\t%2"_s.arg(it.key(), -12).arg(it.value()) << Qt::endl;
}

// Returns 0 when the file is written and older backups are pruned, and 1 on any failure.
int backup(Database& database, const ConnectionTarget& target, const QString& to, const QString& home)
{
    if (!openArchive(database, target))
        return 1;
    // parseBackupArguments rejects an empty --to, so an empty folder here only means the option
    // was absent.
    const QString folder = to.isEmpty() ? defaultBackupFolder(database, home) : to;
    // mkpath also succeeds when the folder already exists. It fails only when the path cannot be
    // made.
    if (!QDir().mkpath(folder)) {
        err() << u"数据备份失败！目录 %1 创建失败,请检测路径是否合法!"_s.arg(QDir::toNativeSeparators(folder))
              << Qt::endl;
        return 1;
    }
    // The name depends only on the folder and on today's date from the database's clock, so a
    // second run on the same day gets the same file name.
    const QString file = dailyBackupFileName(folder, database.clock().today());
    // The keep count comes from the ini settings. The service reports each backup it deleted in
    // result.removed, and those are listed after the success line.
    const BackupResult result = BackupService(database).backupTo(file, backupKeepCount(database.ini()));
    if (!result.ok) {
        err() << u"数据备份失败！"_s << result.error << Qt::endl;
        return 1;
    }
    out() << u"数据备份成功：%1"_s.arg(QDir::toNativeSeparators(result.file)) << Qt::endl;
    for (const QString& removed : result.removed)
        out() << u"已删除较早的备份：%1"_s.arg(QDir::toNativeSeparators(removed)) << Qt::endl;
    return 0;
}

// Asks on the terminal; only an explicit yes goes on.
bool confirmed(const QString& question)
{
    // The question goes to the error stream so standard output carries only results. It is flushed
    // because the answer follows on the same line.
    err() << question << u" [y/N] "_s << Qt::flush;
    std::string answer;
    // End of input counts as a refusal.
    if (!std::getline(std::cin, answer))
        return false;
    const QString text = QString::fromStdString(answer).trimmed().toLower();
    // After trimming and lowercasing, " YES" becomes "yes" and goes on. An empty line or anything
    // else refuses.
    return text == u"y"_s || text == u"yes"_s || text == u"是"_s;
}

// Exit status is 2 when no confirmation can be had, 1 on a failure or a cancel, and 0 on success.
int restore(
    Database& database, const ConnectionTarget& target, const QString& file, bool yes, const QString& home)
{
    // Without --yes and with standard input piped or redirected, nobody can be asked. The command
    // stops with usage status 2 before it reads the file or opens the database.
    if (!yes && !isatty(STDIN_FILENO)) {
        err() << u"恢复会替换全部数据：请在终端中运行以确认，或加上 --yes。"_s << Qt::endl;
        return 2;
    }
    // What is not a backup of this program is refused before anything is asked; the restore itself checks
    // every page of the file before it changes anything.
    const BackupFileReport report = verifyBackupFile(file, BackupCheck::Outline);
    if (!report.ok) {
        err() << u"恢复失败！"_s << report.error << Qt::endl;
        return 1;
    }
    // The database is opened only after the file has passed the outline check.
    if (!openArchive(database, target))
        return 1;
    // Other connections only earn a warning; the restore still goes on.
    const int others = otherSessionCount(database);
    if (others > 0)
        err() << u"注意：另有 %1 个连接正在使用该数据库。"_s.arg(others) << Qt::endl;
    if (!yes && !confirmed(u"此操作将使上次备份以来的所有数据丢失，是否继续？"_s)) {
        err() << u"已取消，数据没有改动。"_s << Qt::endl;
        return 1;
    }
    const BackupResult result
        = BackupService(database).restoreFrom(file, defaultBackupFolder(database, home));
    if (!result.ok) {
        err() << u"恢复失败！"_s << result.error << Qt::endl;
        return 1;
    }
    // The absolute path is printed, so a relative argument shows where it really pointed.
    out() << u"数据恢复成功：%1"_s.arg(QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()))
          << Qt::endl;
    out() << u"恢复前的数据已保存在：%1"_s.arg(QDir::toNativeSeparators(result.file)) << Qt::endl;
    return 0;
}

// Needs no database connection. Unlike restore, it calls verifyBackupFile without a check level.
int verify(const QString& file)
{
    const BackupFileReport report = verifyBackupFile(file);
    if (!report.ok) {
        err() << report.error << Qt::endl;
        return 1;
    }
    out() << u"备份文件 %1 完好，版本 %2。各数据表的行数："_s.arg(QDir::toNativeSeparators(file))
                 .arg(report.schemaVersion)
          << Qt::endl;
    printCounts(report.rowCounts);
    return 0;
}

int compact(Database& database, const ConnectionTarget& target)
{
    if (!openArchive(database, target))
        return 1;
    QString why;
    if (!BackupService(database).compact(&why)) {
        err() << why << Qt::endl;
        return 1;
    }
    out() << u"数据库已压缩。"_s << Qt::endl;
    return 0;
}

} // namespace

// parsed is reset first so nothing from an earlier call remains. command is filled even on false,
// and main takes false to mean "not a backup command". For example, "backup --to /srv" and
// "restore a.back --yes" pass, while "backup --to", "restore --yes" and "compact x" fail.
bool parseBackupArguments(const QStringList& args, BackupArguments& parsed)
{
    const QString command = args.value(0);
    parsed = BackupArguments();
    parsed.command = command;
    if (command == u"backup"_s) {
        if (args.size() == 1)
            return true;
        // QStringList::value gives an empty string for a missing index, so the size check can come
        // afterwards.
        parsed.folder = args.value(2).trimmed();
        return args.size() == 3 && args.at(1) == u"--to"_s && !parsed.folder.isEmpty();
    }
    if (command == u"restore"_s) {
        parsed.file = args.value(1);
        // Any third word other than --yes leaves yes false, and the size-3 case then fails.
        parsed.yes = args.value(2) == u"--yes"_s;
        return (args.size() == 2 || (args.size() == 3 && parsed.yes)) && !parsed.file.startsWith(u"--"_s)
            && !parsed.file.isEmpty();
    }
    if (command == u"verify"_s) {
        parsed.file = args.value(1);
        return args.size() == 2 && !parsed.file.isEmpty();
    }
    // Every other command, including an empty one, gives false.
    return command == u"compact"_s && args.size() == 1;
}

// Anything that is not backup, restore or verify runs compact, so the arguments must come from a
// successful parseBackupArguments.
int backupCommand(
    Database& database, const ConnectionTarget& target, const BackupArguments& arguments, const QString& home)
{
    if (arguments.command == u"backup"_s)
        return backup(database, target, arguments.folder, home);
    if (arguments.command == u"restore"_s)
        return restore(database, target, arguments.file, arguments.yes, home);
    if (arguments.command == u"verify"_s)
        return verify(arguments.file);
    return compact(database, target);
}
