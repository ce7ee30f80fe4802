// quimbrel-statsbench: the statistics over a generated archive (bench/archive.*), on the database that a
// home folder's config.ini names, SQLite or PostgreSQL; run by bench/stats.
//   run HOME [REPEATS [NAMES]]
//                        times each statistic's statements as its window runs them (a paged list: the
//                        count and the first page in the default order; the totals and the chart: every
//                        row), with the defaults and with the widest period, and prints each plan. The
//                        CPU time of this process is shown too: on SQLite it is the engine's work, which a
//                        busy machine does not stretch as it stretches the elapsed time. On a PostgreSQL
//                        server on this machine, the CPU time of the connection's server process is shown
//                        as well (its parallel workers are not in it: run with
//                        PGOPTIONS="-c max_parallel_workers_per_gather=0" to have all the work there).
//                        NAMES: a regular expression; only the statements whose names contain a match.
//   export SQLITEFILE DIR  writes the customers, visits and complaints as CSV files for psql's \copy
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/startup.h"
#include "core/statistics.h"
#include "schema/schemaupgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int pageSize = 200; // the paged list's first page

struct Timed {
    QString name;
    SqlStatement statement;
    bool count = false; // a count: its value is shown, not its one row
};

// Reads every row of the statement; gives their number, or the count it gives (-1 after a failure, which
// is printed).
qint64 readAll(Database& database, const SqlStatement& s, bool count)
{
    QSqlQuery q;
    q.setForwardOnly(true);
    QString why;
    if (!database.run(q, s.sql, s.params, &why)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(s.sql), qPrintable(why));
        return -1;
    }
    qint64 n = 0;
    while (q.next())
        n = count ? q.value(0).toLongLong() : n + 1;
    return n;
}

// The CPU time (user and system) of a process of this machine in ms, -1 when it cannot be read.
double processCpuMs(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command name, which is in parentheses: utime and stime are the 12th and 13th.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Runs the statement once to warm the caches, then REPEATS times; prints the median and the rows (for a
// count, the count). serverPid: the connection's server process on this machine, else 0.
void timeIt(Database& database, const Timed& t, int repeats, qint64 serverPid)
{
    readAll(database, t.statement, t.count);
    QList<double> times;
    QList<double> cpu;
    QList<double> serverCpu;
    qint64 rows = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const std::clock_t started = std::clock();
        const double serverStarted = processCpuMs(serverPid);
        rows = readAll(database, t.statement, t.count);
        times << timer.nsecsElapsed() / 1e6;
        cpu << (std::clock() - started) * 1000.0 / CLOCKS_PER_SEC;
        serverCpu << processCpuMs(serverPid) - serverStarted;
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(serverCpu.begin(), serverCpu.end());
    const QString server
        = serverPid > 0 ? u"; server CPU %1 ms"_s.arg(serverCpu[serverCpu.size() / 2], 0, 'f', 1) : QString();
    std::printf("%-58s %9.1f ms  (%lld; min %.1f, max %.1f; this process's CPU %.1f ms%s)\n",
        qPrintable(t.name), times[times.size() / 2], static_cast<long long>(rows), times.first(),
        times.last(), cpu[cpu.size() / 2], qPrintable(server));
    std::fflush(stdout);
}

// The statement with its values written in: a server cannot prepare EXPLAIN.
QString inlined(const SqlDialect& dialect, const SqlStatement& s)
{
    QString sql = s.sql;
    QStringList names = s.params.keys();
    std::sort(
        names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names)
        sql.replace(u':' % name, u'\'' % dialect.bindable(s.params.value(name)).toString() % u'\'');
    return sql;
}

void explain(Database& database, const Timed& t)
{
    QSqlQuery q;
    QString why;
    std::printf("-- %s\n", qPrintable(t.name));
    if (!database.run(
            q, database.dialect().explainPrefix() % inlined(database.dialect(), t.statement), {}, &why)) {
        std::printf("   (no plan: %s)\n", qPrintable(why));
        return;
    }
    while (q.next()) {
        QStringList columns;
        for (int i = 0; i < q.record().count(); ++i)
            columns << q.value(i).toString();
        std::printf("   %s\n", qPrintable(columns.join(u" | "_s)));
    }
}

// A paged list's two statements: its count and its first page in the default order.
void addPaged(QList<Timed>& list, const QString& name, const StatStatement& s)
{
    list.append({name % u": count"_s,
        {u"select count(*) from ("_s % s.statement.sql % u") q"_s, s.statement.params}, true});
    SqlStatement page {s.statement.sql % u" order by "_s % s.order % u" limit :qb_limit offset :qb_offset"_s,
        s.statement.params};
    page.params.insert(u"qb_limit"_s, pageSize);
    page.params.insert(u"qb_offset"_s, 0);
    list.append({name % u": first page"_s, page});
}

QList<Timed> statements(Database& database, const QDate& today)
{
    ClientStatFilter defaults; // this year, in use, not paid
    ClientStatFilter widest = defaults;
    widest.thisYear = false; // history without bounds
    ClientStatFilter everyone = widest;
    everyone.useState = everyone.payment = 0;
    ClientStatFilter named = defaults;
    named.conditions.insert(u"edtName"_s, u"王"_s);

    QList<Timed> list;
    const QList<std::pair<QString, ClientStatFilter>> periods {
        {u"defaults"_s, defaults}, {u"history"_s, widest}, {u"history, everyone"_s, everyone}};
    for (const auto& [name, filter] : periods)
        addPaged(list, u"detail, "_s % name,
            clientDetailStatement(database.dialect(), ClientStatKind::Service, filter, today));
    addPaged(list, u"detail, defaults, name contains"_s,
        clientDetailStatement(database.dialect(), ClientStatKind::Service, named, today));
    // The widest comparison: every customer from the archive's first year on against a year earlier.
    ClientStatFilter sinceFirstYear = everyone;
    sinceFirstYear.fromSet = sinceFirstYear.toSet = true;
    sinceFirstYear.from = QDate(2005, 1, 1);
    sinceFirstYear.to = today;
    for (int dimension = 0; dimension < totalsDimensions().size(); ++dimension) {
        const QString caption = totalsDimensions()[dimension].second;
        for (const auto& [name, filter] : periods) {
            list.append({u"totals by "_s % caption % u", "_s % name,
                clientTotalsStatement(database.dialect(), dimension, filter, today, false).statement});
        }
        list.append({u"totals by "_s % caption % u", defaults, compared"_s,
            clientTotalsStatement(database.dialect(), dimension, defaults, today, true).statement});
        list.append({u"totals by "_s % caption % u", since 2005, everyone, compared"_s,
            clientTotalsStatement(database.dialect(), dimension, sinceFirstYear, today, true).statement});
    }

    DistributionFilter month; // the chart's opening: this month so far, customers in use
    month.from = QDate(today.year(), today.month(), 1);
    month.to = today;
    DistributionFilter open = month;
    open.fromSet = open.toSet = false;
    DistributionFilter all = open;
    all.includeStopped = true;
    for (const int dimension : {0, 2, 5}) {
        const QString caption = distributionDimensions()[dimension].second;
        list.append({u"chart by "_s % caption % u", defaults"_s, distributionStatement(dimension, month)});
        list.append({u"chart by "_s % caption % u", no bounds"_s, distributionStatement(dimension, open)});
        list.append({u"chart by "_s % caption % u", no bounds, stopped too"_s,
            distributionStatement(dimension, all)});
    }

    RecordStatFilter noBounds;
    RecordStatFilter thisMonth;
    thisMonth.fromSet = thisMonth.toSet = true;
    thisMonth.from = QDate(today.year(), today.month(), 1);
    thisMonth.to = today;
    // Customer names containing a text, in the generated archive: rare (405 customers of a million),
    // common (王 16,501; 科技 30,091) and very common (有限公司 and 公司 120,101).
    const QList<std::pair<QString, QString>> names {{u"王秀英"_s, u"rare"_s}, {u"王"_s, u"common"_s},
        {u"科技"_s, u"common"_s}, {u"有限公司"_s, u"very common"_s}, {u"公司"_s, u"very common"_s}};
    for (const RecordStatKind kind : {RecordStatKind::Visits, RecordStatKind::Complaints}) {
        const QString caption = kind == RecordStatKind::Visits ? u"visits"_s : u"complaints"_s;
        addPaged(list, caption % u", no bounds"_s, recordStatStatement(database, kind, noBounds));
        addPaged(list, caption % u", this month"_s, recordStatStatement(database, kind, thisMonth));
        for (const auto& [text, how] : names) {
            RecordStatFilter byName = noBounds;
            byName.conditions.insert(u"edtName"_s, text);
            // Building the statement counts the matching customers, which the first screen waits for too.
            QElapsedTimer built;
            built.start();
            const StatStatement statement = recordStatStatement(database, kind, byName);
            const QString name = caption % u", customer name contains "_s % text % u" ("_s % how % u')';
            std::printf("%-58s %9.1f ms  (counting the matching customers)\n", qPrintable(name % u": form"_s),
                built.nsecsElapsed() / 1e6);
            addPaged(list, name, statement);
        }
    }
    return list;
}

int run(const QString& home, int repeats, const QString& only)
{
    ConsolePrompter prompter;
    Clock clock;
    clock.setNow(archiveToday().startOfDay().addSecs(9 * 3600));
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    QString why;
    ConnectionTarget target = targetFromSettings(ini, home, &why);
    SchemaReport report;
    if (!why.isEmpty() || !database.open(target, &why, &report)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    for (const QString& step : report.steps)
        std::printf("%s\n", qPrintable(step));
    if (report.fromVersion != report.toVersion) {
        for (const QString& s : database.dialect().optimizeStatements())
            database.execSql(s);
    }
    const QDate today = clock.today();
    std::printf("%s, today %s, %d customers, %d visits, %d complaints\n", qPrintable(target.describe()),
        qPrintable(today.toString(Qt::ISODate)), database.queryInt(u"select count(*) from t_client"_s),
        database.queryInt(u"select count(*) from t_HFrec"_s),
        database.queryInt(u"select count(*) from t_TSrec"_s));
    // A server on this machine: the CPU time of the connection's process is read from /proc.
    qint64 serverPid = 0;
    if (database.dialect().engineName().contains(u"PostgreSQL"_s, Qt::CaseInsensitive)) {
        serverPid = database.queryInt(u"select pg_backend_pid()"_s);
        if (processCpuMs(serverPid) < 0)
            serverPid = 0;
    }
    QList<Timed> list = statements(database, today);
    if (!only.isEmpty())
        list.removeIf([&](const Timed& t) { return !t.name.contains(QRegularExpression(only)); });
    for (const Timed& t : list)
        timeIt(database, t, repeats, serverPid);
    std::printf("\nPlans\n");
    for (const Timed& t : list)
        explain(database, t);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"run"_s)
        return run(args[1], args.size() > 2 ? args[2].toInt() : 3, args.value(3));
    if (args.size() == 3 && args[0] == u"export"_s)
        return exportTablesAsCsv(args[1], args[2], {u"t_client"_s, u"t_HFrec"_s, u"t_TSrec"_s}) ? 0 : 1;
    std::fprintf(
        stderr, "usage: quimbrel-statsbench run HOME [REPEATS [NAMES]] | export SQLITEFILE DIR\n");
    return 2;
}
