/*
 * Checks that each record editor opened from the main window refuses to save when a second
 * connection has deleted its customer while the editor was open. The fixture inserts one customer,
 * shows the main window with that client current, and keeps a separate grid over the record table
 * as the editor's source. After each editor, addCustomer restores the customer under the same
 * F_ID, so every editor starts from the same state.
 */
#include "core/clientlist.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/records/recordeditors.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The record editors of the main window's panes while another workstation deletes their customer.
class RecordCustomer : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addCustomer();
        // The key read back here is reused by addCustomer, so a re-inserted customer keeps its
        // F_ID.
        customer = database->queryInt(u"select F_ID from t_client"_s);
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        list = &window->clientList();
        list->model()->waitForLoaded();
        // Row 0 is the only customer, and it becomes the main window's current client.
        list->grid()->setCurrentRow(0);
        // model is created with grid, which the fixture holds by value, as its constructor
        // argument.
        model = new SqlPagedModel(*database, &grid);
        grid.setModel(model);
    }

    void TearDown() override
    {
        window.reset();
        EngineTest::TearDown();
    }

    // The customer, again under the same key once deleted.
    void addCustomer()
    {
        // Before SetUp stores the key, customer is 0, so the first insert uses F_ID 1. Later
        // inserts reuse the stored key.
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_ID, F_code, F_name, F_useFlag, F_IFshoukuan) "
                                      "values (:id, '00000001', '客户1', false, false)"_s,
            {{u"id"_s, customer > 0 ? customer : 1}}));
    }

    qint64 customer = 0;
    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    DataGrid grid;
    SqlPagedModel* model = nullptr;
};

// The save tells the operator that the customer went, writes nothing and keeps the input.
TEST_P(RecordCustomer, ARecordForACustomerDeletedElsewhereIsRefusedWithTheInputKept)
{
    ScriptedPrompter otherPrompter;
    // A second Database on the same scratch target, with its own prompter, acts as the other
    // workstation.
    Database other(*ini, otherPrompter, clock);
    QString why;
    ASSERT_TRUE(other.open(scratch->target(), &why)) << why.toStdString();
    // Each editor with its table and the name of its memo widget, which is memReason for
    // complaints.
    const struct {
        RecordKind kind;
        QString table;
        QString memo;
    } editors[] = {
        {RecordKind::Repair, u"t_WXrec"_s, u"mem1"_s},
        {RecordKind::FollowUp, u"t_HFrec"_s, u"mem1"_s},
        {RecordKind::Complaint, u"t_TSrec"_s, u"memReason"_s},
    };
    for (const auto& e : editors) {
        SCOPED_TRACE(e.table.toStdString());
        prompter.clear();
        ASSERT_TRUE(model->setQuery(u"select * from "_s % e.table % u" where F_cltcode = '00000001'"_s));
        model->waitForLoaded();
        // The deletion runs inside the dialog callback, so it happens after the editor has read
        // the customer and before the save.
        prompter.answerDialog([&](QDialog& d) {
            EXPECT_TRUE(deleteClientWithRecords(other, customer, &why)) << why.toStdString();
            auto* memo = d.findChild<QPlainTextEdit*>(e.memo);
            memo->setPlainText(u"写了一半"_s);
            // Button1 saves. The expected message is the general save failure followed by the
            // customer-deleted reason.
            QTest::mouseClick(d.findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
            EXPECT_EQ(prompter.messages(),
                QStringList {u"保存失败，请检测数据库连接！\n该客户已被其他用户删除，记录没有保存。"_s});
            EXPECT_NE(d.result(), QDialog::Accepted);
            EXPECT_EQ(memo->toPlainText(), u"写了一半"_s);
            // The callback returns the dialog's result, which is not Accepted.
            return d.result();
        });
        openRecordEditor(*database, e.kind, grid, list, 0);
        // Nothing was written to the record table.
        EXPECT_EQ(database->queryInt(u"select count(*) from "_s % e.table), 0);
        // The other connection removed the customer, so it is inserted again for the next editor.
        addCustomer();
    }
}

} // namespace

INSTANTIATE_FOR_ENGINES(RecordCustomer);
