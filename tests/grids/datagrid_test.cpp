/*
 * Drives a DataGrid on a live SqlPagedModel for each database engine. It checks title-click
 * sorting, the row announced after a keyboard jump into a page not yet read, footer texts, the
 * column layout the grid reports back, type-to-find and mouse selection. The Grid fixture builds
 * four columns, binds the grid to the model and shows it. Each test inserts clients with
 * addClients, calls open to query them sorted by F_code, and reads the results through the
 * helpers. Because the model loads pages off the main thread, every step that may reload calls
 * waitForLoaded before rows are read.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Builds a column with the given field, caption and pixel width, leaving every other setting at
// its default.
GridColumn column(const QString& field, const QString& caption, int width = 90)
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

class Grid : public EngineTest
{
protected:
    // Returns before building the grid when the engine is skipped or its setup failed, so no grid
    // exists for that test. The name column carries a fixed footer text and the price column a
    // summed, formatted footer; the tests index columns by the order given here.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GridColumn name = column(u"F_name"_s, u"用户名称"_s, 120);
        name.footerType = FooterType::Text;
        name.footerValue = u"合  计"_s;
        GridColumn total = column(u"F_totalprice"_s, u"成交金额"_s);
        total.alignment = GridAlign::Right;
        total.displayFormat = u"￥,0.00"_s;
        total.footerType = FooterType::Sum;
        columns = {name, column(u"F_code"_s, u"合同编号"_s, 70), total, column(u"F_memo1"_s, u"备注"_s, 150)};

        model = std::make_unique<SqlPagedModel>(*database);
        grid = std::make_unique<DataGrid>();
        grid->setModel(model.get());
        grid->setColumns(columns);
        grid->resize(700, 300);
        grid->show();
        // Header geometry and the mouse positions the helpers compute only mean something once the
        // grid is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    void TearDown() override
    {
        // The grid is reset before the model because it was handed a raw pointer to it; the
        // reverse order would leave the grid holding a destroyed model while it is torn down.
        grid.reset();
        model.reset();
        EngineTest::TearDown();
    }

    // Client i gets code C(i+1), total 1000.25 + i and memo 备注(n - i). For three names the totals
    // are 1000.25, 1001.25 and 1002.25, and the memos run 备注3, 备注2, 备注1. All inserts go in one
    // transaction that is committed at the end.
    void addClients(const QStringList& names)
    {
        DbTransaction tx(*database);
        QSqlQuery q(database->connection());
        ASSERT_TRUE(q.prepare(u"insert into t_client (F_code, F_name, F_totalprice, F_memo1) "
                              "values (:code, :name, :total, :memo)"_s));
        for (int i = 0; i < names.size(); ++i) {
            q.bindValue(u":code"_s, u"C%1"_s.arg(i + 1));
            q.bindValue(u":name"_s, names[i]);
            q.bindValue(u":total"_s, 1000.25 + i);
            q.bindValue(u":memo"_s, u"备注%1"_s.arg(names.size() - i));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(tx.commit());
    }

    void open()
    {
        // The order is set before the query, so the first load already comes back sorted by code.
        ASSERT_TRUE(model->setOrderBy(u"F_code ASC"_s));
        ASSERT_TRUE(model->setQuery(u"select * from t_client"_s));
        model->waitForLoaded();
    }

    QHeaderView* header() const { return grid->view()->horizontalHeader(); }

    // Takes a visual column, finds the logical section shown there and clicks its middle, so the
    // right title is still hit after sections are moved. It then waits for the model, since a
    // title click may start a reload.
    void clickTitle(int column)
    {
        const int logical = header()->logicalIndex(column);
        const QPoint at(header()->sectionViewportPosition(logical) + header()->sectionSize(logical) / 2,
            header()->height() / 2);
        QTest::mouseClick(header()->viewport(), Qt::LeftButton, {}, at);
        model->waitForLoaded();
    }

    // Reads model column 0, which the fixture's column list makes the name column, for every row
    // the model counts.
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, 0).data().toString();
        return names;
    }

    // Gives the names straight from the database in the given order; the grid's shown order is
    // compared against this reference.
    QStringList namesInOrder(const QString& order)
    {
        QStringList names;
        for (const QStringList& row : rows(u"select F_name from t_client order by "_s + order))
            names << row.first();
        return names;
    }

    QPoint cellCentre(int row, int column) const
    {
        return grid->view()->visualRect(model->index(row, column)).center();
    }

    GridColumns columns;
    std::unique_ptr<SqlPagedModel> model;
    std::unique_ptr<DataGrid> grid;
};

using Mark = DataGrid::SortMark;

TEST_P(Grid, TitleClicksSortAscendingFirstThenAlternateAndLeaveOtherMarks)
{
    addClients({u"王五"_s, u"李四"_s, u"张三"_s, u"赵六"_s, u"Bob"_s, u"alice"_s});
    grid->setTitleSortEnabled(true, true);
    clickTitle(0); // nothing is open yet: no mark, no sort
    EXPECT_EQ(grid->sortMark(0), Mark::None);

    open();
    const QStringList ascending = namesInOrder(u"F_name ASC"_s);
    const QStringList descending = namesInOrder(u"F_name DESC"_s);
    ASSERT_NE(ascending, descending);
    struct Step {
        Mark mark;
        QString order;
        QStringList names;
    };
    // Each pass clicks the same title once more, so the three steps prove the order ascending,
    // descending, ascending, with the model's order text and the rows matching the mark at each
    // step.
    for (const Step& step : {Step {Mark::Ascending, u"F_name ASC"_s, ascending},
             Step {Mark::Descending, u"F_name DESC"_s, descending},
             Step {Mark::Ascending, u"F_name ASC"_s, ascending}}) {
        clickTitle(0);
        EXPECT_EQ(grid->sortMark(0), step.mark);
        EXPECT_EQ(model->orderBy(), step.order);
        EXPECT_EQ(shownNames(), step.names);
    }
    // Another column sorts by itself and leaves the first column's mark as it was.
    clickTitle(1);
    EXPECT_EQ(grid->sortMark(1), Mark::Ascending);
    EXPECT_EQ(grid->sortMark(0), Mark::Ascending);
    EXPECT_EQ(model->orderBy(), u"F_code ASC"_s);
    EXPECT_EQ(shownNames(), namesInOrder(u"F_code ASC"_s));
}

// Ctrl+End on a long list: the last page is read off this thread, and whoever follows the current row
// hears of it once its values are in.
TEST_P(Grid, TheRowMovedToIsAnnouncedOnceItsPageIsIn)
{
    QStringList names;
    for (int i = 1; i <= 60; ++i)
        names << u"客户%1"_s.arg(i);
    addClients(names);
    // With pages of ten rows, Ctrl+End lands on row 59, which sits in the sixth page (rows 50 to
    // 59) and is not yet read.
    model->setPageSize(10);
    open();
    QSignalSpy moved(grid.get(), &DataGrid::currentRowChanged);
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->currentRow(), 59);
    EXPECT_FALSE(model->isRowLoaded(59));
    // No signal yet: the row is already current, but its values are still being read.
    EXPECT_EQ(moved.count(), 0);
    ASSERT_TRUE(moved.wait(10000));
    EXPECT_EQ(moved.last().first().toInt(), 59);
    EXPECT_TRUE(model->isRowLoaded(59));
    EXPECT_EQ(model->index(59, 0).data().toString(), u"客户9"_s); // codes C1 … C60 sort as text

    // A row moved to on purpose is read at once.
    moved.clear();
    grid->setCurrentRow(25);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.first().first().toInt(), 25);
    // Codes sort as text, so row 25 holds C32: C1 is at 0, C10 to C19 at 1 to 10, C2 at 11, C20 to
    // C29 at 12 to 21, C3 at 22, then C30, C31 and C32.
    EXPECT_EQ(model->index(25, 0).data().toString(), u"客户32"_s);
}

TEST_P(Grid, MemoColumnsChangeTheirMarkButDoNotSortWhereExempt)
{
    addClients({u"甲"_s, u"乙"_s, u"丙"_s});
    open();
    const QStringList byCode = shownNames();
    // With the second flag true, clicking the memo title changes only its mark and the rows stay
    // ordered by code; with the flag false, the same column sorts the rows.
    grid->setTitleSortEnabled(true, true);
    clickTitle(3);
    EXPECT_EQ(grid->sortMark(3), Mark::Ascending);
    EXPECT_EQ(model->orderBy(), u"F_code ASC"_s);
    EXPECT_EQ(shownNames(), byCode);

    grid->setTitleSortEnabled(true, false);
    clickTitle(3);
    EXPECT_EQ(grid->sortMark(3), Mark::Descending);
    EXPECT_EQ(model->orderBy(), u"F_memo1 DESC"_s);
    EXPECT_EQ(shownNames(), namesInOrder(u"F_memo1 DESC"_s));
}

TEST_P(Grid, FooterShowsFixedTextsAndFormattedSumsUnderTheirColumns)
{
    addClients({u"甲"_s, u"乙"_s, u"丙"_s});
    open();
    EXPECT_TRUE(grid->footerVisible());
    auto* footer = grid->findChild<QWidget*>(u"footer"_s);
    ASSERT_NE(footer, nullptr);
    EXPECT_TRUE(footer->isVisible());
    EXPECT_EQ(grid->footerText(0), u"合  计"_s);
    EXPECT_EQ(grid->footerText(1), QString());
    EXPECT_EQ(grid->footerText(2), u"￥3,003.75"_s); // 1000.25 + 1001.25 + 1002.25
    // The text moves with its column.
    header()->moveSection(2, 0);
    EXPECT_EQ(grid->footerText(0), u"￥3,003.75"_s);
    EXPECT_EQ(grid->footerText(1), u"合  计"_s);
    // The sum follows the list.
    ASSERT_TRUE(model->setQuery(u"select * from t_client where F_code = :c"_s, {{u"c"_s, u"C2"_s}}));
    model->waitForLoaded();
    EXPECT_EQ(grid->footerText(0), u"￥1,001.25"_s);

    grid->setFooterVisible(false);
    EXPECT_FALSE(footer->isVisible());
}

TEST_P(Grid, ColumnsReportTheOrderWidthsAndVisibilityOnScreen)
{
    addClients({u"甲"_s});
    open();
    auto fields = [](const GridColumns& cols) {
        QStringList names;
        for (const GridColumn& c : cols)
            names << c.fieldName;
        return names;
    };
    EXPECT_EQ(
        fields(grid->columns()), (QStringList {u"F_name"_s, u"F_code"_s, u"F_totalprice"_s, u"F_memo1"_s}));
    EXPECT_EQ(grid->columns().at(0).width, 120);

    // Drag the title of 备注 onto the first column.
    const int memo = header()->logicalIndex(3);
    const QPoint from(header()->sectionViewportPosition(memo) + 20, header()->height() / 2);
    const QPoint to(5, header()->height() / 2);
    QTest::mousePress(header()->viewport(), Qt::LeftButton, {}, from);
    // The press is followed by moves in 20-pixel steps so the header sees a drag rather than a
    // jump, and the release at the left edge drops the section first.
    for (int x = from.x(); x > to.x(); x -= 20)
        QTest::mouseMove(header()->viewport(), QPoint(x, from.y()));
    QTest::mouseMove(header()->viewport(), to);
    QTest::mouseRelease(header()->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(
        fields(grid->columns()), (QStringList {u"F_memo1"_s, u"F_name"_s, u"F_code"_s, u"F_totalprice"_s}));

    // After the drag the order on screen is F_memo1, F_name, F_code, F_totalprice, so visual
    // column 1 is F_name and it becomes 200 pixels wide.
    header()->resizeSection(header()->logicalIndex(1), 200);
    grid->setColumnVisible(2, false); // F_code, the third on screen
    const GridColumns shown = grid->columns();
    EXPECT_EQ(shown.at(1).width, 200);
    EXPECT_FALSE(shown.at(2).visible);
    // A hidden column keeps its width of 70, so showing it again restores that size.
    EXPECT_EQ(shown.at(2).width, 70);
    EXPECT_TRUE(header()->isSectionHidden(header()->logicalIndex(2)));
    grid->setColumnVisible(2, true);
    EXPECT_EQ(header()->sectionSize(header()->logicalIndex(2)), 70);

    // Columns set again come in the order given.
    grid->setColumns(shown);
    EXPECT_EQ(fields(grid->columns()), fields(shown));
    EXPECT_FALSE(grid->columns().at(2).visible);
    // The single client (i = 0 of one name) has memo 备注1, and the test expects it in model column
    // 0, following the first of the columns set again.
    EXPECT_EQ(model->index(0, 0).data().toString(), u"备注1"_s);
}

// Types the text key by key; QTest::keyClicks takes ASCII only, so other characters go as keys with text.
void type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // A character below 128 maps to a key code; any other character is sent as an unknown key
        // that carries it as its text.
        if (c.unicode() < 128)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// What an input method hands over when the operator picks Chinese words.
void commit(QWidget* widget, const QString& text)
{
    // Only the commit string is set, with no preedit text, as when a word has been chosen.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(widget, &event);
}

TEST_P(Grid, TypingFindsTheNextRowStartingWithTheTypedText)
{
    addClients({u"王一"_s, u"李一"_s, u"李二"_s, u"张三"_s, u"李三"_s, u"Smith"_s, u"smart"_s});
    open();
    // A pause long enough that a busy machine's key handling never reads as one, a wait well past it.
    grid->setIncrementalSearchPause(1000);
    QTableView* view = grid->view();
    view->setFocus();
    ASSERT_EQ(grid->currentRow(), 0);

    type(view, u"李"_s);
    EXPECT_EQ(grid->currentRow(), 1);
    type(view, u"二"_s);
    EXPECT_EQ(grid->currentRow(), 2);
    QTest::keyClicks(view, u"x"_s); // no row starts with 李二x: the row stays
    EXPECT_EQ(grid->currentRow(), 2);

    QTest::qWait(1100); // a pause starts a new search text, from the current row on
    type(view, u"李"_s);
    // After the pause the new text 李 is tried from the current row itself, and row 2 (李二) already
    // matches, so the row does not move.
    EXPECT_EQ(grid->currentRow(), 2);
    commit(view, u"三"_s);
    // The committed 三 makes the text 李三, which first matches at row 4.
    EXPECT_EQ(grid->currentRow(), 4);

    QTest::qWait(1100);
    QTest::keyClicks(view, u"SMA"_s); // letter case is ignored
    // SMA passes over Smith at row 5, whose third letter differs, and matches smart at row 6.
    EXPECT_EQ(grid->currentRow(), 6);

    // The current column is searched.
    QTest::qWait(1100);
    grid->setCurrentRow(0);
    view->setCurrentIndex(model->index(0, 1));
    QTest::keyClicks(view, u"c4"_s);
    // With column 1 current the search reads codes, and c4 matches C4 at row 3.
    EXPECT_EQ(grid->currentRow(), 3);
}

TEST_P(Grid, MouseSelectsRowsAndADoubleClickNamesTheRow)
{
    addClients({u"甲"_s, u"乙"_s, u"丙"_s, u"丁"_s});
    open();
    QSignalSpy current(grid.get(), &DataGrid::currentRowChanged);
    QSignalSpy doubled(grid.get(), &DataGrid::rowDoubleClicked);
    QWidget* viewport = grid->view()->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 1));
    EXPECT_EQ(grid->currentRow(), 1);
    ASSERT_FALSE(current.isEmpty());
    EXPECT_EQ(current.last().first().toInt(), 1);
    // The Control modifier adds row 3 to the selection and keeps row 1.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, cellCentre(3, 2));
    EXPECT_EQ(grid->selectedRows(), (QList<int> {1, 3}));

    // A real double click: press and release, then the double-click press and its release.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 0));
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cellCentre(2, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, cellCentre(2, 0));
    ASSERT_EQ(doubled.count(), 1);
    EXPECT_EQ(doubled.first().first().toInt(), 2);

    QMenu menu;
    menu.addAction(u"新增"_s);
    grid->setPopupMenu(&menu);
    // A mouse context-menu event at a cell is sent to the viewport so that the grid opens its
    // popup menu.
    QContextMenuEvent event(
        QContextMenuEvent::Mouse, cellCentre(0, 0), viewport->mapToGlobal(cellCentre(0, 0)));
    QApplication::sendEvent(viewport, &event);
    EXPECT_TRUE(menu.isVisible());
    // Closing the menu keeps the popup from staying visible after the test.
    menu.close();

    // A list without rows has no current row.
    ASSERT_TRUE(model->setQuery(u"select * from t_client where F_code = 'none'"_s));
    model->waitForLoaded();
    EXPECT_EQ(grid->currentRow(), -1);
    // The last currentRowChanged signal carried -1 as well.
    EXPECT_EQ(current.last().first().toInt(), -1);
}

INSTANTIATE_FOR_ENGINES(Grid);

} // namespace
