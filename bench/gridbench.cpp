// Speed of the customer list over generated archives: counting, the first screen, a page far down,
// finding a row, incremental search, footer sums and the search bar's first screen, each as the list
// model runs them. The searches also run on SQLite's own interface: cpu_ms and raw_cpu_ms are the
// processor times of one first screen through the program and of the same statements run directly,
// ratio their quotient; hits is the count of matches that chose the statement's form.
//
//   quimbrel-gridbench [--million] [--archive-dir=DIR] [--pg=HOST:PORT/DATABASE/USER] [benchmark flags]
//
// Archives of 100,000 (and with --million 1,000,000) customers are generated into DIR on first use
// (default: the system's temporary folder) and reused afterwards. With --pg the operator's cases
// (gridspeedcases.h) run on that PostgreSQL database as well (an archive restored into it), named "pg".
// Opening an archive or a database of an older schema upgrades it in place, as the program does: point
// --archive-dir at copies of archives that others share.

#include "archive.h"
#include "core/appini.h"
#include "core/clientlist.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "grids/sqlpagedmodel.h"
#include "gridspeedcases.h"
#include "schema/dialect.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace
{

QString archiveDir = QDir::tempPath() + u"/quimbrel-bench"_s;

struct Archive {
    int customers = 0;
    QString file;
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
    const QString file = slot->file = archiveDir % u"/customers-"_s % QString::number(customers) % u".db"_s;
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
    return buildClientListStatement(filter, database);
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

// The search bar's statement on SQLite's own interface: the count of matches where the search has one,
// then the first page, every row read. Gives the milliseconds.
class RawSqlite
{
public:
    explicit RawSqlite(const QString& file)
    {
        if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            qFatal("cannot open %s", qPrintable(file));
    }
    ~RawSqlite() { sqlite3_close(m_db); }
    RawSqlite(const RawSqlite&) = delete;
    RawSqlite& operator=(const RawSqlite&) = delete;

    // Runs the statement to its end; gives the first column of the last row.
    qint64 run(const QString& sql, const SqlParams& params)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            qFatal("prepare failed: %s", sqlite3_errmsg(m_db));
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            const int at = sqlite3_bind_parameter_index(stmt, (u':' + it.key()).toUtf8().constData());
            if (at == 0)
                continue;
            if (it->typeId() == QMetaType::QString)
                sqlite3_bind_text(stmt, at, it->toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(stmt, at, it->toLongLong());
        }
        qint64 last = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            last = sqlite3_column_int64(stmt, 0);
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        }
        sqlite3_finalize(stmt);
        return last;
    }

private:
    sqlite3* m_db = nullptr;
};

// Processor time of this thread: the machine the benchmarks run on is shared, and the time on the
// clock says more about the others than about the statement.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The list model's first page of the statement in code order.
QString firstPageOf(const SqlStatement& s)
{
    return s.sql % u" order by F_code ASC,F_ID ASC limit "_s
        % QString::number(SqlPagedModel::DefaultPageSize);
}

int readFirstPage(Database& database, const SqlStatement& s)
{
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!database.run(q, firstPageOf(s), s.params))
        qFatal("page failed");
    int rows = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            benchmark::DoNotOptimize(q.value(c));
        ++rows;
    }
    return rows;
}

// Typing in the search bar: the statement built (with the count of matches that chooses its form) and
// the first page read, as the main window does for the default list (stopped and paid customers left
// out). countToo: the count of the whole list instead of the first page.
void searchBar(benchmark::State& state, int customers, int field, QString text, bool countToo)
{
    Archive& a = archive(customers);
    Database& database = *a.database;
    ClientListFilter filter;
    filter.searchField = field;
    filter.searchText = text;
    auto firstScreen = [&] {
        const SqlStatement s = buildClientListStatement(filter, database);
        return countToo ? runCount(database, s) : readFirstPage(database, s);
    };
    int rows = 0;
    const double startedCpu = threadCpuMs();
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = firstScreen());
    const double qtCpuMs
        = (threadCpuMs() - startedCpu) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));

    // The same statements on the engine's own interface, the median of a few runs.
    const SqlStatement s = buildClientListStatement(filter, database);
    const ClientSearchField f = clientSearchFields(true)[field];
    SqlParams probeParams;
    const SearchPlan plan = database.dialect().searchPlan(
        f.fields.first(), text.trimmed(), f.prefix, u"search0"_s, probeParams);
    RawSqlite raw(a.file);
    std::vector<double> cpu;
    std::vector<double> wall;
    qint64 hits = -1;
    for (int i = 0; i < 7; ++i) {
        const double startCpu = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        if (!plan.hitCount.isEmpty() && f.fields.size() == 1)
            hits = raw.run(plan.hitCount, probeParams);
        raw.run(countToo ? u"select count(*) from ("_s % s.sql % u") q"_s : firstPageOf(s), s.params);
        cpu.push_back(threadCpuMs() - startCpu);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    state.counters["rows"] = rows;
    state.counters["hits"] = double(hits); // counted up to the plan's manyHits; -1: not counted
    state.counters["cpu_ms"] = qtCpuMs;
    state.counters["raw_cpu_ms"] = cpu[cpu.size() / 2];
    state.counters["raw_wall_ms"] = wall[wall.size() / 2];
    state.counters["ratio"] = qtCpuMs / cpu[cpu.size() / 2];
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
    // The search bar: field 0 is the name (contains), 2 the address, 5 the serial number (prefix).
    const std::vector<std::tuple<std::string, int, QString>> searches {
        {"ManyHits4", 0, u"有限公司"_s},
        {"NoHits3", 0, u"无此人"_s},
        {"OneChar", 0, u"欧"_s},
        {"OneCharCommon", 0, u"王"_s},
        {"TwoChars", 0, u"王伟"_s},
        {"OneCharEveryRow", 2, u"市"_s},
        {"SerialPrefix", 5, u"SN12345"_s},
        {"SerialPrefixTenth", 5, u"SN1"_s},
        {"SerialPrefixEveryRow", 5, u"SN"_s},
    };
    for (const auto& [name, field, text] : searches) {
        add("Search" + name,
            [customers, field, text](benchmark::State& s) { searchBar(s, customers, field, text, false); });
    }
    add("SearchCountManyHits4",
        [customers](benchmark::State& s) { searchBar(s, customers, 0, u"有限公司"_s, true); });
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
