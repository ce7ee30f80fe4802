// quimbrel-exportbench: the grid export (.xlsx) of a long customer list, against libxlsxwriter alone
// writing the same cells.
//
//   quimbrel-exportbench HOME [ROWS] [OUT.xlsx]
//
// HOME is a home folder whose config.ini names the database (SQLite or PostgreSQL), e.g. one made by
// bench/export. ROWS (default 100000) customers in F_code order, every column of t_client, are written
// as the grid export writes them: elapsed time, this process's processor time, and its peak memory
// (the resident size before the export is shown beside it). Then the statement alone is read through
// (every value fetched, nothing written), and last the same cells, turned into text beforehand, are
// written by libxlsxwriter with nothing else in the way, with the time its closing step takes (the
// zip of the sheet, after the last row: the export's rows are read while they are written, but
// nothing overlaps this step).
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/startup.h"
#include "core/tableexport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

double processorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long residentKilobytes()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

struct Timing {
    double elapsed = 0; // seconds
    double processor = 0; // seconds of this process, user and system
};

Timing timed(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    const double cpu = processorSeconds();
    work();
    return {timer.nsecsElapsed() / 1e9, processorSeconds() - cpu};
}

bool openList(Database& database, QSqlQuery& query, int rows)
{
    query = QSqlQuery(database.connection());
    query.setForwardOnly(true);
    QString why;
    if (!database.run(query, u"select * from t_client order by F_code limit %1"_s.arg(rows), {}, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return false;
    }
    return true;
}

QList<ExportColumn> allColumns(const QSqlQuery& query)
{
    QList<ExportColumn> columns;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        columns.append({record.fieldName(i), record.fieldName(i), 80});
    return columns;
}

// The cells of the list as the export writes them, UTF-8, row by row (empty cells as empty strings).
std::vector<std::vector<std::string>> cellsOf(QSqlQuery& query)
{
    std::vector<std::vector<std::string>> rows;
    const int columns = query.record().count();
    while (query.next()) {
        std::vector<std::string>& row = rows.emplace_back();
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.push_back(plainCellText(query.value(c)).toStdString());
    }
    return rows;
}

// Writes the cells with libxlsxwriter alone; closing (which zips the sheet written so far) is timed
// apart, as no reading can overlap it.
bool writeRaw(const std::vector<std::vector<std::string>>& rows, const QString& path, Timing& closing)
{
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "raw");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format_index(text, 49);
    lxw_row_t r = 1;
    for (const std::vector<std::string>& row : rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (!row[c].empty())
                worksheet_write_string(sheet, r, lxw_col_t(c), row[c].c_str(), text);
        }
        ++r;
    }
    bool closed = false;
    closing = timed([&] { closed = workbook_close(book) == LXW_NO_ERROR; });
    return closed;
}

int run(const QString& home, int rows, QString out)
{
    ConsolePrompter prompter;
    Clock clock;
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    QString why;
    ConnectionTarget target = targetFromSettings(ini, home, &why);
    target.createIfMissing = false;
    target.upgradeSchema = false;
    if (!why.isEmpty() || !database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir scratch;
    if (out.isEmpty())
        out = scratch.filePath(u"export.xlsx"_s);
    std::printf("%s, %d rows asked\n", qPrintable(target.describe()), rows);

    QSqlQuery query;
    if (!openList(database, query, rows))
        return 1;
    const QList<ExportColumn> columns = allColumns(query);
    const long before = residentKilobytes();
    int progressCalls = 0;
    TableExportResult result;
    const Timing program = timed([&] {
        result = writeXlsxTable(query, columns, out, u"客户服务记录列表"_s, [&](qint64) {
            ++progressCalls;
            return true;
        });
    });
    if (!result.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(result.error));
        return 1;
    }
    std::printf("program export  %7.2f s elapsed, %7.2f s processor; %lld rows x %lld columns, %.1f MB; "
                "resident before %.1f MB, peak %.1f MB; %d progress calls\n",
        program.elapsed, program.processor, static_cast<long long>(result.rows),
        static_cast<long long>(columns.size()), QFile(out).size() / 1048576.0, before / 1024.0,
        peakKilobytes() / 1024.0, progressCalls);

    if (!openList(database, query, rows))
        return 1;
    qint64 values = 0;
    const Timing read = timed([&] {
        while (query.next()) {
            for (int c = 0; c < columns.size(); ++c)
                values += query.value(c).isNull() ? 0 : 1;
        }
    });
    std::printf("statement only  %7.2f s elapsed, %7.2f s processor (%lld values fetched)\n", read.elapsed,
        read.processor, static_cast<long long>(values));

    if (!openList(database, query, rows))
        return 1;
    const std::vector<std::vector<std::string>> cells = cellsOf(query);
    bool rawOk = false;
    Timing closing;
    const Timing raw = timed([&] { rawOk = writeRaw(cells, scratch.filePath(u"raw.xlsx"_s), closing); });
    if (!rawOk)
        return 1;
    std::printf("libxlsxwriter   %7.2f s elapsed, %7.2f s processor (the same cells, already text); of "
                "these, closing the workbook (zipping the sheet) %.2f s elapsed, %.2f s processor\n",
        raw.elapsed, raw.processor, closing.elapsed, closing.processor);
    std::printf("ratio program / libxlsxwriter: %.2f elapsed, %.2f processor\n",
        program.elapsed / raw.elapsed, program.processor / raw.processor);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.size() > 3) {
        std::fprintf(stderr, "usage: quimbrel-exportbench HOME [ROWS] [OUT.xlsx]\n");
        return 2;
    }
    return run(args[0], args.size() > 1 ? args[1].toInt() : 100000, args.value(2));
}
