// quimbrel-categorybench: the category list of the main window over a large archive.
//
//   quimbrel-categorybench HOME [REPEATS]
//
// HOME is a home folder whose config.ini names the database (SQLite or PostgreSQL), e.g. one filled by
// `quimbrel-admin demo-data --customers 100000`. For each category kind: the engine's time for the
// kind's statement run and read through on a connection of its own (what the window used to wait for),
// then the customer list's loadCategoryList as the window runs it: how long the interface thread is
// held (this starts the customer list's reload too) and how long until the names are in the list.
// Medians of REPEATS runs (default 5), after one run to warm the caches.
#include "core/appini.h"
#include "core/clientlist.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/startup.h"
#include "grids/sqlpagedmodel.h"
#include "ui/main/clientlistview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// The statement alone, run and read through; gives the names read.
int readNames(Database& database, const SqlStatement& statement)
{
    QSqlQuery query;
    query.setForwardOnly(true);
    QString why;
    if (!database.run(query, statement.sql, statement.params, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return -1;
    }
    int names = 0;
    while (query.next())
        ++names;
    return names;
}

int run(const QString& home, int repeats)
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
    database.login().currentOperator = u"admin"_s;
    std::printf("%s, %d customers; medians of %d runs\n", qPrintable(target.describe()),
        database.queryInt(u"select count(*) from t_client"_s), repeats);
    std::printf("%-12s %6s %12s %16s %16s\n", "kind", "names", "engine ms", "interface ms", "names shown ms");

    ClientListView view(database);
    view.prepareShow();
    view.model()->waitForLoaded();
    if (!QTest::qWaitFor([&] { return !view.categoriesPending(); }, 60000)) {
        std::fprintf(stderr, "the category names did not arrive within a minute\n");
        return 1;
    }
    const QList<ClientCategoryKind> kinds = clientCategoryKinds();
    for (int kind = 0; kind < kinds.size(); ++kind) {
        QList<double> engine;
        QList<double> held;
        QList<double> shown;
        int names = 0;
        for (int i = 0; i <= repeats; ++i) {
            const double e = millisecondsOf([&] { names = readNames(database, kinds[kind].listStatement); });
            QElapsedTimer untilShown;
            untilShown.start();
            const double h = millisecondsOf([&] { view.loadCategoryList(kind); });
            if (!QTest::qWaitFor([&] { return !view.categoriesPending(); }, 60000)) {
                std::fprintf(stderr, "the category names did not arrive within a minute\n");
                return 1;
            }
            const double s = untilShown.nsecsElapsed() / 1e6;
            view.model()->waitForLoaded();
            if (i == 0)
                continue; // warming the caches
            engine << e;
            held << h;
            shown << s;
        }
        std::printf("%-12s %6d %12.2f %16.2f %16.2f\n", qPrintable(kinds[kind].caption.simplified()), names,
            median(engine), median(held), median(shown));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: quimbrel-categorybench HOME [REPEATS]\n");
        return 2;
    }
    return run(args[0], args.size() > 1 ? args[1].toInt() : 5);
}
