/*
 * Drives the repair, follow-up and complaint record editors through their dialogs and checks what
 * reaches the database, the log and the source grid. The fixture seeds two customers and a model
 * dictionary entry, logs in as admin, shows the main window on customer 00000001, and keeps a
 * separate grid over a record table as the editor's source. open installs a callback on the
 * scripted prompter that works the dialog in place of a person, then calls openRecordEditor. Mode
 * 0 adds and mode 1 changes the grid's current row, and passing the client list opens the editor
 * as from the main window. first, rows and logCount read back the results.
 */
#include "core/clientsave.h"
#include "core/formats.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "schema/dialect.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/clients/clientpickerdialog.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/records/recordeditors.h"
#include "ui/shared/typedinputwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// The date the tests expect the editors to take as today, for example a new repair's report date
// and a follow-up's edit date.
const QDate today(2024, 3, 5);

class RecordEditors : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The two customers are 00000001 and 00000002. Only the picker test chooses the second
        // one.
        for (int i = 1; i <= 2; ++i)
            ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) "
                                          "values (:c, :n, false, false)"_s,
                {{u"c"_s, u"0000000%1"_s.arg(i)}, {u"n"_s, u"客户%1"_s.arg(i)}}));
        // A xinghao dictionary row, so KF-35 is a known model.
        ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('xinghao', 'KF-35')"_s));
        // admin is the operator whose name the reload test finds in F_changedBy.
        database->login().currentOperator = u"admin"_s;
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        window->show();
        list = &window->clientList();
        list->model()->waitForLoaded();
        // The row is found by code rather than taken as row 0, so the list's order does not
        // matter.
        const int row = list->model()->findRow(u"F_code"_s, u"00000001"_s);
        ASSERT_GE(row, 0);
        list->grid()->setCurrentRow(row);
        model = new SqlPagedModel(*database, &grid);
        grid.setModel(model);
    }

    void TearDown() override
    {
        window.reset();
        EngineTest::TearDown();
    }

    qint64 clientId(const QString& code)
    {
        return database->queryInt(u"select F_ID from t_client where F_code = :c"_s, {{u"c"_s, code}});
    }

    // The source grid over one table, in key order.
    void openSource(const QString& table)
    {
        ASSERT_TRUE(model->setQuery(u"select * from "_s % table % u" order by F_ID"_s));
        model->waitForLoaded();
        // The first row is selected only when one exists. An empty table leaves the grid with no
        // current row.
        if (model->rowCount() > 0)
            grid.setCurrentRow(0);
    }

    // Inserts a repair for 00000001, reported 2024-02-01, with a 30-day maintenance contract from
    // 2024-01-01 to 2024-04-01. Only the bill number, model and repair date vary between calls.
    void addRepair(const QString& bill, const QString& model_, const QDate& repaired)
    {
        ASSERT_TRUE(
            database->execSql(u"insert into t_WXrec (F_mainID, F_cltcode, F_cltName, F_bxdate, F_xfdate, "
                              "F_xinghao, F_billcode, F_WH, F_WHdate, F_WHbeginDate, F_WHendDate) values "
                              "(:m, '00000001', '客户1', :b, :x, :h, :bill, true, 30, :w1, :w2)"_s,
                {{u"m"_s, clientId(u"00000001"_s)}, {u"b"_s, QDate(2024, 2, 1)}, {u"x"_s, repaired},
                    {u"h"_s, model_}, {u"bill"_s, bill}, {u"w1"_s, QDate(2024, 1, 1)},
                    {u"w2"_s, QDate(2024, 4, 1)}}));
    }

    // Opens an editor and lets `fill` work on the prepared window instead of a person.
    void open(RecordKind kind, bool fromMain, int mode, std::function<void(QDialog&)> fill)
    {
        // fill is captured by value. The answer given back is whatever result fill left on the
        // dialog.
        prompter.answerDialog([fill](QDialog& d) {
            fill(d);
            return d.result();
        });
        // Without the client list the editor works as opened from the record list and must get its
        // customer from the picker.
        openRecordEditor(*database, kind, grid, fromMain ? list : nullptr, mode);
    }

    // The values of the first row of a statement.
    QVariantList first(const QString& sql)
    {
        QSqlQuery q;
        QString why;
        EXPECT_TRUE(database->run(q, sql, {}, &why)) << why.toStdString();
        QVariantList values;
        // An empty result gives an empty list, so the callers' ASSERT_EQ on the size fails before
        // any index is read.
        if (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i);
        }
        return values;
    }
    int logCount(const QString& text)
    {
        return database->queryInt(u"select count(*) from LogRec where F_OperType = :t"_s, {{u"t"_s, text}});
    }
    // Dates are read through the dialect, so every engine compares them as yyyy-MM-dd text.
    static QString day(const QVariant& v) { return SqlDialect::readDateTime(v).toString(u"yyyy-MM-dd"_s); }

    // A missing widget is recorded as a test failure but still returned as null.
    template <typename T> static T* find(QDialog& d, const QString& name)
    {
        T* w = d.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    static void press(QDialog& d, const QString& name)
    {
        QTest::mouseClick(find<QAbstractButton>(d, name), Qt::LeftButton);
    }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    DataGrid grid;
    SqlPagedModel* model = nullptr;
};

TEST_P(RecordEditors, RepairAddedFromTheMainWindowStoresEveryFieldAndShowsTheNewRow)
{
    ASSERT_TRUE(model->setQuery(u"select * from t_WXrec where F_cltcode = '00000001'"_s));
    model->waitForLoaded();
    open(RecordKind::Repair, true, 0, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"维修记录 - 新增"_s);
        EXPECT_EQ(find<QLineEdit>(d, u"edtCLTname"_s)->text(), u"客户1"_s);
        EXPECT_FALSE(find<QToolButton>(d, u"sbCLTcode"_s)->isVisibleTo(&d));
        EXPECT_FALSE(find<QPushButton>(d, u"bPrint"_s)->isVisibleTo(&d));
        // The model is typed with spaces around it and is stored trimmed as KF-35.
        find<QComboBox>(d, u"cbbXinghao"_s)->setCurrentText(u" KF-35 "_s);
        find<QComboBox>(d, u"cbbReason"_s)->setCurrentText(u"漏水"_s);
        find<QLineEdit>(d, u"edtbillcode"_s)->setText(u"B-9"_s);
        find<QLineEdit>(d, u"edtGHPJname"_s)->setText(u"阀门"_s);
        find<QPlainTextEdit>(d, u"mem1"_s)->setPlainText(u" 上门 "_s);
        find<DatePicker>(d, u"dtpXFdate"_s)->setDate(QDate(2024, 3, 6));
        find<NumberEdit>(d, u"cePrice"_s)->setValue(120.5);
        find<NumberEdit>(d, u"ceShoukuan"_s)->setValue(80);
        // The total is the price plus the amount received: 120.5 + 80 = 200.5.
        EXPECT_DOUBLE_EQ(find<NumberEdit>(d, u"ceTotalPrice"_s)->value(), 200.5);
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    // The case expression turns F_WH into 0 or 1, so the value compares the same on every engine.
    const QVariantList r
        = first(u"select F_mainID, F_CLTcode, F_CLTname, F_BXdate, F_XFdate, F_xinghao, F_reason, "
                "F_billcode, F_GHPJname, F_mem1, F_price, F_shoukuan, F_totalPrice, F_amount, "
                "case when F_WH then 1 else 0 end, F_WHdate, F_WHbeginDate, F_WHendDate, F_ID "
                "from t_WXrec"_s);
    ASSERT_EQ(r.size(), 19);
    EXPECT_EQ(r[0].toLongLong(), clientId(u"00000001"_s));
    EXPECT_EQ(r[1].toString(), u"00000001"_s);
    EXPECT_EQ(r[2].toString(), u"客户1"_s);
    // The report date defaults to today.
    EXPECT_EQ(day(r[3]), u"2024-03-05"_s);
    EXPECT_EQ(day(r[4]), u"2024-03-06"_s);
    EXPECT_EQ(r[5].toString(), u"KF-35"_s);
    EXPECT_EQ(r[6].toString(), u"漏水"_s);
    EXPECT_EQ(r[7].toString(), u"B-9"_s);
    EXPECT_EQ(r[8].toString(), u"阀门"_s);
    EXPECT_EQ(r[9].toString(), u" 上门 "_s);
    EXPECT_DOUBLE_EQ(r[10].toDouble(), 120.5);
    EXPECT_DOUBLE_EQ(r[11].toDouble(), 80);
    EXPECT_DOUBLE_EQ(r[12].toDouble(), 200.5);
    EXPECT_EQ(r[13].toInt(), 0);
    // No maintenance contract: no cycle and the no-date value in both dates.
    EXPECT_EQ(r[14].toInt(), 0);
    EXPECT_EQ(r[15].toInt(), 0);
    EXPECT_EQ(day(r[16]), u"1900-08-14"_s);
    EXPECT_EQ(day(r[17]), u"1900-08-14"_s);
    // The grid's current row moves to the new record's key.
    EXPECT_EQ(model->rowId(grid.currentRow()), r[18].toLongLong());
    EXPECT_TRUE(prompter.messages().isEmpty());
    EXPECT_EQ(logCount(u"增加维修记录！"_s), 1);
}

TEST_P(RecordEditors, NewRecordFromTheListNeedsACustomerThenTakesThePickedOne)
{
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, false, 0, [&](QDialog& d) {
        // Opened from the list, the customer picker button shows. A save with no customer chosen
        // is refused.
        EXPECT_TRUE(find<QToolButton>(d, u"sbCLTcode"_s)->isVisibleTo(&d));
        press(d, u"Button1"_s);
        EXPECT_EQ(prompter.messages(), QStringList {u"请先选择客户！"_s});
        EXPECT_NE(d.result(), QDialog::Accepted);
        // The nested callback answers the picker by selecting 00000002 and accepting.
        prompter.answerDialog([&](QDialog& p) {
            auto& picker = static_cast<ClientPickerDialog&>(p);
            picker.model->waitForLoaded();
            picker.grid->setCurrentRow(picker.model->findRow(u"F_code"_s, u"00000002"_s));
            return int(QDialog::Accepted);
        });
        press(d, u"sbCLTcode"_s);
        EXPECT_EQ(find<QLineEdit>(d, u"edtCLTname"_s)->text(), u"客户2"_s);
        press(d, u"Button1"_s);
    });
    EXPECT_EQ(rows(u"select F_CLTcode, F_CLTname from t_WXrec"_s),
        (QList<QStringList> {{u"00000002"_s, u"客户2"_s}}));
    // F_mainID follows the picked customer's key.
    EXPECT_EQ(database->queryInt(u"select F_mainID from t_WXrec"_s), clientId(u"00000002"_s));
}

TEST_P(RecordEditors, ContinuousAddFromTheMainWindowKeepsTheWindowOpenWithTheSameCustomer)
{
    ASSERT_TRUE(model->setQuery(u"select * from t_HFrec where F_cltcode = '00000001'"_s));
    model->waitForLoaded();
    open(RecordKind::FollowUp, true, 0, [&](QDialog& d) {
        // CheckBox1 turns on continuous add. Each save stores a record and leaves the dialog open
        // with the same customer and an emptied memo.
        find<QCheckBox>(d, u"CheckBox1"_s)->setChecked(true);
        for (const QString& text : {u"第一次"_s, u"第二次"_s}) {
            find<QPlainTextEdit>(d, u"mem1"_s)->setPlainText(text);
            press(d, u"Button1"_s);
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(find<QLineEdit>(d, u"edtCLTname"_s)->text(), u"客户1"_s);
            EXPECT_TRUE(find<QPlainTextEdit>(d, u"mem1"_s)->toPlainText().isEmpty());
        }
    });
    EXPECT_EQ(rows(u"select F_cltcode, F_cltName, F_mem1 from t_HFrec order by F_ID"_s),
        (QList<QStringList> {
            {u"00000001"_s, u"客户1"_s, u"第一次"_s}, {u"00000001"_s, u"客户1"_s, u"第二次"_s}}));
    // The source grid shows both new rows.
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(logCount(u"增加用户服务记录！"_s), 2);
}

TEST_P(RecordEditors, NavigatorLoadsTheNextRecordAndTheSaveUpdatesThatRecord)
{
    addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2));
    addRepair(u"B-2"_s, u"KF-35"_s, QDate(2024, 2, 3));
    openSource(u"t_WXrec"_s);
    // Mode 1 loads the grid's current row, B-1, and shows the navigator.
    open(RecordKind::Repair, true, 1, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"维修记录 - 修改"_s);
        EXPECT_TRUE(find<QWidget>(d, u"DBNavigator1"_s)->isVisibleTo(&d));
        EXPECT_EQ(find<QLineEdit>(d, u"edtbillcode"_s)->text(), u"B-1"_s);
        // With nothing changed, nbNext moves straight to B-2 without asking.
        press(d, u"nbNext"_s);
        EXPECT_EQ(find<QLineEdit>(d, u"edtbillcode"_s)->text(), u"B-2"_s);
        find<QLineEdit>(d, u"edtJScode"_s)->setText(u"SN-2"_s);
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    // Only B-2 was changed, and B-1 keeps its empty JScode.
    EXPECT_EQ(rows(u"select F_billcode, F_JScode from t_WXrec order by F_ID"_s),
        (QList<QStringList> {{u"B-1"_s, u""_s}, {u"B-2"_s, u"SN-2"_s}}));
    // The source grid follows the navigator to B-2.
    EXPECT_EQ(model->value(grid.currentRow(), u"F_billcode"_s).toString(), u"B-2"_s);
    EXPECT_EQ(logCount(u"修改维修记录！"_s), 1);
}

TEST_P(RecordEditors, ChangedInputIsNotThrownAwayUnasked)
{
    addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2));
    addRepair(u"B-2"_s, u"KF-35"_s, QDate(2024, 2, 3));
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, true, 1, [&](QDialog& d) {
        auto* bill = find<QLineEdit>(d, u"edtbillcode"_s);
        bill->setText(u"B-1改"_s);
        prompter.answerCancel();
        press(d, u"nbNext"_s); // 取消: stays on the record with the input
        EXPECT_EQ(bill->text(), u"B-1改"_s);
        prompter.answerYes();
        press(d, u"nbNext"_s); // 是: saved, then moved on
        EXPECT_EQ(bill->text(), u"B-2"_s);
        bill->setText(u"B-2改"_s);
        prompter.answerNo();
        QTest::keyClick(bill, Qt::Key_Escape); // 否: closed without saving
        EXPECT_EQ(d.result(), QDialog::Rejected);
    });
    // Only the yes answer saved its input. The no answer dropped B-2改, and cancel only delayed the
    // first save.
    EXPECT_EQ(rows(u"select F_billcode from t_WXrec order by F_ID"_s),
        (QList<QStringList> {{u"B-1改"_s}, {u"B-2"_s}}));
    // The question was asked three times: twice on nbNext and once on Escape.
    EXPECT_EQ(prompter.messages().count(u"数据已修改，是否保存？"_s), 3);
}

TEST_P(RecordEditors, ARepairDateBeforeTheReportDateIsQuestioned)
{
    addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2)); // reported 2024-02-01
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, true, 1, [&](QDialog& d) {
        find<DatePicker>(d, u"dtpXFdate"_s)->setDate(QDate(2024, 1, 20));
        prompter.answerNo();
        // A repair date earlier than the report date asks first. Answering no keeps the dialog
        // open, and answering yes saves anyway.
        press(d, u"Button1"_s);
        EXPECT_TRUE(prompter.wasShown(u"修复日期早于报修日期，是否仍然保存？"_s));
        EXPECT_NE(d.result(), QDialog::Accepted);
        prompter.answerYes();
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(day(first(u"select F_xfdate from t_WXrec"_s).value(0)), u"2024-01-20"_s);
}

TEST_P(RecordEditors, MissingDictionaryValueAndMissingRepairDateSurviveAChange)
{
    // A model that is not in the dictionary and no repair date.
    addRepair(u"B-1"_s, u"旧型号"_s, noDate());
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, false, 1, [&](QDialog& d) {
        EXPECT_EQ(find<QComboBox>(d, u"cbbXinghao"_s)->currentText(), u"旧型号"_s);
        auto* repaired = find<DatePicker>(d, u"dtpXFdate"_s);
        // The unchecked picker shows today, yet saving unchanged writes the no-date value back.
        EXPECT_FALSE(repaired->isChecked());
        EXPECT_EQ(repaired->date(), today);
        // The stored next maintenance date stands on load.
        EXPECT_EQ(find<DatePicker>(d, u"dtpWHendDate"_s)->date(), QDate(2024, 4, 1));
        press(d, u"Button1"_s);
    });
    const QVariantList r = first(u"select F_xinghao, F_xfdate, F_WHendDate, F_WHdate from t_WXrec"_s);
    ASSERT_EQ(r.size(), 4);
    EXPECT_EQ(r[0].toString(), u"旧型号"_s);
    EXPECT_EQ(day(r[1]), u"1900-08-14"_s);
    EXPECT_EQ(day(r[2]), u"2024-04-01"_s);
    // The 30-day cycle is kept.
    EXPECT_EQ(r[3].toInt(), 30);
}

TEST_P(RecordEditors, NextMaintenanceDateIsTheFirstWholeCycleOnOrAfterToday)
{
    // Worked cases: from 2024-01-01 in 30-day steps, Jan 31 and Mar 1 fall before today and Mar 31
    // is the first on or after it. Starting on today gives today, and a start after today is kept
    // as it is. Feb 4 plus 30 days is Mar 5, which is today.
    const struct {
        double cycle;
        QDate first;
        QDate expected;
    } cases[] = {
        {30, QDate(2024, 1, 1), QDate(2024, 3, 31)}, {30, today, today},
        {30, QDate(2024, 4, 1), QDate(2024, 4, 1)},
        {29.5, QDate(2024, 2, 4), QDate(2024, 3, 5)}, // rounds to 30 days (halves to even)
        {0, QDate(2024, 1, 1), QDate(2030, 1, 1)}, // no cycle: left as it was
    };
    openSource(u"t_WXrec"_s);
    for (const auto& c : cases) {
        prompter.clear();
        open(RecordKind::Repair, true, 0, [&](QDialog& d) {
            find<QCheckBox>(d, u"cbWH"_s)->setChecked(true);
            EXPECT_FALSE(find<QWidget>(d, u"pWH"_s)->isHidden()); // on the second tab
            // The end date is set to 2030 first, so a case that does not recompute shows that
            // value.
            find<DatePicker>(d, u"dtpWHendDate"_s)->setDate(QDate(2030, 1, 1));
            find<NumberEdit>(d, u"rceWHdate"_s)->setValue(c.cycle);
            // The cycle is set before the first date, so the end date checked is the one computed
            // from both.
            find<DatePicker>(d, u"dtpWHbeginDate"_s)->setDate(c.first);
            EXPECT_EQ(find<DatePicker>(d, u"dtpWHendDate"_s)->date(), c.expected)
                << c.cycle << " " << c.first.toString(Qt::ISODate).toStdString();
            press(d, u"Button1"_s);
        });
        // Ordering by descending F_ID reads the record just added.
        const QVariantList r = first(u"select case when F_WH then 1 else 0 end, F_WHdate, F_WHbeginDate, "
                                     "F_WHendDate from t_WXrec order by F_ID desc"_s);
        ASSERT_EQ(r.size(), 4);
        EXPECT_EQ(r[0].toInt(), 1);
        // F_WHdate stores the cycle as whole days through wholeDays.
        EXPECT_EQ(r[1].toInt(), wholeDays(c.cycle));
        EXPECT_EQ(day(r[2]), c.first.toString(Qt::ISODate));
        EXPECT_EQ(day(r[3]), c.expected.toString(Qt::ISODate));
    }
}

TEST_P(RecordEditors, FailedSaveRollsBackAndKeepsTheInput)
{
    addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2));
    // A second row with the same bill number is refused by the database.
    ASSERT_TRUE(database->execSql(u"create unique index ux_test_billcode on t_WXrec (F_billcode)"_s));
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, true, 0, [&](QDialog& d) {
        // B-1 collides with the existing row under the unique index.
        find<QLineEdit>(d, u"edtbillcode"_s)->setText(u"B-1"_s);
        find<QLineEdit>(d, u"edtJScode"_s)->setText(u"SN-7"_s);
        press(d, u"Button1"_s);
        // Only the general save-failure message appears, with no database detail.
        EXPECT_EQ(prompter.messages(), QStringList {u"保存失败，请检测数据库连接！"_s});
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(find<QLineEdit>(d, u"edtJScode"_s)->text(), u"SN-7"_s);
        EXPECT_EQ(find<QLineEdit>(d, u"edtCLTname"_s)->text(), u"客户1"_s);
        // The connection is usable again: the corrected record saves.
        find<QLineEdit>(d, u"edtbillcode"_s)->setText(u"B-2"_s);
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    // Only the corrected insert reached the table and the log, so the failed one left nothing
    // behind.
    EXPECT_EQ(rows(u"select F_billcode, F_JScode from t_WXrec order by F_ID"_s),
        (QList<QStringList> {{u"B-1"_s, u""_s}, {u"B-2"_s, u"SN-7"_s}}));
    EXPECT_EQ(logCount(u"增加维修记录！"_s), 1);
}

TEST_P(RecordEditors, ComplaintAddAndChangeKeepDateAndTimeInOneValue)
{
    ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name) values ('tsjibie', '严重')"_s));
    openSource(u"t_TSrec"_s);
    open(RecordKind::Complaint, true, 0, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"投诉记录 - 新增"_s);
        find<QComboBox>(d, u"cbbJibie"_s)->setCurrentText(u"严重"_s);
        find<QPlainTextEdit>(d, u"memReason"_s)->setPlainText(u" 噪音 "_s);
        find<QPlainTextEdit>(d, u"Memo2"_s)->setPlainText(u" 备注 "_s);
        press(d, u"Button1"_s);
    });
    openSource(u"t_TSrec"_s);
    open(RecordKind::Complaint, false, 1, [&](QDialog& d) {
        // The added record's stored time reads back as 09:30:15 in the change editor.
        EXPECT_EQ(find<QTimeEdit>(d, u"dtpTStime"_s)->time(), QTime(9, 30, 15));
        find<QTimeEdit>(d, u"dtpTStime"_s)->setTime(QTime(14, 5, 6));
        find<DatePicker>(d, u"dtpTSdate"_s)->setDate(QDate(2024, 3, 1));
        find<QComboBox>(d, u"cbbMaker"_s)->setCurrentText(u"王五"_s);
        press(d, u"Button1"_s);
    });
    const QVariantList r
        = first(u"select F_CLTcode, F_tsdate, F_jibie, F_maker, F_reason, F_memo2, F_mainID from t_TSrec"_s);
    ASSERT_EQ(r.size(), 7);
    EXPECT_EQ(r[0].toString(), u"00000001"_s);
    // Date and time share one F_tsdate value: the date comes from dtpTSdate and the time from
    // dtpTStime.
    EXPECT_EQ(SqlDialect::readDateTime(r[1]), QDateTime(QDate(2024, 3, 1), QTime(14, 5, 6)));
    EXPECT_EQ(r[2].toString(), u"严重"_s);
    EXPECT_EQ(r[3].toString(), u"王五"_s);
    // The reason is stored trimmed, while Memo2 keeps its spaces.
    EXPECT_EQ(r[4].toString(), u"噪音"_s);
    EXPECT_EQ(r[5].toString(), u" 备注 "_s);
    EXPECT_EQ(r[6].toLongLong(), clientId(u"00000001"_s));
    EXPECT_EQ(rows(u"select F_OperType from LogRec where F_OperType like '%投诉%' order by F_ID"_s),
        (QList<QStringList> {{u"增加投诉记录！"_s}, {u"修改投诉记录！"_s}}));
}

TEST_P(RecordEditors, FollowUpChangeWritesTodayAsEditDate)
{
    // An existing follow-up with an employee name and edit date 2024-01-02.
    ASSERT_TRUE(
        database->execSql(u"insert into t_HFrec (F_mainID, F_cltcode, F_cltName, F_date, F_empname, F_mem1, "
                          "F_editDate) values (1, '00000001', '客户1', :d, '离职员工', '旧内容', :e)"_s,
            {{u"d"_s, QDate(2024, 1, 2)}, {u"e"_s, QDate(2024, 1, 2)}}));
    openSource(u"t_HFrec"_s);
    open(RecordKind::FollowUp, false, 1, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"回访记录 - 修改"_s);
        EXPECT_EQ(find<QComboBox>(d, u"cbbEmpName"_s)->currentText(), u"离职员工"_s);
        find<QPlainTextEdit>(d, u"mem2"_s)->setPlainText(u"已处理"_s);
        press(d, u"Button1"_s);
    });
    const QVariantList r = first(u"select F_date, F_empname, F_mem1, F_mem2, F_editDate from t_HFrec"_s);
    ASSERT_EQ(r.size(), 5);
    EXPECT_EQ(day(r[0]), u"2024-01-02"_s);
    EXPECT_EQ(r[1].toString(), u"离职员工"_s);
    EXPECT_EQ(r[2].toString(), u"旧内容"_s);
    EXPECT_EQ(r[3].toString(), u"已处理"_s);
    // A change sets the edit date to today and leaves F_date and the other fields as they were.
    EXPECT_EQ(day(r[4]), u"2024-03-05"_s);
}

// The follow-up and complaint editors word the missing-customer refusal differently, and neither
// writes a row.
TEST_P(RecordEditors, NoCustomerMessagesOfTheOtherEditors)
{
    const struct {
        RecordKind kind;
        QString table;
        QString message;
    } cases[] = {
        {RecordKind::FollowUp, u"t_HFrec"_s, u"用户名称不能为空！"_s},
        {RecordKind::Complaint, u"t_TSrec"_s, u"请先选择客户！"_s},
    };
    for (const auto& c : cases) {
        prompter.clear();
        openSource(c.table);
        open(c.kind, false, 0, [&](QDialog& d) {
            press(d, u"Button1"_s);
            EXPECT_EQ(prompter.messages(), QStringList {c.message});
        });
        EXPECT_EQ(database->queryInt(u"select count(*) from "_s % c.table), 0);
    }
}

TEST_P(RecordEditors, KeysSaveAndCancel)
{
    openSource(u"t_HFrec"_s);
    open(RecordKind::FollowUp, true, 0, [&](QDialog& d) {
        // Ctrl+S saves from inside the memo. Escape from the combo box closes the untouched second
        // editor, so one row is stored.
        QTest::keyClick(find<QPlainTextEdit>(d, u"mem1"_s), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    open(RecordKind::FollowUp, true, 0, [&](QDialog& d) {
        QTest::keyClick(find<QComboBox>(d, u"cbbEmpName"_s), Qt::Key_Escape);
        EXPECT_EQ(d.result(), QDialog::Rejected);
    });
    EXPECT_EQ(database->queryInt(u"select count(*) from t_HFrec"_s), 1);
}

// Another workstation changed or deleted the record after this editor read it: the save is refused
// with who and when; 重新载入 shows the other's values with the input kept in sight, 覆盖 writes the
// input over them, 取消 goes on editing.
TEST_P(RecordEditors, AStaleChangeIsRefusedAndTheOperatorChooses)
{
    // The other workstation bumps F_version and records who and when. :t comes from otherClock,
    // set to 10:00 today, which matches the time in changedBy.
    const QString changed = u"update t_WXrec set F_billcode = 'B-其他', F_version = F_version + 1, "
                            "F_changedBy = '李四', F_changedAt = :t"_s;
    const QString changedBy = u"该维修记录已被 李四 于 2024-03-05 10:00:00 修改"_s;
    struct Case {
        QString elsewhere; // the other workstation's statement
        QString answer;
        QString message; // how the refusal starts
        bool accepted;
        QList<QStringList> stored; // bill number, serial number, version
        QString billShown; // in the editor afterwards
    };
    // Overwrite writes both fields and raises the version from 1 to 2. Reload and cancel leave the
    // other's row. A deletion is only reported.
    const QList<Case> cases {
        {changed, u"重新载入"_s, changedBy, false, {{u"B-其他"_s, u""_s, u"1"_s}}, u"B-其他"_s},
        {changed, u"覆盖"_s, changedBy, true, {{u"B-1"_s, u"SN-我的"_s, u"2"_s}}, u"B-1"_s},
        {changed, u"取消"_s, changedBy, false, {{u"B-其他"_s, u""_s, u"1"_s}}, u"B-1"_s},
        {u"delete from t_WXrec"_s, {}, u"该维修记录已被其他用户删除，无法保存。"_s, false, {}, u"B-1"_s},
    };
    ScriptedPrompter otherPrompter;
    Clock otherClock;
    otherClock.setNow(QDateTime(today, QTime(10, 0)));
    Database other(*ini, otherPrompter, otherClock);
    QString why;
    ASSERT_TRUE(other.open(scratch->target(), &why)) << why.toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elsewhere.left(6).toStdString() + " " + c.answer.toStdString());
        ASSERT_TRUE(database->execSql(u"delete from t_WXrec"_s));
        addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2));
        openSource(u"t_WXrec"_s);
        prompter.clear();
        open(RecordKind::Repair, false, 1, [&](QDialog& d) {
            // The other connection changes or deletes the row after the editor has loaded it.
            ASSERT_TRUE(other.execSql(c.elsewhere, {{u"t"_s, otherClock.now()}}));
            find<QLineEdit>(d, u"edtJScode"_s)->setText(u"SN-我的"_s);
            // The deletion case offers no choice, so no answer is scripted.
            if (!c.answer.isEmpty())
                prompter.answerChoice(c.answer);
            press(d, u"Button1"_s);
            EXPECT_EQ(d.result() == QDialog::Accepted, c.accepted);
            // Every scripted answer was used.
            EXPECT_EQ(prompter.unanswered(), 0);
            ASSERT_EQ(prompter.messages().size(), 1);
            EXPECT_TRUE(prompter.messages().first().startsWith(c.message))
                << prompter.messages().first().toStdString();
            EXPECT_EQ(find<QLineEdit>(d, u"edtbillcode"_s)->text(), c.billShown);
            auto* typed = d.findChild<TypedInputWindow*>();
            // A TypedInputWindow appears only after reload and lists the operator's typed input.
            ASSERT_EQ(typed != nullptr, c.answer == u"重新载入"_s);
            if (typed) {
                EXPECT_EQ(typed->text(), u"机身编码：SN-我的\n维修单号：B-1"_s);
            }
        });
        EXPECT_EQ(rows(u"select F_billcode, F_JScode, F_version from t_WXrec"_s), c.stored);
        EXPECT_EQ(logCount(u"修改维修记录！"_s), c.accepted ? 1 : 0);
        // The log is cleared so that each case counts only its own rows.
        ASSERT_TRUE(database->execSql(u"delete from LogRec"_s));
    }
}

// A record and its log row commit together: without the log row nothing is saved.
TEST_P(RecordEditors, ARecordIsNotSavedWithoutItsLogRow)
{
    openSource(u"t_HFrec"_s);
    // With LogRec renamed away the log insert fails, and the record insert must not remain.
    ASSERT_TRUE(database->execSql(u"alter table LogRec rename to LogRecAway"_s));
    open(RecordKind::FollowUp, true, 0, [&](QDialog& d) {
        find<QPlainTextEdit>(d, u"mem1"_s)->setPlainText(u"回访"_s);
        press(d, u"Button1"_s);
        EXPECT_EQ(prompter.messages(), QStringList {u"保存失败，请检测数据库连接！"_s});
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(database->queryInt(u"select count(*) from t_HFrec"_s), 0);
        // With the name restored, the same input saves on the next press.
        ASSERT_TRUE(database->execSql(u"alter table LogRecAway rename to LogRec"_s));
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(rows(u"select F_mem1 from t_HFrec"_s), (QList<QStringList> {{u"回访"_s}}));
    EXPECT_EQ(logCount(u"增加用户服务记录！"_s), 1);
}

// After a reload the record saves over the version now there.
TEST_P(RecordEditors, AReloadedRecordSavesOverTheCurrentVersion)
{
    addRepair(u"B-1"_s, u"KF-35"_s, QDate(2024, 2, 2));
    openSource(u"t_WXrec"_s);
    open(RecordKind::Repair, false, 1, [&](QDialog& d) {
        // Changed on the same connection without F_changedBy, so the refusal names 其他用户.
        ASSERT_TRUE(database->execSql(u"update t_WXrec set F_billcode = 'B-其他', F_version = 5"_s));
        find<QLineEdit>(d, u"edtJScode"_s)->setText(u"SN-我的"_s);
        prompter.answerChoice(u"重新载入"_s);
        press(d, u"Button1"_s);
        EXPECT_TRUE(prompter.messages().value(0).startsWith(u"该维修记录已被 其他用户 修改"_s));
        // After the reload the input is typed again. The save then checks against version 5 and
        // writes 6 with admin as the changer.
        find<QLineEdit>(d, u"edtJScode"_s)->setText(u"SN-我的"_s);
        press(d, u"Button1"_s);
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    EXPECT_EQ(rows(u"select F_billcode, F_JScode, F_version, F_changedBy from t_WXrec"_s),
        (QList<QStringList> {{u"B-其他"_s, u"SN-我的"_s, u"6"_s, u"admin"_s}}));
}

} // namespace

// Instantiates the RecordEditors tests for the engine parameters.
INSTANTIATE_FOR_ENGINES(RecordEditors);
