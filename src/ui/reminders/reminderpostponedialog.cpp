/*
 * Asks for a new due date and a reason when a reminder is put off, showing the customer and the
 * current due date. The date box starts a week ahead. accept refuses a date before today's date
 * from the program's clock and refuses an empty reason. The caller reads newDate() and note() once
 * the dialog is accepted.
 */
#include "ui/reminders/reminderpostponedialog.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "ui/shared/forms.h"
#include "ui/shared/inputboxes.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReminderPostponeDialog::ReminderPostponeDialog(
    Database& database, const QString& who, const QDate& due, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_dtpNewDate(new DatePicker(false, this))
    , m_memNote(new QPlainTextEdit(this))
{
    setObjectName(u"ReminderPostponeDialog"_s);
    setWindowTitle(u"推迟提醒"_s);
    // Today is read once to set the starting date. For example, a due date 10 days ahead starts
    // the box 17 days ahead, while a past or invalid due date starts it at today plus 7.
    const QDate today = m_database.clock().today();
    m_dtpNewDate->setObjectName(u"dtpNewDate"_s);
    // A week on from the due date, or from today for a date already passed.
    m_dtpNewDate->setDate((due.isValid() && due > today ? due : today).addDays(7));
    m_memNote->setObjectName(u"memNote"_s);
    m_memNote->setProperty("imeChinese", true);
    m_memNote->setTabChangesFocus(true);
    m_memNote->setFixedHeight(70);

    auto* form = new QFormLayout;
    form->addRow(u"用户名称："_s, new QLabel(who, this));
    // An invalid due date shows as an empty label.
    form->addRow(u"到期日期："_s, new QLabel(due.toString(u"yyyy-MM-dd"_s), this));
    auto* dateLabel = new QLabel(u"推迟到(&D)："_s, this);
    dateLabel->setBuddy(m_dtpNewDate);
    form->addRow(dateLabel, m_dtpNewDate);
    auto* noteLabel = new QLabel(u"原因(&N)："_s, this);
    noteLabel->setBuddy(m_memNote);
    form->addRow(noteLabel, m_memNote);

    auto* buttons = okCancelButtons(this, u"Button1"_s, u"Button2"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    applyImeToControls(this, m_database.display().imeName);
    m_dtpNewDate->setFocus();
}

QDate ReminderPostponeDialog::newDate() const
{
    return m_dtpNewDate->date();
}

QString ReminderPostponeDialog::note() const
{
    return m_memNote->toPlainText().trimmed();
}

void ReminderPostponeDialog::accept()
{
    // Today itself is accepted; only a date strictly before it is refused.
    if (newDate() < m_database.clock().today()) {
        m_database.prompter().showMessage(u"推迟后的日期不能早于今天！"_s, MessKind::Information);
        m_dtpNewDate->setFocus();
        return;
    }
    // The reason is checked after the date, so the focus goes to the first control at fault. A
    // note made only of blanks is empty after trimming.
    if (note().isEmpty()) {
        m_database.prompter().showMessage(u"请填写推迟的原因！"_s, MessKind::Information);
        m_memNote->setFocus();
        return;
    }
    QDialog::accept();
}
