/*
 * Edits a periodic maintenance contract as a tick plus three fields. setValues loads the values
 * and records them as the baseline, and m_settingValues is set meanwhile so nothing is recomputed
 * and edited is not emitted. Afterwards a change of the period or of the first date computes the
 * next date with the Setup's rule, and every field change emits edited. isEdited compares the
 * boxes with the baseline; it counts the next date only when it differs from the one last set by
 * setValues or recompute.
 */
#include "ui/shared/maintenancepanel.h"

#include "core/clientsave.h"
#include "core/clock.h"
#include "ui/shared/inputboxes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

MaintenancePanel::MaintenancePanel(const Clock& clock, const Setup& setup, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_rule(setup.nextDate)
{
    m_checkBox = new QCheckBox(u"周期维护否"_s);
    m_checkBox->setObjectName(u"cbWH"_s);
    m_fields = new QWidget;
    m_fields->setObjectName(setup.panelName);
    m_period = new NumberEdit;
    m_period->setObjectName(u"rceWHdate"_s);
    m_period->setMaximumWidth(80);
    m_first = new DatePicker(false);
    m_first->setObjectName(u"dtpWHbeginDate"_s);
    m_next = new DatePicker(false);
    m_next->setObjectName(u"dtpWHendDate"_s);

    auto* fieldRow = new QHBoxLayout(m_fields);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->addWidget(new QLabel(u"维护周期"_s));
    fieldRow->addWidget(m_period);
    fieldRow->addWidget(new QLabel(u"天"_s));
    fieldRow->addSpacing(setup.fieldGap);
    fieldRow->addWidget(new QLabel(u"首次维护日期"_s));
    fieldRow->addWidget(m_first);
    fieldRow->addSpacing(setup.fieldGap);
    fieldRow->addWidget(new QLabel(u"下次维护日期"_s));
    fieldRow->addWidget(m_next);
    fieldRow->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_checkBox, 0, Qt::AlignTop);
    if (setup.checkBoxGap > 0)
        row->addSpacing(setup.checkBoxGap);
    row->addWidget(m_fields, 1, Qt::AlignTop);

    // setChecked emits toggled only when the tick changes, so setValues also sets the fields'
    // visibility itself.
    connect(m_checkBox, &QCheckBox::toggled, m_fields, &QWidget::setVisible);
    connect(m_period, &NumberEdit::valueChanged, this, &MaintenancePanel::recompute);
    connect(m_first, &QDateEdit::dateChanged, this, &MaintenancePanel::recompute);
    // With this connection, a next date typed by hand is replaced at once whenever the rule gives
    // a different valid date.
    if (setup.recomputeTypedNextDate)
        connect(m_next, &QDateEdit::dateChanged, this, &MaintenancePanel::recompute);
    // Loading through setValues sets m_settingValues, so only the operator's changes emit edited.
    auto changed = [this] {
        if (!m_settingValues)
            Q_EMIT edited();
    };
    connect(m_checkBox, &QCheckBox::toggled, this, changed);
    connect(m_period, &NumberEdit::valueChanged, this, changed);
    connect(m_first, &QDateEdit::dateChanged, this, changed);
    connect(m_next, &QDateEdit::dateChanged, this, changed);
}

bool MaintenancePanel::isChecked() const
{
    return m_checkBox->isChecked();
}

int MaintenancePanel::periodDays() const
{
    return wholeDays(m_period->value());
}

QDate MaintenancePanel::firstDate() const
{
    return m_first->date();
}

QDate MaintenancePanel::nextDate() const
{
    return m_next->date();
}

void MaintenancePanel::setValues(bool checked, double period, const QDate& first, const QDate& next)
{
    m_settingValues = true;
    m_checkBox->setChecked(checked);
    m_fields->setVisible(checked);
    m_period->setValue(period);
    m_first->setDate(first);
    m_next->setDate(next);
    m_settingValues = false;
    // The baseline is read back from the boxes, not taken from the arguments, so whatever the
    // boxes do to a value does not count as an edit.
    m_loadedChecked = isChecked();
    m_loadedPeriod = periodDays();
    m_loadedFirst = firstDate();
    m_shownNext = nextDate();
}

void MaintenancePanel::recompute()
{
    // Without a rule the next date is never computed and stays as loaded or typed.
    if (m_settingValues || !m_rule)
        return;
    const QDate next = m_rule(m_first->date(), periodDays(), m_clock.today());
    // m_shownNext is set before setDate because setDate emits edited; a handler that calls
    // isEdited then already sees the computed date as no change.
    if (next.isValid() && next != m_next->date()) {
        m_shownNext = next;
        m_next->setDate(next);
    }
}

bool MaintenancePanel::isEdited() const
{
    // A changed tick counts even when it is now off: loaded ticked and now unticked is an edit.
    if (isChecked() != m_loadedChecked)
        return true;
    // Without the tick the hidden fields are not stored.
    return isChecked()
        && (periodDays() != m_loadedPeriod || firstDate() != m_loadedFirst || nextDate() != m_shownNext);
}
