#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

class Clock;
class DatePicker;
class NumberEdit;
class QCheckBox;

// A periodic maintenance contract as the editors show it: the check box "周期维护否" and, while it
// is ticked, the period in days, the first and the next maintenance date. A change of the period or
// of the first date moves the next date on by the editor's rule.
class MaintenancePanel : public QWidget
{
    Q_OBJECT
public:
    // The next maintenance date from the first date, the period in whole days and today; an invalid
    // date leaves the next date as it is.
    using NextDateRule = QDate (*)(const QDate& first, int periodDays, const QDate& today);

    // What differs between the editors.
    struct Setup {
        QString panelName; // object name of the part shown while ticked (stored layouts know it)
        NextDateRule nextDate = nullptr;
        bool recomputeTypedNextDate = false; // a next date typed by hand is computed again at once
        int checkBoxGap = 0; // space between the check box and the fields
        int fieldGap = 12; // space between the period and each date
    };

    MaintenancePanel(const Clock& clock, const Setup& setup, QWidget* parent = nullptr);

    bool isChecked() const;
    // The period as typed, in whole days.
    int periodDays() const;
    QDate firstDate() const;
    QDate nextDate() const;
    // Shows the values as given, without recomputing (a load keeps the stored next date), and the
    // fields only while ticked. These are the values the operator starts from.
    void setValues(bool checked, double period, const QDate& first, const QDate& next);
    void recompute();
    // Whether the operator changed the maintenance since setValues: the tick, the period or the first
    // date, or typed a next date. A next date only recomputed for display is no change: an editor
    // stores a new due date only when this is true.
    bool isEdited() const;

Q_SIGNALS:
    // The operator changed a field (not setValues).
    void edited();

private:
    const Clock& m_clock;
    NextDateRule m_rule;
    bool m_settingValues = false;
    bool m_loadedChecked = false;
    int m_loadedPeriod = 0;
    QDate m_loadedFirst;
    QDate m_shownNext; // the next date as last set by setValues or recompute
    QCheckBox* m_checkBox;
    QWidget* m_fields;
    NumberEdit* m_period;
    DatePicker* m_first;
    DatePicker* m_next;
};
