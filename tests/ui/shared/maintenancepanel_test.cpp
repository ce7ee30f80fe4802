/*
 * Checks the maintenance panel, whose tick box shows or hides its fields and whose next date is
 * derived from the period and the first date through the nextDate rule given in its setup. The
 * Panel fixture pins the clock to 2024-03-05 09:00 and finds the child widgets by object name, so
 * renaming any of them leaves a null pointer that the first test's assertion catches.
 */
#include "core/clientsave.h"
#include "core/clock.h"
#include "ui/shared/inputboxes.h"
#include "ui/shared/maintenancepanel.h"

#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

const QDate today(2024, 3, 5);

struct Panel {
    // recomputeTypedNextDate decides whether a date typed into the next-date box is overwritten by
    // the rule at once.
    explicit Panel(bool recomputeTypedNextDate)
    {
        clock.setNow(QDateTime(today, QTime(9, 0)));
        MaintenancePanel::Setup setup;
        setup.panelName = u"pWH"_s;
        setup.nextDate = nextMaintenanceDate;
        setup.recomputeTypedNextDate = recomputeTypedNextDate;
        panel = std::make_unique<MaintenancePanel>(clock, setup);
        tick = panel->findChild<QCheckBox*>(u"cbWH"_s);
        fields = panel->findChild<QWidget*>(u"pWH"_s);
        period = panel->findChild<NumberEdit*>(u"rceWHdate"_s);
        first = panel->findChild<DatePicker*>(u"dtpWHbeginDate"_s);
        next = panel->findChild<DatePicker*>(u"dtpWHendDate"_s);
    }

    Clock clock;
    std::unique_ptr<MaintenancePanel> panel;
    QCheckBox* tick;
    QWidget* fields;
    NumberEdit* period;
    DatePicker* first;
    DatePicker* next;
};

TEST(MaintenancePanel, SetValuesKeepsTheGivenNextDateAndShowsTheFieldsOnlyWhileTicked)
{
    Panel p(true);
    ASSERT_TRUE(p.tick && p.fields && p.period && p.first && p.next);
    p.panel->setValues(true, 29.5, QDate(2024, 1, 1), QDate(2024, 2, 2));
    EXPECT_TRUE(p.panel->isChecked());
    EXPECT_TRUE(p.fields->isVisibleTo(p.panel.get()));
    // 29.5 days comes back as 30, so the period is rounded to whole days.
    EXPECT_EQ(p.panel->periodDays(), 30);
    EXPECT_EQ(p.panel->firstDate(), QDate(2024, 1, 1));
    EXPECT_EQ(p.panel->nextDate(), QDate(2024, 2, 2)); // as stored, though the rule says otherwise

    p.tick->setChecked(false);
    EXPECT_FALSE(p.fields->isVisibleTo(p.panel.get()));
    p.panel->setValues(false, 0, today, today);
    EXPECT_FALSE(p.fields->isVisibleTo(p.panel.get()));
    p.tick->setChecked(true);
    EXPECT_TRUE(p.fields->isVisibleTo(p.panel.get()));
}

TEST(MaintenancePanel, PeriodAndFirstDateMoveTheNextDateOnATypedOneOnlyWhenTheEditorAsks)
{
    for (const bool recomputeTyped : {false, true}) {
        SCOPED_TRACE(recomputeTyped);
        Panel p(recomputeTyped);
        p.panel->setValues(true, 0, QDate(2024, 1, 1), QDate(2030, 1, 1));
        p.first->setDate(QDate(2023, 12, 1)); // no period: the next date is left as it was
        EXPECT_EQ(p.panel->nextDate(), QDate(2030, 1, 1));
        p.period->setValue(30);
        // The expected dates fit stepping the first date by the period until it reaches today or
        // later: 2023-12-01 plus 4 × 30 days is 2024-03-30, and 2024-01-01 plus 3 × 30 days is
        // 2024-03-31.
        EXPECT_EQ(p.panel->nextDate(), QDate(2024, 3, 30));
        p.first->setDate(QDate(2024, 1, 1));
        EXPECT_EQ(p.panel->nextDate(), QDate(2024, 3, 31));

        p.next->setDate(QDate(2024, 5, 5));
        EXPECT_EQ(p.panel->nextDate(), recomputeTyped ? QDate(2024, 3, 31) : QDate(2024, 5, 5));
    }
}

} // namespace
