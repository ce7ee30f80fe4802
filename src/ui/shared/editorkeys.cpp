#include "ui/shared/editorkeys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>

bool EditorKeys::handle(QObject* watched, QKeyEvent* event) const
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    auto press = [](QAbstractButton* b) {
        if (b && b->isEnabled())
            b->click();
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
    if (auto* b = qobject_cast<QAbstractButton*>(w); buttonsTakeEnter && b && !qobject_cast<QCheckBox*>(w))
        return press(b);
    if (moveNext)
        moveNext();
    return true;
}
