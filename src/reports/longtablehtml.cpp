/*
 * Cuts a long report table out of its HTML so that LongTableLayout can lay it out row by row.
 * split checks that the body holds exactly one table, followed only by closing body and html tags,
 * and that any markup before it is balanced. It keeps the table tag and an optional leading thead.
 * splitRows then walks each row from its <tr> to its </tr>, reading every cell's text with
 * cellText and grouping rows by shape, which is the row tag followed by its cell tags. Any
 * construct these steps do not handle returns false, and create then gives null.
 */
#include "reports/longtable.h"

#include <QRegularExpression>

// Cutting the rows of a long table out of a report's HTML.

using namespace Qt::StringLiterals;

namespace
{

// Rows of more shapes than this are not one repeated row and a few others (head, total).
constexpr int maxShapes = 16;
constexpr auto ci = QRegularExpression::CaseInsensitiveOption;
// Folds white space as HTML does and turns line breaks into the line separators the text
// document holds; false for an entity the text document might read otherwise.
bool cellText(QStringView raw, QString& text)
{
    // Matches decimal, hexadecimal and named references that end in a semicolon; an ampersand in
    // any other form stays as plain text.
    static const QRegularExpression entity(u"&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"_s);
    // Only these names are decoded; any other named reference makes the function return false
    // rather than guess what the text document would show.
    static const QHash<QString, QChar> named {{u"lt"_s, u'<'}, {u"gt"_s, u'>'}, {u"amp"_s, u'&'},
        {u"quot"_s, u'"'}, {u"apos"_s, u'\''}, {u"nbsp"_s, QChar(0x00A0)}};
    QString decoded;
    decoded.reserve(raw.size());
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : entity.globalMatch(raw)) {
        decoded += raw.mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.startsWith(u"#x"_s, Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                            : name.mid(1).toUInt(&ok);
            // Code 0 and anything above 0xFFFF are refused because one QChar cannot hold them, so
            // &#x1F600; returns false.
            if (!ok || code == 0 || code > 0xFFFF)
                return false;
            decoded += QChar(char16_t(code));
        } else if (named.contains(name)) {
            decoded += named.value(name);
        } else {
            return false;
        }
        at = m.capturedEnd();
    }
    decoded += raw.mid(at);
    text.clear();
    // space records white space seen since the last kept character and becomes one space only
    // before a following visible character, so leading and trailing white space vanish: "  a \n b
    // " gives "a b".
    bool space = false;
    for (const QChar c : std::as_const(decoded)) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            space = true;
            continue;
        }
        // A line separator drops the white space pending before it, and the check below drops
        // white space right after it, so "a <br> b" gives a, separator, b.
        if (c == QChar::LineSeparator) {
            space = false;
            text += c;
            continue;
        }
        if (space && !text.isEmpty() && text.back() != QChar::LineSeparator)
            text += u' ';
        space = false;
        text += c;
    }
    return true;
}

// Whether every element opened in the text is closed again (a wrapper around the table would
// otherwise be lost on the following pages).
bool balanced(QStringView html)
{
    // Group 1 marks a closing tag, group 2 holds the name and group 3 a self-closing slash.
    static const QRegularExpression tag(u"<(/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*?(/?)>"_s);
    static const QStringList empty {u"br"_s, u"img"_s, u"hr"_s, u"meta"_s, u"link"_s, u"input"_s};
    int depth = 0;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        // Self-closing tags and the void elements listed above neither open nor close anything.
        if (!m.captured(3).isEmpty() || empty.contains(m.captured(2).toLower()))
            continue;
        depth += m.captured(1).isEmpty() ? 1 : -1;
        // A closing tag before its opening one fails at once, so "</div><div>" is false although
        // the count ends at zero.
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// Steps over white space and tbody tags between rows.
qsizetype skipBetweenRows(QStringView html, qsizetype at)
{
    // Stops at the first character that is neither white space nor a tbody tag, normally the next
    // <tr or </table; a tbody tag without a > takes the rest of the text.
    while (at < html.size()) {
        if (html.at(at).isSpace()) {
            ++at;
        } else if (html.mid(at).startsWith(u"<tbody"_s, Qt::CaseInsensitive)
            || html.mid(at).startsWith(u"</tbody"_s, Qt::CaseInsensitive)) {
            const qsizetype end = html.indexOf(u'>', at);
            at = end < 0 ? html.size() : end + 1;
        } else {
            break;
        }
    }
    return at;
}

} // namespace

// Cuts the table's rows out of the HTML; false when the body is not one plain table.
bool LongTableLayout::split(const QString& html)
{
    static const QRegularExpression tableOpen(u"<table\\b[^>]*>"_s, ci);
    static const QRegularExpression tableClose(u"</table\\s*>"_s, ci);
    static const QRegularExpression rest(u"^\\s*(</body\\s*>)?\\s*(</html\\s*>)?\\s*$"_s, ci);
    static const QRegularExpression bodyTag(u"<body\\b[^>]*>"_s, ci);
    m_html = html;
    const QRegularExpressionMatch open = tableOpen.match(html);
    // A second <table anywhere after the first one's tag, nested or not, rejects the body.
    if (!open.hasMatch() || tableOpen.match(html, open.capturedEnd()).hasMatch())
        return false;
    const QRegularExpressionMatch close = tableClose.match(html, open.capturedEnd());
    // The first </table> after the opening tag ends the table, and only white space and closing
    // body and html tags may follow it.
    if (!close.hasMatch() || !rest.match(QStringView(html).mid(close.capturedEnd())).hasMatch())
        return false;
    const QRegularExpressionMatch body = bodyTag.match(html);
    // Without a <body> tag before the table, the text before the table is taken from the start of
    // the HTML.
    m_bodyStart = body.hasMatch() && body.capturedEnd() <= open.capturedStart() ? body.capturedEnd() : 0;
    if (!balanced(QStringView(html).mid(m_bodyStart, open.capturedStart() - m_bodyStart)))
        return false;
    m_tableTag = open.captured(0);
    m_tableEnd = close.capturedStart();
    // Page breaks are left to the text document.
    if (m_tableTag.contains(u"page-break"_s, Qt::CaseInsensitive))
        return false;

    qsizetype at = open.capturedEnd();
    const QStringView inner = QStringView(html).mid(at, m_tableEnd - at);
    // A thead is taken only when nothing but white space comes before it inside the table; its
    // text through </thead> is kept to be repeated on each page.
    const qsizetype headAt = inner.indexOf(u"<thead"_s, 0, Qt::CaseInsensitive);
    if (headAt >= 0) {
        const qsizetype headEnd = inner.indexOf(u"</thead>"_s, headAt, Qt::CaseInsensitive);
        if (headEnd < 0 || !inner.left(headAt).trimmed().isEmpty())
            return false;
        m_headHtml = inner.mid(headAt, headEnd + 8 - headAt).toString();
        // 8 is the length of "</thead>"; headEnd counts from the table's content, which starts at
        // at, so at now points where the body rows begin.
        at += headEnd + 8;
    }
    // Each "<tr" in the head counts as one row, so a thead with two rows gives 2.
    m_headRows = int(m_headHtml.count(u"<tr"_s, Qt::CaseInsensitive));
    return splitRows(at);
}

// Walks the rows from at to the table's end, each from its <tr> tag to the first </tr> after it,
// and fills m_rows; it returns false on any row it cannot read or when no row is found.
bool LongTableLayout::splitRows(qsizetype at)
{
    // Each pattern runs over one row alone: matched from an offset in the whole body, the
    // expression would check all of the text at every row.
    static const QRegularExpression rowTag(u"^<tr\\b([^>]*)>"_s, ci);
    // \G anchors each match at pos, so cells must follow one another with only white space between
    // them.
    static const QRegularExpression cellTag(u"\\G\\s*<(t[dh])\\b([^>]*)>"_s, ci);
    static const QRegularExpression rowEnd(u"\\G\\s*</tr\\s*>"_s, ci);
    static const QRegularExpression lineBreak(u"<br\\s*/?>"_s, ci);
    const QStringView html(m_html);
    QHash<QString, int> shapes;
    m_rows.clear();
    while (true) {
        at = skipBetweenRows(html, at);
        if (at >= m_tableEnd)
            break;
        const qsizetype close = html.indexOf(u"</tr"_s, at, Qt::CaseInsensitive);
        const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(u'>', close);
        // A row with no </tr> before </table> rejects the table.
        if (closeEnd < 0 || closeEnd > m_tableEnd)
            return false;
        const QStringView view = html.mid(at, closeEnd + 1 - at);
        const QRegularExpressionMatch tr = rowTag.match(view);
        if (!tr.hasMatch())
            return false;
        Row row;
        row.start = at;
        row.length = view.size();
        QString shape = tr.captured(0);
        qsizetype pos = tr.capturedEnd();
        while (!rowEnd.match(view, pos).hasMatch()) {
            const QRegularExpressionMatch td = cellTag.match(view, pos);
            if (!td.hasMatch() || td.captured(2).contains(u"rowspan"_s, Qt::CaseInsensitive))
                return false;
            const QString closing = u"</"_s + td.captured(1) + u'>';
            const qsizetype contentEnd = view.indexOf(closing, td.capturedEnd(), Qt::CaseInsensitive);
            if (contentEnd < 0)
                return false;
            QString raw = view.mid(td.capturedEnd(), contentEnd - td.capturedEnd()).toString();
            // Line breaks become line separators before the tag check, so <br> is the only markup
            // a cell may hold; any other '<' or '>', or a refused reference, rejects the table.
            raw.replace(lineBreak, QString(QChar::LineSeparator));
            QString text;
            if (raw.contains(u'<') || raw.contains(u'>') || !cellText(raw, text))
                return false;
            row.cells << text;
            // The tags keep their attributes, so rows differ in shape when any class, style or
            // cell count differs, for example "<tr><td><td>" against "<tr><td><td align=right>".
            shape += td.captured(0).trimmed();
            pos = contentEnd + closing.size();
        }
        if (shape.contains(u"page-break"_s, Qt::CaseInsensitive))
            return false;
        const auto known = shapes.constFind(shape);
        // Shapes are numbered in order of first appearance: the first row gets shape 0, and the
        // first row with different tags gets shape 1.
        row.shape = known != shapes.cend() ? *known : int(shapes.size());
        if (known == shapes.cend())
            shapes.insert(shape, row.shape);
        if (shapes.size() > maxShapes)
            return false;
        m_rows.push_back(std::move(row));
        // The next row is looked for right after this row's closing tag.
        at += view.size();
    }
    m_rowsEnd = at;
    m_shapeCount = int(shapes.size());
    // A table without body rows, such as a thead alone, is rejected.
    return !m_rows.empty();
}
