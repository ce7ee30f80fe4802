#pragma once

#include <QAbstractScrollArea>
#include <memory>

class ReportDocument;

// The pages of a laid out report one below the other on a grey desk, scaled to the view's width,
// to a whole page in view or by a zoom factor. Only the pages in sight are painted, so a long
// report opens and scrolls as quickly as a short one.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    ~ReportPageView() override;

    // Shows the document (again, after its page layout changed), from its first page.
    void setDocument(std::shared_ptr<const ReportDocument> document);
    const ReportDocument* document() const { return m_document.get(); }
    int pageCount() const;

    // The page in view, from 1 (0 without a document); setCurrentPage scrolls to its top.
    int currentPage() const { return m_document ? m_currentPage : 0; }
    void setCurrentPage(int page);

    void zoomIn(qreal factor);
    void zoomOut(qreal factor);
    void fitToWidth();
    void fitInView();

Q_SIGNALS:
    void currentPageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Fit { Width, Page, Zoom };

    qreal scale() const;
    void setScale(Fit fit, qreal zoom);
    // Height of one page and the gap after it, in view pixels.
    int pageStep() const;
    void updateScrollBars();

    std::shared_ptr<const ReportDocument> m_document;
    Fit m_fit = Fit::Width;
    qreal m_zoom = 1;
    int m_currentPage = 1;
    bool m_settingPage = false;
};
