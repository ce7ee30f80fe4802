/*
 * Shows the logged-in operator's name and three password boxes, and leaves all checking to
 * changeOwnPassword, which returns an outcome and the message to show. changePassword maps that
 * outcome to a message kind and closes on success. On a wrong old password or a mismatched
 * confirmation, it moves focus to the box the outcome points at.
 */
#include "ui/operators/passwordchangedialog.h"

#include "core/database.h"
#include "core/operators.h"
#include "core/prompts.h"
#include "ui/operators/passwordbox.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PasswordChangeDialog::PasswordChangeDialog(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"PasswordChangeDialog"_s);
    setWindowTitle(u"更改当前用户密码"_s);

    auto* who = new QLabel(u"当前操作员："_s % database.login().currentOperator % u' ', this);
    who->setObjectName(u"lblOperator"_s);

    auto* group = new QGroupBox(u"更改登录密码"_s, this);
    m_oldPassword = makePasswordBox(u"edtOldPass"_s, group);
    m_newPassword = makePasswordBox(u"edtNewPass"_s, group);
    m_confirmation = makePasswordBox(u"edtAdjustPass"_s, group);
    auto* form = new QFormLayout(group);
    form->addRow(u"旧密码："_s, m_oldPassword);
    form->addRow(u"新密码："_s, m_newPassword);
    form->addRow(u"校验码："_s, m_confirmation);

    m_ok = new QPushButton(u"确定(&O)"_s, this);
    m_ok->setObjectName(u"btnOk"_s);
    m_cancel = new QPushButton(u"取消(&C)"_s, this);
    m_cancel->setObjectName(u"btnCancel"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Neither button is default or auto-default, so Enter does not press either one through the
    // dialog's default-button handling.
    for (QPushButton* b : {m_ok, m_cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(who);
    layout->addWidget(group);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_oldPassword->setMinimumWidth(200);

    connect(m_ok, &QPushButton::clicked, this, &PasswordChangeDialog::changePassword);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    EditorKeys {m_ok, m_cancel, true, {}, [this] { focusNextChild(); }}.installOn(this);
    m_oldPassword->setFocus();
}

bool PasswordChangeDialog::changePassword()
{
    const OperatorResult result = changeOwnPassword(m_database, m_database.login().currentOperator,
        m_oldPassword->text(), m_newPassword->text(), m_confirmation->text());
    MessKind kind = MessKind::Information;
    // Failed is shown as an error and a wrong old password as a warning; every other outcome,
    // success included, is shown as information.
    if (result.outcome == OperatorOutcome::Failed)
        kind = MessKind::Error;
    else if (result.outcome == OperatorOutcome::WrongOldPassword)
        kind = MessKind::Warning;
    m_database.prompter().showMessage(result.message, kind);
    // The message is shown before the window closes, on success as well.
    if (result.ok()) {
        accept();
        return true;
    }
    // Only these two refusals move focus; after any other refusal, focus stays where it was.
    // Selecting the text lets the next keystrokes replace it.
    if (result.outcome == OperatorOutcome::WrongOldPassword) {
        m_oldPassword->setFocus();
        m_oldPassword->selectAll();
    } else if (result.outcome == OperatorOutcome::PasswordMismatch) {
        m_confirmation->setFocus();
        m_confirmation->selectAll();
    }
    return false;
}

void runPasswordChange(Database& database)
{
    PasswordChangeDialog dialog(database);
    placeWindow(&dialog, 1);
    database.prompter().execDialog(dialog);
}
