/*
 * Lays rendered report HTML out on pages at a fixed 96 dpi and paints or prints them. layOut
 * measures the header and footer bands at the paint rectangle's width, gives the body the rest of
 * the page height, and tries LongTableLayout on the body. When that yields nothing, the body is
 * one paged text document, built on first use in wholeBody and kept until the layout changes.
 * paintPage draws the header, that page's part of the body and the footer, and print scales each
 * page from 96 dpi to the device. Page-setup strings are read into a QPageLayout, falling back to
 * A4 portrait with 10 mm margins.
 */
#include "reports/reportdocument.h"

#include "reports/longtable.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace
{

constexpr int layoutDpi = 96;
// Space between the page header or footer and the body.
constexpr qreal bandGap = 8;

// Every resource comes back empty, so images and style sheets named in the HTML are never loaded.
class ClosedTextDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

// Lays text out at the fixed resolution, whatever the screen or printer.
QPaintDevice* layoutDevice()
{
    // One 1x1 image serves as the layout device for every document; its dots per metre give 96
    // dpi, since 96 / 0.0254 rounds to 3780.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(layoutDpi / 0.0254));
        image.setDotsPerMeterY(qRound(layoutDpi / 0.0254));
        return image;
    }();
    return &device;
}

} // namespace

// The size is set before the text: set afterwards, it would lay a long table out a second time.
std::unique_ptr<QTextDocument> makeReportTextDocument(const QString& html, qreal width, qreal pageHeight)
{
    auto document = std::make_unique<ClosedTextDocument>();
    document->documentLayout()->setPaintDevice(layoutDevice());
    document->setDocumentMargin(0);
    // With a page height the document is split into pages; without one it is a single page as tall
    // as its content at the given width.
    if (pageHeight > 0)
        document->setPageSize(QSizeF(width, pageHeight));
    else
        document->setTextWidth(width);
    document->setHtml(html);
    return document;
}

namespace
{

QPageSize namedPageSize(const QString& name)
{
    // A custom size such as "220x110mm" gives width and height in millimetres; the names below
    // must match exactly, and reportPageLayout lowers the text first, so "A4" works, while unknown
    // names give A4.
    static const QRegularExpression custom(u"^(\\d+(?:\\.\\d+)?)x(\\d+(?:\\.\\d+)?)mm$"_s);
    const QRegularExpressionMatch m = custom.match(name);
    if (m.hasMatch())
        return QPageSize(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPageSize::Millimeter);
    static const QList<std::pair<QString, QPageSize::PageSizeId>> sizes {{u"a3"_s, QPageSize::A3},
        {u"a4"_s, QPageSize::A4}, {u"a5"_s, QPageSize::A5}, {u"b5"_s, QPageSize::B5},
        {u"letter"_s, QPageSize::Letter}, {u"dl"_s, QPageSize::EnvelopeDL}, {u"c5"_s, QPageSize::EnvelopeC5}};
    for (const auto& [key, id] : sizes) {
        if (key == name)
            return QPageSize(id);
    }
    return QPageSize(QPageSize::A4);
}

QMarginsF marginsOf(const QString& text)
{
    QList<qreal> values;
    // A trailing "mm" is removed from each part; parts that are not numbers, or that fall outside
    // 0 up to 100, are dropped, which changes how many values remain.
    for (QString part : text.split(u' ', Qt::SkipEmptyParts)) {
        part.remove(u"mm"_s);
        bool ok = false;
        const qreal v = part.toDouble(&ok);
        if (ok && v >= 0 && v < 100)
            values << v;
    }
    // QMarginsF takes left, top, right, bottom, so "10 15 20 25" gives left 25, top 10, right 15
    // and bottom 20.
    if (values.size() == 4)
        return QMarginsF(values[3], values[0], values[1], values[2]); // top right bottom left, as in CSS
    // Two values are vertical then horizontal: "10mm 15mm" gives top and bottom 10, left and right
    // 15.
    if (values.size() == 2)
        return QMarginsF(values[1], values[0], values[1], values[0]);
    // One value, three values or none: the first value goes to every side, and 10 mm is used when
    // nothing was readable.
    const qreal all = values.isEmpty() ? 10 : values.first();
    return QMarginsF(all, all, all, all);
}

} // namespace

QPageLayout reportPageLayout(const QString& pageSetup)
{
    QPageSize size(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins(10, 10, 10, 10);
    // Items are split on ';' and read as key=value with both parts lowered; unknown keys are
    // ignored, and a later item overrides an earlier one.
    for (const QString& item : pageSetup.split(u';', Qt::SkipEmptyParts)) {
        const QString key = item.section(u'=', 0, 0).trimmed().toLower();
        const QString value = item.section(u'=', 1).trimmed().toLower();
        if (key == u"size"_s)
            size = namedPageSize(value);
        else if (key == u"orientation"_s)
            orientation = value == u"landscape"_s ? QPageLayout::Landscape : QPageLayout::Portrait;
        else if (key == u"margins"_s)
            margins = marginsOf(value);
    }
    QPageLayout layout(size, orientation, QMarginsF(), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::StandardMode);
    // Margins the page cannot hold, which setMargins refuses in StandardMode, fall back to 10 mm
    // on every side.
    if (!layout.setMargins(margins))
        layout.setMargins(QMarginsF(10, 10, 10, 10));
    return layout;
}

ReportDocument::ReportDocument(const RenderedReport& report, int longTableRows)
    : m_report(report)
    , m_layout(reportPageLayout(report.pageSetup))
    , m_longTableRows(longTableRows)
{
    layOut();
}

ReportDocument::~ReportDocument() = default;

void ReportDocument::setPageLayout(const QPageLayout& layout)
{
    m_layout = layout;
    // layOut discards the cached body and row layout, since both depend on the page's width and
    // height.
    layOut();
}

void ReportDocument::layOut()
{
    const QRectF paint = m_layout.paintRectPixels(layoutDpi);
    const qreal width = paint.width();
    auto bandHeight = [&](const QString& html) {
        if (html.isEmpty())
            return qreal(0);
        // A band's height is its laid-out text height plus bandGap, and an empty band takes no
        // space.
        return makeReportTextDocument(fillPageNumbers(html, 888, 888), width)->size().height() + bandGap;
    };
    m_headerHeight = bandHeight(m_report.headerHtml);
    m_footerHeight = bandHeight(m_report.footerHtml);
    // The body keeps at least 50 units even when the header and footer fill the page.
    m_bodyHeight = qMax(qreal(50), paint.height() - m_headerHeight - m_footerHeight);
    m_body.reset();
    // create gives null for a body it does not take, and longTableRows 0 skips it; either way the
    // text document is used.
    m_rows = m_longTableRows > 0
        ? LongTableLayout::create(m_report.bodyHtml, width, m_bodyHeight, m_longTableRows)
        : nullptr;
}

int ReportDocument::pageCount() const
{
    // At least one page is reported, even for an empty body.
    return qMax(1, m_rows ? m_rows->pageCount() : body().pageCount());
}

void ReportDocument::paintPage(QPainter& painter, int page) const
{
    const QRectF paint = m_layout.paintRectPixels(layoutDpi);
    const qreal width = paint.width();
    const qreal bodyHeight = m_bodyHeight;
    const int pages = pageCount();
    painter.save();
    if (!m_report.headerHtml.isEmpty())
        makeReportTextDocument(fillPageNumbers(m_report.headerHtml, page + 1, pages), width)
            ->drawContents(&painter);
    if (m_rows) {
        painter.translate(0, m_headerHeight);
        m_rows->paintPage(painter, page);
    } else {
        // The whole body is shifted up by page times bodyHeight and clipped to that page's strip:
        // on page index 2 with bodyHeight 900, the part from 1800 to 2700 is drawn just below the
        // header.
        painter.translate(0, m_headerHeight - page * bodyHeight);
        // The clip reaches a little to the sides: a full-width table's outer border lies on the edge.
        wholeBody().drawContents(
            &painter, QRectF(-bandGap, page * bodyHeight, width + 2 * bandGap, bodyHeight));
    }
    painter.restore();
    if (!m_report.footerHtml.isEmpty()) {
        painter.save();
        // m_footerHeight includes bandGap, so adding it back puts the footer's bottom on the paint
        // rectangle's bottom, with the gap above the footer.
        painter.translate(0, paint.height() - m_footerHeight + bandGap);
        makeReportTextDocument(fillPageNumbers(m_report.footerHtml, page + 1, pages), width)
            ->drawContents(&painter);
        painter.restore();
    }
}

int ReportDocument::print(QPagedPaintDevice& device) const
{
    // The device takes the report's page layout before the painter opens, so painting happens on
    // that paper.
    device.setPageLayout(m_layout);
    QPainter painter(&device);
    if (!painter.isActive())
        return 0;
    // Painting is done in 96-dpi units, and the scale maps them to the device: 1200 dpi gives
    // 12.5.
    const qreal scale = qreal(device.logicalDpiX()) / layoutDpi;
    const int pages = pageCount();
    for (int page = 0; page < pages; ++page) {
        // When a new page cannot be started, the number of pages already printed is returned.
        if (page > 0 && !device.newPage())
            return page;
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, page);
        painter.restore();
    }
    return pages;
}

QString ReportDocument::html() const
{
    QString html = m_report.bodyHtml;
    static const QRegularExpression bodyStart(u"<body[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = bodyStart.match(html);
    // The header goes right after <body ...> and the footer before the last </body>, or at either
    // end when the tag is absent; every page number is filled as page 1 of 1.
    const qsizetype headerAt = start.hasMatch() ? start.capturedEnd() : 0;
    html.insert(headerAt, fillPageNumbers(m_report.headerHtml, 1, 1));
    const qsizetype end = html.lastIndexOf(u"</body>"_s, -1, Qt::CaseInsensitive);
    html.insert(end >= 0 ? end : html.size(), fillPageNumbers(m_report.footerHtml, 1, 1));
    return fillPageNumbers(html, 1, 1);
}

QString ReportDocument::plainText() const
{
    // This builds the whole text document even when a long table was laid out row by row.
    return fillPageNumbers(body().toPlainText(), 1, 1);
}

const QTextDocument& ReportDocument::body() const
{
    return wholeBody();
}

QTextDocument& ReportDocument::wholeBody() const
{
    // The body is built on first use with the body height as its page size, and it is kept until
    // layOut resets it.
    if (!m_body) {
        const qreal width = m_layout.paintRectPixels(layoutDpi).width();
        m_body = makeReportTextDocument(m_report.bodyHtml, width, m_bodyHeight);
    }
    return *m_body;
}

const LongTableLayout* ReportDocument::rowLayout() const
{
    return m_rows.get();
}
