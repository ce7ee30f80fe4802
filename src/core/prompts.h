#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QDialog;

// Message kinds of showMessage. RiskyQuestion is a question whose yes deletes or discards
// something: its default answer (Enter) is no.
enum class MessKind { Information = 0, Question = 1, Warning = 2, Error = 3, RiskyQuestion = 4 };

inline bool isQuestion(MessKind kind)
{
    return kind == MessKind::Question || kind == MessKind::RiskyQuestion;
}

// The one seam through which everything that waits for a person passes: messages, questions,
// input boxes, file and folder dialogs, opening documents, starting programs and running modal
// dialogs. The program installs the widget implementation; tests install a scripted fake that
// answers in order and records what was shown.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // Shows a modal message. For a question gives 1 for yes and 2 for no; otherwise 0.
    int showMessage(const QString& text, MessKind kind) { return message(text, kind); }
    int showMessage(const QString& text, int kind) { return message(text, static_cast<MessKind>(kind)); }

    virtual int message(const QString& text, MessKind kind) = 0;
    // A question with 是, 否 and 取消: 1 for yes, 2 for no, 0 for cancel (Esc).
    virtual int questionWithCancel(const QString& text) = 0;
    // A question answered with one of the buttons given, in order; the last one is the default and
    // what Esc gives. Gives the index of the button pressed.
    virtual int chooseAnswer(const QString& text, const QStringList& answers) = 0;
    // A message with one more button beside 确定 (e.g. "打开所在文件夹"); true when that button was
    // pressed.
    virtual bool messageWithButton(const QString& text, MessKind kind, const QString& button) = 0;
    // The system's OK/Cancel box with a caption; true for OK.
    virtual bool confirmOkCancel(const QString& caption, const QString& text) = 0;
    // An error box with its own caption (used where a window title other than showMessage's is needed).
    virtual void errorBox(const QString& caption, const QString& text) = 0;
    // Gives the chosen path, or an empty text when cancelled.
    virtual QString openFile(const QString& caption, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& path, const QString& filter) = 0;
    virtual QString chooseFolder(const QString& caption, const QString& folder) = 0;
    // Gives false when cancelled.
    virtual bool inputText(const QString& caption, const QString& label, QString& value) = 0;
    // Opens a document or link with the desktop's associated program; false when that failed.
    virtual bool openDocument(const QUrl& url) = 0;
    // Starts a program detached; false when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
    // Runs a prepared dialog modally and gives its result code.
    virtual int execDialog(QDialog& dialog) = 0;
};
