#pragma once

#include "core/reminders.h"

#include <QDate>
#include <QWidget>
#include <optional>

class DataGrid;
class QLabel;
class QSpinBox;
class SqlPagedModel;
class Database;

// One list of the reminder window: its heading with the look-ahead box, and the grid over the
// engine's list of one kind. Overdue rows come first in a strong colour; a row due today is red.
class ReminderPage : public QWidget
{
    Q_OBJECT
public:
    ReminderPage(Database& database, ReminderKind kind, QWidget* parent = nullptr);

    ReminderKind kind() const { return m_kind; }
    DataGrid* grid() const { return m_grid; }
    SqlPagedModel* model() const { return m_model; }
    QSpinBox* lookAheadBox() const { return m_lookAhead; }

    // The kind's names: tab text, grid layout key, export title and report template.
    QString tabText() const;
    QString layoutKey() const;
    QString exportTitle() const;
    QString templateName() const;

    // The grid's columns: the stored layout of the key, dates shown as stored.
    void loadLayout();
    // Runs the list for today with the look-ahead of the box, the overdue rows first when asked.
    bool run(const QDate& today, bool withOverdue);
    // Rows once the list is loaded.
    int rowCount() const;

    // The reminded row under the cursor.
    struct Reminder {
        qint64 id = 0; // the customer's or the repair record's F_ID
        qint64 clientId = 0;
        int version = 0;
        QDate due;
        int days = 0; // negative: overdue
        QString name; // the customer, and the machine for a repair record
    };
    std::optional<Reminder> currentReminder() const;

Q_SIGNALS:
    // The look-ahead box changed (not while the window sets it).
    void lookAheadChanged();

private:
    std::optional<std::pair<QColor, QColor>> rowColours(int row) const;

    Database& m_database;
    ReminderKind m_kind;
    QLabel* m_heading;
    QSpinBox* m_lookAhead;
    DataGrid* m_grid;
    SqlPagedModel* m_model;
};
