// Speed of the customer list over generated archives: counting, the first screen, a page far down,
// finding a row, incremental search and footer sums, each as the list model runs them.
//
//   quimbrel-gridbench [--million] [--archive-dir=DIR] [--pg=HOST:PORT/DATABASE/USER] [benchmark flags]
//
// Archives of 100,000 (and with --million 1,000,000) customers are generated into DIR on first use
// (default: the system's temporary folder) and reused afterwards. With --pg the operator's cases
// (gridspeedcases.h) run on that PostgreSQL database as well (an archive restored into it), named "pg".

#include "archive.h"
#include "core/appini.h"
#include "core/clientlist.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "grids/sqlpagedmodel.h"
#include "gridspeedcases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

QString archiveDir = QDir::tempPath() + u"/quimbrel-bench"_s;

struct Archive {
    int customers = 0;
    QTemporaryDir home;
    std::unique_ptr<AppIni> ini;
    ConsolePrompter prompter;
    Clock clock;
    std::unique_ptr<Database> database;
};

// The archives opened so far. main() closes them while the application object still exists: a
// database connection closed after it is gone crashes at exit.
std::map<int, std::unique_ptr<Archive>>& openArchives()
{
    static std::map<int, std::unique_ptr<Archive>> open;
    return open;
}

Archive& archive(int customers)
{
    auto& slot = openArchives()[customers];
    if (slot)
        return *slot;
    slot = std::make_unique<Archive>();
    slot->customers = customers;
    const QString file = archiveDir % u"/customers-"_s % QString::number(customers) % u".db"_s;
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(archiveDir);
        std::fprintf(stderr, "writing %s ...\n", qPrintable(file));
        QElapsedTimer timer;
        timer.start();
        QString error;
        if (!writeArchive({file, customers, 1}, &error))
            qFatal("cannot write the archive: %s", qPrintable(error));
        std::fprintf(stderr, "  %.1f s\n", timer.elapsed() / 1000.0);
    }
    slot->ini = std::make_unique<AppIni>(slot->home.filePath(u"config.ini"_s));
    slot->database = std::make_unique<Database>(*slot->ini, slot->prompter, slot->clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    QString error;
    if (!slot->database->open(target, &error))
        qFatal("cannot open the archive: %s", qPrintable(error));
    return *slot;
}

// The main window's list: every operator's customers, stopped and paid ones left out unless included.
SqlStatement clientList(Database& database, bool includeStopped, bool includePaid)
{
    ClientListFilter filter;
    filter.includeStopped = includeStopped;
    filter.includePaid = includePaid;
    return buildClientListStatement(filter, database.dialect());
}

// A model over the list as the main window opens it: ordered by code.
std::unique_ptr<SqlPagedModel> openList(Database& database, const QString& order = u"F_code ASC"_s)
{
    auto model = std::make_unique<SqlPagedModel>(database);
    const SqlStatement list = clientList(database, false, false);
    model->setOrderBy(order);
    if (!model->setQuery(list.sql, list.params))
        qFatal("the list statement failed");
    model->waitForLoaded();
    return model;
}

int runCount(Database& database, const SqlStatement& s)
{
    QSqlQuery q;
    if (!database.run(q, u"select count(*) from ("_s % s.sql % u") q"_s, s.params) || !q.next())
        qFatal("count failed");
    return q.value(0).toInt();
}

// Reads one page of the model's rows at an offset, as the model's loader does.
int readPage(Database& database, const SqlPagedModel& model, int offset)
{
    SqlParams params = model.params();
    params.insert(u"qb_limit"_s, SqlPagedModel::DefaultPageSize);
    params.insert(u"qb_offset"_s, offset);
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!database.run(q, model.orderedStatement() % u" limit :qb_limit offset :qb_offset"_s, params))
        qFatal("page failed");
    int rows = 0;
    while (q.next()) {
        benchmark::DoNotOptimize(q.value(1));
        ++rows;
    }
    return rows;
}

void countWithSwitches(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    const SqlStatement list = clientList(database, false, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(runCount(database, list));
    state.counters["rows"] = runCount(database, list);
}

void countAll(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    const SqlStatement list = clientList(database, true, true);
    for (auto _ : state)
        benchmark::DoNotOptimize(runCount(database, list));
    state.counters["rows"] = runCount(database, list);
}

// The list opened again: fields, count and the first page, on the loading thread.
void reopenList(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    auto model = openList(database);
    for (auto _ : state) {
        model->refresh();
        model->waitForLoaded();
    }
    state.counters["rows"] = model->rowCount();
}

void firstPage(benchmark::State& state, int customers, QString order)
{
    Database& database = *archive(customers).database;
    auto model = openList(database, order);
    for (auto _ : state)
        benchmark::DoNotOptimize(readPage(database, *model, 0));
}

// A page nine tenths down the whole list, stopped and paid customers included (offset 900,000 of a
// million).
void farPage(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    auto model = std::make_unique<SqlPagedModel>(database);
    const SqlStatement all = clientList(database, true, true);
    model->setOrderBy(u"F_code ASC"_s);
    model->setQuery(all.sql, all.params);
    model->waitForLoaded();
    const int offset = model->rowCount() / 10 * 9;
    for (auto _ : state)
        benchmark::DoNotOptimize(readPage(database, *model, offset));
    state.counters["offset"] = offset;
}

void findRow(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    auto model = openList(database);
    const int target = model->rowCount() / 10 * 9;
    const QVariant code = model->value(target, u"F_code"_s);
    for (auto _ : state) {
        if (model->findRow(u"F_code"_s, code) != target)
            state.SkipWithError("findRow found another row");
    }
    state.counters["row"] = target;
}

// Typing in the grid: the next customer from the current row (half way down) whose name starts with
// the text; a text that no name starts with searches the rest of the list.
void incrementalSearch(benchmark::State& state, int customers, QString text)
{
    Database& database = *archive(customers).database;
    auto model = openList(database);
    const int from = model->rowCount() / 2;
    int found = -1;
    for (auto _ : state)
        benchmark::DoNotOptimize(found = model->findPrefix(u"F_name"_s, text, from));
    state.counters["found"] = found;
}

void footerSum(benchmark::State& state, int customers)
{
    Database& database = *archive(customers).database;
    auto model = openList(database);
    for (auto _ : state) {
        state.PauseTiming();
        model->refresh(); // forgets the sums of the earlier load
        model->waitForLoaded();
        state.ResumeTiming();
        benchmark::DoNotOptimize(model->sum(u"F_totalprice"_s));
    }
}

void registerFor(int customers)
{
    const std::string n = std::to_string(customers);
    auto add = [&](const std::string& name, auto&& f) {
        benchmark::RegisterBenchmark((name + "/" + n).c_str(), f)->Unit(benchmark::kMillisecond);
    };
    add("CountWithSwitches", [customers](benchmark::State& s) { countWithSwitches(s, customers); });
    add("CountAll", [customers](benchmark::State& s) { countAll(s, customers); });
    add("ReopenList", [customers](benchmark::State& s) { reopenList(s, customers); });
    add("FirstPageByCode", [customers](benchmark::State& s) { firstPage(s, customers, u"F_code ASC"_s); });
    add("FirstPageByNameDesc",
        [customers](benchmark::State& s) { firstPage(s, customers, u"F_name DESC"_s); });
    add("FirstPageByMoney",
        [customers](benchmark::State& s) { firstPage(s, customers, u"F_totalprice DESC"_s); });
    add("PageNineTenthsDown", [customers](benchmark::State& s) { farPage(s, customers); });
    add("FindRow", [customers](benchmark::State& s) { findRow(s, customers); });
    add("IncrementalSearch",
        [customers](benchmark::State& s) { incrementalSearch(s, customers, u"欧阳"_s); });
    add("IncrementalSearchNoMatch",
        [customers](benchmark::State& s) { incrementalSearch(s, customers, u"无此人"_s); });
    add("FooterSum", [customers](benchmark::State& s) { footerSum(s, customers); });
    registerGridSpeedCases(n, [customers]() -> Database& { return *archive(customers).database; });
}

// An archive already on a PostgreSQL server: HOST:PORT/DATABASE/USER.
Archive& serverArchive(const QString& spec)
{
    auto& slot = openArchives()[-1];
    if (slot)
        return *slot;
    const QStringList parts = spec.split(u'/');
    if (parts.size() != 3 || !parts[0].contains(u':'))
        qFatal("--pg wants HOST:PORT/DATABASE/USER");
    slot = std::make_unique<Archive>();
    slot->ini = std::make_unique<AppIni>(slot->home.filePath(u"config.ini"_s));
    slot->database = std::make_unique<Database>(*slot->ini, slot->prompter, slot->clock);
    ConnectionTarget target;
    target.engine = ConnectionTarget::Engine::Postgres;
    target.pgHost = parts[0].section(u':', 0, 0);
    target.pgPort = parts[0].section(u':', 1).toInt();
    target.pgDatabase = parts[1];
    target.pgUser = parts[2];
    QString error;
    if (!slot->database->open(target, &error))
        qFatal("cannot open %s: %s", qPrintable(spec), qPrintable(error));
    return *slot;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool million = false;
    QString server;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == u"--million"_s)
            million = true;
        else if (arg.startsWith(u"--pg="_s))
            server = arg.mid(5);
        else if (arg.startsWith(u"--archive-dir="_s))
            archiveDir = arg.mid(14);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    registerFor(100000);
    if (million)
        registerFor(1000000);
    if (!server.isEmpty())
        registerGridSpeedCases("pg", [server]() -> Database& { return *serverArchive(server).database; });
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    openArchives().clear();
    return 0;
}
