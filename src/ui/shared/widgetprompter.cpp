/*
 * Implements the prompter with Qt message boxes, file dialogs and an input dialog, each run
 * modally over the active modal widget, or the active window if there is none. Answers come back
 * as small numbers: message gives 0 for a plain notice and 1 or 2 for a question;
 * questionWithCancel gives 1 for 是, 2 for 否 and 0 for 取消; chooseAnswer gives an index into the
 * answers. Opening a document and starting a program pass straight to QDesktopServices and
 * QProcess and give their success flag.
 */
#include "ui/shared/widgetprompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace
{

QWidget* activeParent()
{
    // An open modal dialog goes first, so the box stacks over it; with no active window the parent
    // is null and the box stands alone.
    QWidget* w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

} // namespace

int WidgetPrompter::message(const QString& text, MessKind kind)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(u"系统提示"_s);
    box.setText(text);
    switch (kind) {
    case MessKind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessKind::Question:
    case MessKind::RiskyQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case MessKind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessKind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    // Any kind that isQuestion rejects gets one 确定 button and always returns 0.
    if (!isQuestion(kind)) {
        box.addButton(u"确定"_s, QMessageBox::AcceptRole);
        box.exec();
        return 0;
    }
    QPushButton* yes = box.addButton(u"是(&Y)"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否(&N)"_s, QMessageBox::NoRole);
    // A risky question makes 否 the default, so Enter declines; Escape answers 否 for both.
    box.setDefaultButton(kind == MessKind::RiskyQuestion ? no : yes);
    box.setEscapeButton(no);
    box.exec();
    // Any answer but 是 gives 2, closing the box included.
    return box.clickedButton() == yes ? 1 : 2;
}

int WidgetPrompter::questionWithCancel(const QString& text)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(u"系统提示"_s);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(u"是(&Y)"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否(&N)"_s, QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(u"取消"_s, QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == yes)
        return 1;
    // 是 gives 1, 否 gives 2, and 取消 or Escape gives 0.
    return box.clickedButton() == no ? 2 : 0;
}

int WidgetPrompter::chooseAnswer(const QString& text, const QStringList& answers)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(u"系统提示"_s);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    // The text can be selected and copied: it may hold what the operator would otherwise retype.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QList<QPushButton*> buttons;
    for (const QString& answer : answers)
        buttons << box.addButton(answer, QMessageBox::ActionRole);
    if (!buttons.isEmpty()) {
        // The last answer is both default and escape, so Enter, Escape or closing the box picks
        // it.
        box.setDefaultButton(buttons.last());
        box.setEscapeButton(buttons.last());
    }
    box.exec();
    const int pressed = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    // Example: answers 保存/放弃/返回 and Escape give 2. A press that is not one of the answers falls
    // back to the last index, which is -1 when there are no answers.
    return pressed >= 0 ? pressed : int(buttons.size()) - 1;
}

bool WidgetPrompter::messageWithButton(const QString& text, MessKind kind, const QString& button)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(u"系统提示"_s);
    box.setText(text);
    // Only Information keeps its own icon; every other kind shows the warning icon.
    box.setIcon(kind == MessKind::Information ? QMessageBox::Information : QMessageBox::Warning);
    QPushButton* extra = box.addButton(button, QMessageBox::ActionRole);
    QPushButton* ok = box.addButton(u"确定"_s, QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    // True only when the extra button was pressed; 确定, Enter and Escape all give false.
    return box.clickedButton() == extra;
}

bool WidgetPrompter::confirmOkCancel(const QString& caption, const QString& text)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QPushButton* ok = box.addButton(u"确定"_s, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(u"取消"_s, QMessageBox::RejectRole);
    box.setDefaultButton(cancel); // only ever asked before deleting: Enter keeps the data
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

void WidgetPrompter::errorBox(const QString& caption, const QString& text)
{
    QMessageBox box(activeParent());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(QMessageBox::Critical);
    box.addButton(u"确定"_s, QMessageBox::AcceptRole);
    box.exec();
}

QString WidgetPrompter::openFile(const QString& caption, const QString& folder, const QString& filter)
{
    return QFileDialog::getOpenFileName(activeParent(), caption, folder, filter);
}

QString WidgetPrompter::saveFile(const QString& caption, const QString& path, const QString& filter)
{
    return QFileDialog::getSaveFileName(activeParent(), caption, path, filter);
}

QString WidgetPrompter::chooseFolder(const QString& caption, const QString& folder)
{
    return QFileDialog::getExistingDirectory(activeParent(), caption, folder);
}

bool WidgetPrompter::inputText(const QString& caption, const QString& label, QString& value)
{
    QInputDialog dlg(activeParent());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(label);
    dlg.setTextValue(value);
    dlg.setOkButtonText(u"确定"_s);
    dlg.setCancelButtonText(u"取消"_s);
    // On cancel, value keeps what the caller passed in.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue();
    return true;
}

bool WidgetPrompter::openDocument(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool WidgetPrompter::startProgram(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

int WidgetPrompter::execDialog(QDialog& dialog)
{
    // Gives the dialog's own result code, such as QDialog::Accepted or Rejected.
    return dialog.exec();
}
