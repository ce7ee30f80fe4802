/*
 * Paints a month calendar whose days with due work show their counts. setDays keeps only the days
 * with a nonzero client or repair count and records today. paintCell paints the days it kept and
 * leaves every other day to the standard cell. day() gives zero counts for a date that was not
 * kept.
 */
#include "ui/reminders/remindercalendar.h"

#include <QPainter>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

ReminderCalendar::ReminderCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setObjectName(u"calDue"_s);
    setGridVisible(true);
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Month and day names as the operators read them, whatever the desktop's language.
    setLocale(QLocale(QLocale::Chinese, QLocale::China));
    setFirstDayOfWeek(Qt::Monday);
    setMinimumSize(420, 300);
}

void ReminderCalendar::setDays(const QList<ReminderDay>& days, const QDate& today)
{
    m_today = today;
    // The old days are cleared first, so a month switched to keeps none of the previous month's
    // counts, even when the new list is empty.
    m_days.clear();
    for (const ReminderDay& d : days)
        if (d.clients > 0 || d.repairs > 0)
            m_days.insert(d.date, d);
    // updateCells repaints every cell from the new counts and the new today.
    updateCells();
}

ReminderDay ReminderCalendar::day(const QDate& date) const
{
    // value() gives a default ReminderDay for a date that was not kept. The date is set
    // afterwards, so the caller gets its own date back even then.
    ReminderDay d = m_days.value(date);
    d.date = date;
    return d;
}

QString ReminderCalendar::countText(const ReminderDay& day)
{
    QStringList parts;
    if (day.clients > 0)
        parts << u"客"_s % QString::number(day.clients);
    if (day.repairs > 0)
        parts << u"修"_s % QString::number(day.repairs);
    // Two customers and no repairs give "客2". A single space separates the parts only when both
    // are present.
    return parts.join(u' ');
}

void ReminderCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const
{
    const auto found = m_days.constFind(date);
    if (found == m_days.constEnd()) {
        QCalendarWidget::paintCell(painter, rect, date);
        return;
    }
    // A day with due work: its number at the top, the counts below it; past days in red, since what
    // they count is overdue.
    painter->save();
    const bool selected = date == selectedDate();
    painter->fillRect(rect, selected ? palette().highlight() : QBrush(QColor(255, 244, 214)));
    QFont font = painter->font();
    painter->setPen(selected ? palette().highlightedText().color() : palette().text().color());
    // The day number goes in the upper half, because the rect's bottom is pulled up by half its
    // height. The count text below uses the lower half.
    painter->drawText(
        rect.adjusted(2, 1, -2, -rect.height() / 2), Qt::AlignCenter, QString::number(date.day()));
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    painter->setFont(font);
    if (!selected)
        painter->setPen(date < m_today ? QColor(176, 0, 0) : QColor(0, 90, 160));
    // The counts are drawn bold at 85% of the font size. A selected cell keeps the
    // highlighted-text pen set above instead of the red or blue pen.
    painter->drawText(rect.adjusted(1, rect.height() / 2, -1, -1), Qt::AlignCenter, countText(*found));
    painter->restore();
}
