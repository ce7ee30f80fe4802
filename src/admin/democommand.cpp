// quimbrel-admin demo-data: fills the database in use with a generated archive, to see the program at
// scale.
#include "admin/console.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/demoarchive.h"

#include <QElapsedTimer>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

struct DemoOptions {
    DemoArchiveSize size;
    bool append = false;
};

// A whole number within the bounds, or nothing.
bool readCount(const QString& text, int low, int high, int& into)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < low || n > high)
        return false;
    into = n;
    return true;
}

bool parseDemoOptions(const QStringList& args, DemoOptions& o, QString& why)
{
    bool customersGiven = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--append"_s) {
            o.append = true;
            continue;
        }
        if (a != u"--customers"_s && a != u"--records-per-customer"_s) {
            why = u"未知的选项：%1"_s.arg(a);
            return false;
        }
        if (i + 1 >= args.size()) {
            why = u"选项 %1 缺少取值。"_s.arg(a);
            return false;
        }
        const QString& value = args[++i];
        const bool customers = a == u"--customers"_s;
        if (customers ? !readCount(value, 1, 10000000, o.size.customers)
                      : !readCount(value, 0, 100, o.size.recordsPerCustomer)) {
            why = customers ? u"客户数量应为 1–10000000 的整数：%1"_s.arg(value)
                            : u"每位客户的记录数应为 0–100 的整数：%1"_s.arg(value);
            return false;
        }
        customersGiven = customersGiven || customers;
    }
    if (!customersGiven)
        why = u"请用 --customers N 给出要生成的客户数量。"_s;
    return customersGiven;
}

// On a terminal one line that counts up; otherwise (a log) a line at every tenth.
DemoArchiveProgress terminalProgress(qint64 total)
{
    const bool terminal = isatty(fileno(stderr)) != 0;
    return [terminal, total, lastTenth = qint64(-1)](qint64 done, qint64) mutable {
        const qint64 tenth = done * 10 / total;
        if (terminal) {
            err() << u"\r已生成 %1 / %2 位客户"_s.arg(done).arg(total) << Qt::flush;
            if (done == total)
                err() << Qt::endl;
        } else if (tenth != lastTenth) {
            err() << u"已生成 %1 / %2 位客户"_s.arg(done).arg(total) << Qt::endl;
        }
        lastTenth = tenth;
        return true;
    };
}

} // namespace

int demoDataCommand(Database& database, ConnectionTarget target, const QStringList& args)
{
    DemoOptions options;
    QString why;
    if (!parseDemoOptions(args, options, why)) {
        err() << why << Qt::endl;
        usage();
        return 2;
    }
    // Like init, a SQLite file that is not there yet is made: the quickest way to a demonstration. A
    // PostgreSQL database is never created here (that needs rights the user seldom has): a missing one
    // is told as the connection's failure.
    target.createIfMissing = true;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    const int existing = database.queryInt(u"select count(*) from t_client"_s);
    if (existing > 0 && !options.append) {
        err() << u"数据库 %1 中已有 %2 位客户，未做任何改动。要在其后追加演示数据，请加 --append。"_s
                     .arg(target.describe())
                     .arg(existing)
              << Qt::endl;
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    // One transaction: the archive gets every demo customer or, after a failure, none of them.
    DbTransaction transaction(database);
    if (!transaction.started()) {
        err() << u"无法开始写入："_s << transaction.error() << Qt::endl;
        return 1;
    }
    const qint64 firstCode = lastDemoCode(database.connection());
    if (!insertDemoRows(database, options.size, firstCode, database.clock().today(),
            terminalProgress(options.size.customers), &why)
        || !transaction.commit()) {
        err() << u"生成演示数据失败，数据库未改动："_s << (why.isEmpty() ? transaction.error() : why)
              << Qt::endl;
        return 1;
    }
    // The planner learns of the new rows at once, as after an import.
    for (const QString& sql : database.dialect().optimizeStatements())
        database.execSql(sql);
    const qint64 records = qint64(options.size.customers) * options.size.recordsPerCustomer;
    out() << u"已在 %1 中生成 %2 位客户（编号 HT%3 起），维修、回访、投诉记录各 %4 条，用时 %5 秒。"_s
                 .arg(target.describe())
                 .arg(options.size.customers)
                 .arg(QString::number(firstCode + 1).rightJustified(7, u'0'))
                 .arg(records)
                 .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
          << Qt::endl;
    return 0;
}
