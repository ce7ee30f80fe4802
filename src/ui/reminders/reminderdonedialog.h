#pragma once

#include <QDate>
#include <QDialog>

class Database;
class QComboBox;
class QPlainTextEdit;

// "已处理": who did the maintenance visit, and a note. The reminder window records the visit with
// what the operator chose; this dialog only asks.
class ReminderDoneDialog : public QDialog
{
    Q_OBJECT
public:
    // who: the customer (and machine) reminded; due: its due date as listed.
    ReminderDoneDialog(Database& database, const QString& who, const QDate& due, QWidget* parent = nullptr);

    QString technician() const;
    QString note() const;

    // 确定 only with a technician.
    void accept() override;

private:
    Database& m_database;
    QComboBox* m_cbbFWname;
    QPlainTextEdit* m_memNote;
};
