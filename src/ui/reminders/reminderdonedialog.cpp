/*
 * Asks who did a maintenance visit and for an optional note, showing the customer, the listed due
 * date and today's date from the program's clock. The caller reads technician() and note() after
 * the dialog is accepted. accept keeps the dialog open while the technician box is blank.
 */
#include "ui/reminders/reminderdonedialog.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "ui/clients/codepickdialog.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReminderDoneDialog::ReminderDoneDialog(
    Database& database, const QString& who, const QDate& due, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_cbbFWname(new QComboBox(this))
    , m_memNote(new QPlainTextEdit(this))
{
    setObjectName(u"ReminderDoneDialog"_s);
    setWindowTitle(u"已处理"_s);
    m_cbbFWname->setObjectName(u"cbbFWname"_s);
    m_cbbFWname->setEditable(true);
    // With NoInsert, a name typed that is not in the list stays as the box's text without being
    // added to the list. technician() reads the text either way.
    m_cbbFWname->setInsertPolicy(QComboBox::NoInsert);
    m_cbbFWname->setProperty("imeChinese", true);
    // The technicians the repair editor offers.
    fillPickList(m_database, pickListStatement(), {{u"key"_s, u"fwname"_s}}, m_cbbFWname);
    // The box starts on the first technician listed. An empty list leaves it blank, and accept
    // then refuses.
    m_cbbFWname->setCurrentIndex(0);
    m_memNote->setObjectName(u"memNote"_s);
    m_memNote->setProperty("imeChinese", true);
    m_memNote->setTabChangesFocus(true);
    m_memNote->setFixedHeight(70);

    auto* form = new QFormLayout;
    form->addRow(u"用户名称："_s, new QLabel(who, this));
    form->addRow(u"到期日期："_s, new QLabel(due.toString(u"yyyy-MM-dd"_s), this));
    form->addRow(u"维护日期："_s, new QLabel(m_database.clock().today().toString(u"yyyy-MM-dd"_s), this));
    auto* technicianLabel = new QLabel(u"维修人员(&W)："_s, this);
    technicianLabel->setBuddy(m_cbbFWname);
    form->addRow(technicianLabel, m_cbbFWname);
    auto* noteLabel = new QLabel(u"备注(&N)："_s, this);
    noteLabel->setBuddy(m_memNote);
    form->addRow(noteLabel, m_memNote);

    auto* buttons = okCancelButtons(this, u"Button1"_s, u"Button2"_s);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(u"记录本次维护（维修记录，今天的日期），并把到期日期顺延一个周期。"_s, this));
    layout->addLayout(form);
    layout->addWidget(buttons);
    applyImeToControls(this, m_database.display().imeName);
    m_cbbFWname->setFocus();
}

QString ReminderDoneDialog::technician() const
{
    // The text is trimmed, so a name made only of spaces counts as empty in accept.
    return m_cbbFWname->currentText().trimmed();
}

QString ReminderDoneDialog::note() const
{
    return m_memNote->toPlainText().trimmed();
}

void ReminderDoneDialog::accept()
{
    // An empty technician keeps the dialog open and puts the focus back on the box, instead of
    // closing the dialog.
    if (technician().isEmpty()) {
        m_database.prompter().showMessage(u"请选择维修人员！"_s, MessKind::Information);
        m_cbbFWname->setFocus();
        return;
    }
    QDialog::accept();
}
