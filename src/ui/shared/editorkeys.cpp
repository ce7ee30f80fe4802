/*
 * Turns the shared editor keys into behaviour for one window. installOn creates a single
 * EditorKeyFilter, owned by the window, and installs it on the window and on each child widget
 * that exists at that moment. The filter hands every key press from a widget of that window to
 * handle, which decides whether the key was used.
 */
#include "ui/shared/editorkeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>

namespace
{

// Watches the key presses of one window for the editor keys.
class EditorKeyFilter : public QObject
{
public:
    EditorKeyFilter(QWidget* window, const EditorKeys& keys)
        : QObject(window)
        , m_window(window)
        , m_keys(keys)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* w = qobject_cast<QWidget*>(watched);
            // A widget whose window() is another top-level, such as a drop-down's pop-up list,
            // keeps its keys. Returning true swallows the key, so no widget sees it.
            if (w && w->window() == m_window && m_keys.handle(watched, static_cast<QKeyEvent*>(event)))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_window;
    EditorKeys m_keys;
};

} // namespace

bool EditorKeys::handle(QObject* watched, QKeyEvent* event) const
{
    // Enter on the number pad carries KeypadModifier. Masking it off lets that key count as plain
    // Enter.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    auto press = [](QAbstractButton* b) {
        if (b && b->isEnabled())
            b->click();
        // The lambda gives true even when the button is null or disabled, so Ctrl+S and Esc are
        // swallowed either way.
        return true;
    };
    if (event->key() == Qt::Key_S && mods == Qt::ControlModifier)
        return press(ok);
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier)
        return press(cancel);
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) || mods != Qt::NoModifier)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (isMemo && isMemo(w)))
        return false;
    // Check boxes are left out, so Enter on one moves the focus on instead of toggling it.
    if (auto* b = qobject_cast<QAbstractButton*>(w); buttonsTakeEnter && b && !qobject_cast<QCheckBox*>(w))
        return press(b);
    if (moveNext)
        moveNext();
    return true;
}

void EditorKeys::installOn(QWidget* window) const
{
    auto* filter = new EditorKeyFilter(window, *this);
    for (QWidget* w : window->findChildren<QWidget*>())
        w->installEventFilter(filter);
    window->installEventFilter(filter);
}
