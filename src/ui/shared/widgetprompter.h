/*
 * Declares the Prompter that the running program uses: each member overrides a Prompter function
 * and shows a real Qt dialog or starts an outside action. Callers that hold a Prompter reach these
 * dialogs without naming any widget. message returns 0 for a notice and 1 for 是 or 2 for 否 for a
 * question. questionWithCancel returns 1, 2 or 0 for 取消.
 */
#pragma once

#include "core/prompts.h"

class QWidget;

// The prompter of the running program: real message boxes and dialogs, in Chinese.
class WidgetPrompter final : public Prompter
{
public:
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
};
