/*
 * Asks for a single name in a small modal dialog run through the prompter. askName shows it, and
 * 确定 goes through confirm, which refuses a blank or whitespace-only entry with a message and keeps
 * the dialog open; accepting or 关闭 ends the run. An event filter on the name box turns Enter into
 * a focus move, so the operator reaches 确定 from the keyboard without submitting early.
 */
#include "ui/clients/addnamedialog.h"

#include "core/prompts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AddNameDialog::AddNameDialog(Prompter& prompter, QWidget* parent)
    : QDialog(parent)
    , m_prompter(prompter)
    , m_edtName(new QLineEdit(this))
    , m_btnOK(new QPushButton(u"确定"_s, this))
    , m_btnClose(new QPushButton(u"关闭"_s, this))
{
    setObjectName(u"AddNameDialog"_s);
    setWindowTitle(u"请输入要增加的标题名称"_s);
    m_edtName->setObjectName(u"edtName"_s);
    m_edtName->setProperty("imeChinese", true);
    m_edtName->setMinimumWidth(220);
    m_edtName->installEventFilter(this);
    m_btnOK->setObjectName(u"BitBtn1"_s);
    m_btnClose->setObjectName(u"BitBtn2"_s);

    auto* label = new QLabel(u"名    称："_s, this);
    label->setBuddy(m_edtName);
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_edtName, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_btnOK, &QPushButton::clicked, this, &AddNameDialog::confirm);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
    m_edtName->setFocus();
}

bool AddNameDialog::askName(QString& name)
{
    // Focus is set again on every run, since a dialog run before may have left it on a button.
    m_edtName->setFocus();
    if (m_prompter.execDialog(*this) != QDialog::Accepted)
        return false;
    name = m_edtName->text();
    return true;
}

void AddNameDialog::confirm()
{
    // Only this check trims: the accepted name goes back to the caller untouched, so leading or
    // trailing blanks reach it.
    if (m_edtName->text().trimmed().isEmpty()) {
        m_prompter.showMessage(u"名称不能为空！"_s, MessKind::Information);
        m_edtName->setFocus();
        return;
    }
    accept();
}

bool AddNameDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the name box moves on to 确定 as Tab does, rather than closing the dialog.
    if (watched == m_edtName && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
