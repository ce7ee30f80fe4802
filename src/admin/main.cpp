// quimbrel-admin: the administrator's command-line companion of the program.
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "schema/schemacheck.h"
#include "schema/schemaupgrade.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace
{

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

void usage()
{
    err() << u"用法：quimbrel-admin <命令>\n"
             "  init    创建或升级设置文件所指的数据库，并列出所做的工作\n"
             "  check   检查数据库的版本、初始数据和完整性；有问题时以非零状态退出\n"
             "数据库位置取自 $QUIMBREL_HOME/config.ini（未设置 QUIMBREL_HOME 时为用户数据文件夹）。"_s
          << Qt::endl;
}

int init(Database& database, ConnectionTarget target)
{
    target.createIfMissing = true;
    SchemaReport report;
    QString why;
    if (!database.open(target, &why, &report)) {
        err() << why << Qt::endl;
        return 1;
    }
    out() << u"数据库：%1（%2）"_s.arg(target.describe(), database.dialect().engineName()) << Qt::endl;
    if (report.created)
        out() << u"已创建新数据库，版本 %1。"_s.arg(report.toVersion) << Qt::endl;
    else if (report.fromVersion != report.toVersion)
        out() << u"已将数据库从版本 %1 升级到版本 %2。"_s.arg(report.fromVersion).arg(report.toVersion)
              << Qt::endl;
    else
        out() << u"数据库已是最新版本 %1，无需改动。"_s.arg(report.toVersion) << Qt::endl;
    for (const QString& step : report.steps)
        out() << u"  - "_s << step << Qt::endl;
    return 0;
}

int check(Database& database, ConnectionTarget target)
{
    target.createIfMissing = false;
    target.upgradeSchema = false;
    QString why;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    const QStringList problems = checkDatabase(database.connection(), database.dialect());
    if (problems.isEmpty()) {
        out() << u"数据库 %1 检查通过（版本 %2）。"_s.arg(target.describe()).arg(database.schemaVersion())
              << Qt::endl;
        return 0;
    }
    err() << u"数据库 %1 有以下问题："_s.arg(target.describe()) << Qt::endl;
    for (const QString& p : problems)
        err() << u"  - "_s << p << Qt::endl;
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"Quimbrel"_s);
    QCoreApplication::setOrganizationName(u"Quimbrel"_s);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() != 1 || (args[0] != u"init"_s && args[0] != u"check"_s)) {
        usage();
        return 2;
    }

    const QString home = homeFolder();
    ConsolePrompter prompter;
    Clock clock;
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    QString problem;
    const ConnectionTarget target = targetFromSettings(ini, home, &problem);
    if (!problem.isEmpty()) {
        err() << problem << Qt::endl;
        return 1;
    }
    return args[0] == u"init"_s ? init(database, target) : check(database, target);
}
