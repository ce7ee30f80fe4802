#pragma once

#include <QList>
#include <QObject>
#include <QString>

class DataGrid;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QStatusBar;
class QToolButton;
class QWidget;

// Pieces that every list window over a data grid shares: the toolbar, the status bar, the window
// keys and moving through the rows with 首项/前项/后项/末项.

// One toolbar button: the button, its object name, its caption (under the icon) and its icon name.
struct ToolbarButton {
    QToolButton* button;
    QString name;
    QString caption;
    QString icon;
};
// The row of toolbar buttons, left-aligned.
QHBoxLayout* buildListToolbar(const QList<ToolbarButton>& buttons);

// Four panels: two free, the third for the row count (returned, named "CountPanel"), the fourth the
// program's signature followed by two blanks, right-aligned.
QLabel* buildListStatusBar(QStatusBar* bar, QWidget* window);

// The keys of a list window, seen before its controls: each bound key presses its button while the
// button is enabled; Enter moves the focus on as Tab does, except in a memo. Lives as long as the
// window.
class ListKeys : public QObject
{
public:
    explicit ListKeys(QWidget* window);
    ~ListKeys() override;

    void bind(int key, Qt::KeyboardModifiers modifiers, QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        int key;
        Qt::KeyboardModifiers modifiers;
        QAbstractButton* button;
    };
    QWidget* m_window;
    QList<Binding> m_bindings;
};

// 首项/前项/后项/末项 over a grid. A step back from the first row or forward from the last moves
// nowhere and disables the two buttons of that end; the other two are enabled by every move.
class RowMover
{
public:
    RowMover(DataGrid* grid, QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next,
        QAbstractButton* last);

    void first();
    void prior();
    void next();
    void last();
    // Enables the buttons of the ends not reached and disables those of the ends reached.
    void setEnds(bool atStart, bool atEnd);
    // A new list is shown: its first row is current and all four buttons are enabled until a move
    // finds an end; an empty list has nowhere to move, all four are disabled.
    void listShown();

private:
    DataGrid* m_grid;
    QAbstractButton* m_first;
    QAbstractButton* m_prior;
    QAbstractButton* m_next;
    QAbstractButton* m_last;
};
