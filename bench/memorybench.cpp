// quimbrel-memorybench FILE [PICTURE]: the whole program's memory over a large SQLite archive. Opens
// FILE (a copy: the login writes to it) as the program does, shows the main window logged in as admin,
// waits for the customer list and its count, then walks the list from the first row to the last in
// jumps and by Ctrl+End, opens the customer editor on the last row, and prints the resident memory
// after each step and at its peak. PICTURE, when given, is a screenshot of the main window at the end.
// Run it on a display with a Chinese font, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/quimbrel-memorybench /tmp/copy.db /tmp/main.png
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/operators/permissions.h"
#include "ui/shared/widgetprompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// VmRSS and VmHWM of this process in megabytes.
std::pair<double, double> residentMemory()
{
    QFile status(u"/proc/self/status"_s);
    double now = 0;
    double peak = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {now, peak};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2 && parts[0] == "VmRSS:")
            now = parts[1].toDouble() / 1024;
        else if (parts.size() >= 2 && parts[0] == "VmHWM:")
            peak = parts[1].toDouble() / 1024;
    }
    return {now, peak};
}

void report(const char* step, const QElapsedTimer& clock)
{
    const auto [now, peak] = residentMemory();
    std::printf(
        "%-46s %8.1f s  resident %7.1f MB  peak %7.1f MB\n", step, clock.elapsed() / 1000.0, now, peak);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quimbrel-memorybench FILE [PICTURE]\n");
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    report("started", clock);

    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    WidgetPrompter prompter;
    Clock today;
    Database database(ini, prompter, today);
    ConnectionTarget target;
    target.sqliteFile = QString::fromLocal8Bit(argv[1]);
    QString error;
    if (!database.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    report("database open", clock);

    MainWindow main(database);
    runLoginStartup(database, u"admin"_s, &main.commands());
    main.resize(1200, 760);
    main.prepareShow();
    main.show();
    ClientListView& list = main.clientList();
    SqlPagedModel* model = list.model();
    model->waitForLoaded();
    report("main window shown, first page", clock);
    if (!QTest::qWaitFor([&] { return model->isCounted(); }, 600000)) {
        std::fprintf(stderr, "the list was not counted within ten minutes\n");
        return 1;
    }
    const int rows = model->rowCount();
    std::printf("customers in the list: %d\n", rows);
    report("counted", clock);

    // Down the list in a hundred jumps, each page shown and painted, then to the end by Ctrl+End.
    DataGrid* grid = list.grid();
    for (int step = 1; step <= 100; ++step) {
        const int row = static_cast<int>(static_cast<qint64>(rows - 1) * step / 100);
        grid->setCurrentRow(row);
        if (!QTest::qWaitFor([&] { return model->isRowLoaded(row); }, 60000))
            std::fprintf(stderr, "row %d did not load within a minute\n", row);
        QTest::qWait(5);
    }
    report("walked the list in 100 jumps", clock);
    grid->setCurrentRow(0);
    QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return model->isRowLoaded(rows - 1); }, 60000))
        std::fprintf(stderr, "the last row did not load within a minute\n");
    QTest::qWait(200);
    report("Ctrl+End", clock);

    ClientEditor editor(database, list, &main);
    if (editor.prepare(1)) { // the list's current customer, the last one
        editor.show();
        QTest::qWait(300);
        report("customer editor on the last customer", clock);
        editor.hide();
    }
    if (argc > 2) {
        QTest::qWait(300);
        main.grab().save(QString::fromLocal8Bit(argv[2]));
    }
    report("end", clock);
    return 0;
}
