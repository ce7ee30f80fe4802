/*
 * Builds the shared parts of a list window: a toolbar of flat tool buttons, a four-panel status
 * bar whose count label goes back to the caller, an application-wide key filter, and a row mover
 * for a grid. ListKeys turns bound keys into button clicks and Enter into Tab, but only for
 * widgets of its own window. It is parented to that window, so its filter is removed when the
 * window is destroyed. RowMover steps the grid's current row and enables or disables its four
 * buttons by which end a step reached; each step calls waitForLoaded before it reads rows.
 */
#include "ui/shared/listwindowparts.h"

#include "core/startup.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/shared/icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStringBuilder>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

QHBoxLayout* buildListToolbar(const QList<ToolbarButton>& buttons)
{
    auto* toolbar = new QHBoxLayout;
    for (const ToolbarButton& b : buttons) {
        b.button->setObjectName(b.name);
        b.button->setText(b.caption);
        b.button->setIcon(commandIcon(b.icon));
        b.button->setAutoRaise(true);
        b.button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        toolbar->addWidget(b.button);
    }
    // The stretch after the last button keeps the buttons packed on the left however wide the
    // window gets.
    toolbar->addStretch(1);
    return toolbar;
}

QLabel* buildListStatusBar(QStatusBar* bar, QWidget* window)
{
    bar->setObjectName(u"StatusBar1"_s);
    bar->setSizeGripEnabled(false);
    auto* count = new QLabel(window);
    count->setObjectName(u"CountPanel"_s);
    auto* signature = new QLabel(Product::title() % u"  "_s, window);
    signature->setObjectName(u"LabelPanel"_s);
    signature->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Two empty labels with stretch 1 fill the first two quarters, so the count and the signature
    // share the right half.
    bar->addWidget(new QLabel(window), 1);
    bar->addWidget(new QLabel(window), 1);
    bar->addWidget(count, 1);
    bar->addWidget(signature, 1);
    return count;
}

ListKeys::ListKeys(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    // The application's filter sees a key before the control that has the focus.
    qApp->installEventFilter(this);
}

ListKeys::~ListKeys()
{
    qApp->removeEventFilter(this);
}

void ListKeys::bind(int key, Qt::KeyboardModifiers modifiers, QAbstractButton* button)
{
    m_bindings.append({key, modifiers, button});
}

bool ListKeys::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses aimed at widgets are looked at; every other event goes on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // The filter sees the keys of every window in the application, so those of other windows pass
    // on.
    if (widget != m_window && !m_window->isAncestorOf(widget))
        return false;
    // A pop-up of the window (a drop-down list, a calendar, a menu) keeps its own keys.
    if (widget->window() != m_window)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is dropped so that keypad Enter and keypad digits match the same bindings as
    // the main keys.
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    for (const Binding& b : std::as_const(m_bindings)) {
        if (b.key != key->key() || b.modifiers != mods)
            continue;
        // The first matching binding decides: a disabled button lets the key go on to the focused
        // control, and a later binding for the same key never runs.
        if (!b.button->isEnabled())
            return false;
        b.button->click();
        return true;
    }
    // Only a bare Enter moves the focus; Shift+Enter or Ctrl+Enter goes through unchanged.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget))
            return false;
        // focusNextChild() is protected: a Tab press does the same.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The Tab goes to the window itself, and returning true keeps the Enter from reaching the
        // focused control.
        QApplication::sendEvent(m_window, &tab);
        return true;
    }
    return false;
}

RowMover::RowMover(DataGrid* grid, QAbstractButton* first, QAbstractButton* prior, QAbstractButton* next,
    QAbstractButton* last)
    : m_grid(grid)
    , m_first(first)
    , m_prior(prior)
    , m_next(next)
    , m_last(last)
{
}

void RowMover::setEnds(bool atStart, bool atEnd)
{
    m_first->setEnabled(!atStart);
    m_prior->setEnabled(!atStart);
    m_next->setEnabled(!atEnd);
    m_last->setEnabled(!atEnd);
}

void RowMover::listShown()
{
    // Example: one row makes row 0 current and enables all four buttons; a later next() then finds
    // the end and disables 后项 and 末项.
    const int rows = m_grid->model()->rowCount();
    if (rows > 0)
        m_grid->setCurrentRow(0);
    setEnds(rows == 0, rows == 0);
}

void RowMover::first()
{
    m_grid->model()->waitForLoaded();
    if (m_grid->model()->rowCount() > 0)
        m_grid->setCurrentRow(0);
    setEnds(true, false);
}

void RowMover::last()
{
    m_grid->model()->waitForLoaded();
    if (m_grid->model()->rowCount() > 0)
        m_grid->setCurrentRow(m_grid->model()->rowCount() - 1);
    setEnds(false, true);
}

void RowMover::prior()
{
    m_grid->model()->waitForLoaded();
    const int row = m_grid->currentRow();
    // A grid with no current row (-1) is treated as already at the first row.
    if (row <= 0) {
        setEnds(true, false);
        return;
    }
    m_grid->setCurrentRow(row - 1);
    // Only the far end's buttons are enabled here; the near end's buttons keep their state until a
    // step finds the start.
    m_next->setEnabled(true);
    m_last->setEnabled(true);
}

void RowMover::next()
{
    m_grid->model()->waitForLoaded();
    const int row = m_grid->currentRow();
    // Example: with 5 rows and row 4 current, 4 >= 4, so nothing moves and 后项 and 末项 are disabled.
    if (row < 0 || row >= m_grid->model()->rowCount() - 1) {
        setEnds(false, true);
        return;
    }
    m_grid->setCurrentRow(row + 1);
    m_first->setEnabled(true);
    m_prior->setEnabled(true);
}
