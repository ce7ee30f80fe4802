// quimbrel-admin stats: the distribution chart's counts of one column, for a monthly report by mail.
#include "admin/console.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/statistics.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// dimension is an index into distributionDimensions() and stays -1 until the field name matches
// one; parsing fails while it is negative, so printTable can index with it unchecked.
struct StatsOptions {
    int dimension = -1;
    DistributionFilter filter;
    bool csv = false;
};

// Lists the names the parser accepts (the second member of each dimension), for the error
// messages.
QString knownFields()
{
    QStringList fields;
    for (const auto& d : distributionDimensions())
        fields << d.second;
    return fields.join(u", "_s);
}

// Reads FIELD [--from DATE] [--to DATE] [--include-stopped] [--csv]; gives false with the reason.
bool parseStatsOptions(const QStringList& args, StatsOptions& options, QString* why)
{
    // The bounds count only when given on this command line; includeStopped and csv keep the
    // struct's defaults unless their options appear.
    options.filter.fromSet = options.filter.toSet = false;
    const QString field = args.value(0).trimmed();
    // Every dimension is compared without regard to case; if two names matched, the later index
    // would win.
    for (int i = 0; i < distributionDimensions().size(); ++i) {
        if (distributionDimensions()[i].second.compare(field, Qt::CaseInsensitive) == 0)
            options.dimension = i;
    }
    if (options.dimension < 0) {
        *why = field.isEmpty() ? u"请给出要统计的字段（%1）。"_s.arg(knownFields())
                               : u"未知的统计字段：%1（可用的字段：%2）"_s.arg(field, knownFields());
        return false;
    }
    // Options after the field may come in any order, and a repeated option overwrites the earlier
    // value.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& o = args[i];
        if (o == u"--csv"_s) {
            options.csv = true;
            continue;
        }
        if (o == u"--include-stopped"_s) {
            options.filter.includeStopped = true;
            continue;
        }
        const bool from = o == u"--from"_s || o.startsWith(u"--from="_s);
        const bool to = o == u"--to"_s || o.startsWith(u"--to="_s);
        if (!from && !to) {
            *why = u"无法识别的参数：%1"_s.arg(o);
            return false;
        }
        QString value;
        // "--from=2024-01-01" takes the text after the first '='; "--from 2024-01-01" consumes the
        // next argument by advancing i. A trailing "--from" leaves value empty for parseTypedDate.
        if (o.contains(u'='))
            value = o.mid(o.indexOf(u'=') + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        const QDate date = parseTypedDate(value);
        if (!date.isValid()) {
            *why = u"%1 的日期无法识别：%2（请写成 yyyy-MM-dd）"_s.arg(from ? u"--from"_s : u"--to"_s, value);
            return false;
        }
        (from ? options.filter.from : options.filter.to) = date;
        (from ? options.filter.fromSet : options.filter.toSet) = true;
    }
    *why = distributionPeriodError(options.filter);
    // Overwrites why with the period check's text, and parsing succeeds only when that text is
    // empty.
    return why->isEmpty();
}

QString csvField(const QString& value)
{
    // A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled:
    // a"b becomes "a""b".
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    return u'"' % QString(value).replace(u'"', u"\"\""_s) % u'"';
}

// Columns as a terminal shows them: a wide (CJK) character takes two.
int displayWidth(const QString& text)
{
    int width = 0;
    // toUcs4 makes a character outside the BMP count once rather than as two surrogates; for
    // example "合计" takes 4 columns and "ab" takes 2.
    for (const char32_t c : text.toUcs4())
        width += (c >= 0x1100
                     && (c <= 0x115F || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
                         || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F)
                         || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000))
            ? 2
            : 1;
    return width;
}

QString periodText(const DistributionFilter& filter)
{
    // An unset bound is shown as words instead of a date.
    const QString from = filter.fromSet ? filter.from.toString(u"yyyy-MM-dd"_s) : u"启用系统"_s;
    const QString to = filter.toSet ? filter.to.toString(u"yyyy-MM-dd"_s) : u"当前日期"_s;
    return u"购买日期：自 "_s % from % u" 至 "_s % to
        % (filter.includeStopped ? u"，包含已停用的客户"_s : u"，不含已停用的客户"_s);
}

void printTable(const StatsOptions& options, const QList<DistributionRow>& rows)
{
    const QString caption = distributionDimensions()[options.dimension].first;
    QStringList labels;
    qint64 total = 0;
    // Starting from the caption's width keeps the header aligned even when every label is shorter.
    int width = displayWidth(caption);
    for (const DistributionRow& r : rows) {
        labels << distributionLabel(r.value);
        width = qMax(width, displayWidth(labels.last()));
        total += r.count;
    }
    // Pads each label to the widest one plus two spaces and right-justifies the count in 10
    // columns; with width 8, "合计" (4 columns) gets 6 spaces.
    auto line = [&](const QString& label, const QString& count) {
        out() << label << QString(width - displayWidth(label) + 2, u' ') << count.rightJustified(10) << u'\n';
    };
    out() << periodText(options.filter) << u'\n';
    line(caption, u"数量"_s);
    // labels was filled in the same order as rows, so labels[i] belongs to rows[i].
    for (qsizetype i = 0; i < rows.size(); ++i)
        line(labels[i], QString::number(rows[i].count));
    line(u"合计"_s, QString::number(total));
    out().flush();
}

} // namespace

// The counts of the distribution chart for one of its columns: a table with a total line, or CSV
// "value,count" without a header, one row per value (an empty value as an empty field).
int statsCommand(Database& database, ConnectionTarget target, const QStringList& args)
{
    StatsOptions options;
    QString why;
    // Exit codes: 2 for bad arguments, 1 when opening or counting fails, 0 on success.
    if (!parseStatsOptions(args, options, &why)) {
        err() << why << Qt::endl;
        return 2;
    }
    // target is a copy, so these flags affect only this opening: a missing archive is reported,
    // not created.
    target.createIfMissing = false;
    target.upgradeSchema = false; // counting changes nothing
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    QList<DistributionRow> rows;
    if (!countDistribution(database, options.dimension, options.filter, rows))
        return 1; // the prompter has told why
    if (!options.csv) {
        printTable(options, rows);
        return 0;
    }
    // CSV output has no period line and no total, unlike the table.
    for (const DistributionRow& r : rows)
        out() << csvField(r.value) << u',' << r.count << u'\n';
    out().flush();
    return 0;
}
