#include "core/startup.h"

#include "core/appini.h"
#include "core/prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

QString homeFolder()
{
    const QString fromEnv = qEnvironmentVariable("QUIMBREL_HOME").trimmed();
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(QDir(fromEnv).absolutePath());
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString configPath(const QString& home)
{
    return QDir(home).filePath(u"config.ini"_s);
}

namespace
{
// Longer than any folder a file system holds: a damaged or tampered setting, refused at once.
constexpr int maxFolderLength = 4096;

// Asks for the database file; its folder goes to [config] ds. False when the operator cancels or
// the setting cannot be written (after saying why).
bool pickDatabaseFolder(Database& database, AppIni& ini, const QString& home)
{
    const QString picked
        = database.prompter().openFile(u"连接网络数据库"_s, home, u"数据库文件 (*.db);;所有文件 (*)"_s);
    if (picked.isEmpty())
        return false;
    // Only the folder is kept: the database there is always Service.db.
    const QString folder = QDir::toNativeSeparators(QFileInfo(picked).absolutePath() + u'/');
    if (!ini.setDataFolder(folder)) {
        database.prompter().showMessage(ini.lastError(), MessKind::Error);
        return false;
    }
    return true;
}

enum class FailureAnswer { Retry, Pick, Quit };

// After the local database could not be opened. A file that cannot be read or written where it is (a full
// disk, a folder without write permission) is not another database's business: the operator may put
// that right and try again. Anything else sends him to pick the database file.
FailureAnswer askAfterFailure(Database& database, const QString& why)
{
    switch (database.openFault()) {
    case StorageFault::DiskFull:
    case StorageFault::NoPermission:
    case StorageFault::ReadOnly:
    case StorageFault::DiskError: {
        const int answer = database.prompter().chooseAnswer(
            why % u"\n\n请先排除上述问题，再按“重试”。"_s, {u"重试"_s, u"选择数据库文件"_s, u"退出"_s});
        return answer == 0 ? FailureAnswer::Retry : answer == 1 ? FailureAnswer::Pick : FailureAnswer::Quit;
    }
    case StorageFault::None:
    case StorageFault::Damaged:
        break;
    }
    database.prompter().showMessage(why % u"\n\n请选择数据库文件 Service.db 所在的位置。"_s, MessKind::Error);
    return FailureAnswer::Pick;
}

} // namespace

void makeOwnerOnly(const QString& path)
{
    const bool folder = QFileInfo(path).isDir();
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | (folder ? QFile::ExeOwner : QFileDevice::Permissions()));
}

ConnectionTarget targetFromSettings(const AppIni& ini, const QString& home, QString* problem)
{
    ConnectionTarget target;
    const QString driver = ini.driver();
    if (driver == u"postgresql"_s || driver == u"postgres"_s || driver == u"psql"_s) {
        target.engine = ConnectionTarget::Engine::Postgres;
        target.pgService = ini.pgService().trimmed();
        target.pgHost = ini.pgHost().trimmed();
        target.pgPort = ini.pgPort();
        target.pgDatabase = ini.pgDatabase().trimmed();
        target.pgUser = ini.pgUser().trimmed();
        return target;
    }
    // An unknown engine is never taken for the local one: that would open another archive.
    if (!driver.isEmpty() && driver != u"sqlite"_s && problem) {
        *problem
            = u"config.ini 中 [config] driver=%1 无法识别。\n请写 sqlite（本机数据库）或 postgresql（数据库服务器）。"_s
                  .arg(driver.left(40));
    }
    const QString dataFolder = ini.dataFolder().trimmed();
    if (dataFolder.size() > maxFolderLength && problem) {
        *problem
            = u"config.ini 中 [config] ds 的值过长（%1 个字符），不是有效的文件夹。\n请改正或删除这一行。"_s
                  .arg(dataFolder.size());
        return target;
    }
    if (dataFolder.isEmpty()) {
        target.sqliteFile = QDir(home).filePath(u"data/Service.db"_s);
        target.createIfMissing = true;
    } else {
        // A folder given without its closing separator names the same folder.
        target.sqliteFile = QDir(QDir(home).absoluteFilePath(QDir::fromNativeSeparators(dataFolder)))
                                .filePath(u"Service.db"_s);
    }
    return target;
}

bool connectAtStartup(
    Database& database, AppIni& ini, const QString& home, const std::function<void(const QString&)>& progress)
{
    auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    // Only a home that has never been used gets a new database without asking.
    const bool firstStart = !QFileInfo::exists(ini.path());
    for (;;) {
        ini.reload();
        QString problem;
        ConnectionTarget target = targetFromSettings(ini, home, &problem);
        if (!problem.isEmpty()) {
            say(QString());
            database.prompter().showMessage(problem, MessKind::Error);
            return false;
        }
        const bool sqlite = target.engine == ConnectionTarget::Engine::Sqlite;
        const bool missing = sqlite && !QFileInfo::exists(target.sqliteFile);
        if (missing && target.createIfMissing && !firstStart) {
            say(QString());
            const int answer = database.prompter().questionWithCancel(
                u"数据库文件 %1 不存在。\n\n是：新建一个空的数据库\n否：选择已有的数据库文件\n取消：退出程序"_s
                    .arg(QDir::toNativeSeparators(target.sqliteFile)));
            if (answer == 0)
                return false;
            if (answer == 2) {
                if (!pickDatabaseFolder(database, ini, home))
                    return false;
                continue;
            }
        }
        say(u"正在连接数据库 ....."_s);
        QString why;
        if (database.open(target, &why)) {
            if (!database.readOnlyReason().isEmpty()) {
                say(QString());
                database.prompter().showMessage(database.readOnlyReason()
                        % u"\n\n可以查看、查询、打印和备份数据；要保存修改，请先解除上述问题，再重新启动程序。"_s,
                    MessKind::Warning);
            }
            say(u"连接成功，正在登录 ..."_s);
            return true;
        }
        say(QString()); // the splash goes before any question
        if (!sqlite) {
            database.prompter().showMessage(
                why % u"\n\n请检查 config.ini 中的数据库服务器设置，或确认服务器已启动。"_s, MessKind::Error);
            return false;
        }
        switch (askAfterFailure(database, why)) {
        case FailureAnswer::Retry:
            continue;
        case FailureAnswer::Pick:
            if (!pickDatabaseFolder(database, ini, home))
                return false;
            continue;
        case FailureAnswer::Quit:
            return false;
        }
    }
}
