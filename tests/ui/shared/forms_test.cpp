/*
 * Tests the shared form helpers: filling a combo box from a query, selecting a value in it,
 * switching the result navigation buttons, setting the input method per control, and placing a
 * window on screen. Only filling the pick list uses a database, so only that test runs per engine.
 */
#include "support/testdatabase.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{

class PickLists : public EngineTest
{
};

TEST_P(PickLists, FillPickListFillsTheBoxAndKeepsItOnFailure)
{
    // Besides A and B, the table gets an empty name and a single space under the same type.
    for (const QString& v : {u""_s, u" "_s, u"A"_s, u"B"_s})
        ASSERT_TRUE(database->execSql(
            u"insert into t_code (F_type, F_name) values ('xinghao', :v)"_s, {{u"v"_s, v}}));
    QComboBox box;
    fillPickList(*database,
        u"select distinct F_name from t_code where F_name <> '' and F_type = :k order by F_name"_s,
        {{u"k"_s, u"xinghao"_s}}, &box);
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    // The box ends up with exactly three entries: an empty first one, then A and B.
    EXPECT_EQ(items, (QStringList {QString(), u"A"_s, u"B"_s}));

    // A failing query keeps the three existing entries and shows the failure message.
    fillPickList(*database, u"select F_name from missing_table"_s, {}, &box);
    EXPECT_EQ(box.count(), 3);
    EXPECT_TRUE(prompter.wasShown(u"操作失败，请检查数据连接... "_s));
}

INSTANTIATE_FOR_ENGINES(PickLists);

TEST(selectPickItem, MatchesTrimmedWithoutCaseAndKeepsUnknownValues)
{
    struct Case {
        QStringList items;
        bool editable;
        QString value;
        int index; // expected current index, -1 for none
        QString text; // expected text shown
    };
    // Matching ignores case and surrounding spaces, so " a" picks A. When two items match, the
    // later index wins. An unknown value leaves an editable box at -1 with the text shown, but is
    // appended as item 2 in a fixed box. An empty value picks item 0.
    const QList<Case> cases {
        {{QString(), u"A"_s, u"B"_s}, true, u" a"_s, 1, u"A"_s},
        {{QString(), u"A"_s, u"a "_s}, true, u"A"_s, 2, u"a "_s}, // the last match wins
        {{QString(), u"A"_s}, true, u"Z"_s, -1, u"Z"_s},
        {{QString(), u"A"_s}, false, u"Z"_s, 2, u"Z"_s},
        {{QString(), u"A"_s}, true, QString(), 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        QComboBox box;
        box.setEditable(c.editable);
        box.addItems(c.items);
        // Every case starts at index 1, so each expected index shows that the helper moved or kept
        // it.
        box.setCurrentIndex(1);
        selectPickItem(c.value, &box);
        EXPECT_EQ(box.currentIndex(), c.index);
        EXPECT_EQ(box.currentText(), c.text);
    }
}

// Eight buttons are created. Switching off leaves tbQuery enabled and disables the other seven,
// while switching on enables all eight.
TEST(enableResultButtons, SwitchesTheSevenNamedButtonsOnly)
{
    QWidget window;
    const QStringList names {u"tbFirst"_s, u"tbPrior"_s, u"tbNext"_s, u"tbLast"_s, u"tbPrint"_s, u"tbSet"_s,
        u"tbExpert"_s, u"tbQuery"_s};
    for (const QString& n : names) {
        auto* b = new QToolButton(&window);
        b->setObjectName(n);
    }
    enableResultButtons(&window, false);
    for (const QString& n : names)
        EXPECT_EQ(window.findChild<QToolButton*>(n)->isEnabled(), n == u"tbQuery"_s) << n.toStdString();
    enableResultButtons(&window, true);
    for (const QString& n : names)
        EXPECT_TRUE(window.findChild<QToolButton*>(n)->isEnabled());
}

// Only the line edit marked imeChinese keeps the input method and receives imeName. The unmarked
// edit inside a nested widget loses it, so the helper also reaches grandchildren.
TEST(applyImeToControls, OnlyBoxesMeantForChineseKeepTheInputMethod)
{
    QWidget window;
    auto* name = new QLineEdit(&window);
    name->setProperty("imeChinese", true);
    auto* inner = new QWidget(&window);
    auto* code = new QLineEdit(inner);
    applyImeToControls(&window, u"拼音"_s);
    EXPECT_TRUE(name->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(name->property("imeName").toString(), u"拼音"_s);
    EXPECT_FALSE(code->testAttribute(Qt::WA_InputMethodEnabled));
}

// In both modes the window is at least as wide as the body's 300 minimum and centred within 4
// pixels, by Manhattan distance, of the available area's centre. Mode 0 must also be at least 80%
// of the available width.
TEST(placeWindow, AWindowOpensCentredAtTheSizeItsLayoutAsksFor)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        auto* body = new QWidget;
        body->setMinimumSize(300, 200);
        layout->addWidget(body);
        placeWindow(&window, mode);
        window.show();
        EXPECT_GE(window.width(), 300);
        EXPECT_LE((window.geometry().center() - avail.center()).manhattanLength(), 4);
        if (mode == 0) { // a list takes most of the screen
            EXPECT_GE(window.width(), avail.width() * 8 / 10);
        }
    }
}

} // namespace
