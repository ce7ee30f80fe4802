// quimbrel-admin due: the overdue and due maintenance of both reminder lists.
#include "admin/console.h"
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/reminders.h"
#include "core/tableexport.h"
#include "schema/dialect.h"

#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace
{

// One reminder row as the due command prints it, in the order of dueHeader().
using DueRow = QStringList;

// printDueText reads index 1 as the day count and skips index 0 as the kind, and readDueRows fills
// the columns in this same order.
QStringList dueHeader()
{
    return {u"类别"_s, u"天数"_s, u"下次维护日期"_s, u"合同编号"_s, u"用户名称"_s, u"固定电话"_s, u"手机"_s,
        u"维修单号"_s, u"主机型号"_s};
}

// Appends to rows without clearing them, so the caller passes an empty list. The query is
// forward-only because each row is read once.
bool readDueRows(Database& database, ReminderKind kind, int days, QList<DueRow>& rows, QString* why)
{
    const SqlStatement s = reminderListStatement(
        kind, ReminderRange::OverdueAndDue, database.clock().today(), days, database.dialect());
    QSqlQuery q;
    q.setForwardOnly(true);
    if (!database.run(q, s.sql, s.params, why))
        return false;
    const bool client = kind == ReminderKind::Client;
    while (q.next()) {
        const QSqlRecord r = q.record();
        auto text = [&](const char16_t* field) { return r.value(QString::fromUtf16(field)).toString(); };
        // Only repair rows carry the repair order number; client rows leave that column empty so
        // both kinds share the nine columns.
        rows.append({client ? u"客户"_s : u"维修"_s, text(u"F_num"),
            SqlDialect::readDateTime(r.value(u"F_WHendDate"_s)).toString(u"yyyy-MM-dd"_s), text(u"F_code"),
            text(u"F_name"), text(u"F_phone"), text(u"F_handPhone"), client ? QString() : text(u"F_billCode"),
            text(u"F_xingHao")});
    }
    return true;
}

// Rows whose day count is negative count as overdue and the rest as due. Day counts -3, 0 and 5
// give 1 overdue and 2 due.
void printDueText(const QString& title, int days, const QList<DueRow>& rows)
{
    int overdue = 0;
    for (const DueRow& row : rows)
        overdue += row[1].toInt() < 0 ? 1 : 0;
    out() << title << u"：逾期 %1 条，%2 天内到期 %3 条"_s.arg(overdue).arg(days).arg(rows.size() - overdue)
          << Qt::endl;
    // The kind column and empty fields are left out, so the columns do not line up from one row to
    // the next.
    for (const DueRow& row : rows) {
        QStringList shown;
        for (qsizetype i = 1; i < row.size(); ++i) {
            if (!row[i].isEmpty())
                shown << row[i];
        }
        out() << u"  "_s << shown.join(u"  "_s) << Qt::endl;
    }
}

// Parses [--days N] [--csv]; days stays 0 when not given. Gives false with the reason.
bool parseDueOptions(const QStringList& options, int& days, bool& csv, QString* why)
{
    // Accepts both "--days 7" and "--days=7", and a repeated --days keeps the last value. A bare
    // "--days" at the end matches neither form and is reported as unrecognised.
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QString& o = options[i];
        if (o == u"--csv"_s) {
            csv = true;
            continue;
        }
        QString value;
        if (o == u"--days"_s && i + 1 < options.size())
            value = options[++i];
        else if (o.startsWith(u"--days="_s))
            value = o.mid(7);
        else {
            *why = u"无法识别的参数：%1"_s.arg(o);
            return false;
        }
        bool number = false;
        days = value.toInt(&number);
        // "--days=" with nothing after it fails toInt and lands here. On failure days may hold the
        // bad value, but the caller stops anyway.
        if (!number || days < 1 || days > 31) {
            *why = u"--days 的值必须是 1 到 31 之间的整数：%1"_s.arg(value);
            return false;
        }
    }
    return true;
}

} // namespace

// Overdue and due maintenance of both lists, for a morning mail or a cron job: readable text, or CSV
// with a header row. Nothing due is no failure.
int dueCommand(Database& database, ConnectionTarget target, const QStringList& options)
{
    int days = 0;
    bool csv = false;
    QString why;
    if (!parseDueOptions(options, days, csv, &why)) {
        err() << why << Qt::endl;
        usage();
        return 2;
    }
    target.createIfMissing = false;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    // A days of 0 means no --days was given, so each list uses its own configured window; a given
    // --days applies to both lists.
    const int clientDays = days > 0 ? days : configuredLookAhead(database.ini(), ReminderKind::Client);
    const int repairDays = days > 0 ? days : configuredLookAhead(database.ini(), ReminderKind::Repair);
    QList<DueRow> clients;
    QList<DueRow> repairs;
    // If the client list fails, the repair list is not read, and why holds the reason from
    // whichever read failed.
    if (!readDueRows(database, ReminderKind::Client, clientDays, clients, &why)
        || !readDueRows(database, ReminderKind::Repair, repairDays, repairs, &why)) {
        err() << u"读取提醒失败："_s << why << Qt::endl;
        return 1;
    }
    // CSV gives one header, then the client rows and then the repair rows, with every field passed
    // through csvQuoted. Lines end with a bare newline, so the stream is flushed once at the end.
    if (csv) {
        out() << dueHeader().join(u',') << u'\n';
        for (const DueRow& row : clients + repairs) {
            QStringList fields;
            for (const QString& v : row)
                fields << csvQuoted(v);
            out() << fields.join(u',') << u'\n';
        }
        out().flush();
        return 0;
    }
    out() << u"定期维护提醒（今天 %1）"_s.arg(database.clock().today().toString(u"yyyy-MM-dd"_s)) << Qt::endl;
    printDueText(u"售后服务提醒"_s, clientDays, clients);
    printDueText(u"定期维修提醒"_s, repairDays, repairs);
    return 0;
}
