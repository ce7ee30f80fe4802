#pragma once

#include "reports/reportrenderer.h"

#include <QPageLayout>
#include <QString>
#include <memory>

class LongTableLayout;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

// The page layout a template asks for in its page meta content ("size=A4; orientation=landscape;
// margins=10mm" or "margins=10mm 15mm 10mm 15mm", sizes A3 A4 A5 B5 Letter DL C5 or "220x110mm");
// A4 portrait with 10 mm margins for anything left out or unreadable.
QPageLayout reportPageLayout(const QString& pageSetup);

// A text document of report HTML laid out at 96 dpi, width wide; on pages of pageHeight when given.
// It loads nothing from outside: a template cannot read files or fetch addresses through images
// or style sheets.
std::unique_ptr<QTextDocument> makeReportTextDocument(const QString& html, qreal width, qreal pageHeight = 0);

// A rendered report laid out on pages. Layout runs at a fixed 96 dots per inch, so the page count
// does not depend on the printer; painting scales to the device. A body that is one table of at
// least longTableRows rows (the lists) is laid out row by row (LongTableLayout), any other as one
// text document; 0 always takes the text document.
class ReportDocument
{
public:
    static constexpr int defaultLongTableRows = 120;

    explicit ReportDocument(const RenderedReport& report, int longTableRows = defaultLongTableRows);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    const RenderedReport& rendered() const { return m_report; }
    QPageLayout pageLayout() const { return m_layout; }
    // Lays the body out again on another paper or orientation (page set-up).
    void setPageLayout(const QPageLayout& layout);
    int pageCount() const;

    // Paints one page (0-based) with the painter's origin at the top left of the page's paint
    // rectangle, in units of 1/96 inch.
    void paintPage(QPainter& painter, int page) const;
    // Prints every page on the device (a printer or a PDF writer) with the document's layout
    // applied to it; gives the pages printed, 0 when the device cannot be painted.
    int print(QPagedPaintDevice& device) const;

    // The body with the page header on top and the footer at the bottom, as one HTML page.
    QString html() const;
    QString plainText() const;
    // The body as one text document (tables, text) for the exports; a long table's is made when
    // first asked for.
    const QTextDocument& body() const;
    // The row by row layout of a long table, null when the body is laid out as one text document.
    const LongTableLayout* rowLayout() const;

private:
    void layOut();
    QTextDocument& wholeBody() const;

    RenderedReport m_report;
    QPageLayout m_layout;
    int m_longTableRows = defaultLongTableRows;
    mutable std::unique_ptr<QTextDocument> m_body;
    std::unique_ptr<LongTableLayout> m_rows;
    qreal m_bodyHeight = 0;
    qreal m_headerHeight = 0;
    qreal m_footerHeight = 0;
};
