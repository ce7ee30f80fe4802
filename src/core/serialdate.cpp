#include "core/workbook.h"

#include <cmath>

QDateTime serialToDateTime(double serial)
{
    // Day 1 is 1900-01-01; the 1900 system counts a 29 February 1900 that never was, so from day 61
    // on the days are one fewer than they look.
    double days = std::floor(serial);
    if (days >= 61)
        days -= 1;
    const QDate date = QDate(1899, 12, 31).addDays(qint64(days));
    const qint64 ms = std::llround((serial - std::floor(serial)) * 86400000.0);
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}
