// quimbrel-statspictures FOLDER [CUSTOMERS]: pictures of every statistics window over a generated archive
// (default 20,000 customers, so that the sums are as wide as a real archive's), to look for texts that are
// cut off or overlap. Run it on a display with a Chinese font, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/quimbrel-statspictures /tmp/pictures
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/shared/forms.h"
#include "ui/shared/widgetprompter.h"
#include "ui/statistics/clientstatisticswindow.h"
#include "ui/statistics/clienttotalswindow.h"
#include "ui/statistics/distributionchartwindow.h"
#include "ui/statistics/recordstatisticswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// Shows the window and waits 600 ms before grabbing it, then hides it, so the next window is
// photographed alone; the file goes under FOLDER with the given name, and the result says whether
// it was written.
bool save(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QTest::qWait(600); // let the lists page in, the sums arrive and the window paint
    const bool ok = window.grab().save(folder.filePath(name));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(folder.filePath(name)));
    window.hide();
    return ok;
}

// Writes one picture for each of the three customer statistic kinds, then one of the totals
// window. Each window is fully loaded before it is photographed.
bool clientPictures(Database& database, const QDir& folder)
{
    bool ok = true;
    const QList<std::pair<ClientStatKind, QString>> kinds {{ClientStatKind::Service, u"stats-service.png"_s},
        {ClientStatKind::Installation, u"stats-installation.png"_s},
        {ClientStatKind::Gifts, u"stats-gifts.png"_s}};
    // Each kind gets a fresh window on the stack, which is destroyed at the end of its iteration.
    for (const auto& [kind, name] : kinds) {
        ClientStatisticsWindow window(database, kind);
        window.prepare();
        window.RadioGroup1->button(1)->click(); // 历史: the generated customers span many years
        // Not every kind has the second and third radio groups, so each is checked for null before
        // its first button is clicked.
        if (window.RadioGroup2)
            window.RadioGroup2->button(0)->click();
        if (window.RadioGroup3)
            window.RadioGroup3->button(0)->click();
        window.tbQuery->click();
        // Waits for the model so the picture shows rows, not an empty grid still paging in.
        window.model->waitForLoaded();
        // save is called before the && so a failed picture does not skip the rest; ok only
        // remembers that one failed.
        ok = save(window, folder, name) && ok;
    }
    ClientTotalsWindow totals(database);
    totals.prepare();
    totals.RadioGroup1->button(1)->click();
    // The totals are set to history from 2010-01-01 with the comparison on, which gives the widest
    // sums and the extra compared columns.
    totals.dtpFromdate->setChecked(true);
    totals.dtpFromdate->setDate(QDate(2010, 1, 1));
    totals.RadioGroup4->button(1)->click();
    totals.chkCompare->setChecked(true);
    totals.tbQuery->click();
    totals.model->waitForLoaded();
    return save(totals, folder, u"stats-totals.png"_s) && ok;
}

bool recordPictures(Database& database, const QDir& folder)
{
    bool ok = true;
    for (const RecordStatKind kind : {RecordStatKind::Visits, RecordStatKind::Complaints}) {
        RecordStatisticsWindow window(database, kind);
        window.prepare();
        // With both date pickers unchecked, the query runs without a from or to date.
        window.dtpFromDate->setChecked(false);
        window.dtpToDate->setChecked(false);
        window.tbQuery->click();
        window.model->waitForLoaded();
        ok = save(window, folder,
                 kind == RecordStatKind::Visits ? u"stats-visits.png"_s : u"stats-complaints.png"_s)
            && ok;
    }
    return ok;
}

bool chartPictures(Database& database, const QDir& folder)
{
    DistributionChartWindow chart(database);
    chart.prepare();
    chart.dtpfromDate->setChecked(false);
    chart.dtptoDate->setChecked(false);
    // A chart picture set: the dimension is chosen before the count runs.
    chart.ListBox1->setCurrentRow(2); // the gift names: many customers have none
    // The count is awaited before the value's customer list is requested, and that list is awaited
    // before the first picture.
    chart.runCount();
    chart.waitForCount();
    chart.showValueCustomers(QString());
    chart.customersModel->waitForLoaded();
    bool ok = save(chart, folder, u"stats-chart-list.png"_s);
    // The same window is photographed three times; only the tab, then the chart kind, changes
    // between pictures.
    chart.PageControl1->setCurrentWidget(chart.TabSheet1);
    ok = save(chart, folder, u"stats-chart-pie.png"_s) && ok;
    chart.cbbChartKind->setCurrentIndex(1);
    return save(chart, folder, u"stats-chart-bars.png"_s) && ok;
}

} // namespace

// Exits with 2 on missing arguments, 1 when the archive cannot be written or opened or any picture
// fails, else 0.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quimbrel-statspictures FOLDER [CUSTOMERS]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    // The generated database and config.ini live in a temporary home that is removed on exit; only
    // the pictures stay in FOLDER.
    QTemporaryDir home;
    QString error;
    const QString file = home.filePath(u"Service.db"_s);
    // A CUSTOMERS argument that is not a number converts to 0 and is passed on as it is.
    if (!writeArchive({file, argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000, 2}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    WidgetPrompter prompter;
    Clock clock;
    // The clock is fixed to 9:00 on the archive's today, so the windows' default periods fall
    // inside the generated data.
    clock.setNow(archiveToday().startOfDay().addSecs(9 * 3600));
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    if (!database.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Each group runs even after an earlier one fails, because the call comes before the &&.
    bool ok = clientPictures(database, folder);
    ok = recordPictures(database, folder) && ok;
    ok = chartPictures(database, folder) && ok;
    return ok ? 0 : 1;
}
