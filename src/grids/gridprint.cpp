/*
 * Turns a data grid into a printable document and draws it on printer pages. buildGridPrintout
 * keeps the grid's visible columns, reads every row of the grid's list through openGridList, and
 * formats each cell the way the grid shows it. It then fills a QTextDocument with a title block
 * and a ruled table, and stores the header and footer texts next to it. paint lays out a copy of
 * that document in page-high slices under the header band and above the footer band. printGrid
 * builds the printout once and shows a preview dialog that calls paint whenever it needs pages.
 * The fit mode lives as a dynamic property on the Database object, so it is shared by every print
 * made through that object.
 */
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// The fit of the data module's grid printer outlives one print: a fit mode other than 0 and 1 keeps
// the one used last.
constexpr const char* fitProperty = "gridPrintFitMode";

int effectiveFitMode(Database& database, int fitMode)
{
    if (fitMode == 0 || fitMode == 1) {
        database.setProperty(fitProperty, fitMode);
        return fitMode;
    }
    // A 0 or 1 is stored and returned; any other value reads the stored one. For example, a call
    // with 0 followed by a call with 7 gives 0 both times; with no earlier 0 or 1, a call with 7
    // gives 1.
    const QVariant last = database.property(fitProperty);
    return last.isValid() ? last.toInt() : 1;
}

// An alignment that no case names falls out of the switch and comes back as left.
Qt::Alignment cellAlignment(GridAlign align)
{
    switch (align) {
    case GridAlign::Center:
        return Qt::AlignHCenter;
    case GridAlign::Right:
        return Qt::AlignRight;
    case GridAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// The cursor's current block becomes centred and stays empty above the title. The title gets its
// own bold 16-point block, followed by an empty centred line. The cursor ends on a block with the
// default format, where the table is inserted afterwards.
void insertTitleBlock(QTextCursor& cursor, const QString& title)
{
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    QTextCharFormat plain;
    QTextCharFormat big;
    big.setFontWeight(QFont::Bold);
    big.setFontPointSize(16);
    cursor.setBlockFormat(centred);
    cursor.insertBlock(centred, big);
    cursor.insertText(title);
    cursor.insertBlock(centred, plain);
    cursor.insertBlock(QTextBlockFormat(), plain);
}

} // namespace

// The special members are defaulted here and not in the header, where QTextDocument is only
// forward-declared. Destroying or moving a std::unique_ptr<QTextDocument> needs the complete type.
GridPrintout::GridPrintout() = default;
GridPrintout::GridPrintout(GridPrintout&&) noexcept = default;
GridPrintout& GridPrintout::operator=(GridPrintout&&) noexcept = default;
GridPrintout::~GridPrintout() = default;

namespace
{
// Every row of the grid's list as the cells of the columns show them.
QList<QStringList> readRows(Database& database, DataGrid& grid, const GridColumns& columns)
{
    QList<QStringList> rows;
    QSqlQuery query;
    // If the list cannot be opened, the result is no rows and the table has only its title row
    // (and a footer row, if any).
    if (!openGridList(database, grid.model(), query))
        return rows;
    const QSqlRecord record = query.record();
    QList<int> fields;
    for (const GridColumn& c : columns)
        fields << (c.fieldName.isEmpty() ? -1 : record.indexOf(c.fieldName));
    while (query.next()) {
        QStringList cells;
        cells.reserve(columns.size());
        for (int c = 0; c < columns.size(); ++c)
            cells << (fields.at(c) < 0 ? QString() : gridCellText(columns.at(c), query.value(fields.at(c))));
        rows << cells;
    }
    // Releases the result set once every row has been copied into plain strings.
    query.finish();
    return rows;
}

// A ruled table over the page width whose titles repeat on every page; with byWidth the columns share
// the width as they do in the grid.
QTextTableFormat listTableFormat(const GridColumns& columns, bool byWidth)
{
    QTextTableFormat tableFormat;
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setBorderCollapse(true);
    tableFormat.setBorder(1);
    tableFormat.setCellPadding(2);
    tableFormat.setCellSpacing(0);
    tableFormat.setHeaderRowCount(1);
    if (byWidth) {
        double total = 0;
        for (const GridColumn& c : columns)
            total += qMax(c.width, 1);
        QList<QTextLength> widths;
        for (const GridColumn& c : columns)
            widths << QTextLength(QTextLength::PercentageLength, 100.0 * qMax(c.width, 1) / total);
        tableFormat.setColumnWidthConstraints(widths);
    }
    return tableFormat;
}

// The table of titles, rows and (when there is one) the footer row at the cursor.
void insertListTable(QTextCursor& cursor, const GridColumns& columns, const QList<QStringList>& rows,
    const QStringList& footerCells, const QTextTableFormat& format)
{
    // One title row, one row per data row, and a last row for the footer when it has any text. For
    // example, 3 rows with a footer make a 5-row table whose footer is row 4.
    const int rowCount = 1 + static_cast<int>(rows.size()) + (footerCells.isEmpty() ? 0 : 1);
    QTextTable* table = cursor.insertTable(rowCount, static_cast<int>(columns.size()), format);

    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    QList<QTextBlockFormat> aligned;
    for (const GridColumn& c : columns) {
        QTextBlockFormat f;
        f.setAlignment(cellAlignment(c.alignment));
        aligned << f;
    }
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);

    auto fillRow = [&](int row, const QStringList& cells, bool titles) {
        // The loop runs over the cells given. The captions, every data row from readRows and the
        // footer cells all have one entry per visible column.
        for (int c = 0; c < cells.size(); ++c) {
            QTextCursor cell = table->cellAt(row, c).firstCursorPosition();
            // The block format is set before the text is inserted, so it governs the cell's
            // paragraph. Title cells are always centred and bold, whatever the column's own
            // alignment.
            cell.setBlockFormat(titles ? centred : aligned.at(c));
            if (titles)
                cell.insertText(cells.at(c), bold);
            else
                cell.insertText(cells.at(c));
        }
    };
    QStringList captions;
    for (const GridColumn& c : columns)
        captions << (c.caption.isEmpty() ? c.fieldName : c.caption);
    fillRow(0, captions, true);
    for (int r = 0; r < rows.size(); ++r)
        fillRow(r + 1, rows.at(r), false);
    if (!footerCells.isEmpty())
        fillRow(rowCount - 1, footerCells, false);
}
} // namespace

GridPrintout buildGridPrintout(Database& database, DataGrid& grid, const QString& title, int fitMode,
    const QString& header, const QString& footer)
{
    GridPrintout out;
    // A header of only blanks means no header band.
    if (!header.trimmed().isEmpty())
        out.headerText = header;
    // Only the exact text "date" becomes the print-date label followed by today's date from the
    // data module's clock, as yyyy-MM-dd. Any other non-blank footer is printed as it stands.
    if (footer == u"date"_s)
        out.footerText = u"打印日期："_s % database.clock().today().toString(u"yyyy-MM-dd"_s);
    else if (!footer.trimmed().isEmpty())
        out.footerText = footer;

    // The grid positions are kept alongside the visible columns because footerText is asked by
    // grid position, while the table counts only visible columns.
    QList<int> shown; // grid positions of the visible columns
    const GridColumns all = grid.columns();
    GridColumns columns;
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).visible) {
            shown << i;
            columns << all.at(i);
        }
    }

    const QList<QStringList> rows = readRows(database, grid, columns);
    QStringList footerCells;
    if (grid.footerVisible()) {
        for (int i : shown)
            footerCells << grid.footerText(i);
        // A footer row whose cells are all empty is dropped, so insertListTable adds no row for
        // it.
        if (std::all_of(
                footerCells.cbegin(), footerCells.cend(), [](const QString& t) { return t.isEmpty(); }))
            footerCells.clear();
    }

    out.document = std::make_unique<QTextDocument>();
    QTextDocument& doc = *out.document;
    // One family for Chinese and Latin text where the desktop has a Chinese one, so Chinese is not
    // drawn from a fallback font of another size.
    QFont font = grid.font();
    // The grid font's own family comes last, as the fallback when none of the listed families is
    // installed.
    font.setFamilies(
        {u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s, u"WenQuanYi Micro Hei"_s, font.family()});
    doc.setDefaultFont(font);
    // The document is built once and never edited, so no undo history is kept while it is filled.
    doc.setUndoRedoEnabled(false);
    QTextCursor cursor(&doc);
    insertTitleBlock(cursor, title);
    // With no visible column only the title block is printed. The fit mode is then not evaluated,
    // so a 0 or 1 given in that case is not remembered.
    if (!columns.isEmpty())
        insertListTable(cursor, columns, rows, footerCells,
            listTableFormat(columns, effectiveFitMode(database, fitMode) == 1));
    return out;
}

int GridPrintout::paint(QPrinter& printer) const
{
    // A printout without a document prints nothing and reports 0 pages. So does one whose painter
    // cannot start on the printer.
    if (!document)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Each call lays out its own copy for the printer at hand, which keeps the stored document
    // untouched and lets paint stay const.
    std::unique_ptr<QTextDocument> doc(document->clone());
    // Laid out for the printer: the layout scales pixel lengths (borders, padding) to its resolution.
    doc->documentLayout()->setPaintDevice(&printer);

    // The printable area in device pixels, with its origin where the painter's origin lies.
    const QRectF page(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size());
    const QFont font(doc->defaultFont(), &printer);
    // The header and footer bands are each one and a half lines of the document's font, as
    // measured at the printer's resolution.
    const qreal band = QFontMetricsF(font, &printer).height() * 1.5;
    const qreal top = headerText.isEmpty() ? 0 : band;
    const qreal bottom = footerText.isEmpty() ? 0 : band;
    // The body is at least one band high, so a very small page still gives the layout a positive
    // page height.
    const QSizeF body(page.width(), qMax(page.height() - top - bottom, band));
    doc->setPageSize(body);

    // Giving the document a page size splits it into pages of the body's height, and pageCount
    // counts them.
    const int pages = doc->pageCount();
    painter.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            printer.newPage();
        if (!headerText.isEmpty())
            painter.drawText(QRectF(0, 0, page.width(), top), Qt::AlignLeft | Qt::AlignVCenter, headerText);
        if (!footerText.isEmpty()) {
            painter.drawText(QRectF(0, page.height() - bottom, page.width(), bottom),
                Qt::AlignRight | Qt::AlignVCenter, footerText);
        }
        painter.save();
        // The document is drawn as one long sheet. Page i shows the slice starting at i times the
        // body height, shifted down below the header band. For example, with a body of 3000 px and
        // a band of 90 px, page 1 is shifted by 90 − 3000 = −2910, so document y 3000 lands at y
        // 90.
        painter.translate(0, top - i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(QPointF(0, i * body.height()), body);
        painter.setClipRect(context.clip);
        doc->documentLayout()->draw(&painter, context);
        // Restoring the painter removes the shift and the clip, so the next page's header and
        // footer are drawn in page coordinates.
        painter.restore();
    }
    painter.end();
    return pages;
}

void printGrid(Database& database, DataGrid& grid, const QString& title, int fitMode, const QString& header,
    const QString& footer)
{
    // The rows are read and the document is built once, before the dialog opens. Every repaint of
    // the preview reuses them.
    const GridPrintout printout = buildGridPrintout(database, grid, title, fitMode, header, footer);
    QPrinter printer(QPrinter::HighResolution);
    printer.setColorMode(QPrinter::Color);
    // Margins of 10 mm on each side shape the page rect that paint lays the document out in.
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer.setDocName(title);
    QPrintPreviewDialog dlg(&printer, &grid);
    dlg.setObjectName(u"GridPrintPreview"_s);
    dlg.setWindowTitle(u"打印预览"_s);
    // The lambda holds printout by reference. That is valid because the dialog runs and ends
    // inside this function.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
        [&printout](QPrinter* target) { printout.paint(*target); });
    database.prompter().execDialog(dlg);
}
