#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

class QPlainTextEdit;

// Keeps what the operator typed in sight after an editor reloaded a row that another workstation
// had changed: a small window over the editor lists the typed values the reload replaced, to copy
// from while the editor shows the row as it is now. It closes with the editor.
class TypedInputWindow : public QDialog
{
    Q_OBJECT
public:
    // Each input box of a form as its caption and the text it shows, in the form's order.
    using FieldTexts = QList<std::pair<QString, QString>>;
    static FieldTexts formTexts(const QWidget& form);

    // Opens the window over the editor with the typed texts that the reload changed; none when the
    // reload changed nothing that was typed. The editor owns the window.
    static TypedInputWindow* showReplaced(
        QWidget& editor, const FieldTexts& typed, const FieldTexts& reloaded);
    // Opens the window over the editor with the lines given.
    static TypedInputWindow* showLines(QWidget& editor, const QStringList& lines);

    QString text() const;

private:
    TypedInputWindow(const QStringList& lines, QWidget* parent);

    QPlainTextEdit* m_text;
};
