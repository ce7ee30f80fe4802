// quimbrel-importbench [ROWS] [--pg=HOST:PORT/DATABASE/USER] [--no-update]
//
// Times the customer import after the sheet is read: checking every row of a ROWS-row sheet (default
// 100,000, thirteen columns of realistic Chinese texts, a few faulty cells) with the duplicate
// look-ups against the archive, and writing the good rows in one transaction; prints rows per second
// and the peak resident memory. The goals: check and preview within 5 s, writing at 50,000 rows per
// second on SQLite and 20,000 on PostgreSQL. Reading the workbook itself is timed by
// quimbrel-workbookbench. --pg imports into an empty PostgreSQL database (its schema is created).
// Processor times count this process and, for a server on this machine, the server process of the
// connection: on a busy machine they tell more than the wall clock. The server may make an index with
// the help of parallel workers, whose time is not counted: PGOPTIONS="-c max_parallel_maintenance_workers=0"
// keeps all of the server's work in the counted process.
#include "core/appini.h"
#include "core/clientimport.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/processsetup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <tuple>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

WorkbookCell cell(const QString& text)
{
    return text.isEmpty() ? WorkbookCell {} : WorkbookCell {WorkbookCell::Kind::Text, text, 0};
}

SheetData makeSheet(int rows)
{
    static const QStringList surnames {
        u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"赵"_s, u"黄"_s};
    static const QStringList given {u"伟"_s, u"芳"_s, u"娜"_s, u"秀英"_s, u"敏"_s, u"静"_s, u"强"_s, u"磊"_s};
    static const QStringList cities {
        u"上海市浦东新区"_s, u"北京市朝阳区"_s, u"广州市天河区"_s, u"成都市武侯区"_s};
    static const QStringList types {u"中央空调"_s, u"地暖"_s, u"新风"_s, u"净水"_s};
    QRandomGenerator random(20241213);
    SheetData sheet;
    sheet.titles = {u"合同编号"_s, u"用户名称"_s, u"地址"_s, u"固定电话"_s, u"手机"_s, u"类型"_s,
        u"主机型号"_s, u"台数"_s, u"成交金额"_s, u"收款否"_s, u"购买日期"_s, u"业务员"_s, u"备注"_s};
    sheet.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QString name = surnames[random.bounded(surnames.size())] + given[random.bounded(given.size())];
        const bool faulty = r % 997 == 0; // about one row in a thousand has a date nobody can read
        sheet.rows.append({cell(u"IMP%1"_s.arg(r, 7, 10, QChar(u'0'))), cell(name),
            cell(cities[random.bounded(cities.size())] + u"%1号"_s.arg(random.bounded(1, 999))),
            cell(u"021-%1"_s.arg(random.bounded(10000000, 99999999))),
            cell(u"13%1"_s.arg(random.bounded(100000000, 999999999))),
            cell(types[random.bounded(types.size())]), cell(u"KF-%1"_s.arg(random.bounded(100, 999))),
            cell(QString::number(random.bounded(1, 5))),
            cell(u"%1,%2.00"_s.arg(random.bounded(1, 99)).arg(random.bounded(100, 999))),
            cell(random.bounded(2) ? u"是"_s : u"否"_s),
            cell(faulty ? u"2024-13-45"_s
                        : u"2024/%1/%2"_s.arg(random.bounded(1, 13)).arg(random.bounded(1, 29))),
            cell(surnames[random.bounded(surnames.size())] + u"经理"_s),
            cell(r % 5 ? QString() : u"老客户介绍"_s)});
        sheet.sourceRows << r + 2;
    }
    return sheet;
}

// Processor time of this process: on a busy machine the wall clock says more about the others.
double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// Processor time of the server process serving the connection, when the server runs on this machine
// (its /proc entry readable); 0 otherwise. With it, "processor" below counts both sides.
double serverSeconds(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name in parentheses: state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Where the write's time goes, told by its progress: gathering the rows (the first half of the
// progress), then one step for the new customers (written, with the search index filled), one for the
// changes, one per index made anew, and the commit after the last step.
class PhaseClock
{
public:
    explicit PhaseClock(std::function<double()> processor)
        : m_processor(std::move(processor))
    {
        m_timer.start();
        m_marks.append({-1, 0, m_processor()});
    }

    WorkbookProgress progress()
    {
        return [this](qint64 done, qint64 total) {
            if (m_rowsTotal < 0)
                m_rowsTotal = total;
            // While rows are gathered the total counts rows; the steps afterwards count far fewer.
            // The last report of the rows (every thousand) stands for the end of gathering them.
            if (total == m_rowsTotal && done < total / 2)
                m_gathered = {0, m_timer.nsecsElapsed() / 1e9, m_processor()};
            if (total != m_rowsTotal && done >= total / 2) {
                if (m_marks.size() == 1 && m_gathered.step == 0)
                    m_marks.append(m_gathered);
                mark(int(done - total / 2));
            }
            return true;
        };
    }
    void finish() { mark(1 << 20); }

    // Prints the phases, naming the index steps after the indexes made anew (in the order they are).
    void print(const QStringList& indexes, bool inserting, bool updating) const
    {
        double indexWall = 0;
        double indexCpu = 0;
        QList<std::tuple<double, double, QString>> perIndex;
        for (qsizetype i = 1; i < m_marks.size(); ++i) {
            const int step = m_marks[i].step;
            const double wall = m_marks[i].wall - m_marks[i - 1].wall;
            const double cpu = m_marks[i].cpu - m_marks[i - 1].cpu;
            const int firstIndexStep = 1 + int(inserting) + int(updating);
            QString what;
            if (step == 0)
                what = u"gathering the rows (and on SQLite inserting them)"_s;
            else if (step == 1 << 20)
                what = u"log and commit"_s;
            else if (step < firstIndexStep)
                what = inserting && step == 1 ? u"new customers written, search index filled"_s
                                              : u"changes written, search index brought up to date"_s;
            if (!what.isEmpty()) {
                std::printf("  %-50s %6.2f s, processor %6.2f s\n", qPrintable(what), wall, cpu);
                continue;
            }
            indexWall += wall;
            indexCpu += cpu;
            const qsizetype at = step - firstIndexStep;
            perIndex.append({cpu, wall, at < indexes.size() ? indexes[at] : u"?"_s});
        }
        if (perIndex.isEmpty())
            return;
        std::printf("  %-50s %6.2f s, processor %6.2f s\n",
            qPrintable(u"%1 indexes made anew"_s.arg(perIndex.size())), indexWall, indexCpu);
        std::sort(perIndex.begin(), perIndex.end(), [](const auto& a, const auto& b) { return a > b; });
        for (qsizetype i = 0; i < perIndex.size() && i < 8; ++i) {
            const auto& [cpu, wall, name] = perIndex[i];
            std::printf("    %-48s %6.2f s, processor %6.2f s\n", qPrintable(name), wall, cpu);
        }
    }

private:
    void mark(int step) { m_marks.append({step, m_timer.nsecsElapsed() / 1e9, m_processor()}); }

    struct Mark {
        int step;
        double wall;
        double cpu;
    };
    std::function<double()> m_processor;
    QElapsedTimer m_timer;
    QList<Mark> m_marks;
    Mark m_gathered {-1, 0, 0};
    qint64 m_rowsTotal = -1;
};

// The table's indexes that a large write makes anew, in the order it makes them.
QStringList rebuiltIndexes(Database& database, bool server)
{
    QSqlQuery q(database.connection());
    q.exec(server
            ? u"select c.relname from pg_index x join pg_class c on c.oid = x.indexrelid where "
              "x.indrelid = 't_client'::regclass and not x.indisunique and not x.indisprimary "
              "order by c.relname"_s
            : u"select m.name from pragma_index_list('t_client') i join sqlite_master m on m.name = "
              "i.name where m.type = 'index' and i.\"unique\" = 0 and i.origin = 'c' order by m.name"_s);
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool parsePg(const QString& spec, ConnectionTarget& target)
{
    static const QRegularExpression shape(u"^([^:/]+):(\\d+)/([^/]+)/(.+)$"_s);
    const QRegularExpressionMatch m = shape.match(spec);
    if (!m.hasMatch())
        return false;
    target.engine = ConnectionTarget::Engine::Postgres;
    target.pgHost = m.captured(1);
    target.pgPort = m.captured(2).toInt();
    target.pgDatabase = m.captured(3);
    target.pgUser = m.captured(4);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    prepareProcess(argv);
    QCoreApplication app(argc, argv);
    int rows = 100000;
    QTemporaryDir home;
    ConnectionTarget target;
    target.sqliteFile = home.filePath(u"Service.db"_s);
    target.createIfMissing = true;
    bool updateAgain = true;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == u"--no-update"_s) {
            updateAgain = false;
        } else if (arg.startsWith(u"--pg="_s)) {
            if (!parsePg(arg.mid(5), target)) {
                std::fprintf(stderr,
                    "usage: quimbrel-importbench [ROWS] [--pg=HOST:PORT/DATABASE/USER] [--no-update]\n");
                return 2;
            }
        } else {
            rows = arg.toInt();
        }
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    ConsolePrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    QString why;
    if (!database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    database.login().currentOperator = u"admin"_s;
    qputenv("QUIMBREL_HOME", home.path().toUtf8());

    qint64 serverPid = 0;
    if (target.engine == ConnectionTarget::Engine::Postgres) {
        QSqlQuery q(database.connection());
        if (q.exec(u"select pg_backend_pid()"_s) && q.next())
            serverPid = q.value(0).toLongLong();
    }
    const auto processor = [&] { return cpuSeconds() + serverSeconds(serverPid); };

    const SheetData sheet = makeSheet(rows);
    QList<ImportField> fields;
    if (!loadImportFields(database, fields))
        return 1;
    QElapsedTimer timer;
    timer.start();
    double cpu = processor();
    ImportPlan plan(database, fields);
    if (!plan.build(sheet, proposeMapping(fields, sheet.titles))) {
        std::fprintf(stderr, "%s\n", qPrintable(plan.error()));
        return 1;
    }
    const double checkSeconds = timer.nsecsElapsed() / 1e9;
    const double checkCpu = processor() - cpu;
    const ImportPlan::Counts counts = plan.counts();
    const bool server = target.engine == ConnectionTarget::Engine::Postgres;
    const QStringList indexes = rebuiltIndexes(database, server);
    timer.restart();
    cpu = processor();
    PhaseClock phases(processor);
    const ImportSummary summary = writeImport(database, plan, DuplicateAction::Skip, phases.progress());
    phases.finish();
    const double writeSeconds = timer.nsecsElapsed() / 1e9;
    const double writeCpu = processor() - cpu;
    if (!summary.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(summary.error));
        return 1;
    }
    std::printf("engine %s, %d rows: check %.2f s, processor %.2f s (%d good, %d faulty, %d duplicates)\n",
        qPrintable(database.dialect().engineName()), rows, checkSeconds, checkCpu, counts.good, counts.faulty,
        counts.duplicates);
    std::printf(
        "write %.2f s, processor %.2f s: %d added, %d refused, %.0f rows/s (%.0f per processor second)\n",
        writeSeconds, writeCpu, summary.added, summary.refused, summary.added / writeSeconds,
        summary.added / writeCpu);
    phases.print(indexes, summary.added > 0, summary.updated > 0);

    // A second run over the same sheet: every row now a duplicate found in the archive, updated.
    if (!updateAgain)
        return 0;
    timer.restart();
    cpu = processor();
    ImportPlan again(database, fields);
    again.build(sheet, proposeMapping(fields, sheet.titles));
    const double recheck = timer.nsecsElapsed() / 1e9;
    const double recheckCpu = processor() - cpu;
    timer.restart();
    cpu = processor();
    PhaseClock updatePhases(processor);
    const ImportSummary updated
        = writeImport(database, again, DuplicateAction::Update, updatePhases.progress());
    updatePhases.finish();
    const double updateSeconds = timer.nsecsElapsed() / 1e9;
    const double updateCpu = processor() - cpu;
    if (!updated.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(updated.error));
        return 1;
    }
    std::printf("again: check %.2f s, processor %.2f s; update %.2f s, processor %.2f s: %d updated, %.0f "
                "rows/s (%.0f per processor second)\n",
        recheck, recheckCpu, updateSeconds, updateCpu, updated.updated, updated.updated / updateSeconds,
        updated.updated / updateCpu);
    updatePhases.print(indexes, updated.added > 0, updated.updated > 0);
    std::printf("peak memory %.0f MB\n", peakMegabytes());
    return 0;
}
