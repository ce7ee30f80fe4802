#pragma once

#include <QAbstractScrollArea>
#include <memory>

class ReportDocument;

// The pages of a laid out report one below the other, scaled to the view's width, on a grey
// desk. Only the pages in sight are painted, so a long report scrolls as quickly as a short one.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);
    ~ReportPageView() override;

    void setDocument(std::shared_ptr<const ReportDocument> document);
    const ReportDocument* document() const { return m_document.get(); }
    int pageCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    qreal scale() const;
    // Height of one page and the gap after it, in view pixels.
    int pageStep() const;
    void updateScrollBars();

    std::shared_ptr<const ReportDocument> m_document;
};
