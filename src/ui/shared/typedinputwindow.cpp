/*
 * Collects the caption and the shown text of each input box on an editor form, and opens a
 * non-modal, read-only window with the typed texts that a reload replaced. formTexts is called on
 * the same form before and after a reload, and showReplaced pairs the two lists by position. A
 * caption comes from a label's buddy, else a check box's own text, a tab page title, then the
 * object name.
 */
#include "ui/shared/typedinputwindow.h"

#include "ui/shared/inputboxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringBuilder>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Date and number boxes count through QAbstractSpinBox, and a check box counts as an input box
// too.
bool isInputBox(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QCheckBox*>(w);
}

// A box that is part of another (a combo box's line, a date box's tick) speaks through that one.
bool isPartOfAnotherBox(const QWidget* w, const QWidget& form)
{
    // The walk stops at the form. Example: a combo box's inner line edit has the combo as its
    // parent, so it is skipped and the combo's current text stands for it.
    for (const QWidget* p = w->parentWidget(); p && p != &form; p = p->parentWidget()) {
        if (isInputBox(p))
            return true;
    }
    return false;
}

QString shownText(const QWidget* w)
{
    // An unticked date box gives empty text, so the today date it shows while unset is never
    // listed as typed.
    if (const auto* date = qobject_cast<const DatePicker*>(w))
        return date->hasCheckBox() && !date->isChecked() ? QString() : date->text();
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->currentText();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->text();
    if (const auto* box = qobject_cast<const QCheckBox*>(w))
        return box->isChecked() ? u"是"_s : u"否"_s;
    return {};
}

// The page title of a box that sits alone on a tab page (a memo), else empty.
QString tabTitle(const QWidget* w)
{
    // Climbs until a widget's parent is the stacked widget inside a QTabWidget; that widget is the
    // page, and the nearest enclosing page gives the title.
    for (const QWidget* p = w; p && p->parentWidget(); p = p->parentWidget()) {
        if (auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget())) {
            if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
                return tabs->tabText(tabs->indexOf(p));
        }
    }
    return {};
}

QString captionOf(const QWidget* w, const QHash<const QWidget*, QString>& labels)
{
    QString caption = labels.value(w);
    if (caption.isEmpty())
        if (const auto* box = qobject_cast<const QCheckBox*>(w))
            caption = box->text();
    if (caption.isEmpty())
        caption = tabTitle(w);
    if (caption.isEmpty())
        caption = w->objectName();
    // Mnemonic markers, spaces and one trailing colon are removed, full or half width, so "名 称："
    // and "名称:" both give "名称".
    caption.remove(u'&');
    caption.remove(u' ');
    if (caption.endsWith(u'：') || caption.endsWith(u':'))
        caption.chop(1);
    return caption;
}

} // namespace

TypedInputWindow::TypedInputWindow(const QStringList& lines, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"TypedInputWindow"_s);
    setWindowTitle(u"您未保存的输入"_s);
    // The window is deleted when it is closed, and with the editor, its parent, otherwise.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* hint = new QLabel(u"窗口已显示最新内容。以下是您输入但未保存的内容，可复制后粘贴到窗口中："_s);
    hint->setWordWrap(true);
    m_text = new QPlainTextEdit;
    m_text->setObjectName(u"memTyped"_s);
    m_text->setReadOnly(true);
    m_text->setPlainText(lines.join(u'\n'));
    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(u"关闭"_s, QDialogButtonBox::RejectRole);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    resize(420, 300);
}

TypedInputWindow::FieldTexts TypedInputWindow::formTexts(const QWidget& form)
{
    QHash<const QWidget*, QString> labels;
    // Only labels with a buddy give captions; any other box falls back to its own text, a tab
    // title or its object name.
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->buddy())
            labels.insert(label->buddy(), label->text());
    }
    FieldTexts texts;
    // The before and after lists pair correctly only when the form holds the same boxes in the
    // same order both times.
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        // The boxes of other windows (this one's, a calendar) are not the form's.
        if (isInputBox(w) && w->window() == form.window() && !isPartOfAnotherBox(w, form))
            texts.append({captionOf(w, labels), shownText(w)});
    }
    return texts;
}

TypedInputWindow* TypedInputWindow::showReplaced(
    QWidget& editor, const FieldTexts& typed, const FieldTexts& reloaded)
{
    QStringList lines;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // Pairs by index. Example: typed has 3 fields and reloaded 2, so the third is listed, and
        // the first two only where their texts differ.
        if (i >= reloaded.size() || typed[i].second != reloaded[i].second)
            lines << typed[i].first % u"："_s % typed[i].second;
    }
    // No window opens when nothing typed was replaced.
    return lines.isEmpty() ? nullptr : showLines(editor, lines);
}

TypedInputWindow* TypedInputWindow::showLines(QWidget& editor, const QStringList& lines)
{
    auto* window = new TypedInputWindow(lines, &editor);
    window->show();
    return window;
}

QString TypedInputWindow::text() const
{
    return m_text->toPlainText();
}
