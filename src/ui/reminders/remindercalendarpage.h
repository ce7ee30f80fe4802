#pragma once

#include <QDate>
#include <QWidget>

class Database;
class QLabel;
class QTableWidget;
class ReminderCalendar;

// The reminder window's third page: the month calendar of due work and, beside it, the customers
// and repair records due on the day clicked (a past day: those still overdue from it).
class ReminderCalendarPage : public QWidget
{
    Q_OBJECT
public:
    explicit ReminderCalendarPage(Database& database, QWidget* parent = nullptr);

    ReminderCalendar* calendar() const { return m_calendar; }
    QTableWidget* dayList() const { return m_dayList; }

    // Reads the counts of the month shown and the list of the day selected again.
    void refresh();
    // Lists the rows due on the day.
    void showDay(const QDate& date);

    // The most rows listed of one kind for a day.
    static constexpr int DayRowLimit = 500;

Q_SIGNALS:
    // A row of the day list was opened (double click or Enter): the customer's F_ID.
    void clientRequested(qint64 clientId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadMonth(int year, int month);
    int addDayRows(int kind, const QDate& date);
    void openRow(int row);

    Database& m_database;
    ReminderCalendar* m_calendar;
    QLabel* m_dayHeading;
    QTableWidget* m_dayList;
    bool m_started = false;
};
