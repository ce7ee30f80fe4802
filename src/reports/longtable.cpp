#include "reports/longtable.h"

#include "reports/reportdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// Sample rows taken for each cell: the widest texts decide the column widths.
constexpr int widestPerCell = 2;
constexpr int maxShapes = 16;
// Page documents kept for painting (the pages in sight and their neighbours).
constexpr std::size_t cachedPages = 6;
// Measured and sampled lengths agree to within this (the text layout works in 1/64 pixel).
constexpr qreal tolerance = 0.02;

constexpr auto ci = QRegularExpression::CaseInsensitiveOption;

bool isCjk(QChar c)
{
    return c.unicode() >= 0x2E80;
}

// Folds white space as HTML does and turns line breaks into the line separators the text
// document holds; false for an entity the text document might read otherwise.
bool cellText(QStringView raw, QString& text)
{
    static const QRegularExpression entity(u"&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"_s);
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
    bool space = false;
    for (const QChar c : std::as_const(decoded)) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            space = true;
            continue;
        }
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

// The estimated widths of a cell's whole text and of its longest piece that cannot be broken.
std::pair<qreal, qreal> textWidths(const QString& text)
{
    static QHash<char16_t, qreal> advances;
    static const QFontMetricsF metrics {QFont()};
    qreal whole = 0, word = 0, widest = 0;
    for (const QChar c : text) {
        auto it = advances.constFind(c.unicode());
        if (it == advances.cend())
            it = advances.insert(c.unicode(), metrics.horizontalAdvance(c));
        whole += *it;
        if (c == u' ' || c == QChar::LineSeparator || isCjk(c))
            word = isCjk(c) ? *it : 0;
        else
            word += *it;
        widest = qMax(widest, word);
    }
    return {whole, widest};
}

QPaintDevice* measureDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(96 / 0.0254));
        image.setDotsPerMeterY(qRound(96 / 0.0254));
        return image;
    }();
    return &device;
}

struct TextStyle {
    QFont font;
    QTextOption option;
    qreal width = 0;
    bool leading = false;
    QHash<QString, qreal> heights;

    qreal height(const QString& text)
    {
        const auto known = heights.constFind(text);
        if (known != heights.cend())
            return *known;
        QTextLayout layout(text, font, measureDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal total = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setLeadingIncluded(leading);
            total += line.height();
        }
        layout.endLayout();
        heights.insert(text, total);
        return total;
    }
};

// The font, options and width the sample's text document gives a cell's block, checked against its
// height there: the index of the style in styles (added when new), -1 when it gives another height.
int sampleStyle(const QTextDocument& sample, const QTextBlock& block, qreal height, QList<TextStyle>& styles,
    QHash<QString, int>& keys)
{
    TextStyle style;
    const QTextCharFormat chars
        = block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
    style.font = chars.font().resolve(sample.defaultFont());
    style.option = block.layout()->textOption();
    style.width = block.layout()->lineAt(0).width();
    if (qAbs(style.height(block.text()) - height) > tolerance) {
        style.heights.clear();
        style.leading = true;
        if (qAbs(style.height(block.text()) - height) > tolerance)
            return -1;
    }
    const QString key = style.font.key() + u'|' + QString::number(style.width) + u'|'
        + QString::number(int(style.option.alignment())) + u'|'
        + QString::number(int(style.option.wrapMode())) + u'|' + QString::number(style.leading);
    auto known = keys.constFind(key);
    if (known == keys.cend()) {
        known = keys.insert(key, int(styles.size()));
        styles << style;
    }
    return *known;
}

QTextTable* onlyTable(QTextDocument& document)
{
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    return frames.size() == 1 ? qobject_cast<QTextTable*>(frames.first()) : nullptr;
}

// Whether every element opened in the text is closed again (a wrapper around the table would
// otherwise be lost on the following pages).
bool balanced(QStringView html)
{
    static const QRegularExpression tag(u"<(/?)([a-zA-Z][a-zA-Z0-9]*)[^>]*?(/?)>"_s);
    static const QStringList empty {u"br"_s, u"img"_s, u"hr"_s, u"meta"_s, u"link"_s, u"input"_s};
    int depth = 0;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (!m.captured(3).isEmpty() || empty.contains(m.captured(2).toLower()))
            continue;
        depth += m.captured(1).isEmpty() ? 1 : -1;
        if (depth < 0)
            return false;
    }
    return depth == 0;
}

// Steps over white space and tbody tags between rows.
qsizetype skipBetweenRows(QStringView html, qsizetype at)
{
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

std::unique_ptr<LongTableLayout> LongTableLayout::create(
    const QString& bodyHtml, qreal width, qreal pageHeight, int minRows)
{
    std::unique_ptr<LongTableLayout> layout(new LongTableLayout);
    layout->m_width = width;
    layout->m_pageHeight = pageHeight;
    if (!layout->split(bodyHtml) || layout->rowCount() < qMax(1, minRows))
        return nullptr;
    const QList<int> rows = layout->sampleRows();
    auto sample = makeReportTextDocument(layout->sampleHtml(rows), width);
    if (!layout->measure(*sample, rows) || !layout->measurePageBreak())
        return nullptr;
    layout->paginate();
    if (layout->m_pageStarts.isEmpty())
        return nullptr;
    return layout;
}

LongTableLayout::~LongTableLayout() = default;

// Cuts the table's rows out of the HTML; false when the body is not one plain table.
bool LongTableLayout::split(const QString& html)
{
    static const QRegularExpression tableOpen(u"<table\\b[^>]*>"_s, ci);
    static const QRegularExpression tableClose(u"</table\\s*>"_s, ci);
    static const QRegularExpression rest(u"^\\s*(</body\\s*>)?\\s*(</html\\s*>)?\\s*$"_s, ci);
    static const QRegularExpression bodyTag(u"<body\\b[^>]*>"_s, ci);
    m_html = html;
    const QRegularExpressionMatch open = tableOpen.match(html);
    if (!open.hasMatch() || tableOpen.match(html, open.capturedEnd()).hasMatch())
        return false;
    const QRegularExpressionMatch close = tableClose.match(html, open.capturedEnd());
    if (!close.hasMatch() || !rest.match(QStringView(html).mid(close.capturedEnd())).hasMatch())
        return false;
    const QRegularExpressionMatch body = bodyTag.match(html);
    m_bodyStart = body.hasMatch() && body.capturedEnd() <= open.capturedStart() ? body.capturedEnd() : 0;
    if (!balanced(QStringView(html).mid(m_bodyStart, open.capturedStart() - m_bodyStart)))
        return false;
    m_tableTag = open.captured(0);
    m_tableEnd = close.capturedStart();
    if (m_tableTag.contains(u"page-break"_s, Qt::CaseInsensitive))
        return false;

    qsizetype at = open.capturedEnd();
    const QStringView inner = QStringView(html).mid(at, m_tableEnd - at);
    const qsizetype headAt = inner.indexOf(u"<thead"_s, 0, Qt::CaseInsensitive);
    if (headAt >= 0) {
        const qsizetype headEnd = inner.indexOf(u"</thead>"_s, headAt, Qt::CaseInsensitive);
        if (headEnd < 0 || !inner.left(headAt).trimmed().isEmpty())
            return false;
        m_headHtml = inner.mid(headAt, headEnd + 8 - headAt).toString();
        at += headEnd + 8;
    }
    m_headRows = int(m_headHtml.count(u"<tr"_s, Qt::CaseInsensitive));
    return splitRows(at);
}

bool LongTableLayout::splitRows(qsizetype at)
{
    // Each pattern runs over one row alone: matched from an offset in the whole body, the
    // expression would check all of the text at every row.
    static const QRegularExpression rowTag(u"^<tr\\b([^>]*)>"_s, ci);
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
            raw.replace(lineBreak, QString(QChar::LineSeparator));
            QString text;
            if (raw.contains(u'<') || raw.contains(u'>') || !cellText(raw, text))
                return false;
            row.cells << text;
            shape += td.captured(0).trimmed();
            pos = contentEnd + closing.size();
        }
        if (shape.contains(u"page-break"_s, Qt::CaseInsensitive))
            return false;
        const auto known = shapes.constFind(shape);
        row.shape = known != shapes.cend() ? *known : int(shapes.size());
        if (known == shapes.cend())
            shapes.insert(shape, row.shape);
        if (shapes.size() > maxShapes)
            return false;
        m_rows.push_back(std::move(row));
        at += view.size();
    }
    m_rowsEnd = at;
    m_shapeCount = int(shapes.size());
    return !m_rows.empty();
}

// The first row of each shape, a second row to measure the distance between rows, and the rows
// with the widest texts of each cell, which decide the widths of the columns.
QList<int> LongTableLayout::sampleRows() const
{
    QList<int> chosen;
    auto choose = [&](int row) {
        if (!chosen.contains(row))
            chosen << row;
    };
    QList<int> firstOfShape(m_shapeCount, -1);
    for (int r = 0; r < rowCount(); ++r) {
        if (firstOfShape[m_rows[r].shape] < 0) {
            firstOfShape[m_rows[r].shape] = r;
            choose(r);
        }
    }
    if (rowCount() > 1)
        choose(1);
    // Per shape and cell, the widest rows by the whole text and by the longest unbreakable piece.
    QHash<std::pair<int, int>, QList<std::pair<qreal, int>>> widest[2];
    for (int r = 0; r < rowCount(); ++r) {
        const Row& row = m_rows[r];
        for (int c = 0; c < row.cells.size(); ++c) {
            const auto [whole, word] = textWidths(row.cells.at(c));
            const qreal widths[2] = {whole, word};
            for (int k = 0; k < 2; ++k) {
                QList<std::pair<qreal, int>>& top = widest[k][{row.shape, c}];
                top << std::pair {widths[k], r};
                std::sort(top.begin(), top.end(), std::greater<>());
                if (top.size() > widestPerCell)
                    top.removeLast();
            }
        }
    }
    for (const auto& kind : widest) {
        for (const auto& top : kind) {
            for (const auto& [width, row] : top)
                choose(row);
        }
    }
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

QString LongTableLayout::rowsHtml(const QList<int>& rows) const
{
    QString html;
    for (int r : rows)
        html += QStringView(m_html).mid(m_rows[r].start, m_rows[r].length) + u'\n';
    return html;
}

QString LongTableLayout::sampleHtml(const QList<int>& rows) const
{
    return m_html.left(m_rows.front().start) + rowsHtml(rows) + QStringView(m_html).mid(m_rowsEnd);
}

// Reads the column widths, the cells' fonts and the distances between rows from the sample, and
// measures every row; false when the measurements do not give the sample's own heights.
bool LongTableLayout::measure(QTextDocument& sample, const QList<int>& rows)
{
    QTextTable* table = onlyTable(sample);
    if (!table || table->rows() != m_headRows + rows.size() || table->format().headerRowCount() != m_headRows)
        return false;
    QAbstractTextDocumentLayout* layout = sample.documentLayout();
    const QTextTableFormat format = table->format();
    const qreal padding = format.cellPadding();
    QList<TextStyle> styles;
    QHash<QString, int> styleKeys;
    m_shapeStyles = QList<QList<int>>(m_shapeCount);
    QList<qreal> tops, contents;
    struct EmptyCell {
        int shape, cell;
        qreal height;
    };
    std::vector<EmptyCell> emptyCells;
    for (int s = 0; s < rows.size(); ++s) {
        const int r = m_headRows + s;
        const Row& row = m_rows[rows.at(s)];
        QList<int> cellStyles;
        qreal top = -1, content = 0;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.column() != c)
                continue;
            const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            const QTextBlock block = cell.firstCursorPosition().block();
            const qsizetype index = cellStyles.size();
            if (cell.row() != r || index >= row.cells.size() || block != cell.lastCursorPosition().block()
                || block.text() != row.cells.at(index) || !block.layout() || block.layout()->lineCount() < 1
                || cellFormat.hasProperty(QTextFormat::TableCellTopPadding)
                || cellFormat.hasProperty(QTextFormat::TableCellBottomPadding)
                || (cellFormat.verticalAlignment() != QTextCharFormat::AlignNormal
                    && cellFormat.verticalAlignment() != QTextCharFormat::AlignTop)
                || block.blockFormat().topMargin() != 0 || block.blockFormat().bottomMargin() != 0)
                return false;
            const QRectF box = layout->blockBoundingRect(block);
            const int style = sampleStyle(sample, block, box.height(), styles, styleKeys);
            if (style < 0)
                return false;
            // An empty cell's own format may lack what its column's text has: its height is
            // checked against the style of the cells with text.
            cellStyles << (block.text().isEmpty() ? -style - 1 : style);
            if (block.text().isEmpty())
                emptyCells.push_back({row.shape, int(index), box.height()});
            top = top < 0 ? box.top() : qMin(top, box.top());
            content = qMax(content, box.height());
        }
        if (cellStyles.size() != row.cells.size())
            return false;
        QList<int>& shapeStyles = m_shapeStyles[row.shape];
        if (shapeStyles.isEmpty())
            shapeStyles = cellStyles;
        for (qsizetype c = 0; c < cellStyles.size(); ++c) {
            if (shapeStyles.at(c) < 0)
                shapeStyles[c] = cellStyles.at(c);
            else if (cellStyles.at(c) >= 0 && cellStyles.at(c) != shapeStyles.at(c))
                return false;
        }
        tops << top;
        contents << content;
    }
    for (QList<int>& shapeStyles : m_shapeStyles) {
        for (int& style : shapeStyles)
            style = style < 0 ? -style - 1 : style;
    }
    for (const EmptyCell& empty : emptyCells) {
        if (qAbs(styles[m_shapeStyles[empty.shape][empty.cell]].height(QString()) - empty.height) > tolerance)
            return false;
    }
    // The distance from one row's content to the next is its content height and a fixed part.
    m_rowExtra = tops.size() > 1 ? tops.at(1) - tops.at(0) - contents.at(0) : 2 * padding;
    for (qsizetype i = 1; i + 1 < tops.size(); ++i) {
        if (qAbs(tops.at(i + 1) - tops.at(i) - contents.at(i) - m_rowExtra) > tolerance)
            return false;
    }
    m_firstRowTop = tops.first();
    if (!columnWidths(*table, padding))
        return false;

    m_rowHeights.assign(m_rows.size(), 0);
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        const QList<int>& cellStyles = m_shapeStyles.at(row.shape);
        qreal height = 0;
        for (qsizetype c = 0; c < row.cells.size(); ++c)
            height = qMax(height, styles[cellStyles.at(c)].height(row.cells.at(c)));
        m_rowHeights[r] = height;
    }
    return true;
}

// The content top of the second of two rows on pages of the given height (0: one long page):
// lower than the page's end when it stays on the first page.
qreal LongTableLayout::secondRowTop(const QString& row, qreal pageHeight) const
{
    const QString html
        = m_html.left(m_rows.front().start) + row + u'\n' + row + QStringView(m_html).mid(m_rowsEnd);
    auto sample = tableDocument(html, pageHeight);
    QTextTable* table = onlyTable(*sample);
    if (!table || table->rows() != m_headRows + 2)
        return -1;
    const QTextBlock block = table->cellAt(m_headRows + 1, 0).firstCursorPosition().block();
    return sample->documentLayout()->blockBoundingRect(block).top() + block.layout()->lineAt(0).y();
}

// How much room a row needs below its content, and where a row stands on a following page, below
// the repeated head: two rows of one line (a taller one would be split between the pages), on
// pages just long enough for both or for one.
bool LongTableLayout::measurePageBreak()
{
    static const QRegularExpression cellContent(
        u"(<t[dh]\\b[^>]*>).*?(</t[dh]\\s*>)"_s, ci | QRegularExpression::DotMatchesEverythingOption);
    QString row = m_html.mid(m_rows.front().start, m_rows.front().length);
    row.replace(cellContent, u"\\1\uE000\\2"_s).replace(QChar(0xE000), u'1');
    const qreal content = secondRowTop(row, 0) - m_firstRowTop - m_rowExtra;
    const qreal bothRows = m_firstRowTop + 2 * content + m_rowExtra;
    // The page length at which the second row just stays, to 1/64 pixel (the text layout's unit).
    int tooShort = -1, enough = 48 * 64;
    if (content <= 0 || secondRowTop(row, bothRows + enough / 64.0) >= bothRows + enough / 64.0)
        return false;
    while (enough - tooShort > 1) {
        const int middle = (tooShort + enough) / 2;
        const qreal pageHeight = bothRows + middle / 64.0;
        (secondRowTop(row, pageHeight) < pageHeight ? enough : tooShort) = middle;
    }
    m_belowRow = enough / 64.0;
    const qreal pageHeight = bothRows + tooShort / 64.0;
    m_pageRowTop = secondRowTop(row, pageHeight) - pageHeight;
    return m_pageRowTop > 0 && m_pageRowTop + content + m_belowRow <= m_pageHeight;
}

// The widths of the columns in the sample, from a row of cells of one column each.
bool LongTableLayout::columnWidths(const QTextTable& table, qreal padding)
{
    for (int r = 0; r < table.rows(); ++r) {
        QList<qreal> widths;
        for (int c = 0; c < table.columns(); ++c) {
            const QTextTableCell cell = table.cellAt(r, c);
            const QTextBlock block = cell.firstCursorPosition().block();
            if (cell.columnSpan() != 1 || !block.layout() || block.layout()->lineCount() < 1)
                break;
            widths << block.layout()->lineAt(0).width() + 2 * padding;
        }
        if (widths.size() == table.columns()) {
            m_columnWidths = widths;
            return true;
        }
    }
    return false;
}

// Places the rows on pages: a row that does not fit in what is left of a page starts the next.
void LongTableLayout::paginate()
{
    m_pageStarts = {0};
    m_rowTops.assign(m_rows.size(), 0);
    qreal y = m_firstRowTop;
    int page = 0;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const qreal height = m_rowHeights[r];
        if (y + height + m_belowRow > (page + 1) * m_pageHeight) {
            if (r == 0) {
                // The text above the table leaves no room for its first row: not ours to lay out.
                m_pageStarts.clear();
                return;
            }
            if (int(r) != m_pageStarts.last()) {
                ++page;
                m_pageStarts << int(r);
                y = page * m_pageHeight + m_pageRowTop;
            }
        }
        m_rowTops[r] = y;
        y += height + m_rowExtra;
    }
}

// A text document of part of the table, its columns as wide as in the whole table.
std::unique_ptr<QTextDocument> LongTableLayout::tableDocument(const QString& html, qreal pageHeight) const
{
    auto document = makeReportTextDocument(html, m_width, pageHeight);
    if (QTextTable* table = onlyTable(*document)) {
        QTextTableFormat format = table->format();
        QList<QTextLength> widths;
        for (qreal width : m_columnWidths)
            widths << QTextLength(QTextLength::FixedLength, width);
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
    }
    return document;
}

// A text document of one page's rows: the first page with the text above the table, the others
// with the table's head; the columns as wide as in the whole table.
QTextDocument& LongTableLayout::pageDocument(int page) const
{
    for (auto it = m_pageCache.begin(); it != m_pageCache.end(); ++it) {
        if (it->page == page) {
            m_pageCache.splice(m_pageCache.begin(), m_pageCache, it);
            return *m_pageCache.front().document;
        }
    }
    const int first = m_pageStarts.at(page);
    const int end = page + 1 < pageCount() ? m_pageStarts.at(page + 1) : rowCount();
    QList<int> rows(end - first);
    std::iota(rows.begin(), rows.end(), first);
    const QString before
        = page == 0 ? m_html.left(m_rows.front().start) : m_html.left(m_bodyStart) + m_tableTag + m_headHtml;
    auto document
        = makeReportTextDocument(before + rowsHtml(rows) + QStringView(m_html).mid(m_rowsEnd), m_width);
    qreal top = 0;
    if (QTextTable* table = onlyTable(*document)) {
        QTextTableFormat format = table->format();
        QList<QTextLength> widths;
        for (qreal width : m_columnWidths)
            widths << QTextLength(QTextLength::FixedLength, width);
        format.setColumnWidthConstraints(widths);
        table->setFormat(format);
        if (table->rows() > m_headRows)
            top = document->documentLayout()
                      ->blockBoundingRect(table->cellAt(m_headRows, 0).firstCursorPosition().block())
                      .top();
    }
    const qreal wanted = m_rowTops[std::size_t(first)] - page * m_pageHeight;
    m_pageCache.push_front({page, wanted - top, std::move(document)});
    if (m_pageCache.size() > cachedPages)
        m_pageCache.pop_back();
    return *m_pageCache.front().document;
}

void LongTableLayout::paintPage(QPainter& painter, int page) const
{
    if (page < 0 || page >= pageCount())
        return;
    QTextDocument& document = pageDocument(page);
    const qreal shift = m_pageCache.front().shift;
    painter.save();
    painter.translate(0, shift);
    // The clip reaches a little to the sides: a full-width table's outer border lies on the edge.
    document.drawContents(&painter, QRectF(-8, -shift, m_width + 16, m_pageHeight));
    painter.restore();
}
