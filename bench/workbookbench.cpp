// Reading a large workbook: writes a customer table of ROWS rows and 30 columns as .xlsx (with
// libxlsxwriter, shared strings as spreadsheet programs write them) and as a UTF-8 .csv, then reads
// each in a process of its own and reports the time and the peak memory of that process.
//
//   quimbrel-workbookbench [ROWS]     (default 100000)
//   quimbrel-workbookbench --read FILE ROWS     reads a file only (to profile the reader)

#include "core/workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr int columns = 30;

// The cells of one row: codes, names and addresses that differ per row, a few repeated choices,
// phone numbers, amounts and dates.
QStringList rowTexts(int row)
{
    static const QStringList cities {u"北京"_s, u"上海"_s, u"广州"_s, u"深圳"_s, u"杭州"_s, u"成都"_s};
    static const QStringList kinds {u"空调"_s, u"冰箱"_s, u"洗衣机"_s, u"热水器"_s};
    QStringList cells;
    cells << u"HT%1"_s.arg(row, 7, 10, QChar(u'0')) << u"客户%1"_s.arg(row)
          << QString::number(13800000000LL + row)
          << cities.at(row % cities.size()) + u"市人民路%1号"_s.arg(row % 997) << kinds.at(row % kinds.size())
          << u"型号-%1"_s.arg(row % 120) << u"2024-%1-%2"_s.arg(row % 12 + 1).arg(row % 28 + 1);
    while (cells.size() < columns)
        cells << (cells.size() % 3 == 0 ? u"备注%1"_s.arg(row % 5000)
                                        : QString::number((row * 37 + cells.size()) % 100000 / 100.0));
    return cells;
}

bool writeXlsx(const QString& path, int rows)
{
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "客户");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < columns; ++c)
        worksheet_write_string(
            sheet, 0, static_cast<lxw_col_t>(c), u"列标题%1"_s.arg(c + 1).toUtf8().constData(), nullptr);
    for (int r = 1; r <= rows; ++r) {
        const QStringList cells = rowTexts(r);
        for (int c = 0; c < columns; ++c) {
            const lxw_col_t col = static_cast<lxw_col_t>(c);
            if (c == 6) {
                lxw_datetime moment {2024, r % 12 + 1, r % 28 + 1, 0, 0, 0};
                worksheet_write_datetime(sheet, static_cast<lxw_row_t>(r), col, &moment, date);
            } else if (c == 2 || c % 3 != 0) {
                worksheet_write_number(
                    sheet, static_cast<lxw_row_t>(r), col, cells.at(c).toDouble(), nullptr);
            } else {
                worksheet_write_string(
                    sheet, static_cast<lxw_row_t>(r), col, cells.at(c).toUtf8().constData(), nullptr);
            }
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

bool writeCsv(const QString& path, int rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QStringList titles;
    for (int c = 0; c < columns; ++c)
        titles << u"列标题%1"_s.arg(c + 1);
    file.write(titles.join(u',').toUtf8() + '\n');
    for (int r = 1; r <= rows; ++r)
        file.write(rowTexts(r).join(u',').toUtf8() + '\n');
    return true;
}

// Runs what in a child process, so that each measurement has its own peak memory.
int inChild(const std::function<int()>& what)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(what());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int readAndReport(const QString& path, int rows)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    const std::unique_ptr<Workbook> workbook = Workbook::open(path, &error);
    SheetData sheet;
    if (!workbook || !workbook->readSheet(workbook->sheetNames().value(0), sheet, &error)) {
        std::printf("%s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // The processor time is what counts on a busy machine; the process did nothing else.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf(
        "%-5s %7d rows x %d columns: %.2f s (%.2f s of processor time), peak memory %.0f MB, file %.1f MB\n",
        qPrintable(QFileInfo(path).suffix()), static_cast<int>(sheet.rows.size()),
        static_cast<int>(sheet.titles.size()), seconds, cpu, usage.ru_maxrss / 1024.0,
        QFileInfo(path).size() / 1048576.0);
    std::fflush(stdout);
    return sheet.rows.size() == rows ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args.at(1) == u"--read")
        return readAndReport(args.at(2), args.at(3).toInt());
    const int rows = args.size() > 1 ? args.at(1).toInt() : 100000;
    QTemporaryDir dir;
    dir.setAutoRemove(!qEnvironmentVariableIsSet("QUIMBREL_KEEP_WORKBOOKS"));
    const QString xlsx = dir.filePath(u"customers.xlsx"_s);
    const QString csv = dir.filePath(u"customers.csv"_s);
    if (inChild([&] { return writeXlsx(xlsx, rows) && writeCsv(csv, rows) ? 0 : 1; }) != 0) {
        std::printf("cannot write the workbooks\n");
        return 1;
    }
    if (!dir.autoRemove())
        std::printf("workbooks kept in %s\n", qPrintable(dir.path()));
    int failures = 0;
    for (const QString& path : {xlsx, csv})
        failures += inChild([&] { return readAndReport(path, rows); });
    return failures == 0 ? 0 : 1;
}
