#pragma once

#include "core/prompts.h"

#include <QElapsedTimer>
#include <QObject>
#include <functional>

// The prompter the data module hands out. Everything passes through to the program's prompter, except
// that when a statement failed because the database server is away, the connection dropped or another
// workstation holds the lock, the failure message that follows says so instead of the generic text —
// once, however many lists and services report that same failure one after the other. When the archive's
// file could not be written (a full disk, a read-only file) the failure message keeps its text and tells
// the reason after it; when the file was deleted or replaced under the program, it also offers to
// reconnect.
class ConnectionNotices final : public Prompter
{
public:
    enum class Kind {
        Instead, // the notice is shown in place of the failure message
        Reason, // the notice follows the failure message's own text
        FileReplaced, // as Reason, and the operator may reconnect to the file now at the archive's path
    };
    // Opens the archive's path again; false with the reason.
    using Reconnect = std::function<bool(QString* why)>;

    explicit ConnectionNotices(Prompter& target);

    // What the next failure message is about; empty: an ordinary failure (its own text stands). It holds
    // for the current action only: a failure is reported before the event loop turns again.
    void setPending(const QString& notice, Kind kind = Kind::Instead);
    void setReconnect(Reconnect reconnect) { m_reconnect = std::move(reconnect); }
    // A statement succeeded: the trouble is over, and a new one is told again.
    void clear();

    int message(const QString& text, MessKind kind) override;
    int questionWithCancel(const QString& text) override { return m_target.questionWithCancel(text); }
    int chooseAnswer(const QString& text, const QStringList& answers) override
    {
        return m_target.chooseAnswer(text, answers);
    }
    bool messageWithButton(const QString& text, MessKind kind, const QString& button) override
    {
        return m_target.messageWithButton(text, kind, button);
    }
    bool confirmOkCancel(const QString& caption, const QString& text) override
    {
        return m_target.confirmOkCancel(caption, text);
    }
    void errorBox(const QString& caption, const QString& text) override { m_target.errorBox(caption, text); }
    QString openFile(const QString& caption, const QString& folder, const QString& filter) override
    {
        return m_target.openFile(caption, folder, filter);
    }
    QString saveFile(const QString& caption, const QString& path, const QString& filter) override
    {
        return m_target.saveFile(caption, path, filter);
    }
    QString chooseFolder(const QString& caption, const QString& folder) override
    {
        return m_target.chooseFolder(caption, folder);
    }
    bool inputText(const QString& caption, const QString& label, QString& value) override
    {
        return m_target.inputText(caption, label, value);
    }
    bool openDocument(const QUrl& url) override { return m_target.openDocument(url); }
    bool startProgram(const QString& program, const QStringList& arguments) override
    {
        return m_target.startProgram(program, arguments);
    }
    int execDialog(QDialog& dialog) override { return m_target.execDialog(dialog); }

private:
    void offerReconnect(const QString& text);

    Prompter& m_target;
    Reconnect m_reconnect;
    Kind m_kind = Kind::Instead;
    QObject m_context; // ends the pending notice's timer with this object
    QString m_pending;
    QString m_shown; // the notice shown last, while its trouble lasts
    bool m_showing = false;
    QElapsedTimer m_sinceClosed;
};
