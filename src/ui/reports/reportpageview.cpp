/*
 * Paints a ReportDocument's pages one below another in a scroll area, each scaled by a factor that
 * comes either from the fit mode (the page measured against the viewport) or from the stored zoom.
 * Page n's top sits at (n-1)*pageStep in scroll coordinates, so the current page and the scroll
 * position convert into each other by multiplication and division. setCurrentPage and
 * scrollContentsBy keep m_currentPage in step with the vertical bar and emit currentPageChanged.
 * m_settingPage stops the scroll caused by setCurrentPage from working out the page a second time.
 * Any change of document, scale or size goes through updateScrollBars before scrolling.
 */
#include "ui/reports/reportpageview.h"

#include "reports/reportdocument.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QtMath>

namespace
{

constexpr int layoutDpi = 96; // the unit ReportDocument paints in
constexpr int deskMargin = 12;

// This is the full paper rectangle, margins included, in 96-dpi pixels.
QSizeF pageSizePixels(const ReportDocument& document)
{
    return document.pageLayout().fullRectPixels(layoutDpi).size();
}

} // namespace

ReportPageView::ReportPageView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    horizontalScrollBar()->setRange(0, 0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

ReportPageView::~ReportPageView() = default;

void ReportPageView::setDocument(std::shared_ptr<const ReportDocument> document)
{
    m_document = std::move(document);
    updateScrollBars();
    // Scroll bars are recomputed first so that the range already covers the new document when page
    // 1 is set.
    setCurrentPage(1);
    viewport()->update();
}

void ReportPageView::setCurrentPage(int page)
{
    if (!m_document)
        return;
    const int wanted = qBound(1, page, pageCount());
    m_settingPage = true;
    // For example, a page 1123 px tall at scale 0.5 gives a step of ceil(561.5)+12 = 574, so page
    // 3 starts at 1148.
    verticalScrollBar()->setValue((wanted - 1) * pageStep());
    m_settingPage = false;
    if (wanted != m_currentPage) {
        m_currentPage = wanted;
        Q_EMIT currentPageChanged();
    }
}

void ReportPageView::setScale(Fit fit, qreal zoom)
{
    // The page is read before the scale changes, so the same page is back in view once pageStep
    // has been recomputed.
    const int page = currentPage();
    m_fit = fit;
    // In a fit mode m_zoom becomes 1, but zoomIn and zoomOut start from scale(), so zooming
    // continues from the size actually shown.
    m_zoom = qBound(qreal(0.1), zoom, qreal(8));
    updateScrollBars();
    setCurrentPage(page);
    viewport()->update();
}

void ReportPageView::zoomIn(qreal factor)
{
    setScale(Fit::Zoom, scale() * factor);
}

void ReportPageView::zoomOut(qreal factor)
{
    setScale(Fit::Zoom, scale() / factor);
}

void ReportPageView::fitToWidth()
{
    setScale(Fit::Width, 1);
}

void ReportPageView::fitInView()
{
    setScale(Fit::Page, 1);
}

int ReportPageView::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

qreal ReportPageView::scale() const
{
    if (!m_document || m_fit == Fit::Zoom)
        return m_zoom;
    const QSizeF page = pageSizePixels(*m_document);
    // For example, a viewport 820 px wide and a page 794 px wide give (820-24)/794 ≈ 1.0025.
    const qreal toWidth = (viewport()->width() - 2 * deskMargin) / page.width();
    const qreal toHeight = (viewport()->height() - 2 * deskMargin) / page.height();
    // The 0.1 floor keeps a tiny or collapsed viewport from producing a zero or negative scale.
    return qMax(qreal(0.1), m_fit == Fit::Page ? qMin(toWidth, toHeight) : toWidth);
}

int ReportPageView::pageStep() const
{
    if (!m_document)
        return 0;
    return qCeil(pageSizePixels(*m_document).height() * scale()) + deskMargin;
}

void ReportPageView::updateScrollBars()
{
    // Each step already includes the gap after its page, so only the top margin is added.
    const int total = m_document ? deskMargin + pageCount() * pageStep() : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(qMax(20, viewport()->height() / 20));
    const int width = m_document ? qCeil(pageSizePixels(*m_document).width() * scale()) + 2 * deskMargin : 0;
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, qMax(0, width - viewport()->width()));
    across->setPageStep(viewport()->width());
    setHorizontalScrollBarPolicy(m_fit == Fit::Zoom ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ReportPageView::paintEvent(QPaintEvent* event)
{
    if (!m_document)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal factor = scale();
    const QSizeF pageSize = pageSizePixels(*m_document) * factor;
    const QPointF paintOrigin = m_document->pageLayout().paintRectPixels(layoutDpi).topLeft() * factor;
    const int step = pageStep();
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    // The division finds the first and last pages that meet the dirty rectangle; qMax(1, step)
    // guards against dividing by zero.
    const int first = qMax(0, (top + event->rect().top() - deskMargin) / qMax(1, step));
    const int last = qMin(pageCount() - 1, (top + event->rect().bottom()) / qMax(1, step));
    for (int page = first; page <= last; ++page) {
        const QRectF sheet(QPointF(deskMargin - left, deskMargin + page * step - top), pageSize);
        painter.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 60));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.setClipRect(sheet);
        // The document paints in 96-dpi page units from its paint-rect origin, so the painter
        // moves to the sheet plus the scaled margin and then scales.
        painter.translate(sheet.topLeft() + paintOrigin);
        painter.scale(factor, factor);
        m_document->paintPage(painter, page);
        painter.restore();
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A resize changes the fit scale and therefore every step, so the ranges must be rebuilt.
    updateScrollBars();
}

void ReportPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (m_settingPage || !m_document)
        return;
    // The page taking the upper part of the view; the last one once the view reaches the end.
    const QScrollBar* bar = verticalScrollBar();
    // For example, with a 600 px view and a step of 574, value 400 gives (400+200)/574+1 = page 2;
    // at the bar's end the last page is reported even if it is short.
    const int page = bar->value() >= bar->maximum() && bar->maximum() > 0
        ? pageCount()
        : qBound(1, (bar->value() + viewport()->height() / 3) / qMax(1, pageStep()) + 1, pageCount());
    if (page != m_currentPage) {
        m_currentPage = page;
        Q_EMIT currentPageChanged();
    }
}
