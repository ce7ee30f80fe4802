#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <list>
#include <memory>

class QPainter;
class QTextDocument;
class QTextTable;

// A report body made of some text and one long table (the lists): laid out row by row instead of
// as one text document, which would take about a millisecond a row. The rows are cut out of the
// HTML, each cell's text is measured with QTextLayout in the font, alignment and width the text
// document gives that cell in a small sample of the table, and the rows are placed on pages here:
// a row that does not fit in the space left moves whole to the next page, and the table's head
// (thead) is repeated at the top of every page. Each page is painted from a small text document
// holding that page's rows with the column widths of the whole table, so it looks as the one
// document would.
//
// Only a plain table is taken: one table in the body with nothing after it, rows without rowspan
// or page breaks, cells holding text and line breaks alone. Anything else, or a sample that the
// measurements do not reproduce to the pixel, is left to the text document (create gives null).
class LongTableLayout
{
public:
    // The layout of the body on pages of the given size (1/96 inch), or null when the body is not
    // such a table or has fewer rows than minRows.
    static std::unique_ptr<LongTableLayout> create(
        const QString& bodyHtml, qreal width, qreal pageHeight, int minRows);
    ~LongTableLayout();
    LongTableLayout(const LongTableLayout&) = delete;
    LongTableLayout& operator=(const LongTableLayout&) = delete;

    int pageCount() const { return int(m_pageStarts.size()); }
    // The first row (0-based, among the table's rows after its head) on each page.
    QList<int> pageStarts() const { return m_pageStarts; }
    int rowCount() const { return int(m_rows.size()); }
    // Where a row's content starts, from the top of the body, the pages one below the other
    // (page n starts at n times the page height).
    qreal rowTop(int row) const { return m_rowTops.at(std::size_t(row)); }
    // The height of a row's content: its tallest cell, wrapped to the column's width.
    qreal rowHeight(int row) const { return m_rowHeights.at(std::size_t(row)); }
    // The padding, borders and spacing between one row's content and the next row's.
    qreal rowSpacing() const { return m_rowExtra; }
    // What must fit on the page below a row's content (its padding and the table's bottom border).
    qreal belowRow() const { return m_belowRow; }
    // Paints one page's part of the body with the painter's origin at the top of the body area.
    void paintPage(QPainter& painter, int page) const;

    // The font, options and width a cell's text is laid out in, with the heights measured so far.
    struct TextStyle;

private:
    LongTableLayout() = default;
    bool split(const QString& html);
    bool splitRows(qsizetype at);
    QList<int> sampleRows() const;
    QString rowsHtml(const QList<int>& rows) const;
    QString sampleHtml(const QList<int>& rows) const;
    bool measure(QTextDocument& sample, const QList<int>& rows);
    bool columnWidths(const QTextTable& table, qreal padding);
    qreal secondRowTop(const QString& row, qreal pageHeight, qreal* firstRowTop = nullptr) const;
    bool measurePageBreak();
    void paginate();
    std::unique_ptr<QTextDocument> tableDocument(const QString& html, qreal pageHeight) const;
    QTextDocument& pageDocument(int page) const;

    struct Row;
    bool sampleRow(const QTextDocument& sample, const QTextTable& table, int tableRow, const Row& row,
        qreal& top, qreal& content);

    struct Row {
        qsizetype start = 0; // the row's <tr ...>...</tr> in m_html
        qsizetype length = 0;
        int shape = 0; // rows of one shape have the same tags and attributes
        QStringList cells; // as the text document holds them: entities read, spaces folded
    };
    struct PageDocument {
        int page = 0;
        qreal shift = 0; // moves the document's rows to their place on the page
        std::unique_ptr<QTextDocument> document;
    };

    QString m_html;
    qreal m_width = 0;
    qreal m_pageHeight = 0;
    qsizetype m_bodyStart = 0; // just after <body ...>
    qsizetype m_tableEnd = 0; // where </table> starts
    qsizetype m_rowsEnd = 0; // just after the last row
    QString m_tableTag;
    QString m_headHtml; // the table's thead, or nothing
    int m_headRows = 0;
    std::vector<Row> m_rows;
    int m_shapeCount = 0;
    struct EmptyCell {
        int shape, cell;
        qreal height;
    };
    std::vector<TextStyle> m_styles;
    QHash<QString, int> m_styleKeys;
    std::vector<EmptyCell> m_emptyCells; // of the sample, checked once the styles are known
    QList<QList<int>> m_shapeStyles; // per shape, the measuring style of each cell
    QList<qreal> m_columnWidths;

    // Distances measured on the sample (1/96 inch).
    qreal m_firstRowTop = 0; // content top of the first row, from the top of the body
    qreal m_pageRowTop = 0; // content top of the first row on a following page, from its top
    qreal m_rowExtra = 0; // padding, borders and spacing between one row's content and the next
    qreal m_belowRow = 0; // what must fit on the page below a row's content
    std::vector<qreal> m_rowHeights; // content heights
    std::vector<qreal> m_rowTops;
    QList<int> m_pageStarts;

    mutable std::list<PageDocument> m_pageCache;
};
