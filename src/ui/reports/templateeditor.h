#pragma once

#include <QPlainTextEdit>

// The source editor of a template: monospace, line numbers in a margin on the left, and one line
// that can be marked (where the template has a fault). Tab moves on to the next widget, so the
// designer can be worked by keyboard alone.
class TemplateEditor : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TemplateEditor(QWidget* parent = nullptr);

    // Marks a line (1-based) with a red background; 0 removes the mark.
    void markLine(int line);
    int markedLine() const { return m_markedLine; }

    // The margin's width and its painting, for the margin widget.
    int lineNumberWidth() const;
    void paintLineNumbers(QPaintEvent* event);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMargin(const QRect& rect, int dy);

    QWidget* m_numbers;
    int m_markedLine = 0;
};
