/*
 * A prompt dialog for one line of text. askColumnValue shows it over the active window through the
 * database's prompter and returns what was typed.
 */
#include "grids/columnvaluedialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/gridservices.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ColumnValueDialog::ColumnValueDialog(QWidget* parent)
    : QDialog(parent)
    , lblPrompt(new QLabel(u"请输入要填写的字段值："_s, this))
    , edtValue(new QLineEdit(this))
    , btnOK(new QPushButton(u"确定"_s, this))
    , btnCancel(new QPushButton(u"取消"_s, this))
{
    setObjectName(u"ColumnValueDialog"_s);
    setWindowTitle(u"批量修改当前列"_s);
    lblPrompt->setObjectName(u"lblPrompt"_s);
    edtValue->setObjectName(u"edtValue"_s);
    btnOK->setObjectName(u"btnOK"_s);
    btnCancel->setObjectName(u"btnCancel"_s);
    lblPrompt->setBuddy(edtValue);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrompt);
    layout->addWidget(edtValue);
    layout->addLayout(buttons);
    btnOK->setDefault(true);
    edtValue->setFocus();

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString ColumnValueDialog::value() const
{
    return edtValue->text();
}

// Gives an empty string when the dialog is cancelled, the same result as accepting an empty field.
QString askColumnValue(Database& database)
{
    ColumnValueDialog dlg(QApplication::activeWindow());
    if (database.prompter().execDialog(dlg) != QDialog::Accepted)
        return {};
    return dlg.value();
}
