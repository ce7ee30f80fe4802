/*
 * Lists the given operator names so that one can be chosen; the caller reads chosenName after the
 * dialog is accepted with 确定 or by activating a row.
 */
#include "ui/operators/permissionsourcedialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PermissionSourceDialog::PermissionSourceDialog(const QStringList& operatorNames, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(u"PermissionSourceDialog"_s);
    setWindowTitle(u"复制权限自"_s);

    m_list = new QListWidget(this);
    m_list->setObjectName(u"lstOperators"_s);
    m_list->addItems(operatorNames);
    // The first name starts out current; with no names there is no row, and chosenName returns an
    // empty string.
    m_list->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btnOk"_s);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole)->setObjectName(u"btnCancel"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click or Enter on a name accepts the dialog at once.
    connect(m_list, &QListWidget::itemActivated, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"用哪个操作员的权限替换当前勾选的权限："_s, this));
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    m_list->setFocus();
}

QString PermissionSourceDialog::chosenName() const
{
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->text() : QString();
}
