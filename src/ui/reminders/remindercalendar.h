#pragma once

#include "core/reminders.h"

#include <QCalendarWidget>
#include <QHash>

// A month calendar of due maintenance: each day shows how many customers ("客") and repair records
// ("修") fall due on it (past days: what is still overdue from them). The window fills the counts
// whenever the month shown changes.
class ReminderCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit ReminderCalendar(QWidget* parent = nullptr);

    // The counts of the month shown; today (the program's clock) marks the overdue days.
    void setDays(const QList<ReminderDay>& days, const QDate& today);
    // The counts of a day (zero for a day of another month or without due work).
    ReminderDay day(const QDate& date) const;
    // The text painted in a day's cell under its number, e.g. "客2 修1"; empty without due work.
    static QString countText(const ReminderDay& day);

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override;

private:
    QHash<QDate, ReminderDay> m_days;
    QDate m_today;
};
