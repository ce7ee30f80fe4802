#pragma once

#include "core/clientlist.h"
#include "core/reminders.h"

#include <QDate>
#include <QString>

// The pieces the reminder lists, counts, calendar and actions share. Not for other callers.

// A day as bound into a due-date bound (see reminders.cpp).
QString dueDayText(const QDate& day);

// " from ... where ..." of one kind's reminded rows (aliases c for the customer, wx for the repair
// record) whose due day lies in [from, until): contract on, customer present and not stopped.
// Binds :dueFrom and :dueUntil.
SqlStatement reminderSource(ReminderKind kind, const QDate& from, const QDate& until);

// The F_ID of the customer of the repair record under the alias.
QString repairClientKey(const QString& alias);
