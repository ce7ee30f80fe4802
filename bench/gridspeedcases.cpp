#include "gridspeedcases.h"

#include "core/clientlist.h"
#include "grids/keyranges.h"
#include "grids/pagedqueries.h"
#include "grids/sqlpagedmodel.h"
#include "rawstatement.h"
#include "schema/shipped.h"
#include "schema/tables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringBuilder>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int pageSize = SqlPagedModel::DefaultPageSize;

// Lets the loading threads' results in until the condition holds.
template <typename Condition> bool spin(Condition done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 300000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

// Processor time of the whole process (every thread), user and system, in milliseconds.
double processorMillis()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

void idle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    spin([&] { return timer.elapsed() >= milliseconds; });
}

// Times the operator's action until its rows are there, after an untimed preparation, in every
// iteration: the mean wall milliseconds, with the mean processor time of the process as cpu_ms.
double timeActions(benchmark::State& state, const std::function<void()>& prepare,
    const std::function<void()>& act, const std::function<bool()>& done)
{
    double total = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processorMillis();
        act();
        spin(done);
        const double ms = timer.nsecsElapsed() / 1e6;
        cpu += processorMillis() - cpuBefore;
        state.SetIterationTime(ms / 1000);
        total += ms;
    }
    const double iterations = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["cpu_ms"] = cpu / iterations;
    return total / iterations;
}

SqlStatement clientList(Database& database, const QString& searchText = QString())
{
    ClientListFilter filter;
    if (!searchText.isEmpty()) {
        filter.searchField = 0; // 用户名称
        filter.searchText = searchText;
    }
    return buildClientListStatement(filter, database);
}

std::unique_ptr<SqlPagedModel> counted(Database& database, const QString& order = u"F_code ASC"_s)
{
    auto model = std::make_unique<SqlPagedModel>(database);
    const SqlStatement list = clientList(database);
    model->setOrderBy(order);
    if (!model->setQuery(list.sql, list.params))
        qFatal("the list statement failed");
    model->waitForLoaded();
    return model;
}

// The engine's own time for statements, added up, and its ratio to the program's mean.
void reportRaw(benchmark::State& state, Database& database, const QList<std::pair<QString, SqlParams>>& sqls,
    double programMillis)
{
    double raw = 0;
    for (const auto& [sql, params] : sqls) {
        QString error;
        const double ms = rawStatementMillis(database, sql, params, &error);
        if (ms < 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        raw += ms;
    }
    state.counters["raw_ms"] = raw;
    state.counters["ratio"] = raw > 0 ? programMillis / raw : 0;
}

PagedStatement shownStatement(const SqlPagedModel& model, Database& database)
{
    PagedStatement s;
    s.body = model.statement();
    s.params = model.params();
    QString error;
    if (!readFields(databaseRunner(database), s, &error))
        qFatal("fields: %s", qPrintable(error));
    s.sort = *parseSortText(model.orderBy(), &s.fields);
    return s;
}

SqlParams with(SqlParams params, const SqlParams& more)
{
    params.insert(more);
    return params;
}

// Typing "欧", "欧阳", "欧阳秀" a key every 150 ms: the time from the last key to its first rows.
void searchAsTyped(benchmark::State& state, Database& database)
{
    auto model = counted(database);
    const QStringList typed {u"欧"_s, u"欧阳"_s, u"欧阳秀"_s};
    double total = 0;
    double cpu = 0;
    double countTotal = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        for (const QString& text : typed) {
            const SqlStatement s = clientList(database, text);
            int resets = 0;
            auto connection
                = QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
            timer.start();
            const double cpuBefore = processorMillis();
            model->setQuery(s.sql, s.params);
            if (text != typed.last()) {
                idle(150);
                QObject::disconnect(connection);
                continue;
            }
            spin([&] { return resets > 0; });
            const double ms = timer.nsecsElapsed() / 1e6;
            cpu += processorMillis() - cpuBefore;
            state.SetIterationTime(ms / 1000);
            total += ms;
            spin([&] { return model->isCounted(); });
            countTotal += timer.nsecsElapsed() / 1e6;
            QObject::disconnect(connection);
        }
    }
    state.counters["count_ms"] = countTotal / double(state.iterations());
    state.counters["cpu_ms"] = cpu / double(state.iterations());
    state.counters["rows"] = model->rowCount();
    const PagedStatement s = shownStatement(*model, database);
    reportRaw(state, database,
        {{s.pageStatement(), with(s.params, {{u"qb_limit"_s, pageSize}, {u"qb_offset"_s, 0}})}},
        total / double(state.iterations()));
}

// A title click on a column (成交金额 had no index before version 8), alternating the direction.
void sortByTitle(benchmark::State& state, Database& database, const QString& field)
{
    auto model = counted(database);
    bool descending = false;
    int resets = 0;
    QObject::connect(model.get(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    const double mean = timeActions(
        state, [&] { resets = 0; },
        [&] {
            descending = !descending;
            model->setOrderBy(field % (descending ? u" DESC"_s : u" ASC"_s));
        },
        [&] { return resets > 0; });
    const PagedStatement s = shownStatement(*model, database);
    reportRaw(state, database,
        {{s.pageStatement(), with(s.params, {{u"qb_limit"_s, pageSize}, {u"qb_offset"_s, 0}})}}, mean);
}

// Ctrl+End: the last page, read off the interface thread (backwards from the end).
void lastPage(benchmark::State& state, Database& database)
{
    auto model = counted(database);
    const int last = model->rowCount() - 1;
    const double mean = timeActions(
        state,
        [&] {
            model->refresh(); // forgets the pages
            model->waitForLoaded();
        },
        [&] { model->requestRow(last); }, [&] { return model->isRowLoaded(last); });
    const PagedStatement s = shownStatement(*model, database);
    const int rows = model->rowCount() % pageSize == 0 ? pageSize : model->rowCount() % pageSize;
    reportRaw(state, database,
        {{s.backwardPageStatement(), with(s.params, {{u"qb_limit"_s, rows}, {u"qb_offset"_s, 0}})}}, mean);
    // What skipping to it from the start costs the engine, for comparison.
    QString error;
    state.counters["offset_raw_ms"] = rawStatementMillis(database, s.pageStatement(),
        with(s.params, {{u"qb_limit"_s, pageSize}, {u"qb_offset"_s, last / pageSize * pageSize}}), &error);
}

// A page 60% down the list with nothing around it in memory, then the page after it (read on from the
// first one's last row).
void deepPages(benchmark::State& state, Database& database, bool next)
{
    auto model = counted(database);
    const int row = model->rowCount() / 10 * 6 / pageSize * pageSize;
    const int wanted = next ? row + pageSize : row;
    const double mean = timeActions(
        state,
        [&] {
            model->refresh();
            model->waitForLoaded();
            if (next) {
                model->requestRow(row);
                spin([&] { return model->isRowLoaded(row); });
            }
        },
        [&] { model->requestRow(wanted); }, [&] { return model->isRowLoaded(wanted); });
    // The engine's part: the page's first row found by its keys, then the rows from there (or from the
    // last row before the page).
    const PagedStatement s = shownStatement(*model, database);
    const QList<SortKey> keys = *s.uniqueKeys();
    const int anchorRow = next ? row + pageSize - 1 : row;
    QVariantList values;
    for (const SortKey& k : keys)
        values << model->value(anchorRow, k.field);
    const KeyRanges around(keys, values,
        nullsFirstAscending(databaseRunner(database), database.dialect().qtDriver()).value_or(true));
    QList<std::pair<QString, SqlParams>> sqls;
    if (!next)
        sqls << std::pair {s.keysAtStatement(false), with(s.params, {{u"qb_offset"_s, row}})};
    const QStringList ranges = around.fromHereOn();
    for (qsizetype i = next ? 1 : 0; i < ranges.size(); ++i)
        sqls << std::pair {s.rangePageStatement(ranges[i], false),
            with(with(s.params, around.params()), {{u"qb_limit"_s, pageSize}})};
    reportRaw(state, database, sqls, mean);
    QString error;
    state.counters["offset_raw_ms"] = rawStatementMillis(database, s.pageStatement(),
        with(s.params, {{u"qb_limit"_s, pageSize}, {u"qb_offset"_s, next ? row + pageSize : row}}), &error);
}

// The text columns of the customer list's built-in layout (the remark is a memo: a click sorts nothing).
QStringList listTextColumns()
{
    const TableDef* clients = findTable(u"t_client");
    QStringList fields;
    for (const GridLayoutDef& layout : builtinGridLayouts()) {
        if (layout.key != u"clientmain")
            continue;
        for (const GridColumnDef& column : layout.columns) {
            for (const ColumnDef& c : clients->columns) {
                if (c.kind == ColumnKind::Text && c.name.compare(column.fieldName, Qt::CaseInsensitive) == 0)
                    fields << column.fieldName.toString();
            }
        }
    }
    return fields;
}

long residentMegabytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) / 1024 : -1;
}

// The list opened and scrolled through from end to end (a page at every hundredth of it, the last
// page, the footer sums): the process's resident memory afterwards and at its peak.
void scrolledMemory(benchmark::State& state, Database& database)
{
    auto model = counted(database);
    model->setSumFields({u"F_amount"_s, u"F_totalprice"_s});
    for (auto _ : state) {
        const int rows = model->rowCount();
        for (int step = 0; step <= 100; ++step) {
            const int row = std::min(rows - 1, int(qint64(rows) * step / 100));
            model->requestRow(row);
            spin([&] { return model->isRowLoaded(row); });
        }
        spin([&] { return model->hasSum(u"F_totalprice"_s); });
        state.SetIterationTime(0.001);
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rss_mb"] = double(residentMegabytes());
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
    state.counters["pages_kept"] = model->cachedPageCount();
}

} // namespace

void registerGridSpeedCases(const std::string& suffix, std::function<Database&()> database)
{
    auto add = [&](const std::string& name, auto&& f) {
        benchmark::RegisterBenchmark((name + "/" + suffix).c_str(), f)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    };
    add("SearchAsTyped", [database](benchmark::State& s) { searchAsTyped(s, database()); });
    add("SortByUnindexedColumn",
        [database](benchmark::State& s) { sortByTitle(s, database(), u"F_totalprice"_s); });
    add("CtrlEnd", [database](benchmark::State& s) { lastPage(s, database()); });
    add("DeepPage", [database](benchmark::State& s) { deepPages(s, database(), false); });
    add("NextDeepPage", [database](benchmark::State& s) { deepPages(s, database(), true); });
    // A click on each text column's title, three times in either direction (SortByTitle_F_type/...).
    for (const QString& field : listTextColumns()) {
        benchmark::RegisterBenchmark(("SortByTitle_" + field.toStdString() + "/" + suffix).c_str(),
            [database, field](benchmark::State& s) { sortByTitle(s, database(), field); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(6);
    }
    benchmark::RegisterBenchmark(("ScrolledMemory/" + suffix).c_str(),
        [database](benchmark::State& s) { scrolledMemory(s, database()); })
        ->UseManualTime()
        ->Iterations(1);
}
