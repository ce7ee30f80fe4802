/*
 * Checks that grid column layouts stored as rows of cfg_Grid under a key load into a DataGrid and
 * save back on each test engine. SetUp stores four columns under "TestGrid", plus one row without
 * a field that loading must ignore. Loading matches the key regardless of case, since the tests
 * read the same rows as "testgrid" and "TESTGRID". Comparisons go through describe, which flattens
 * columns to text, and through storedRows, which returns the raw table before and after an action.
 * The tests cover a full round trip, keys without rows, the column chooser with its asked save,
 * rollback when one update fails, a load whose query fails, and telling date formats from number
 * formats.
 */
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "support/testdatabase.h"

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Everything a layout row stores, in one comparable line.
QString describe(const GridColumn& c)
{
    // dateRule is not among the values insertRow stores, so comparing it checks that loading
    // derives it from the display format.
    return QStringList {c.fieldName, c.caption, QString::number(c.width),
        c.visible ? u"shown"_s : u"hidden"_s, c.readOnly ? u"ro"_s : u"rw"_s,
        QString::number(static_cast<int>(c.alignment)), c.displayFormat, c.footerValue,
        QString::number(static_cast<int>(c.footerType)), c.dateRule ? u"date"_s : u"-"_s}
        .join(u'|');
}

// Keeps the columns' order, so a column that loads at the wrong position shows up as a mismatch.
QStringList describe(const GridColumns& columns)
{
    QStringList lines;
    for (const GridColumn& c : columns)
        lines << describe(c);
    return lines;
}

// Every other property keeps GridColumn's default, so a column built here is shown and has no
// format or footer unless a test sets one.
GridColumn column(const QString& field, const QString& caption, int width = 80)
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    return c;
}

class GridLayout : public EngineTest
{
protected:
    // The stored layout the tests start from, under a key spelled in mixed case.
    void SetUp() override
    {
        EngineTest::SetUp();
        // A base SetUp that skipped the engine or failed leaves no database to seed, so seeding
        // stops here.
        if (IsSkipped() || HasFatalFailure())
            return;
        const QList<GridColumn> stored {
            column(u"F_code"_s, u"编号"_s, 60),
            column(u"F_name"_s, u"客户名称"_s, 120),
            column(u"F_totalprice"_s, u"金额"_s, 90),
            column(u"F_buyDate"_s, u"购买日期"_s, 100),
        };
        // The order value is the list index, so the layout loads as F_code, F_name, F_totalprice,
        // F_buyDate, which the indexes in the tests below depend on.
        for (int i = 0; i < stored.size(); ++i)
            insertRow(u"TestGrid"_s, stored.at(i), i);
        // A row without a field is ignored.
        insertRow(u"TestGrid"_s, column(QString(), u"空字段"_s), 9);
    }

    // Writes a row straight to the table, bypassing saveGridLayout, so loading is tested against
    // data the save code did not write. A failing ASSERT here leaves only this helper.
    void insertRow(const QString& key, const GridColumn& c, int order)
    {
        ASSERT_TRUE(database->execSql(
            u"insert into cfg_Grid (F_name, F_FieldName, F_Caption, F_Width, F_Visible, "
            "F_ReadOnly, F_Order, F_Alignment, F_DisplayFormat, F_FooterValue, F_FooterType) "
            "values (:key, :field, :caption, :width, :visible, :ro, :pos, :align, :fmt, "
            ":fv, :ft)"_s,
            {{u"key"_s, key}, {u"field"_s, c.fieldName}, {u"caption"_s, c.caption}, {u"width"_s, c.width},
                {u"visible"_s, c.visible}, {u"ro"_s, c.readOnly}, {u"pos"_s, order},
                {u"align"_s, static_cast<int>(c.alignment)}, {u"fmt"_s, c.displayFormat},
                {u"fv"_s, c.footerValue}, {u"ft"_s, static_cast<int>(c.footerType)}}));
    }

    // Rows come back in F_ID order, which is insertion order, so comparing two reads catches any
    // changed, added or removed row.
    QList<QStringList> storedRows()
    {
        return rows(
            u"select F_name, F_FieldName, F_Caption, F_Width, F_Visible, F_ReadOnly, F_Order, F_Alignment, "
            "F_DisplayFormat, F_FooterValue, F_FooterType from cfg_Grid order by F_ID"_s);
    }

    // Each call loads into a new grid, so the columns come only from what is stored and not from
    // an earlier load.
    GridColumns loaded(const QString& key)
    {
        DataGrid fresh;
        loadGridLayout(*database, fresh, key);
        return fresh.columns();
    }

    // Unticks the chooser's line of the column through the dialog's own list and presses the button.
    void answerChooser(int line, const QString& button)
    {
        // The handler runs when the next dialog opens, and its return value is taken as the
        // dialog's result.
        prompter.answerDialog([line, button](QDialog& d) {
            d.show();
            auto* list = d.findChild<QListWidget*>(u"lstFields"_s);
            EXPECT_TRUE(list);
            if (!list)
                return 0;
            list->setFocus();
            list->setCurrentRow(line);
            // Space toggles the check of the current item, so the line must start ticked for the
            // check below to pass.
            QTest::keyClick(list, Qt::Key_Space);
            EXPECT_EQ(list->item(line)->checkState(), Qt::Unchecked);
            // Every button with the given caption is clicked.
            for (QPushButton* b : d.findChildren<QPushButton*>()) {
                if (b->text() == button)
                    QTest::mouseClick(b, Qt::LeftButton);
            }
            return d.result();
        });
    }
};

TEST_P(GridLayout, SaveThenLoadRoundTripsEveryColumnProperty)
{
    DataGrid grid;
    // The key is lower case while the rows were stored as "TestGrid". The fieldless row is
    // skipped, so four columns remain.
    loadGridLayout(*database, grid, u"testgrid"_s);
    ASSERT_EQ(grid.columns().size(), 4);

    // The order is shuffled and the captions and footer text contain single quotes, so saving must
    // store both the new order and the quoted text intact.
    GridColumns changed {column(u"F_totalprice"_s, u"成交'金额"_s, 110), column(u"F_code"_s, u"编号"_s, 70),
        column(u"F_buyDate"_s, u"购买日期"_s, 95), column(u"F_name"_s, u"客户's 名称"_s, 140)};
    changed[0].alignment = GridAlign::Right;
    changed[0].displayFormat = u"￥,0.00"_s;
    changed[0].footerType = FooterType::Sum;
    changed[0].readOnly = false;
    changed[1].footerType = FooterType::Text;
    changed[1].footerValue = u"合计'"_s;
    changed[1].alignment = GridAlign::Center;
    changed[2].displayFormat = u"yyyy-mm-dd"_s;
    changed[2].dateRule = true; // a date format brings the no-date rule
    changed[3].visible = false;
    grid.setColumns(changed);

    // Saved under one spelling of the key and reloaded under another, the loaded columns must
    // equal the edited ones in every property and position.
    EXPECT_TRUE(saveGridLayout(*database, grid, u"TestGrid"_s));
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join(u'\n').toStdString();
    EXPECT_EQ(describe(loaded(u"TESTGRID"_s)), describe(changed));
}

TEST_P(GridLayout, KeyWithoutRowsKeepsTheGridAndSavingChangesNothing)
{
    // F_memo1 has no stored row under any key.
    const GridColumns builtIn {column(u"F_code"_s, u"编号"_s), column(u"F_memo1"_s, u"备注"_s)};
    DataGrid grid;
    grid.setColumns(builtIn);
    const QList<QStringList> before = storedRows();

    // No rows are stored for this key, so the grid keeps the columns it was given.
    loadGridLayout(*database, grid, u"nosuchgrid"_s);
    EXPECT_EQ(describe(grid.columns()), describe(builtIn));

    EXPECT_TRUE(saveGridLayout(*database, grid, u"nosuchgrid"_s));
    // A field without a row under an existing key is skipped, not inserted.
    grid.setColumns({column(u"F_memo1"_s, u"备注"_s)});
    // The table must be unchanged: the unknown key stored nothing, and F_memo1 under TestGrid was
    // skipped.
    EXPECT_TRUE(saveGridLayout(*database, grid, u"TestGrid"_s));
    EXPECT_EQ(storedRows(), before);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(GridLayout, ChosenColumnStaysHiddenOnlyWhenSaved)
{
    DataGrid grid;
    loadGridLayout(*database, grid, u"TestGrid"_s);

    answerChooser(1, u"取消"_s);
    chooseGridColumns(*database, grid);
    EXPECT_TRUE(grid.columns().at(1).visible) << "取消 changes nothing";

    answerChooser(1, u"确定"_s);
    chooseGridColumns(*database, grid);
    EXPECT_FALSE(grid.columns().at(1).visible);
    // Choosing columns changes only the grid. The stored layout still has F_name visible.
    EXPECT_TRUE(loaded(u"TestGrid"_s).at(1).visible) << "not stored before the layout is saved";

    // With "no" the layout is not written. Both askAndSave calls show the same question, which is
    // why two messages are expected below.
    prompter.answerNo();
    askAndSaveGridLayout(*database, grid, u"TestGrid"_s);
    EXPECT_TRUE(loaded(u"TestGrid"_s).at(1).visible);

    prompter.answerYes();
    askAndSaveGridLayout(*database, grid, u"TestGrid"_s);
    EXPECT_EQ(prompter.messages(),
        (QStringList {u"真的要保存当前网格设置吗？"_s, u"真的要保存当前网格设置吗？"_s}));
    const GridColumns reopened = loaded(u"TestGrid"_s);
    ASSERT_EQ(reopened.size(), 4);
    EXPECT_EQ(reopened.at(1).fieldName, u"F_name"_s);
    EXPECT_FALSE(reopened.at(1).visible);
    EXPECT_TRUE(reopened.at(0).visible);
}

TEST_P(GridLayout, FailedSaveRollsBackEveryColumn)
{
    // The third column's update fails, after two have run.
    if (GetParam() == TestEngine::Sqlite) {
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before update on cfg_Grid "
            "when new.F_FieldName = 'F_totalprice' begin select raise(abort, 'refused'); end"_s));
    } else {
        ASSERT_TRUE(database->execSql(u"create function refuse() returns trigger as $$ begin "
                                      "raise exception 'refused'; end $$ language plpgsql"_s));
        ASSERT_TRUE(database->execSql(u"create trigger refuse before update on cfg_Grid for each row "
                                      "when (new.F_FieldName = 'F_totalprice') execute function refuse()"_s));
    }
    DataGrid grid;
    loadGridLayout(*database, grid, u"TestGrid"_s);
    const QList<QStringList> before = storedRows();
    GridColumns columns = grid.columns();
    for (GridColumn& c : columns)
        c.caption += u"改"_s;
    grid.setColumns(columns);

    // The false result, a single message and an unchanged table together show that the two earlier
    // updates were rolled back.
    EXPECT_FALSE(saveGridLayout(*database, grid, u"TestGrid"_s));
    EXPECT_EQ(prompter.messages(), QStringList {u"操作失败，请检查数据连接... "_s});
    EXPECT_EQ(storedRows(), before);
}

TEST_P(GridLayout, FailedLoadIsReportedAndKeepsTheColumns)
{
    const GridColumns builtIn {column(u"F_code"_s, u"编号"_s)};
    DataGrid grid;
    grid.setColumns(builtIn);
    // Without the table the load query fails, which must be reported while the grid keeps its
    // columns.
    ASSERT_TRUE(database->execSql(u"drop table cfg_Grid"_s));
    loadGridLayout(*database, grid, u"TestGrid"_s);
    EXPECT_EQ(describe(grid.columns()), describe(builtIn));
    EXPECT_EQ(prompter.messages(), QStringList {u"操作失败，请检查数据连接... "_s});
}

INSTANTIATE_FOR_ENGINES(GridLayout);

TEST(GridLayoutFormats, DateFormatsAreToldFromNumberFormats)
{
    // Time-only formats count as dates. Currency, digit patterns and quoted literal text do not.
    const QList<std::pair<QString, bool>> cases {
        {u"yyyy-MM-dd"_s, true},
        {u"yyyy-mm-dd hh:nn:ss"_s, true},
        {u"hh:mm:ss"_s, true},
        {u"￥,0.00"_s, false},
        {u"#,##0.##"_s, false},
        {u"0.00'元'"_s, false},
        {u"'年'0"_s, false},
        {u"\"合计\""_s, false},
        {QString(), false},
    };
    for (const auto& [format, isDate] : cases)
        EXPECT_EQ(isDateFormat(format), isDate) << format.toStdString();
}

} // namespace
