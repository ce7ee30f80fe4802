// quimbrel-admin: the administrator's command-line companion of the program.
#include "admin/console.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/processsetup.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "reports/clientreportdata.h"
#include "reports/reportdocument.h"
#include "reports/reportexport.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "schema/schemacheck.h"
#include "schema/schemaupgrade.h"

#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <memory>

using namespace Qt::StringLiterals;

// Both streams are function-local statics made on first use and shared by every command. A prompt
// on err must be flushed before input is read.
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

// Usage goes to the error stream, so a usage error leaves standard output empty.
void usage()
{
    err()
        << u"用法：quimbrel-admin <命令>\n"
           "  init    创建或升级设置文件所指的数据库，并列出所做的工作\n"
           "  check   检查数据库的版本、初始数据和完整性；有问题时以非零状态退出\n"
           "  report  报表名 [--client 合同编号] [--record 维修记录编号] [--from 日期 --to 日期] --pdf 文件\n"
           "          把报表模板填好数据后输出为 PDF：客户报表取该客户及其记录，\n"
           "          客户维修派工单取 --record 指定的（否则该客户最近的）维修记录，\n"
           "          维修、回访、投诉记录列表取该日期范围内的记录\n"
           "  due     [--days N] [--csv]  列出逾期及 N 天内到期的定期维护（N 为 "
           "1–31，默认取提醒窗口的设置）\n"
           "  import  文件 [--sheet 工作表] [--mapping 对应关系文件] [--on-duplicate skip|update|add] "
           "[--dry-run]\n"
           "          从 .xlsx/.xls/.csv/.txt 导入客户资料：每行先检查，有错误的行不导入并列出原因；\n"
           "          合同编号（或名称加电话）已存在的行默认跳过\n"
           "  export  clients 文件.xlsx|文件.csv  "
           "导出全部客户资料（列标题与导入的字段名称一致，可直接再导入）\n"
           "  stats   字段 [--from 日期] [--to 日期] [--include-stopped] [--csv]\n"
           "          按字段（F_type、F_xingHao、F_AddgoodA、F_AddgoodB、F_setupDept、F_maker、F_YQSGemp、\n"
           "          "
           "F_ERSGemp、F_SQTSemp、F_ZJemp、F_XMjingli，不分大小写）统计客户数量：只计正在使用的客户\n"
           "          （--include-stopped 包含已停用），可按购买日期范围；--csv 输出“值,数量”，每个值一行\n"
           "  demo-data --customers N [--records-per-customer K] [--append]\n"
           "          生成 N 位演示客户（真实感的中文资料），每位客户的维修、回访、投诉记录各 K 条\n"
           "          （默认 1），在一个事务中写入设置文件所指的数据库，失败时不留下任何数据；\n"
           "          数据库中已有客户时不做改动，除非加 --append 追加在其后\n"
           "  reset-password 操作员名 [--stdin]\n"
           "          为忘记密码的操作员设置新密码：从终端输入两次（不回显），或用 --stdin 从标准输入读一行\n"
           "  backup  [--to 目录]  把数据库备份为当天的 dpYYYYMMDD.back（默认目录取公司信息中的备份路径，\n"
           "          未设置时为 $QUIMBREL_HOME/backup），检查无误后按 [backup] keep 保留最近的备份\n"
           "  restore 备份文件 [--yes]  检查备份文件，先把当前数据另存为安全备份，再用备份替换全部数据；\n"
           "          不加 --yes 时在终端询问确认\n"
           "  verify  备份文件  检查备份文件是否完好，列出版本和各数据表的行数\n"
           "  compact 压缩数据库（SQLite：VACUUM；PostgreSQL：VACUUM ANALYZE）\n"
           "退出状态：0 成功，1 失败，2 用法错误。\n"
           "数据库位置取自 $QUIMBREL_HOME/config.ini（未设置 QUIMBREL_HOME 时为用户数据文件夹）。"_s
        << Qt::endl;
}

namespace
{

// createIfMissing lets open both create and upgrade the database and fill the report. The summary
// has three cases: new, upgraded when the versions differ, and unchanged.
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

// Neither creating nor upgrading is allowed, so an old schema is reported as a problem instead of
// being changed. Any problem exits with 1.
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

// Reads the options of the report command; false with the reason when they do not make sense.
bool parseReportOptions(const QStringList& args, ReportRequest& request, QString& pdf, QString& why)
{
    // The template name must come first. Options then follow in pairs, so each option takes the
    // next word as its value even when that word starts with --. For example, "frX --client A1
    // --pdf out.pdf" sets clientCode to A1 and the PDF path to out.pdf.
    if (args.isEmpty() || args.first().startsWith(u"--"_s)) {
        why = u"请给出报表名，例如 frCltXianqing。"_s;
        return false;
    }
    request.templateName = args.first();
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString& option = args.at(i);
        if (i + 1 >= args.size()) {
            why = u"选项 %1 缺少取值。"_s.arg(option);
            return false;
        }
        const QString value = args.at(i + 1).trimmed();
        bool ok = true;
        if (option == u"--client"_s) {
            request.clientCode = value;
        } else if (option == u"--record"_s) {
            // Only whole numbers of zero or more pass, so "abc" and "-1" fail.
            request.recordId = value.toLongLong(&ok);
            ok = ok && request.recordId >= 0;
        } else if (option == u"--from"_s || option == u"--to"_s) {
            const QDate date = parseTypedDate(value);
            ok = date.isValid();
            (option == u"--from"_s ? request.filter.from : request.filter.to) = date;
            (option == u"--from"_s ? request.filter.fromSet : request.filter.toSet) = ok;
        } else if (option == u"--pdf"_s) {
            pdf = value;
        } else {
            why = u"未知的选项：%1"_s.arg(option);
            return false;
        }
        // A value that is empty after trimming fails for every option, including --client. The
        // message quotes the untrimmed value.
        if (!ok || value.isEmpty()) {
            why = u"选项 %1 的取值无法识别：%2"_s.arg(option, args.at(i + 1));
            return false;
        }
    }
    // --pdf is the only required option.
    if (pdf.isEmpty()) {
        why = u"请用 --pdf 指定要写入的 PDF 文件。"_s;
        return false;
    }
    return true;
}

int report(Database& database, ConnectionTarget target, const ReportRequest& request, const QString& pdf)
{
    // The template is looked up before the database is opened, so an unknown name fails without a
    // connection.
    const ReportTemplateInfo* info = findReportTemplate(request.templateName);
    if (!info) {
        err() << u"没有名为“%1”的报表模板。"_s.arg(request.templateName) << Qt::endl;
        return 1;
    }
    target.createIfMissing = false;
    target.upgradeSchema = false; // printing changes nothing
    QString why;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    database.login().companyName = database.queryText(u"select F_Code from SysInfo order by F_ID"_s);
    ReportInputs inputs;
    if (!readRequestedReportData(database, request, inputs, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    const QString name = info->name;
    // The template is loaded by the name from the template entry, not by the text the user typed.
    const LoadedTemplate loaded = loadReportTemplate(homeFolder(), name);
    if (!loaded.problem.isEmpty()) {
        err() << loaded.problem << Qt::endl;
        return 1;
    }
    RenderedReport rendered;
    ReportError error;
    if (!renderReport(loaded.source, inputs, rendered, &error)) {
        err() << u"报表模板 %1 有错误：%2"_s.arg(name, error.message) << Qt::endl;
        return 1;
    }
    const ReportDocument document(rendered);
    if (!exportReport(document, ReportExportFormat::Pdf, pdf, &why, nullptr, info->title)) {
        err() << u"无法写入 %1：%2"_s.arg(QDir::toNativeSeparators(pdf), why) << Qt::endl;
        return 1;
    }
    // A truncated list is only a warning, so the exit status stays 0.
    if (inputs.truncated())
        err() << u"列表超过 %1 行，报表只包含前 %1 行。"_s.arg(reportRowLimit) << Qt::endl;
    out() << u"已生成 %1（%2 页）。"_s.arg(QDir::toNativeSeparators(pdf)).arg(document.pageCount())
          << Qt::endl;
    return 0;
}

// Reports are laid out with fonts, which needs a GUI application; without a display it draws
// off screen.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[])
{
    // argv[1] is tested before Qt parses the arguments. Commands other than report get a
    // QCoreApplication, so they need no display platform.
    if (argc < 2 || QByteArrayView(argv[1]) != "report")
        return std::make_unique<QCoreApplication>(argc, argv);
    // The offscreen platform is set only when none is chosen and there is no X11 or Wayland
    // display, so an explicit QT_QPA_PLATFORM is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[])
{
    prepareProcess(argv);
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName(u"Quimbrel"_s);
    QCoreApplication::setOrganizationName(u"Quimbrel"_s);
    // mid(1) drops the program name, so command is empty when no argument is given.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString command = args.value(0);
    // init and check accept no further arguments.
    const bool simple = args.size() == 1 && (command == u"init"_s || command == u"check"_s);
    // The operator name must be non-blank and must not start with --. An optional third word must
    // be exactly --stdin, so "reset-password anna --stdin" passes and reads from standard input.
    const bool resetting = command == u"reset-password"_s
        && (args.size() == 2 || args.value(2) == u"--stdin"_s) && args.size() <= 3
        && !args.value(1).trimmed().isEmpty() && !args.value(1).startsWith(u"--"_s);
    // These commands check their own options later; here only the command name is matched.
    const QStringList withOptions {
        u"report"_s, u"due"_s, u"export"_s, u"import"_s, u"stats"_s, u"demo-data"_s};
    BackupArguments backupArguments;
    const bool backupGroup = parseBackupArguments(args, backupArguments);
    // An unknown or malformed command exits with 2 before the settings are read.
    if (!simple && !withOptions.contains(command) && !resetting && !backupGroup) {
        usage();
        return 2;
    }
    ReportRequest request;
    QString pdf;
    QString why;
    // Report options are checked before the settings are read, so a usage error exits with 2 and
    // leaves the configuration untouched.
    if (command == u"report"_s && !parseReportOptions(args.mid(1), request, pdf, why)) {
        err() << why << Qt::endl;
        usage();
        return 2;
    }

    const QString home = homeFolder();
    ConsolePrompter prompter;
    Clock clock;
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    QString problem;
    // A non-empty problem from reading the settings ends the run with 1 before any command starts.
    const ConnectionTarget target = targetFromSettings(ini, home, &problem);
    if (!problem.isEmpty()) {
        err() << problem << Qt::endl;
        return 1;
    }
    if (command == u"report"_s)
        return report(database, target, request, pdf);
    if (command == u"due"_s)
        return dueCommand(database, target, args.mid(1));
    if (command == u"export"_s)
        return exportCommand(database, target, args.mid(1));
    if (command == u"import"_s)
        return importCommand(database, target, args.mid(1));
    if (command == u"stats"_s)
        return statsCommand(database, target, args.mid(1));
    if (command == u"demo-data"_s)
        return demoDataCommand(database, target, args.mid(1));
    if (backupGroup)
        return backupCommand(database, target, backupArguments, home);
    if (resetting)
        return resetPasswordCommand(database, target, args.at(1).trimmed(), args.size() == 3);
    // Only init and check can reach this line, because simple was the last condition that let a
    // command through.
    return command == u"init"_s ? init(database, target) : check(database, target);
}
