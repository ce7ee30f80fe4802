/*
 * Checks the grid's dialogs without opening a database: the column chooser, the sort dialog's
 * double-click cycle and move buttons, the sort text that arrangeRows builds, and the column-value
 * prompt. Dialogs reached through the grid services go to the ScriptedPrompter, whose answerDialog
 * callback drives the dialog and returns its result; SortDialog is also built directly. The
 * helpers find buttons by their text and imitate a person's double click.
 */
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "grids/columnchooserdialog.h"
#include "grids/columnvaluedialog.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sortdialog.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

GridColumn column(const QString& field, const QString& caption, bool visible = true)
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.visible = visible;
    return c;
}

// Returns the first button whose text matches exactly; if there is none, the test is marked failed
// and nullptr comes back, which press then skips.
QPushButton* button(QDialog& d, const QString& text)
{
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

void press(QDialog& d, const QString& text)
{
    if (QPushButton* b = button(d, text))
        QTest::mouseClick(b, Qt::LeftButton);
}

void doubleClickRow(QTableWidget* table, int row)
{
    // A person's double click: press, release, the double click, release (QTest's double click alone
    // sends only the middle event).
    const QPoint at = table->visualItemRect(table->item(row, 1)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, at);
}

// Joins each row's title and direction with a slash, so a row without a direction reads like 编号/.
QStringList tableRows(const SortDialog& d)
{
    QStringList lines;
    for (int r = 0; r < d.rowCount(); ++r)
        lines << d.title(r) % u'/' % d.direction(r);
    return lines;
}

// The dialogs need only the prompter of the data module; no database is opened.
class GridDialogs : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the temporary folder exists before the ini path
    // is taken from it, and the prompter and clock exist before the Database that receives them.
    GridDialogs()
        : ini(home.filePath(u"config.ini"_s))
        , database(ini, prompter, clock)
    {
        // The second column starts hidden; the chooser test expects it as the unticked row.
        grid.setColumns({column(u"F_code"_s, u"编号"_s), column(u"F_Name"_s, u"名称"_s, false),
            column(u"F_price"_s, u"单价"_s)});
    }

    QTemporaryDir home;
    AppIni ini;
    ScriptedPrompter prompter;
    Clock clock;
    Database database;
    DataGrid grid;
};

TEST_F(GridDialogs, ChooserShowsEveryColumnTickedWhenVisible)
{
    int result = -1;
    prompter.answerDialog([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), u"ColumnChooserDialog"_s);
        EXPECT_EQ(d.windowTitle(), u"字段列表"_s);
        auto* list = d.findChild<QListWidget*>(u"lstFields"_s);
        EXPECT_TRUE(list);
        if (!list)
            return 0;
        QStringList lines;
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text() % (list->item(i)->checkState() == Qt::Checked ? u"+"_s : u"-"_s);
        EXPECT_EQ(lines, (QStringList {u"编号+"_s, u"名称-"_s, u"单价+"_s}));
        // Ticking the hidden 名称 and unticking 单价 before OK should leave the visibility as true,
        // true, false.
        list->item(1)->setCheckState(Qt::Checked);
        list->item(2)->setCheckState(Qt::Unchecked);
        press(d, u"确定"_s);
        result = d.result();
        return result;
    });
    chooseGridColumns(database, grid);
    EXPECT_EQ(result, QDialog::Accepted);
    QList<bool> visible;
    for (const GridColumn& c : grid.columns())
        visible << c.visible;
    EXPECT_EQ(visible, (QList<bool> {true, true, false}));
}

TEST_F(GridDialogs, SortDirectionCyclesOnDoubleClick)
{
    SortDialog d(grid.columns());
    d.show();
    EXPECT_EQ(d.windowTitle(), u"排序对话框"_s);
    EXPECT_EQ(d.lblHint->text(), u"提示：双击空白处切换排序方式（升降无），单击上下移动键调整优先顺序"_s);
    EXPECT_EQ(tableRows(d), (QStringList {u"编号/"_s, u"名称/"_s, u"单价/"_s}));
    // The direction steps through ascending, descending, none and back to ascending, and only the
    // clicked row changes.
    const QStringList cycle {u"升序"_s, u"降序"_s, QString(), u"升序"_s};
    for (const QString& expected : cycle) {
        doubleClickRow(d.tblSort, 1);
        EXPECT_EQ(d.direction(1), expected);
    }
    EXPECT_EQ(d.direction(0), QString());
    EXPECT_EQ(d.direction(2), QString());
}

TEST_F(GridDialogs, MovesSwapTheCurrentRowAndFollowIt)
{
    SortDialog d(grid.columns());
    d.show();
    doubleClickRow(d.tblSort, 0); // 编号 升序

    struct Step {
        int current;
        QString button;
        QStringList rows;
        int currentAfter;
    };
    // Each step sets the current row, presses a move button, and checks both the row order and
    // that the current row followed the moved row.
    const QList<Step> steps {
        {0, u"上移"_s, {u"编号/升序"_s, u"名称/"_s, u"单价/"_s}, 0}, // the first row cannot move up
        {0, u"下移"_s, {u"名称/"_s, u"编号/升序"_s, u"单价/"_s}, 1},
        {1, u"下移"_s, {u"名称/"_s, u"单价/"_s, u"编号/升序"_s}, 2},
        {2, u"下移"_s, {u"名称/"_s, u"单价/"_s, u"编号/升序"_s}, 2}, // the last row cannot move down
        {2, u"上移"_s, {u"名称/"_s, u"编号/升序"_s, u"单价/"_s}, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button.toStdString() + " from row " + std::to_string(s.current));
        d.tblSort->setCurrentCell(s.current, 0);
        press(d, s.button);
        EXPECT_EQ(tableRows(d), s.rows);
        EXPECT_EQ(d.tblSort->currentRow(), s.currentAfter);
    }
}

TEST_F(GridDialogs, ArrangeRowsGivesTheSortTextOrNothingOnCancel)
{
    // Two columns share a title: the first one's field stands for it.
    grid.setColumns({column(u"F_code"_s, u"编号"_s), column(u"F_Name"_s, u"名称"_s),
        column(u"F_price"_s, u"单价"_s), column(u"F_price2"_s, u"单价"_s)});
    auto arrange = [&](const QString& finish) {
        prompter.answerDialog([finish](QDialog& d) {
            d.show();
            auto* table = d.findChild<QTableWidget*>(u"tblSort"_s);
            EXPECT_TRUE(table);
            if (!table)
                return 0;
            doubleClickRow(table, 0); // 编号 升序
            doubleClickRow(table, 0); // 编号 降序
            // Row 3 is the second 单价 column; its ascending direction comes out under f_price, the
            // field of the first column with that title.
            doubleClickRow(table, 3); // the second 单价 升序
            table->setCurrentCell(1, 0);
            press(d, u"上移"_s); // 名称 first, without a direction
            press(d, finish);
            return d.result();
        });
        return arrangeRows(database, grid);
    };
    // The sort text lists only rows that have a direction, in table order after the move, each as
    // a lowercase field and direction followed by a comma. 名称 is first but has no direction, so it
    // adds nothing.
    EXPECT_EQ(arrange(u"确定"_s), u"f_code DESC,f_price ASC,"_s);
    EXPECT_EQ(arrange(u"取消"_s), QString());
    // Both scripted answers were used, so each arrangeRows call reached its dialog.
    EXPECT_EQ(prompter.unanswered(), 0);
}

TEST_F(GridDialogs, ColumnValueIsTheTypedTextOnOkOnly)
{
    // With 确定 the result is the typed text; with 取消 it is empty.
    for (const auto& [finish, expected] :
        QList<std::pair<QString, QString>> {{u"确定"_s, u"张三 O'Neil"_s}, {u"取消"_s, QString()}}) {
        prompter.answerDialog([finish](QDialog& d) {
            EXPECT_EQ(d.objectName(), u"ColumnValueDialog"_s);
            EXPECT_EQ(d.windowTitle(), u"批量修改当前列"_s);
            auto* prompt = d.findChild<QLabel*>(u"lblPrompt"_s);
            EXPECT_TRUE(prompt && prompt->text() == u"请输入要填写的字段值："_s);
            auto* edit = d.findChild<QLineEdit*>(u"edtValue"_s);
            EXPECT_TRUE(edit);
            if (edit) {
                // Chinese arrives through the input method; QTest types Latin-1 only.
                QInputMethodEvent typed;
                typed.setCommitString(u"张三"_s);
                QApplication::sendEvent(edit, &typed);
                // The Latin part is typed after the committed Chinese, so the result holds both,
                // apostrophe included.
                QTest::keyClicks(edit, u" O'Neil"_s);
            }
            press(d, finish);
            return d.result();
        });
        EXPECT_EQ(askColumnValue(database), expected) << finish.toStdString();
    }
}

} // namespace
