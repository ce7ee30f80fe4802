/*
 * Pairs a calendar of monthly due counts with a table of the work due on the selected day. The
 * first refresh moves the calendar to today; every refresh then reloads the shown month and the
 * selected day. Turning the month reloads its counts, and selecting a day lists it again. Each
 * listed row keeps the customer's id in its first cell, and a double click or Enter sends that id
 * out through clientRequested.
 */
#include "ui/reminders/remindercalendarpage.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/reminders.h"
#include "grids/pagedstatement.h"
#include "ui/reminders/remindercalendar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// These are the headers of the day list. The last column, 天数, holds the day's offset from today.
const QStringList dayColumns {u"类别"_s, u"合同编号"_s, u"用户名称"_s, u"手机"_s, u"主机型号"_s, u"天数"_s};

} // namespace

ReminderCalendarPage::ReminderCalendarPage(Database& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_calendar(new ReminderCalendar(this))
    , m_dayHeading(new QLabel(this))
    , m_dayList(new QTableWidget(0, dayColumns.size(), this))
{
    setObjectName(u"TabSheet3"_s);
    m_dayHeading->setObjectName(u"lblDay"_s);
    m_dayList->setObjectName(u"lvDay"_s);
    m_dayList->setHorizontalHeaderLabels(dayColumns);
    m_dayList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dayList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dayList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dayList->verticalHeader()->hide();
    m_dayList->horizontalHeader()->setStretchLastSection(true);
    m_dayList->setColumnWidth(0, 50);
    m_dayList->setColumnWidth(2, 160);
    // The filter lets Enter open the current row, as a double click does.
    m_dayList->installEventFilter(this);

    auto* side = new QVBoxLayout;
    side->addWidget(m_dayHeading);
    side->addWidget(m_dayList, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_calendar, 3);
    layout->addLayout(side, 4);

    // currentPageChanged passes the year and month shown, which are exactly loadMonth's
    // parameters.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &ReminderCalendarPage::loadMonth);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
        [this] { showDay(m_calendar->selectedDate()); });
    connect(m_dayList, &QTableWidget::cellDoubleClicked, this, &ReminderCalendarPage::openRow);
}

void ReminderCalendarPage::refresh()
{
    const QDate today = m_database.clock().today();
    if (!m_started) {
        m_started = true;
        // The calendar is blocked so that setting the date and page here does not also fire
        // loadMonth and showDay. The two calls below do that work once.
        const QSignalBlocker block(m_calendar);
        m_calendar->setSelectedDate(today);
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    loadMonth(m_calendar->yearShown(), m_calendar->monthShown());
    showDay(m_calendar->selectedDate());
}

void ReminderCalendarPage::loadMonth(int year, int month)
{
    QList<ReminderDay> days;
    QString error;
    // On failure the error is logged and shown. The calendar is still given whatever days holds,
    // so the previous month's counts do not stay on screen.
    if (!reminderCalendar(m_database, year, month, days, &error)) {
        qWarning("reminder calendar failed: %s", qPrintable(error));
        m_database.prompter().showMessage(DbMessages::openFailed(), MessKind::Error);
    }
    m_calendar->setDays(days, m_database.clock().today());
}

void ReminderCalendarPage::showDay(const QDate& date)
{
    // The table is emptied first because both kinds add rows to it, customers first and then
    // repairs.
    m_dayList->setRowCount(0);
    const int clients = addDayRows(static_cast<int>(ReminderKind::Client), date);
    const int repairs = addDayRows(static_cast<int>(ReminderKind::Repair), date);
    const bool past = date < m_database.clock().today();
    // The heading's wording depends on whether the day is before today: overdue for a past day,
    // due otherwise. It is followed by the two counts.
    m_dayHeading->setText(date.toString(u"yyyy-MM-dd"_s) % (past ? u" 逾期未处理："_s : u" 到期："_s)
        % u"客户 "_s % QString::number(clients) % u"，维修 "_s % QString::number(repairs));
    // The cursor is put on the first row so that Enter opens it straight away.
    if (m_dayList->rowCount() > 0)
        m_dayList->setCurrentCell(0, 1);
}

// The rows of one kind due on the day, from the engine's list of the kind; gives how many.
int ReminderCalendarPage::addDayRows(int kindValue, const QDate& date)
{
    const auto kind = static_cast<ReminderKind>(kindValue);
    // This is the offset from today to the date. For example, a day three days back gives -3,
    // which shows in the 天数 column and turns the row red.
    const qint64 offset = m_database.clock().today().daysTo(date);
    // The list as it would stand on that day, cut to the day itself: a past day's rows are those
    // whose due date is still that day, i.e. still overdue.
    const SqlStatement list = reminderListStatement(kind, ReminderRange::Due, date, 1, m_database.dialect());
    // The statement's own order by is split off, so the outer select can apply it after the body
    // is wrapped as a derived table.
    const auto [body, order] = splitOwnOrder(list.sql);
    // F_num = 0 keeps only the rows due on the date itself, out of a list built for that date with
    // a look-ahead of 1.
    const QString sql = u"select * from ("_s % body % u") qb_due where qb_due.F_num = 0"_s
        % (order.isEmpty() ? QString() : u" order by "_s % order);
    QSqlQuery query;
    // If the query fails, nothing is listed for this kind and it counts zero.
    if (!m_database.openQuery(query, sql, list.params))
        return 0;
    int count = 0;
    const bool client = kind == ReminderKind::Client;
    while (query.next()) {
        ++count;
        // Rows past DayRowLimit are still counted. The heading therefore shows the full number
        // while the table holds at most 500 rows of each kind.
        if (count > DayRowLimit)
            continue; // counted, not listed
        const int row = m_dayList->rowCount();
        m_dayList->insertRow(row);
        const QStringList texts {client ? u"客户"_s : u"维修"_s, query.value(u"F_code"_s).toString(),
            query.value(u"F_name"_s).toString(), query.value(u"F_handPhone"_s).toString(),
            query.value(u"F_xingHao"_s).toString(), QString::number(offset)};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // The customer's F_clientID rides on the first cell only, and openRow reads it back
            // from there.
            if (c == 0)
                item->setData(Qt::UserRole, query.value(u"F_clientID"_s).toLongLong());
            if (offset < 0)
                item->setForeground(QColor(178, 34, 34));
            m_dayList->setItem(row, c, item);
        }
    }
    return count;
}

void ReminderCalendarPage::openRow(int row)
{
    // A row with no item in column 0 emits nothing.
    if (const QTableWidgetItem* item = m_dayList->item(row, 0))
        Q_EMIT clientRequested(item->data(Qt::UserRole).toLongLong());
}

bool ReminderCalendarPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_dayList && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter is handled only when there is a current row. Otherwise the key goes on to the
        // table's own handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_dayList->currentRow() >= 0) {
            openRow(m_dayList->currentRow());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
