#include "core/formats.h"
#include "ui/shared/inputboxes.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// The line edit inside a date box.
QLineEdit* editorOf(DatePicker& box)
{
    return box.findChild<QLineEdit*>();
}

TEST(DatePicker, AWholeDateTypedOverTheSelectionIsTaken)
{
    struct Case {
        const char* typed;
        QDate date; // the box's date after leaving it
    };
    const QDate before(2026, 12, 12);
    const Case cases[] = {
        {"2025-06-15", QDate(2025, 6, 15)},
        {"20250615", QDate(2025, 6, 15)},
        {"2025/6/5", QDate(2025, 6, 5)},
        {"2024-02-29", QDate(2024, 2, 29)},
        // Impossible dates are refused: the box keeps the date it had.
        {"2025-02-30", before},
        {"20251301", before},
    };
    DatePicker box(false);
    box.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        box.setDate(before);
        box.setFocus();
        editorOf(box)->selectAll();
        QTest::keyClicks(&box, QString::fromLatin1(c.typed));
        box.interpretText();
        EXPECT_EQ(box.date(), c.date);
        EXPECT_EQ(box.text(), c.date.toString(u"yyyy-MM-dd"_s));
    }
}

TEST(DatePicker, ImpossibleDateShowsRedWhileTyped)
{
    DatePicker box(false);
    box.show();
    box.setDate(QDate(2026, 12, 12));
    box.setFocus();
    editorOf(box)->selectAll();
    QTest::keyClicks(&box, u"2025-02-30"_s);
    EXPECT_EQ(editorOf(box)->palette().color(QPalette::Text), QColor(Qt::red));
    QTest::keyClick(&box, Qt::Key_Return); // finished: refused, the old date is back
    EXPECT_EQ(box.date(), QDate(2026, 12, 12));
    EXPECT_NE(editorOf(box)->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST(DatePicker, NoDateShowsNothingUntilADateIsTyped)
{
    const QDate today(2026, 12, 12);
    DatePicker box(true);
    box.show();
    box.setStoredDate(noDate(), today);
    EXPECT_FALSE(box.isChecked());
    EXPECT_FALSE(box.storedDate().isValid());
    EXPECT_EQ(editorOf(box)->palette().color(QPalette::Text).alpha(), 0) << "no date reads as none";

    // Typing today's date sets it although the date itself does not change.
    box.setFocus();
    editorOf(box)->selectAll();
    QTest::keyClicks(&box, u"2026-12-12"_s);
    box.interpretText();
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(box.storedDate(), today);
    EXPECT_NE(editorOf(box)->palette().color(QPalette::Text).alpha(), 0);
}

} // namespace
