#pragma once

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QObject;
class QWidget;

// The keys every editor shares: Ctrl+S presses the OK button and Esc the cancel button, each only
// while it is enabled; Enter moves on as Tab does, except in a memo (where it starts a new line)
// and, when buttonsTakeEnter is set, on a push button (which it presses). Gives true when the key
// was used. moveNext moves the focus on (the editor's own focusNextChild).
struct EditorKeys {
    QAbstractButton* ok = nullptr;
    QAbstractButton* cancel = nullptr;
    bool buttonsTakeEnter = false;
    std::function<bool(QWidget*)> isMemo;
    std::function<void()> moveNext;

    bool handle(QObject* watched, QKeyEvent* event) const;
    // Handles the keys of an editor window from now on: those pressed in the widgets it holds at
    // this point and those that reach the window itself. Pop-ups (drop-down lists, calendars) keep
    // their own keys. The handler lives as long as the window.
    void installOn(QWidget* window) const;
};
