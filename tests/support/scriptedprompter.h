#pragma once

#include "core/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// A prompter for tests: answers from a script, in order, and records everything it was shown.
// An unscripted question is answered "no"/cancel and recorded, so a test sees it.
class ScriptedPrompter final : public Prompter
{
public:
    struct Shown {
        QString
            what; // "message", "button" (a message with an extra button), "yesnocancel", "choice",
                  // "okcancel", "error", "open", "save", "folder", "input", "document", "program", "dialog"
        QString text; // message text, caption or path
        int kind = -1;
    };

    // Answers, consumed in order by whichever question comes next.
    void answerYes() { m_answers << QStringLiteral("yes"); }
    void answerNo() { m_answers << QStringLiteral("no"); }
    void answerText(const QString& text) { m_answers << text; }
    void answerCancel() { m_answers << QString(); }
    // For chooseAnswer: presses the button with this text.
    void answerChoice(const QString& button) { m_answers << button; }
    // Presses the extra button of the next message that has one; without it that message is closed
    // with 确定 and consumes no answer.
    void answerButton() { m_answers << QStringLiteral("button"); }
    // For execDialog: the dialog is handed to the function, which may fill it; the result is returned.
    void answerDialog(std::function<int(QDialog&)> f) { m_dialogAnswers << std::move(f); }
    // Hands the text of every question of showMessage to the function before the question is
    // answered: what another workstation does while the operator reads it.
    void whileAsking(std::function<void(const QString&)> f) { m_whileAsking = std::move(f); }

    bool documentsOpen = true;
    bool programsStart = true;

    const QList<Shown>& shown() const { return m_shown; }
    QStringList messages() const; // texts of every message shown, in order
    bool wasShown(const QString& text) const;
    int unanswered() const { return m_unanswered; }
    void clear()
    {
        m_shown.clear();
        m_answers.clear();
        m_dialogAnswers.clear();
        m_whileAsking = nullptr;
        m_unanswered = 0;
    }

    int message(const QString& text, MessKind kind) override;
    int questionWithCancel(const QString& text) override;
    int chooseAnswer(const QString& text, const QStringList& answers) override;
    bool messageWithButton(const QString& text, MessKind kind, const QString& button) override;
    bool confirmOkCancel(const QString& caption, const QString& text) override;
    void errorBox(const QString& caption, const QString& text) override;
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override;
    QString saveFile(const QString& caption, const QString& path, const QString& filter) override;
    QString chooseFolder(const QString& caption, const QString& folder) override;
    bool inputText(const QString& caption, const QString& label, QString& value) override;
    bool openDocument(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    int execDialog(QDialog& dialog) override;

private:
    QString next(bool* had);

    QStringList m_answers;
    QList<std::function<int(QDialog&)>> m_dialogAnswers;
    std::function<void(const QString&)> m_whileAsking;
    QList<Shown> m_shown;
    int m_unanswered = 0;
};
