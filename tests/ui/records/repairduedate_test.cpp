/*
 * Tests that saving a repair record through its editor keeps or recomputes the maintenance dates.
 * The records use a 30-day cycle, and the fixture's date is 2024-03-05. Each call to saveRecord
 * replaces the only repair row, loads it into a paged model on a grid and queues a prompter
 * answer. That answer edits the dialog and presses 确定. openRecordEditor then opens the editor on
 * the grid's current row, and stored() reads the saved columns back as text for comparison.
 */
#include "core/formats.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/records/recordeditors.h"
#include "ui/shared/inputboxes.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Today is 2024-03-05 (the fixture's clock). The repair's maintenance: every 30 days, due today.
class RepairDueDate : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_useFlag) "
                                      "values ('00000001', '客户1', false)"_s));
        // The grid is the model's parent, so the model lives as long as the fixture's grid.
        model = new SqlPagedModel(*database, &grid);
        grid.setModel(model);
    }

    // Adds the record with the maintenance dates given (null: no value at all), opens it for a change
    // and lets `change` work on the editor before 确定.
    void saveRecord(const QVariant& first, const QVariant& due, const std::function<void(QDialog&)>& change)
    {
        // Clearing the table first means the editor's grid and stored() always see this single
        // record at row 0.
        ASSERT_TRUE(database->execSql(u"delete from t_WXrec"_s));
        ASSERT_TRUE(database->execSql(u"insert into t_WXrec (F_mainID, F_cltcode, F_cltName, F_bxdate, "
                                      "F_billcode, F_WH, F_WHdate, F_WHbeginDate, F_WHendDate) values (1, "
                                      "'00000001', '客户1', :b, 'B-1', true, 30, :f, :d)"_s,
            {{u"b"_s, QDate(2024, 2, 1)}, {u"f"_s, first}, {u"d"_s, due}}));
        ASSERT_TRUE(model->setQuery(u"select * from t_WXrec"_s));
        model->waitForLoaded();
        grid.setCurrentRow(0);
        prompter.answerDialog([&](QDialog& d) {
            change(d);
            // The result is read after 确定 is clicked, so a save that is refused shows up as a
            // non-accepted result.
            QTest::mouseClick(d.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
            return d.result();
        });
        openRecordEditor(*database, RecordKind::Repair, grid, nullptr, 1);
    }
    QStringList stored()
    {
        return rows(u"select F_billcode, F_WHdate, F_WHbeginDate, F_WHendDate from t_WXrec"_s).value(0);
    }

    DataGrid grid;
    SqlPagedModel* model = nullptr;
};

// This is a null QVariant typed as QDate. It gives the column no value at all, unlike the value
// noDate() returns.
const QVariant noValue(QMetaType(QMetaType::QDate));

TEST_P(RepairDueDate, AnUnrelatedSaveStoresTheMaintenanceAsItWas)
{
    auto newBill = [](QDialog& d) { d.findChild<QLineEdit*>(u"edtbillcode"_s)->setText(u"B-2"_s); };
    // A missing first date shows as today and a missing due date too; neither is stored so.
    saveRecord(noDate(), QDate(2024, 3, 5), newBill);
    // Only the bill changes. The stored first date comes back as this fixed text instead of today,
    // and the due date keeps 2024-03-05.
    EXPECT_EQ(
        stored(), (QStringList {u"B-2"_s, u"30"_s, u"1900-08-14 00:00:00"_s, u"2024-03-05 00:00:00"_s}));
    saveRecord(QDate(2024, 1, 1), noValue, newBill);
    EXPECT_EQ(
        stored(), (QStringList {u"B-2"_s, u"30"_s, u"2024-01-01 00:00:00"_s, u"1900-08-14 00:00:00"_s}));
}

TEST_P(RepairDueDate, AChangedCycleStoresTheNewDueDate)
{
    // Three cycles of 20 days from 2024-01-01 reach 2024-03-01, which is before 03-05. Four cycles
    // reach 2024-03-21, the due date stored.
    saveRecord(QDate(2024, 1, 1), QDate(2024, 3, 5), [](QDialog& d) {
        d.findChild<NumberEdit*>(u"rceWHdate"_s)->setValue(20); // 2024-01-01 + 4 × 20 days
    });
    EXPECT_EQ(
        stored(), (QStringList {u"B-1"_s, u"20"_s, u"2024-01-01 00:00:00"_s, u"2024-03-21 00:00:00"_s}));
    saveRecord(QDate(2024, 1, 1), QDate(2024, 3, 5),
        [](QDialog& d) { d.findChild<QCheckBox*>(u"cbWH"_s)->setChecked(false); });
    // Unticking maintenance stores a cycle of 0 and the same fixed text in both date columns.
    EXPECT_EQ(stored(), (QStringList {u"B-1"_s, u"0"_s, u"1900-08-14 00:00:00"_s, u"1900-08-14 00:00:00"_s}));
}

INSTANTIATE_FOR_ENGINES(RepairDueDate);

} // namespace
