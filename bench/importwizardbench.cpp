// quimbrel-importwizardbench [ROWS] [FOLDER] [--xlsx]: walks the import wizard through a generated sheet
// of ROWS customers (100,000 by default) and prints how long each page takes to show, the preview
// included, then how long the write takes, each with its processor time, and the peak memory. The
// sheet is a .csv of seven columns, or with --xlsx a workbook of thirty (the seven and 23 more that no
// field takes). With FOLDER, a picture of each page is saved there; run it on a display with a Chinese
// font to look at them, e.g.
// xvfb-run -a -s "-screen 0 1280x800x24" build/bench/quimbrel-importwizardbench 2000 /tmp/pictures
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "ui/transfer/importpreviewpage.h"
#include "ui/transfer/importwizard.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace
{

// A sheet as offices keep them: mixed date spellings, grouped amounts, a bad date now and then and
// some customers listed twice.
bool writeSheet(const QString& path, int rows)
{
    static const QStringList surnames {
        u"王"_s, u"李"_s, u"张"_s, u"刘"_s, u"陈"_s, u"杨"_s, u"赵"_s, u"黄"_s};
    static const QStringList given {u"伟"_s, u"芳"_s, u"娜"_s, u"敏"_s, u"静"_s, u"强"_s, u"磊"_s, u"洋"_s};
    QString text = u"合同编号,用户名称,地址,手机,购买日期,成交金额,备注\n"_s;
    for (int i = 1; i <= rows; ++i) {
        const int n = i % 1500 == 0 ? i - 7 : i; // a customer listed again
        QString date = QDate(2015, 1, 1).addDays(n % 3000).toString(n % 2 ? u"yyyy/M/d"_s : u"yyyy-MM-dd"_s);
        if (i % 1000 == 0)
            date = u"2024-02-30"_s;
        text += u"HT%1,%2%3%4,江苏省南京市鼓楼区中山北路%5号,13%6,%7,\"%8\",第%9行\n"_s
                    .arg(n, 7, 10, QChar(u'0'))
                    .arg(surnames[n % 8], given[(n / 8) % 8], given[(n / 64) % 8])
                    .arg(n % 500)
                    .arg(n, 9, 10, QChar(u'0'))
                    .arg(date)
                    .arg(QLocale(QLocale::English).toString(1000.0 + n % 90000, 'f', 2))
                    .arg(i + 1);
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) > 0;
}

// The same customers in a workbook with 23 more columns: the dates and amounts as numbers, as a
// spreadsheet program keeps them.
bool writeWorkbook(const QString& path, int rows)
{
    const QStringList titles {
        u"合同编号"_s, u"用户名称"_s, u"地址"_s, u"手机"_s, u"购买日期"_s, u"成交金额"_s, u"备注"_s};
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "客户");
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    auto text = [&](int r, int c, const QString& t) {
        worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), t.toUtf8().constData(), nullptr);
    };
    for (int c = 0; c < 30; ++c)
        text(0, c, c < titles.size() ? titles[c] : u"附加%1"_s.arg(c - titles.size() + 1));
    for (int i = 1; i <= rows; ++i) {
        const int n = i % 1500 == 0 ? i - 7 : i;
        text(i, 0, u"HT%1"_s.arg(n, 7, 10, QChar(u'0')));
        text(i, 1, u"客户%1"_s.arg(n));
        text(i, 2, u"江苏省南京市鼓楼区中山北路%1号"_s.arg(n % 500));
        text(i, 3, u"13%1"_s.arg(n, 9, 10, QChar(u'0')));
        const QDate day = QDate(2015, 1, 1).addDays(n % 3000);
        lxw_datetime moment {day.year(), day.month(), day.day(), 0, 0, 0};
        worksheet_write_datetime(sheet, lxw_row_t(i), 4, &moment, dateFormat);
        worksheet_write_number(sheet, lxw_row_t(i), 5, 1000.0 + n % 90000, nullptr);
        text(i, 6, u"第%1行"_s.arg(i + 1));
        for (int c = 7; c < 30; ++c) {
            if (c % 3 == 0)
                text(i, c, u"附注%1"_s.arg((i * 7 + c) % 5000));
            else
                worksheet_write_number(
                    sheet, lxw_row_t(i), lxw_col_t(c), (i * 37 + c) % 100000 / 100.0, nullptr);
        }
    }
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// The file is made by a child process: the workbook writer holds the whole sheet in memory until it
// closes the file, and that is no part of the import's peak memory.
bool writeApart(const QString& path, int rows, bool workbook)
{
    const pid_t child = fork();
    if (child == 0)
        _exit((workbook ? writeWorkbook(path, rows) : writeSheet(path, rows)) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double cpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

void picture(QWidget& window, const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return;
    const QString path = QDir(folder).filePath(name);
    std::printf("%s %s\n", window.grab().save(path) ? "wrote" : "could not write", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    int rows = 100000;
    QString folder;
    bool workbook = false;
    for (const QString& arg : app.arguments().mid(1)) {
        bool number = false;
        const int n = arg.toInt(&number);
        if (number)
            rows = n;
        else if (arg == u"--xlsx"_s)
            workbook = true;
        else
            folder = arg;
    }
    QTemporaryDir home;
    qputenv("QUIMBREL_HOME", QFile::encodeName(home.path()));
    QString error;
    const QString file = home.filePath(u"Service.db"_s);
    const QString sheet = home.filePath(workbook ? u"客户.xlsx"_s : u"客户.csv"_s);
    if (!writeArchive({file, 100, 0}, &error) || !writeApart(sheet, rows, workbook)) {
        std::fprintf(stderr, "could not prepare: %s\n", qPrintable(error));
        return 1;
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    ConsolePrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    if (!database.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    ImportWizard wizard(database);
    wizard.resize(1000, 680);
    wizard.show();
    QTest::qWait(200);
    wizard.edtXlsFileName->setText(sheet);
    picture(wizard, folder, u"import-1.png"_s);
    static const char* const pages[]
        = {"sheet read and shown", "mapping proposed", "preview checked and shown"};
    double wall = 0;
    double processor = 0;
    for (int step = 1; step <= 3; ++step) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds();
        wizard.Button4->click();
        wizard.grab(); // painted, as the operator sees it
        wall += timer.nsecsElapsed() / 1e9;
        processor += cpuSeconds() - cpu;
        rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-28s %7lld ms, processor %7.0f ms, peak memory %.0f MB\n", pages[step - 1],
            timer.elapsed(), (cpuSeconds() - cpu) * 1000, usage.ru_maxrss / 1024.0);
        if (wizard.step() != step) {
            std::fprintf(stderr, "the wizard stayed on page %d\n", wizard.step() + 1);
            return 1;
        }
        picture(wizard, folder, u"import-%1.png"_s.arg(step + 1));
    }
    std::printf("%-28s %7.2f s, processor %7.2f s\n", "read, checked and previewed", wall, processor);
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory with the preview shown %.0f MB\n", usage.ru_maxrss / 1024.0);
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    wizard.Button4->click();
    std::printf(
        "%-28s %7lld ms, processor %7.0f ms\n", "written", timer.elapsed(), (cpuSeconds() - cpu) * 1000);
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.0f MB\n", usage.ru_maxrss / 1024.0);
    return wizard.archiveChanged() ? 0 : 1;
}
