/*
 * Turns a Mustache template and a set of report inputs into the HTML parts of a report.
 * renderReport first refuses a template that nests sections too deeply or fails to parse. It then
 * scans the template's tags to learn which datasets, fields, sums, groups and chunk sizes it
 * names, so that DatasetBuilder builds only those into the data tree. Rendering uses a context
 * that finds no partials and an escape that keeps line breaks as <br/>. The output is split into
 * page header, page footer, page-setup string and body; header and footer hold page-number marks
 * that fillPageNumbers replaces per page.
 */
#include "reports/reportrenderer.h"

#include "core/formats.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <kainjow/mustache.hpp>

using namespace Qt::StringLiterals;
namespace mustache = kainjow::mustache;

namespace
{

// Page numbers are known only when the body is laid out: the header and footer carry these
// private-use characters until each page is painted.
constexpr char16_t pageMark = 0xE000;
constexpr char16_t pagesMark = 0xE001;
// Sections nested deeper than this are refused before parsing (a template is a file anyone edits).
constexpr int maxSectionDepth = 64;

// The Mustache library works on std::string, and Qt's toStdString gives UTF-8, so every key and
// value passes through as UTF-8.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// What the template asks for, so that only those fields, sums, groups and runs are built.
struct TemplateNeeds {
    QSet<QString> names; // every dotted part of every tag
    // Fields named after a "groups" part: {{ds.groups.region}} adds region.
    QSet<QString> groupFields;
    // Fields named after a "sum" part.
    QSet<QString> sumFields;
    // Positive numbers named after a "chunks" part, without duplicates, sorted largest first by
    // scanTemplate.
    QList<int> chunkSizes;
    QHash<QString, QSet<QString>> datasetParts; // "frxMain" -> {"current", "rows", ...}
    QSet<QString> bareNames; // tags of one name, e.g. a section {{#frxMain}}

    // Whether a dataset's row list is used; a template that only prints the current row of a long
    // list (a detail sheet over the client list) then does not build an object per row.
    bool usesRows(const QString& dataset) const
    {
        // A dataset never written with a dotted name counts as using rows. So does one opened as a
        // bare section, or one read through rows, chunks or groups. A template whose only mention
        // is {{frxMain.current.name}} gives false.
        const auto parts = datasetParts.constFind(dataset);
        return parts == datasetParts.cend() || bareNames.contains(dataset) || parts->contains(u"rows"_s)
            || parts->contains(u"chunks"_s) || parts->contains(u"groups"_s);
    }
};

// A tag and the dotted name in it.
const QRegularExpression& tagPattern()
{
    // Matches {{name}}, {{{name}}} and tags opened with #, ^, / or &; capture 1 is the name up to
    // the first space or brace.
    static const QRegularExpression pattern(u"\\{\\{\\{?\\s*[#^/&]?\\s*([^{}\\s]+)\\s*\\}?\\}\\}"_s);
    return pattern;
}

TemplateNeeds scanTemplate(const QString& source)
{
    TemplateNeeds needs;
    for (const QRegularExpressionMatch& m : tagPattern().globalMatch(source)) {
        // {{#frxMain.chunks.20}} splits into frxMain, chunks and 20: datasetParts[frxMain] gets
        // chunks, every part goes into names, and 20 goes into chunkSizes.
        const QStringList parts = m.captured(1).split(u'.');
        if (parts.size() == 1)
            needs.bareNames.insert(parts.first());
        else
            needs.datasetParts[parts.first()].insert(parts.at(1));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            needs.names.insert(parts.at(i));
            if (i + 1 >= parts.size())
                continue;
            // The keywords are looked for at any position, so the name after groups, sum or chunks
            // is taken however deep it sits.
            if (parts.at(i) == u"groups"_s)
                needs.groupFields.insert(parts.at(i + 1));
            else if (parts.at(i) == u"sum"_s)
                needs.sumFields.insert(parts.at(i + 1));
            else if (parts.at(i) == u"chunks"_s && parts.at(i + 1).toInt() > 0
                && !needs.chunkSizes.contains(parts.at(i + 1).toInt()))
                needs.chunkSizes << parts.at(i + 1).toInt();
        }
    }
    // Largest first, because runObject nests each size inside the runs of the sizes before it.
    std::sort(needs.chunkSizes.begin(), needs.chunkSizes.end(), std::greater<int>());
    return needs;
}

QString valueText(const QVariant& value)
{
    // Null becomes empty. Doubles and floats get two decimals (3.5 → "3.50"). Dates, and strings
    // shaped like yyyy-MM-dd with an optional time, go through formatDateCell. Anything else uses
    // QVariant's own text.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'f', 2);
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return formatDateCell(value, {});
    case QMetaType::QString: {
        static const QRegularExpression isoDate(
            u"^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"_s);
        const QString text = value.toString();
        return isoDate.match(text).hasMatch() ? formatDateCell(value, {}) : text;
    }
    default:
        return value.toString();
    }
}

// Sums of a run of rows; a field holding any fractional value sums with two decimals.
mustache::data sumsOf(const ReportDataset& set, const QList<int>& rows, const QHash<QString, int>& sumFields)
{
    mustache::data sums = mustache::data::type::object;
    for (auto it = sumFields.cbegin(); it != sumFields.cend(); ++it) {
        double total = 0;
        bool fractional = false;
        for (int r : rows) {
            const QVariant& v = set.rows.at(r).at(it.value());
            // Whether a sum is fractional depends on value type, not value: integers 3 and 4 give
            // "7", while a double 1.5 plus 2 gives "3.50". The integer path truncates through
            // qint64.
            fractional = fractional || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
            total += v.toDouble();
        }
        sums.set(utf8(it.key()),
            utf8(fractional ? QString::number(total, 'f', 2) : QString::number(qint64(total))));
    }
    return sums;
}

class DatasetBuilder
{
public:
    // Keeps references to set and needs, so it must not outlive them; reportData uses it only as a
    // temporary.
    DatasetBuilder(const ReportDataset& set, const TemplateNeeds& needs)
        : m_set(set)
        , m_needs(needs)
    {
        // A field is handed over under every spelling the template uses (PostgreSQL names it in
        // lower case, templates as the schema spells it).
        for (const QString& name : needs.names) {
            const int index = set.fieldIndex(name);
            // Names that are not fields of this dataset, such as dataset names, keywords or chunk
            // sizes, get no entry.
            if (index >= 0)
                m_fields.insert(name, index);
            if (index >= 0 && needs.sumFields.contains(name))
                m_sumFields.insert(name, index);
        }
        // Row objects are built up front only when the template reads the row list; otherwise
        // m_rows stays empty and build falls back to currentOnly.
        if (!needs.usesRows(set.name))
            return;
        m_rows.reserve(set.rows.size());
        for (int r = 0; r < set.rows.size(); ++r)
            m_rows.push_back(rowObject(r));
    }

    mustache::data build() const
    {
        // An empty m_rows with rows present means the list was skipped in the constructor. A
        // dataset with no rows takes the full path instead and yields empty lists with count 0.
        if (m_rows.empty() && !m_set.rows.isEmpty())
            return currentOnly();
        QList<int> all(m_set.rows.size());
        std::iota(all.begin(), all.end(), 0);
        mustache::data object = runObject(all, m_needs.chunkSizes);
        // A current row out of range falls back to the first.
        const int current
            = m_set.currentRow >= 0 && m_set.currentRow < m_set.rows.size() ? m_set.currentRow : 0;
        // With no rows, current is false, so a {{#ds.current}} section renders nothing.
        object.set("current", m_rows.empty() ? mustache::data(false) : m_rows.at(current));
        object.set("truncated", m_set.truncated);
        if (!m_needs.groupFields.isEmpty()) {
            mustache::data groups = mustache::data::type::object;
            for (const QString& field : m_needs.groupFields)
                groups.set(utf8(field), groupList(field));
            object.set("groups", groups);
        }
        return object;
    }

private:
    // The current row, the count and the sums, without the row list.
    mustache::data currentOnly() const
    {
        // Reached only when rows exist, so current is a valid index; count and sums still cover
        // every row even though no row objects exist.
        QList<int> all(m_set.rows.size());
        std::iota(all.begin(), all.end(), 0);
        mustache::data object = mustache::data::type::object;
        object.set("count", std::to_string(all.size()));
        object.set("sum", sumsOf(m_set, all, m_sumFields));
        const int current
            = m_set.currentRow >= 0 && m_set.currentRow < m_set.rows.size() ? m_set.currentRow : 0;
        object.set("current", rowObject(current));
        object.set("truncated", m_set.truncated);
        return object;
    }

    mustache::data rowObject(int r) const
    {
        // Holds every field the template names as display text, plus rowNo counting from 1 and
        // isCurrent; with currentRow at -1, no row is current.
        mustache::data row = mustache::data::type::object;
        const QVariantList& values = m_set.rows.at(r);
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
            row.set(utf8(it.key()), utf8(valueText(values.at(it.value()))));
        row.set("rowNo", std::to_string(r + 1));
        row.set("isCurrent", r == m_set.currentRow);
        return row;
    }

    // The rows, their count and sums, and the runs of the sizes asked for below the given ones.
    mustache::data runObject(const QList<int>& rows, QList<int> chunkSizes) const
    {
        mustache::data object = mustache::data::type::object;
        mustache::data list = mustache::data::type::list;
        for (int r : rows)
            list.push_back(m_rows.at(r));
        object.set("rows", list);
        object.set("count", std::to_string(rows.size()));
        object.set("sum", sumsOf(m_set, rows, m_sumFields));
        // Each size makes a list of runs, and each run is itself a runObject given only the
        // smaller sizes. With sizes 20 and 5, the top level has chunks.20 and chunks.5, and each
        // run of 20 has its own chunks.5.
        if (!chunkSizes.isEmpty()) {
            mustache::data chunks = mustache::data::type::object;
            while (!chunkSizes.isEmpty()) {
                const int size = chunkSizes.takeFirst();
                chunks.set(std::to_string(size), chunkList(rows, size, chunkSizes));
            }
            object.set("chunks", chunks);
        }
        return object;
    }

    mustache::data chunkList(const QList<int>& rows, int size, const QList<int>& smaller) const
    {
        mustache::data list = mustache::data::type::list;
        // With 45 rows and size 20: runs of 20, 20 and 5 with index 1, 2 and 3; first is set on
        // the first run, last on the third since 40 + 20 ≥ 45.
        for (qsizetype start = 0; start < rows.size(); start += size) {
            mustache::data run = runObject(rows.mid(start, size), smaller);
            run.set("index", std::to_string(start / size + 1));
            run.set("first", start == 0);
            run.set("last", start + size >= rows.size());
            list.push_back(run);
        }
        return list;
    }

    mustache::data groupList(const QString& field) const
    {
        // Rows are grouped by the display text of the field, with groups in order of first
        // appearance and rows in their original order; groups carry no chunks. An unknown field
        // gives an empty list.
        mustache::data list = mustache::data::type::list;
        const int index = m_set.fieldIndex(field);
        if (index < 0)
            return list;
        QStringList keys;
        QHash<QString, QList<int>> members;
        for (int r = 0; r < m_set.rows.size(); ++r) {
            const QString key = valueText(m_set.rows.at(r).at(index));
            if (!members.contains(key))
                keys << key;
            members[key] << r;
        }
        for (const QString& key : keys) {
            mustache::data group = runObject(members.value(key), {});
            group.set("key", utf8(key));
            list.push_back(group);
        }
        return list;
    }

    // References into the caller's inputs and scanned needs.
    const ReportDataset& m_set;
    const TemplateNeeds& m_needs;
    // Maps each template spelling to its column index, for every name that resolves.
    QHash<QString, int> m_fields;
    QHash<QString, int> m_sumFields;
    // Row objects by row index, or empty when the list is not needed.
    std::vector<mustache::data> m_rows;
};

mustache::data amountInWordsFunction()
{
    return mustache::lambda2 {[](const std::string& text, const mustache::renderer& render) {
        // The section body is rendered first, then commas and both yen signs are stripped, so a
        // body of ¥1,234.50 reaches amountInWords as 1234.5. Text that does not parse as a number
        // is returned stripped but otherwise unchanged.
        QString number = QString::fromStdString(render(text, false)).trimmed();
        number.remove(u',').remove(u'¥').remove(u'￥');
        bool ok = false;
        const double amount = number.toDouble(&ok);
        return ok ? utf8(amountInWords(amount)) : utf8(number);
    }};
}

mustache::data reportData(const ReportInputs& inputs, const TemplateNeeds& needs)
{
    // Top-level keys are the fixed header fields, each entry of inputs.texts, the two page-number
    // marks, each dataset the template names, and the amount-in-words function last.
    mustache::data data = mustache::data::type::object;
    data.set("sCurKHname", utf8(inputs.companyName));
    data.set("memoDate", utf8(inputs.dateLine));
    data.set("printDate", utf8(inputs.today.isValid() ? inputs.today.toString(u"yyyy-MM-dd"_s) : QString()));
    for (auto it = inputs.texts.cbegin(); it != inputs.texts.cend(); ++it)
        data.set(utf8(it.key()), utf8(it.value()));
    data.set("page", utf8(QString(QChar(pageMark))));
    data.set("pages", utf8(QString(QChar(pagesMark))));
    for (const ReportDataset& set : inputs.datasets) {
        // A dataset whose name appears nowhere in the template is not built at all.
        if (needs.names.contains(set.name))
            data.set(utf8(set.name), DatasetBuilder(set, needs).build());
    }
    data.set(utf8(amountInWordsFunctionName()), amountInWordsFunction());
    return data;
}

// A context that offers no partials: a template cannot pull in other text, nor recurse through it.
class NoPartialsContext : public mustache::basic_context<std::string>
{
public:
    explicit NoPartialsContext(const mustache::data* data)
        : m_inner(data)
    {
    }
    void push(const mustache::data* data) override { m_inner.push(data); }
    void pop() override { m_inner.pop(); }
    const mustache::data* get(const std::string& name) const override { return m_inner.get(name); }
    // Every partial lookup finds nothing.
    const mustache::data* get_partial(const std::string&) const override { return nullptr; }

private:
    mustache::context<std::string> m_inner;
};

// Values are escaped for HTML, and their line breaks kept.
std::string escapeValue(const std::string& text)
{
    // Line breaks are handled after HTML escaping, so the inserted <br/> stays real markup:
    // "a\r\nb" becomes "a<br/>b".
    std::string escaped = mustache::html_escape(text);
    std::string out;
    out.reserve(escaped.size());
    for (char c : escaped) {
        if (c == '\n')
            out += "<br/>";
        else if (c != '\r')
            out += c;
    }
    return out;
}

int lineAt(const std::string& text, std::size_t position)
{
    // Gives the 1-based line of a byte offset in the UTF-8 source by counting the newlines before
    // it; an offset past the end is clamped.
    position = std::min(position, text.size());
    return static_cast<int>(
               std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(position), '\n'))
        + 1;
}

ReportError describeError(const std::string& source, const std::string& message)
{
    // Expects messages shaped as what, an optional quoted name, then "at" and a byte offset;
    // capture 3 is that offset.
    static const QRegularExpression pattern(u"^(.*?)(?: \"(.*)\")? at (\\d+)$"_s);
    const QRegularExpressionMatch m = pattern.match(QString::fromStdString(message));
    ReportError error;
    if (!m.hasMatch()) {
        // A message without a position gets one of two texts: if it mentions Lambda, a hint on how
        // to write the amount-in-words section; otherwise the library's message as is.
        error.message = message.find("Lambda") != std::string::npos
            ? u"MoneyMinToBig 要这样写：{{#MoneyMinToBig}}金额{{/MoneyMinToBig}}"_s
            : u"模板有错误：%1"_s.arg(QString::fromStdString(message));
        return error;
    }
    error.line = lineAt(source, m.captured(3).toULongLong());
    const QString what = m.captured(1);
    const QString name = m.captured(2);
    // Known kinds get Chinese wording naming the section, and anything else a generic one; all are
    // prefixed with the line number.
    if (what == u"Unclosed tag"_s)
        error.message = u"标签没有结束（缺少“}}”）"_s;
    else if (what == u"Unclosed section"_s)
        error.message = u"区段“%1”没有配对的结束标签“{{/%1}}”"_s.arg(name);
    else if (what == u"Unopened section"_s)
        error.message = u"结束标签“{{/%1}}”前没有对应的开始标签"_s.arg(name);
    else
        error.message = u"标签写法有误"_s;
    error.message = u"模板第 %1 行：%2"_s.arg(error.line).arg(error.message);
    return error;
}

// Refuses sections nested deeper than the renderer should follow.
bool checkDepth(const QString& source, ReportError* error)
{
    // Each {{# or {{^ opens a level and each {{/ closes one. The scan runs on the raw text before
    // parsing, so a template nesting 65 levels is stopped at its 65th opening tag.
    static const QRegularExpression sectionTag(u"\\{\\{\\s*([#^/])"_s);
    int depth = 0;
    for (const QRegularExpressionMatch& m : sectionTag.globalMatch(source)) {
        depth += m.captured(1) == u"/"_s ? -1 : 1;
        if (depth > maxSectionDepth) {
            if (error) {
                // The line comes from the UTF-16 position: newlines before the tag, plus 1.
                error->line = static_cast<int>(source.left(m.capturedStart()).count(u'\n')) + 1;
                error->message = u"模板第 %1 行：区段嵌套超过 %2 层"_s.arg(error->line).arg(maxSectionDepth);
            }
            return false;
        }
    }
    return true;
}

// Cuts a marked part (<!--page-header--> ... <!--/page-header-->) out of the rendered text.
QString takeMarkedPart(QString& html, const QString& mark)
{
    // The lazy .*? stops at the first closing mark, and DotMatchesEverything lets the part span
    // lines.
    const QRegularExpression part(u"<!--\\s*%1\\s*-->(.*?)<!--\\s*/%1\\s*-->"_s.arg(mark),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = part.match(html);
    if (!m.hasMatch())
        return {};
    const QString inner = m.captured(1).trimmed();
    // The whole part, comments included, leaves the body; only the first occurrence is taken, and
    // a missing part gives an empty string.
    html.remove(m.capturedStart(), m.capturedLength());
    return inner;
}

} // namespace

bool renderReport(
    const QString& source, const ReportInputs& inputs, RenderedReport& report, ReportError* error)
{
    // report is reset first, so a failed render leaves it empty.
    report = RenderedReport();
    // Depth is checked before the library parses anything.
    if (!checkDepth(source, error))
        return false;
    const std::string text = utf8(source);
    mustache::mustache tmpl(text);
    if (!tmpl.is_valid()) {
        if (error)
            *error = describeError(text, tmpl.error_message());
        return false;
    }
    tmpl.set_custom_escape(escapeValue);
    // Needs are scanned from the same source, so only data the template names is built.
    const mustache::data data = reportData(inputs, scanTemplate(source));
    NoPartialsContext context(&data);
    const std::string output = tmpl.render(context);
    // Rendering can set an error as well, so validity is checked a second time.
    if (!tmpl.is_valid()) {
        if (error)
            *error = describeError(text, tmpl.error_message());
        return false;
    }
    QString html = QString::fromStdString(output);
    report.headerHtml = takeMarkedPart(html, u"page-header"_s);
    report.footerHtml = takeMarkedPart(html, u"page-footer"_s);
    // Reads the content of <meta name="page" content="..."> with its attributes in that order; an
    // absent tag gives an empty string. The tag itself stays in the body.
    static const QRegularExpression pageMeta(
        u"<meta\\s+name\\s*=\\s*\"page\"\\s+content\\s*=\\s*\"([^\"]*)\""_s,
        QRegularExpression::CaseInsensitiveOption);
    report.pageSetup = pageMeta.match(html).captured(1).trimmed();
    report.bodyHtml = html;
    return true;
}

bool templateUsesRows(const QString& source, const QString& datasetName)
{
    // Returns true when any tag names the dataset at any position and the part after it is
    // something other than current or truncated: {{#frxMain}} and {{frxMain.count}} count,
    // {{frxMain.current.name}} does not.
    for (const QRegularExpressionMatch& m : tagPattern().globalMatch(source)) {
        const QStringList parts = m.captured(1).split(u'.');
        const qsizetype at = parts.indexOf(datasetName);
        if (at < 0)
            continue;
        // Only "current" and "truncated" leave the other rows unread.
        const QString next = at + 1 < parts.size() ? parts.at(at + 1) : QString();
        if (next != u"current"_s && next != u"truncated"_s)
            return true;
    }
    return false;
}

QString fillPageNumbers(const QString& html, int page, int pages)
{
    // For page 2 of 5, each page mark becomes "2" and each pages mark "5"; the given html is left
    // unchanged.
    QString filled = html;
    filled.replace(QChar(pageMark), QString::number(page));
    filled.replace(QChar(pagesMark), QString::number(pages));
    return filled;
}
