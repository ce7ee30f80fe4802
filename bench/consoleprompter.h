/*
 * A Prompter for windowless runs: texts go to stderr, and every dialog, chooser, input or launch
 * comes back refused or empty, so code that would ask a user takes its declined path.
 */
#pragma once

#include "core/prompts.h"

#include <cstdio>

// Messages go to the terminal; every question is answered "no" or cancelled.
class ConsolePrompter final : public Prompter
{
public:
    int message(const QString& text, MessKind kind) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        // Only the Question kind gets 2; every other kind gets 0.
        return kind == MessKind::Question ? 2 : 0;
    }
    bool confirmOkCancel(const QString&, const QString& text) override
    {
        // The text is still printed, so a declined confirmation appears in the output; the title
        // is dropped.
        message(text, MessKind::Question);
        return false;
    }
    void errorBox(const QString&, const QString& text) override { message(text, MessKind::Error); }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    bool inputText(const QString&, const QString&, QString&) override { return false; }
    bool openDocument(const QUrl&) override { return false; }
    bool startProgram(const QString&, const QStringList&) override { return false; }
    int execDialog(QDialog&) override { return 0; }
};
