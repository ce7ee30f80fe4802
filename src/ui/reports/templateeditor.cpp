/*
 * Adds a line-number margin to the template source editor: a child widget that asks the editor for
 * its width and hands its painting back to the editor. The editor reserves room for the margin
 * with viewport margins whenever the block count changes. On resize it keeps the child over the
 * left of the contents rect, and on each updateRequest it scrolls or repaints the child so the
 * numbers follow the text. markLine paints one block's background across the full width and
 * repaints the margin so that line's number turns red.
 */
#include "ui/reports/templateeditor.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace
{

// Keeps no state but the editor, so the width rule and the drawing both live in TemplateEditor.
class LineNumberMargin : public QWidget
{
public:
    explicit LineNumberMargin(TemplateEditor* editor)
        : QWidget(editor)
        , m_editor(editor)
    {
    }

    QSize sizeHint() const override { return QSize(m_editor->lineNumberWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    TemplateEditor* m_editor;
};

} // namespace

TemplateEditor::TemplateEditor(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_numbers(new LineNumberMargin(this))
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    // Recomputing on block count changes widens the margin once the count passes three digits, for
    // example going from 999 to 1000 lines.
    connect(this, &QPlainTextEdit::blockCountChanged, this,
        [this] { setViewportMargins(lineNumberWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &TemplateEditor::updateMargin);
    // Sets the margin once now, because the connection above only reacts to later changes.
    setViewportMargins(lineNumberWidth(), 0, 0, 0);
}

void TemplateEditor::markLine(int line)
{
    m_markedLine = line;
    QList<QTextEdit::ExtraSelection> selections;
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (line > 0 && block.isValid()) {
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor(255, 215, 215));
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        mark.cursor = QTextCursor(block);
        selections << mark;
    }
    setExtraSelections(selections);
    m_numbers->update();
}

int TemplateEditor::lineNumberWidth() const
{
    const int digits = QString::number(qMax(1, blockCount())).size();
    // Example: 42 blocks give 2 digits, raised to 3, so the width is 8 pixels plus three advances
    // of '9'. 12345 blocks give five advances.
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(3, digits);
}

void TemplateEditor::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    m_numbers->setGeometry(QRect(area.left(), area.top(), lineNumberWidth(), area.height()));
}

void TemplateEditor::updateMargin(const QRect& rect, int dy)
{
    // After a scroll the margin's pixels move by dy. Otherwise only the band of the margin beside
    // the repainted text is redrawn.
    if (dy != 0)
        m_numbers->scroll(0, dy);
    else
        m_numbers->update(0, rect.y(), m_numbers->width(), rect.height());
}

void TemplateEditor::paintLineNumbers(QPaintEvent* event)
{
    QPainter painter(m_numbers);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    QTextBlock block = firstVisibleBlock();
    // Block geometry is in document coordinates. Adding contentOffset gives viewport coordinates,
    // which line up with the margin placed at the contents rect's top.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    // Leaves 4 pixels between the right-aligned numbers and the text.
    const int width = m_numbers->width() - 4;
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top()) {
            const int line = block.blockNumber() + 1;
            painter.setPen(
                line == m_markedLine ? QColor(200, 0, 0) : palette().color(QPalette::PlaceholderText));
            painter.drawText(0, top, width, fontMetrics().height(), Qt::AlignRight, QString::number(line));
        }
        top += height;
        block = block.next();
    }
}
