#pragma once

#include "core/prompts.h"

// The prompter of the command-line tools: messages go to the terminal's error stream; every question
// is answered no, every dialog cancelled, nothing is opened or started.
class ConsolePrompter final : public Prompter
{
public:
    int message(const QString& text, MessKind kind) override;
    int questionWithCancel(const QString& text) override;
    int chooseAnswer(const QString& text, const QStringList& answers) override;
    bool messageWithButton(const QString& text, MessKind kind, const QString& button) override;
    bool confirmOkCancel(const QString& caption, const QString& text) override;
    void errorBox(const QString& caption, const QString& text) override;
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool openDocument(const QUrl&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    int execDialog(QDialog&) override { return 0; }
};
