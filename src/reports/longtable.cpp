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
// Page documents kept for painting (the pages in sight and their neighbours).
constexpr std::size_t cachedPages = 6;
// Measured and sampled lengths agree to within this (the text layout works in 1/64 pixel).
constexpr qreal tolerance = 0.02;

constexpr auto ci = QRegularExpression::CaseInsensitiveOption;

bool isCjk(QChar c)
{
    return c.unicode() >= 0x2E80;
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

} // namespace

struct LongTableLayout::TextStyle {
    QFont font;
    QTextOption option;
    qreal width = 0;
    bool leading = false;
    QHash<QString, qreal> heights;

    qreal height(const QString& text)
    {
        // A line that is not wrapped is as high as its fonts: every line of plain ASCII is as high
        // as any other in the same font.
        if (option.wrapMode() == QTextOption::ManualWrap && !text.isEmpty()
            && std::all_of(
                text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; }))
            return measured(u"0"_s);
        return measured(text);
    }

    qreal measured(const QString& text)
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

namespace
{

// The font, options and width the sample's text document gives a cell's block, checked against its
// height there: the index of the style in styles (added when new), -1 when it gives another height.
int sampleStyle(const QTextDocument& sample, const QTextBlock& block, qreal height,
    std::vector<LongTableLayout::TextStyle>& styles, QHash<QString, int>& keys)
{
    LongTableLayout::TextStyle style;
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
        styles.push_back(std::move(style));
    }
    return *known;
}

QTextTable* onlyTable(QTextDocument& document)
{
    const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
    return frames.size() == 1 ? qobject_cast<QTextTable*>(frames.first()) : nullptr;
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
    const qreal padding = table->format().cellPadding();
    m_styles.clear();
    m_styleKeys.clear();
    m_emptyCells.clear();
    m_shapeStyles = QList<QList<int>>(m_shapeCount);
    QList<qreal> tops, contents;
    for (int s = 0; s < rows.size(); ++s) {
        qreal top = -1, content = 0;
        if (!sampleRow(sample, *table, m_headRows + s, m_rows[rows.at(s)], top, content))
            return false;
        tops << top;
        contents << content;
    }
    for (QList<int>& shapeStyles : m_shapeStyles) {
        for (int& style : shapeStyles)
            style = style < 0 ? -style - 1 : style;
    }
    for (const EmptyCell& empty : m_emptyCells) {
        const int style = m_shapeStyles[empty.shape][empty.cell];
        if (qAbs(m_styles[std::size_t(style)].height(QString()) - empty.height) > tolerance)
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
            height = qMax(height, m_styles[std::size_t(cellStyles.at(c))].height(row.cells.at(c)));
        m_rowHeights[r] = height;
    }
    return true;
}

// Takes the styles of one sample row's cells, checked against their heights in the sample, and
// gives the row's content top and height there.
bool LongTableLayout::sampleRow(const QTextDocument& sample, const QTextTable& table, int tableRow,
    const Row& row, qreal& top, qreal& content)
{
    QList<int> cellStyles;
    for (int c = 0; c < table.columns(); ++c) {
        const QTextTableCell cell = table.cellAt(tableRow, c);
        if (cell.column() != c)
            continue;
        const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        const QTextBlock block = cell.firstCursorPosition().block();
        const qsizetype index = cellStyles.size();
        if (cell.row() != tableRow || index >= row.cells.size() || block != cell.lastCursorPosition().block()
            || block.text() != row.cells.at(index) || !block.layout() || block.layout()->lineCount() < 1
            || cellFormat.hasProperty(QTextFormat::TableCellTopPadding)
            || cellFormat.hasProperty(QTextFormat::TableCellBottomPadding)
            || (cellFormat.verticalAlignment() != QTextCharFormat::AlignNormal
                && cellFormat.verticalAlignment() != QTextCharFormat::AlignTop)
            || block.blockFormat().topMargin() != 0 || block.blockFormat().bottomMargin() != 0)
            return false;
        const QRectF box = sample.documentLayout()->blockBoundingRect(block);
        const int style = sampleStyle(sample, block, box.height(), m_styles, m_styleKeys);
        if (style < 0)
            return false;
        // An empty cell's own format may lack what its column's text has: its height is checked
        // against the style of the cells with text.
        cellStyles << (block.text().isEmpty() ? -style - 1 : style);
        if (block.text().isEmpty())
            m_emptyCells.push_back({row.shape, int(index), box.height()});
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
    return true;
}

// The content top of the second of two rows on pages of the given height (0: one long page):
// lower than the page's end when it stays on the first page.
qreal LongTableLayout::secondRowTop(const QString& row, qreal pageHeight, qreal* firstRowTop) const
{
    // The table alone, as on a following page: the text above it plays no part here.
    const QString html = m_html.left(m_bodyStart) + m_tableTag + m_headHtml + row + u'\n' + row
        + QStringView(m_html).mid(m_rowsEnd);
    auto sample = tableDocument(html, pageHeight);
    QTextTable* table = onlyTable(*sample);
    if (!table || table->rows() != m_headRows + 2)
        return -1;
    auto top = [&](int tableRow) {
        const QTextBlock block = table->cellAt(tableRow, 0).firstCursorPosition().block();
        return sample->documentLayout()->blockBoundingRect(block).top() + block.layout()->lineAt(0).y();
    };
    if (firstRowTop)
        *firstRowTop = top(m_headRows);
    return top(m_headRows + 1);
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
    qreal firstTop = 0;
    const qreal content = secondRowTop(row, 0, &firstTop) - firstTop - m_rowExtra;
    const qreal bothRows = firstTop + 2 * content + m_rowExtra;
    // The page length at which the second row just stays, to 1/64 pixel (the text layout's unit).
    int tooShort = -1, enough = 32 * 64;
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
