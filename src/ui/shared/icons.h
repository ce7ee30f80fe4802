#pragma once

#include <QIcon>
#include <QString>

// The icon of a command: from the desktop's icon theme when it has one of that name, otherwise the
// style's built-in picture for the same kind of command, so a bare desktop still shows one.
// Known names: "new", "copy", "edit", "delete", "first", "prior", "next", "last", "print", "setup",
// "export", "exit", "refresh", "relogin", "reminders", "repairs", "followups", "complaints".
QIcon commandIcon(const QString& name);
