#pragma once

#include <QDateTime>

// "Now" for the whole program. Every date that goes into SQL or onto the screen as today comes
// from here, so tests can set the day and the time.
class Clock
{
public:
    QDateTime now() const { return m_fixed.isValid() ? m_fixed : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }

    void setNow(const QDateTime& fixed) { m_fixed = fixed; }
    void useSystemTime() { m_fixed = QDateTime(); }

private:
    QDateTime m_fixed;
};
