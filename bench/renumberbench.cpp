// quimbrel-renumberbench [CUSTOMERS] [--archive-dir=DIR] [--batch=N]
//
// Times the renumbering of every customer (重新生成合同编号) with its repair, follow-up and complaint
// records following, over a generated archive of CUSTOMERS customers (default 1,000,000) with one record
// of each kind per customer. The goal is 60 s at a million customers. Also times a run cancelled halfway
// (the rollback included) and the longest gap between two progress reports, which is how long the
// window may go without answering.
//
// The archive is generated into DIR on first use (default: the system's temporary folder, shared with
// quimbrel-gridbench) and copied before each run, since a finished renumbering changes it.
#include "archive.h"
#include "core/appini.h"
#include "core/clientrenumbering.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

struct Timing {
    RenumberResult result;
    double seconds = 0;
    double longestGap = 0; // seconds between two progress reports
};

Timing runOnCopy(const QString& archive, int batch, qint64 cancelAtPercent)
{
    Timing timing;
    QTemporaryDir home;
    const QString file = home.filePath(u"Service.db"_s);
    if (!QFile::copy(archive, file)) {
        timing.result.error = u"cannot copy the archive"_s;
        return timing;
    }
    AppIni ini(home.filePath(u"config.ini"_s));
    ConsolePrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    ConnectionTarget target;
    target.sqliteFile = file;
    QString why;
    if (!database.open(target, &why)) {
        timing.result.error = why;
        return timing;
    }
    database.login().currentOperator = u"admin"_s;

    QElapsedTimer timer;
    QElapsedTimer gap;
    timer.start();
    gap.start();
    int lastTenth = -1;
    timing.result = renumberClients(
        database,
        [&](qint64 done, qint64 total) {
            timing.longestGap = std::max(timing.longestGap, gap.nsecsElapsed() / 1e9);
            gap.restart();
            const int tenth = total > 0 ? int(done * 10 / total) : 10;
            if (tenth != lastTenth) {
                std::fprintf(stderr, "  %3d%%  %6.1f s\n", tenth * 10, timer.elapsed() / 1000.0);
                lastTenth = tenth;
            }
            return cancelAtPercent <= 0 || done * 100 < total * cancelAtPercent;
        },
        batch);
    timing.seconds = timer.elapsed() / 1000.0;
    return timing;
}

void print(const char* what, const Timing& t)
{
    std::printf("%-28s %7.1f s   customers changed %lld, records moved %lld, longest gap %.2f s%s%s\n", what,
        t.seconds, static_cast<long long>(t.result.clients), static_cast<long long>(t.result.records),
        t.longestGap, t.result.error.isEmpty() ? "" : "   error: ", qPrintable(t.result.error));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int customers = 1000000;
    int batch = 5000;
    QString dir = QDir::tempPath() + u"/quimbrel-bench"_s;
    for (const QString& arg : QCoreApplication::arguments().mid(1)) {
        if (arg.startsWith(u"--archive-dir="_s))
            dir = arg.mid(14);
        else if (arg.startsWith(u"--batch="_s))
            batch = arg.mid(8).toInt();
        else
            customers = arg.toInt();
    }
    const QString archive = dir % u"/customers-"_s % QString::number(customers) % u".db"_s;
    if (!QFileInfo::exists(archive)) {
        QDir().mkpath(dir);
        std::fprintf(stderr, "writing %s ...\n", qPrintable(archive));
        QString error;
        if (!writeArchive({archive, customers, 1}, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::printf("renumbering %d customers with one record of each kind per customer, batches of %d\n",
        customers, batch);
    const Timing full = runOnCopy(archive, batch, 0);
    print("whole renumbering", full);
    const Timing cancelled = runOnCopy(archive, batch, 50);
    print("cancelled at 50% (rollback)", cancelled);
    return full.result.outcome == RenumberResult::Outcome::Done
            && cancelled.result.outcome == RenumberResult::Outcome::Cancelled
        ? 0
        : 1;
}
