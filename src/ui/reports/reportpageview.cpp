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
    viewport()->update();
}

int ReportPageView::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

qreal ReportPageView::scale() const
{
    if (!m_document)
        return 1;
    const qreal width = pageSizePixels(*m_document).width();
    return qMax(qreal(0.1), (viewport()->width() - 2 * deskMargin) / width);
}

int ReportPageView::pageStep() const
{
    if (!m_document)
        return 0;
    return qCeil(pageSizePixels(*m_document).height() * scale()) + deskMargin;
}

void ReportPageView::updateScrollBars()
{
    const int total = m_document ? deskMargin + pageCount() * pageStep() : 0;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, qMax(0, total - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(qMax(20, viewport()->height() / 20));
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
    const int first = qMax(0, (top + event->rect().top() - deskMargin) / qMax(1, step));
    const int last = qMin(pageCount() - 1, (top + event->rect().bottom()) / qMax(1, step));
    for (int page = first; page <= last; ++page) {
        const QRectF sheet(QPointF(deskMargin, deskMargin + page * step - top), pageSize);
        painter.fillRect(sheet.translated(2, 2), QColor(0, 0, 0, 60));
        painter.fillRect(sheet, Qt::white);
        painter.save();
        painter.setClipRect(sheet);
        painter.translate(sheet.topLeft() + paintOrigin);
        painter.scale(factor, factor);
        m_document->paintPage(painter, page);
        painter.restore();
    }
}

void ReportPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ReportPageView::scrollContentsBy(int, int)
{
    viewport()->update();
}
