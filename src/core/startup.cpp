#include "core/startup.h"

#include "core/appini.h"
#include "core/prompts.h"

#include <QDir>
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

ConnectionTarget targetFromSettings(const AppIni& ini, const QString& home)
{
    ConnectionTarget target;
    if (ini.driver() == u"postgresql"_s || ini.driver() == u"postgres"_s || ini.driver() == u"psql"_s) {
        target.engine = ConnectionTarget::Engine::Postgres;
        target.pgService = ini.pgService().trimmed();
        target.pgHost = ini.pgHost().trimmed();
        target.pgPort = ini.pgPort();
        target.pgDatabase = ini.pgDatabase().trimmed();
        target.pgUser = ini.pgUser().trimmed();
        return target;
    }
    const QString dataFolder = ini.dataFolder().trimmed();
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
    for (;;) {
        ini.reload();
        const ConnectionTarget target = targetFromSettings(ini, home);
        say(u"正在连接数据库 ....."_s);
        QString why;
        if (database.open(target, &why)) {
            say(u"连接成功，正在登录 ..."_s);
            return true;
        }
        say(QString()); // the splash goes before any question
        if (target.engine == ConnectionTarget::Engine::Postgres) {
            database.prompter().showMessage(
                why % u"\n\n请检查 config.ini 中的数据库服务器设置，或确认服务器已启动。"_s, MessKind::Error);
            return false;
        }
        database.prompter().showMessage(
            why % u"\n\n请选择数据库文件 Service.db 所在的位置。"_s, MessKind::Error);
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
    }
}
