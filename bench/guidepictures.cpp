// quimbrel-guide-pictures FOLDER: writes the pictures of the user's guide (docs/help/images), taken
// from the program's own windows over a small generated archive. Run it on a display with a Chinese
// font, e.g. xvfb-run -a -s "-screen 0 1280x800x24" build/bench/quimbrel-guide-pictures docs/help/images
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clienteditor.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/maintenance/backupwindow.h"
#include "ui/operators/permissions.h"
#include "ui/records/repairlistwindow.h"
#include "ui/settings/connectiondialog.h"
#include "ui/settings/customsettingswindow.h"
#include "ui/shared/widgetprompter.h"
#include "ui/statistics/clientstatisticswindow.h"
#include "ui/statistics/clienttotalswindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{
// Shows the window, waits, then saves its grabbed pixels under the folder with the given name and
// prints the outcome. It returns whether the file was written, which the caller folds into its
// running result.
bool save(QWidget& window, const QDir& folder, const QString& name)
{
    window.show();
    QTest::qWait(400); // let the lists page in and paint
    const bool ok = window.grab().save(folder.filePath(name));
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(folder.filePath(name)));
    return ok;
}
} // namespace

// Exits with 2 on a missing folder argument and 1 when the archive or database cannot be prepared.
// Otherwise it exits with 0 only if every picture was written, else 1.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: quimbrel-guide-pictures FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // The archive and config.ini live in this temporary folder, which is removed on exit. So the
    // connection settings written below never reach a real configuration.
    QTemporaryDir home;
    QString error;
    const QString file = home.filePath(u"Service.db"_s);
    // Generates the archive that all the pictures show; on failure the error text is printed and
    // nothing is pictured.
    if (!writeArchive({file, 60, 2}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    WidgetPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    if (!database.open(target, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    MainWindow main(database);
    // The admin login runs against the main window's commands before it is prepared and shown, so
    // the window is pictured as that operator sees it.
    runLoginStartup(database, u"admin"_s, &main.commands());
    main.resize(1200, 760);
    main.prepareShow();
    // A late category list only prints a warning, and the main picture is still taken without it.
    main.clientList().model()->waitForLoaded();
    if (!QTest::qWaitFor([&] { return !main.clientList().categoriesPending(); }, 30000))
        std::fprintf(stderr, "the category names did not arrive\n");
    // This row stays current for the editor below, which is prepared from the same list.
    main.clientList().grid()->setCurrentRow(2);
    bool ok = save(main, folder, u"main.png"_s);

    ClientEditor editor(database, main.clientList(), &main);
    // The save stays left of ok so that each picture is tried even after an earlier one failed. A
    // failed prepare skips this picture and turns ok false.
    ok = editor.prepare(1) && save(editor, folder, u"client-editor.png"_s) && ok;
    editor.hide();

    RepairListWindow repairs(database, &main);
    repairs.resize(1100, 600);
    repairs.prepare();
    repairs.dtpFromDate->setDate(QDate(2000, 1, 1)); // the generated repairs span many years
    ok = save(repairs, folder, u"repair-list.png"_s) && ok;
    repairs.hide();

    ClientStatisticsWindow detail(database, ClientStatKind::Service, &main);
    detail.resize(1100, 620);
    detail.prepare();
    detail.RadioGroup1->button(1)->click(); // 历史: the generated customers span many years
    detail.RadioGroup3->button(0)->click();
    // The query runs with the chosen options before the picture, so the window shows results
    // rather than an empty grid.
    detail.tbQuery->click();
    ok = save(detail, folder, u"stats-detail.png"_s) && ok;
    detail.hide();

    ClientTotalsWindow totals(database, &main);
    totals.resize(1100, 620);
    totals.prepare();
    totals.RadioGroup1->button(1)->click();
    // The date edit is checked first, so the start date takes part in the query.
    totals.dtpFromdate->setChecked(true);
    totals.dtpFromdate->setDate(QDate(2010, 1, 1));
    totals.chkCompare->setChecked(true);
    totals.tbQuery->click();
    ok = save(totals, folder, u"stats-totals.png"_s) && ok;
    totals.hide();

    // A workstation about to move to the office's server.
    ini.writeStrings(u"config"_s,
        {{u"driver"_s, u"postgresql"_s}, {u"pghost"_s, u"192.0.2.10"_s}, {u"pgdatabase"_s, u"quimbrel"_s},
            {u"pguser"_s, u"service"_s}});
    // The ini was written before this point, so the dialog is built over the server settings while
    // the open database stays the SQLite file.
    ConnectionDialog connection(database, home.path(), &main);
    ok = save(connection, folder, u"connection.png"_s) && ok;

    CustomSettingsWindow settings(database, &main);
    ok = save(settings, folder, u"custom-settings.png"_s) && ok;
    settings.hide();

    BackupWindow backup(database, &main);
    ok = save(backup, folder, u"backup.png"_s) && ok;
    return ok ? 0 : 1;
}
