/*
 * Writes each prompt's text to stderr through one shared stream and answers at once without
 * reading input: questions get fixed numeric answers, and confirmations and button prompts give
 * false.
 */
#include "core/consoleprompter.h"

#include <QTextStream>

using namespace Qt::StringLiterals;

namespace
{
QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}
} // namespace

int ConsolePrompter::message(const QString& text, MessKind kind)
{
    err() << text << Qt::endl;
    // Question kinds get 2 and all other kinds get 0; the text is shown either way.
    return isQuestion(kind) ? 2 : 0;
}

int ConsolePrompter::questionWithCancel(const QString& text)
{
    err() << text << Qt::endl;
    return 0;
}

int ConsolePrompter::chooseAnswer(const QString& text, const QStringList& answers)
{
    err() << text << Qt::endl;
    // The last offered answer is chosen; an empty list gives -1.
    return int(answers.size()) - 1;
}

bool ConsolePrompter::messageWithButton(const QString& text, MessKind kind, const QString&)
{
    message(text, kind);
    return false;
}

bool ConsolePrompter::confirmOkCancel(const QString&, const QString& text)
{
    err() << text << Qt::endl;
    return false;
}

void ConsolePrompter::errorBox(const QString& caption, const QString& text)
{
    err() << caption << u": "_s << text << Qt::endl;
}
