// quimbrel-reminderbench: the maintenance reminders over a generated archive (bench/archive.*), on the
// database that a home folder's config.ini names, SQLite or PostgreSQL; run by bench/reminders.
//   run HOME [REPEATS]        times both lists' first page, the overdue rows, the counts and a calendar
//                             month as of the archive's today, and prints each statement's plan
//   export SQLITEFILE DIR     writes the customers and repair records as CSV files for psql's \copy
#include "archive.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/consoleprompter.h"
#include "core/database.h"
#include "core/reminders.h"
#include "core/startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Runs the operation once to warm the caches, then REPEATS times; prints the median and the rows.
void timeIt(const char* name, int repeats, const std::function<qint64()>& operation)
{
    // The first call is untimed and its row count is dropped, so that caches and prepared
    // statements are warm before any run is measured.
    operation();
    QList<double> times;
    qint64 rows = 0;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        rows = operation();
        // nsecsElapsed divided by 1e6 keeps fractions of a millisecond, which the coarser
        // elapsed() would round away.
        times << timer.nsecsElapsed() / 1e6;
    }
    // After sorting, the middle index is the median. With five repeats, index 2 is the third of
    // five. With four repeats, it is the upper of the two middle times.
    std::sort(times.begin(), times.end());
    std::printf("%-40s %10.1f ms  (%lld rows; min %.1f, max %.1f)\n", name, times[times.size() / 2],
        static_cast<long long>(rows), times.first(), times.last());
    std::fflush(stdout);
}

// Reads every row of the statement; gives their number (-1 after a failure, which is printed).
qint64 readAll(Database& database, const QString& sql, const SqlParams& params)
{
    QSqlQuery q;
    // Rows are only stepped through once, so the query need not keep earlier rows for scrolling
    // back.
    q.setForwardOnly(true);
    QString why;
    if (!database.run(q, sql, params, &why)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(why));
        return -1;
    }
    qint64 n = 0;
    while (q.next())
        ++n;
    return n;
}

// The statement with its values written in: a server cannot prepare EXPLAIN. The values here are the
// bench's own dates.
QString inlined(const SqlStatement& s)
{
    QString sql = s.sql;
    QStringList names = s.params.keys();
    // Longer names are replaced first, so a name that begins another is never replaced inside it.
    // With :to and :today, replacing :to first would turn :today into the value followed by day.
    std::sort(
        names.begin(), names.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& name : names)
        sql.replace(u':' % name, u'\'' % s.params.value(name).toString() % u'\'');
    return sql;
}

void explain(Database& database, const char* name, const SqlStatement& s)
{
    QSqlQuery q;
    QString why;
    std::printf("-- %s\n", name);
    // The dialect supplies its own EXPLAIN prefix. No parameters are passed because the values are
    // already written into the text.
    if (!database.run(q, database.dialect().explainPrefix() % inlined(s), {}, &why)) {
        std::printf("   (no plan: %s)\n", qPrintable(why));
        return;
    }
    while (q.next()) {
        QStringList columns;
        // Each plan row is printed as all its columns joined by " | ", since the engines give
        // plans with different numbers of columns.
        for (int i = 0; i < q.record().count(); ++i)
            columns << q.value(i).toString();
        std::printf("   %s\n", qPrintable(columns.join(u" | "_s)));
    }
}

QString withoutOrder(const QString& sql)
{
    // The text is cut at the last " order by ", so the count does not sort. If there is none,
    // lastIndexOf gives -1 and left(-1) keeps the whole statement.
    return sql.left(sql.lastIndexOf(u" order by "_s));
}

int run(const QString& home, int repeats)
{
    ConsolePrompter prompter;
    Clock clock;
    // Today is set to the archive's own today at 09:00 (9 × 3600 s after midnight), so the date
    // ranges hit the generated data whatever the real date is.
    clock.setNow(archiveToday().startOfDay().addSecs(9 * 3600));
    AppIni ini(configPath(home));
    Database database(ini, prompter, clock);
    QString why;
    ConnectionTarget target = targetFromSettings(ini, home, &why);
    // targetFromSettings reports a problem only through why, so a non-empty why stops the run
    // before any open is tried.
    if (!why.isEmpty() || !database.open(target, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const SqlDialect& dialect = database.dialect();
    const QDate today = clock.today();
    std::printf("%s, today %s, %d customers, %d repair records\n", qPrintable(target.describe()),
        qPrintable(today.toString(Qt::ISODate)), database.queryInt(u"select count(*) from t_client"_s),
        database.queryInt(u"select count(*) from t_WXrec"_s));

    struct Listing {
        const char* name;
        ReminderKind kind;
        ReminderRange range;
    };
    const Listing listings[] = {
        {"customers due in 31 days", ReminderKind::Client, ReminderRange::Due},
        {"customers overdue and due", ReminderKind::Client, ReminderRange::OverdueAndDue},
        {"customers overdue", ReminderKind::Client, ReminderRange::Overdue},
        {"repairs due in 31 days", ReminderKind::Repair, ReminderRange::Due},
        {"repairs overdue and due", ReminderKind::Repair, ReminderRange::OverdueAndDue},
        {"repairs overdue", ReminderKind::Repair, ReminderRange::Overdue},
    };
    for (const Listing& l : listings) {
        // The horizon of 31 days matches the "due in 31 days" labels.
        const SqlStatement s = reminderListStatement(l.kind, l.range, today, 31, dialect);
        // The limit goes after the statement's order by, giving the sorted first page of 100 rows.
        const QString page = s.sql % u" limit 100"_s;
        // The subquery is given the alias q, which PostgreSQL requires for a subquery in FROM.
        const QString count = u"select count(*) from ("_s % withoutOrder(s.sql) % u") q"_s;
        timeIt(qPrintable(QString::fromUtf8(l.name) % u": first 100"_s), repeats,
            [&] { return readAll(database, page, s.params); });
        timeIt(qPrintable(QString::fromUtf8(l.name) % u": count"_s), repeats, [&] {
            QSqlQuery q;
            // This gives -1 when the count fails or returns no row, in the same way as readAll.
            return database.run(q, count, s.params) && q.next() ? q.value(0).toLongLong() : -1;
        });
        timeIt(qPrintable(QString::fromUtf8(l.name) % u": every row"_s), repeats,
            [&] { return readAll(database, s.sql, s.params); });
    }
    timeIt("status bar counts", repeats, [&] {
        ReminderCounts counts;
        // The figure shown as rows is the due-today count plus the overdue count.
        return countReminders(database, counts) ? qint64(counts.dueToday() + counts.overdue()) : -1;
    });
    timeIt("calendar of the month", repeats, [&] {
        QList<ReminderDay> days;
        return reminderCalendar(database, today.year(), today.month(), days) ? qint64(days.size()) : -1;
    });

    std::printf("\nPlans\n");
    for (const Listing& l : listings) {
        // Only the Due entries pass, one per kind, yet the plan explained is that kind's
        // overdue-and-due list. So each kind gets exactly one list plan.
        if (l.range != ReminderRange::Due)
            continue;
        explain(database, l.name,
            reminderListStatement(l.kind, ReminderRange::OverdueAndDue, today, 31, dialect));
    }
    for (const ReminderKind kind : {ReminderKind::Client, ReminderKind::Repair}) {
        explain(database, kind == ReminderKind::Client ? "calendar, customers" : "calendar, repairs",
            reminderCalendarStatement(kind, today.year(), today.month(), dialect));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() >= 2 && args[0] == u"run"_s)
        return run(args[1], args.size() > 2 ? args[2].toInt() : 5);
    // export takes exactly two operands, and its exit status is 1 when writing the CSV files
    // fails.
    if (args.size() == 3 && args[0] == u"export"_s)
        return exportTablesAsCsv(args[1], args[2], {u"t_client"_s, u"t_WXrec"_s}) ? 0 : 1;
    std::fprintf(stderr, "usage: quimbrel-reminderbench run HOME [REPEATS] | export SQLITEFILE DIR\n");
    // Exit status 2 marks a usage error, apart from the 1 that marks a failed run or export.
    return 2;
}
