/*
 * ScriptedPrompter stands in for the user's prompts during tests. Every prompt is appended to
 * m_shown with a kind tag and its text or caption. Answers come in order from the m_answers queue
 * through next, and dialogs take theirs from m_dialogAnswers. Any prompt that finds no answer
 * increments m_unanswered.
 */
#include "support/scriptedprompter.h"

using namespace Qt::StringLiterals;

// Pops the front answer. On an empty queue it sets *had to false, counts one unanswered prompt and
// returns a null QString, which matches neither "yes" nor "no".
QString ScriptedPrompter::next(bool* had)
{
    *had = !m_answers.isEmpty();
    if (!*had) {
        ++m_unanswered;
        return {};
    }
    return m_answers.takeFirst();
}

// Only kinds that carry readable text are kept; file, folder, input, document, program and dialog
// entries record captions or paths instead.
QStringList ScriptedPrompter::messages() const
{
    QStringList texts;
    for (const Shown& s : m_shown) {
        if (s.what == u"message"_s || s.what == u"button"_s || s.what == u"yesnocancel"_s
            || s.what == u"choice"_s || s.what == u"okcancel"_s || s.what == u"error"_s)
            texts << s.text;
    }
    return texts;
}

bool ScriptedPrompter::wasShown(const QString& text) const
{
    return messages().contains(text);
}

int ScriptedPrompter::message(const QString& text, MessKind kind)
{
    m_shown << Shown {u"message"_s, text, static_cast<int>(kind)};
    // A message that is not a question consumes no answer, so queued answers stay for the next
    // question.
    if (!isQuestion(kind))
        return 0;
    if (m_whileAsking)
        m_whileAsking(text);
    bool had = false;
    // Any answer but "yes", including an empty queue, gives 2.
    return next(&had) == u"yes"_s ? 1 : 2;
}

int ScriptedPrompter::questionWithCancel(const QString& text)
{
    m_shown << Shown {u"yesnocancel"_s, text};
    bool had = false;
    const QString answer = next(&had);
    if (answer == u"yes"_s)
        return 1;
    // "no" gives 2; anything else, including no answer, gives 0.
    return answer == u"no"_s ? 2 : 0;
}

int ScriptedPrompter::chooseAnswer(const QString& text, const QStringList& answers)
{
    m_shown << Shown {u"choice"_s, text};
    bool had = false;
    // With answers {"A","B","C"} and a scripted "D", indexOf gives -1 and had is true, so it
    // counts as unanswered and returns 2. With an empty queue, next has already counted it.
    const int chosen = int(answers.indexOf(next(&had)));
    // An unscripted or unknown answer presses the last button, as Esc would.
    if (had && chosen < 0)
        ++m_unanswered;
    return chosen >= 0 ? chosen : int(answers.size()) - 1;
}

bool ScriptedPrompter::messageWithButton(const QString& text, MessKind kind, const QString& button)
{
    Q_UNUSED(button);
    m_shown << Shown {u"button"_s, text, static_cast<int>(kind)};
    // Only a queued "button" presses the button; any other front answer stays queued for a later
    // prompt.
    if (m_answers.isEmpty() || m_answers.first() != u"button"_s)
        return false;
    m_answers.removeFirst();
    return true;
}

bool ScriptedPrompter::confirmOkCancel(const QString& caption, const QString& text)
{
    Q_UNUSED(caption);
    m_shown << Shown {u"okcancel"_s, text};
    bool had = false;
    return next(&had) == u"yes"_s;
}

void ScriptedPrompter::errorBox(const QString& caption, const QString& text)
{
    Q_UNUSED(caption);
    m_shown << Shown {u"error"_s, text};
}

QString ScriptedPrompter::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    Q_UNUSED(folder);
    Q_UNUSED(filter);
    m_shown << Shown {u"open"_s, caption};
    bool had = false;
    return next(&had);
}

QString ScriptedPrompter::saveFile(const QString& caption, const QString& path, const QString& filter)
{
    Q_UNUSED(path);
    Q_UNUSED(filter);
    m_shown << Shown {u"save"_s, caption};
    bool had = false;
    return next(&had);
}

QString ScriptedPrompter::chooseFolder(const QString& caption, const QString& folder)
{
    Q_UNUSED(folder);
    m_shown << Shown {u"folder"_s, caption};
    bool had = false;
    return next(&had);
}

bool ScriptedPrompter::inputText(const QString& caption, const QString& label, QString& value)
{
    Q_UNUSED(label);
    m_shown << Shown {u"input"_s, caption};
    bool had = false;
    const QString answer = next(&had);
    // An empty queue or a null answer acts as cancel and leaves value unchanged.
    if (!had || answer.isNull())
        return false;
    value = answer;
    return true;
}

bool ScriptedPrompter::openDocument(const QUrl& url)
{
    m_shown << Shown {u"document"_s, url.toString()};
    return documentsOpen;
}

bool ScriptedPrompter::startProgram(const QString& program, const QStringList& arguments)
{
    Q_UNUSED(arguments);
    m_shown << Shown {u"program"_s, program};
    return programsStart;
}

int ScriptedPrompter::execDialog(QDialog& dialog)
{
    m_shown << Shown {u"dialog"_s, {}};
    if (m_dialogAnswers.isEmpty()) {
        ++m_unanswered;
        return 0;
    }
    // Each dialog answer is a function run on the dialog, and its return value becomes the
    // dialog's result.
    return m_dialogAnswers.takeFirst()(dialog);
}
