#pragma once

#include <QDate>
#include <QDialog>

class Database;
class DatePicker;
class QPlainTextEdit;

// "推迟…": the new due date (today or later) and why. The reminder window moves the date with what
// the operator chose; this dialog only asks.
class ReminderPostponeDialog : public QDialog
{
    Q_OBJECT
public:
    ReminderPostponeDialog(
        Database& database, const QString& who, const QDate& due, QWidget* parent = nullptr);

    QDate newDate() const;
    QString note() const;

    // 确定 only with a date not before today and a note.
    void accept() override;

private:
    Database& m_database;
    DatePicker* m_dtpNewDate;
    QPlainTextEdit* m_memNote;
};
