/*
 * Drives the report commands of the main window, the report manager, the repair editor and the
 * repair list against a seeded database, and checks which report window opens, with which template
 * and what data it shows. SetUp points QUIMBREL_HOME at the test's home folder, inserts three
 * customers and three repairs, writes the operator templates there, and opens the main window with
 * its client list loaded. expectReportWindow queues one answer for the next intercepted dialog and
 * records its kind, template name and html or source into opened. Tests therefore call it once per
 * window they expect, run a command or click, then compare opened. select must run first so the
 * panes show the wanted customer and repair.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "reports/reportdocument.h"
#include "reports/reporttemplates.h"
#include "support/testdatabase.h"
#include "ui/clients/clientquerydialog.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/main/recordpanes.h"
#include "ui/records/recordlistwindow.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/reportmanagerdialog.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/reportsources.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

// What a report window was opened with, as the test saw it.
struct Opened {
    QString kind; // "preview", "designer" or the dialog's class
    QString templateName;
    QString html;
};

// Three customers: the first with two repairs, the second with one, the third with none. Every
// template the main window and the repair list print is the operator's own file, showing the
// current customer and repair, so the test sees what was handed over.
class ReportWiring : public EngineTest
{
protected:
    // If the base fixture skipped or failed, SetUp returns before seeding so nothing touches a
    // database that is not there.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The previous value is kept so TearDown can put it back. The program is then pointed at
        // the same folder that writeTemplate saves into.
        m_oldHome = qgetenv("QUIMBREL_HOME");
        qputenv("QUIMBREL_HOME", home->path().toLocal8Bit());
        for (const auto& [code, name] : QList<std::pair<QString, QString>> {{u"00000001"_s, u"上海客户"_s},
                 {u"00000002"_s, u"北京客户"_s}, {u"00000003"_s, u"广州客户"_s}}) {
            ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) "
                                          "values (:c, :n, false, false)"_s,
                {{u"c"_s, code}, {u"n"_s, name}}));
        }
        // B1 and B2 belong to customer 00000001 on 1 and 2 March, and B3 to 00000002 on 3 March.
        // The repair list test moves its start date to 4 March so that no repair is left.
        for (const auto& [code, day, bill] : QList<std::tuple<QString, int, QString>> {
                 {u"00000001"_s, 1, u"B1"_s}, {u"00000001"_s, 2, u"B2"_s}, {u"00000002"_s, 3, u"B3"_s}}) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_WXrec (F_cltcode, F_cltName, F_bxdate, F_billcode) values (:c, 'x', :d, :b)"_s,
                {{u"c"_s, code}, {u"d"_s, QDateTime(QDate(2024, 3, day), QTime(10, 0))}, {u"b"_s, bill}}));
        }
        // The repair list header is expected to show this company name, as the last test checks.
        database->login().companyName = u"远东设备"_s;
        // Renders only the current rows of frxMain and frxDetail1. For customer 00000002 with its
        // repair B3 this gives "客户:北京客户|维修:B3".
        const QString customerSheet = u"{{#frxMain.current}}客户:{{F_name}}{{/frxMain.current}}|"
                                      "{{#frxDetail1.current}}维修:{{F_billcode}}{{/frxDetail1.current}}"_s;
        // Each customer template starts with "模板:" and its own name, so the html shows which of
        // the six was rendered.
        for (const QString& name : {u"frCltXianqing"_s, u"frCltList"_s, u"frCltXingFeng"_s,
                 u"frCltBiaoqian"_s, u"frKhxsPGD"_s, u"frKhwxPGD"_s})
            writeTemplate(name, u"模板:"_s + name + u"|"_s + customerSheet);
        // Prints the customer name, the date memo and each row's bill number in brackets, for
        // example "[B1][B2][B3]".
        writeTemplate(
            u"frWXrecMan"_s, u"{{sCurKHname}}|{{memoDate}}|{{#frxDM.rows}}[{{F_billcode}}]{{/frxDM.rows}}"_s);

        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        // The list must finish loading before select can find a row by code.
        window->clientList().model()->waitForLoaded();
        panes = window->findChild<RecordPanes*>();
        ASSERT_NE(panes, nullptr);
    }

    void TearDown() override
    {
        // The window is released first, while the database it was built on still exists, and only
        // then is the environment restored.
        window.reset();
        qputenv("QUIMBREL_HOME", m_oldHome);
        EngineTest::TearDown();
    }

    // Saves through saveReportTemplate. If saving fails, the test fails and shows the reason text.
    void writeTemplate(const QString& name, const QString& source)
    {
        QString why;
        ASSERT_TRUE(saveReportTemplate(home->path(), name, source, &why)) << why.toStdString();
    }

    // Selects the customer with the code and, when given, its repair with the bill number.
    void select(const QString& code, const QString& bill = QString())
    {
        ClientListView& list = window->clientList();
        list.model()->waitForLoaded();
        list.grid()->setCurrentRow(list.model()->findRow(u"F_code"_s, code));
        // Lets the panes react to the row change before the test waits on their query.
        QCoreApplication::processEvents();
        panes->query(0)->waitForLoaded();
        // Without a bill number, the pane keeps whatever repair row it made current on its own.
        if (!bill.isEmpty())
            panes->grid(0)->setCurrentRow(panes->query(0)->findRow(u"F_billcode"_s, bill));
    }

    // Removes every customer but leaves the repairs in t_WXrec. Only the client list is refreshed,
    // and it must end up empty.
    void emptyClientList()
    {
        ASSERT_TRUE(database->execSql(u"delete from t_client"_s));
        window->clientList().refresh();
        window->clientList().model()->waitForLoaded();
        ASSERT_EQ(window->clientList().count(), 0);
    }

    // Answers the next report window, noting what it shows.
    void expectReportWindow()
    {
        // The handler returns 0 as the dialog's answer after reading what it shows.
        prompter.answerDialog([this](QDialog& d) {
            if (auto* preview = qobject_cast<ReportPreview*>(&d))
                opened << Opened {u"preview"_s, preview->templateName(), preview->document().html()};
            else if (auto* designer = qobject_cast<ReportDesigner*>(&d))
                opened << Opened {u"designer"_s, designer->templateName(), designer->source()};
            else
                opened << Opened {QString::fromUtf8(d.metaObject()->className()), QString(), QString()};
            return 0;
        });
    }

    std::unique_ptr<MainWindow> window;
    RecordPanes* panes = nullptr;
    // Collects every recorded window. Tests clear it before each command they check.
    QList<Opened> opened;

private:
    QByteArray m_oldHome;
};

// Commands 303–306 and 308 each map to one template. Each must open exactly one preview whose html
// holds that template's prefix and customer 00000002 with its only repair B3. The final
// unanswered() check makes sure every queued answer was used.
TEST_P(ReportWiring, EachCurrentCustomerCommandPreviewsItsTemplateWithTheSelectedCustomer)
{
    const QList<std::pair<int, QString>> commands {{303, u"frCltXianqing"_s}, {304, u"frCltList"_s},
        {305, u"frCltXingFeng"_s}, {306, u"frCltBiaoqian"_s}, {308, u"frKhxsPGD"_s}};
    select(u"00000002"_s);
    for (const auto& [code, name] : commands) {
        opened.clear();
        expectReportWindow();
        EXPECT_TRUE(window->runCommand(code));
        ASSERT_EQ(opened.size(), 1) << code;
        EXPECT_EQ(opened[0].kind, u"preview"_s);
        EXPECT_EQ(opened[0].templateName, name);
        EXPECT_TRUE(opened[0].html.contains(u"模板:"_s + name + u"|客户:北京客户|维修:B3"_s))
            << opened[0].html.toStdString();
    }
    EXPECT_EQ(prompter.unanswered(), 0);
}

// With no customers, each command still reports success but shows no window and no message.
TEST_P(ReportWiring, AnEmptyClientListPrintsNothing)
{
    emptyClientList();
    for (int code : {303, 304, 305, 306, 308}) {
        EXPECT_TRUE(window->runCommand(code));
        EXPECT_TRUE(prompter.shown().isEmpty()) << code;
    }
}

// While the template reads only frxMain.current, the gathered inputs hold just the selected
// customer at row 0. Once the template loops over frxMain.rows, all three customers are gathered,
// and currentRow still points at 北京客户.
TEST_P(ReportWiring, ACustomerSheetReadsTheCurrentCustomerOnlyUnlessTheTemplateReadsTheList)
{
    select(u"00000002"_s);
    MainReportLists lists;
    lists.clients = window->clientList().model();
    lists.clientId = window->clientList().currentClientId();
    ReportInputs inputs;
    ASSERT_TRUE(gatherMainReportInputs(*database, u"frCltXingFeng"_s, lists, false, inputs));
    ASSERT_EQ(inputs.dataset(u"frxMain"_s)->rows.size(), 1);
    EXPECT_EQ(inputs.dataset(u"frxMain"_s)->currentRow, 0);
    // The records come from the database when no pane is given, the customer's own only.
    EXPECT_EQ(inputs.dataset(u"frxDetail1"_s)->rows.size(), 1);

    writeTemplate(u"frCltXingFeng"_s, u"{{#frxMain.rows}}{{F_name}};{{/frxMain.rows}}"_s);
    ASSERT_TRUE(gatherMainReportInputs(*database, u"frCltXingFeng"_s, lists, false, inputs));
    const ReportDataset* all = inputs.dataset(u"frxMain"_s);
    ASSERT_EQ(all->rows.size(), 3);
    EXPECT_EQ(all->rows.at(all->currentRow).at(all->fieldIndex(u"F_name"_s)), u"北京客户"_s);
}

TEST_P(ReportWiring, ReportManagerOpensOnlyWhenTheItemsConditionIsMet)
{
    // The enum values index the expectation arrays: 0 is a customer with a repair selected, 1 is a
    // customer without repairs, 2 is an empty list.
    enum State { RepairSelected, NoRepairs, EmptyList };
    // Per item: whether 设计 and 预览 open in each state.
    struct Row {
        bool design[3];
        bool preview[3];
    };
    const Row client {{true, true, false}, {true, true, false}};
    // Items 0–3 share client: both buttons work while a customer is selected and neither works on
    // an empty list. Item 4 designs even on an empty list. Item 5 (frKhwxPGD) previews only when a
    // repair is selected, for example design[1] true but preview[1] false.
    const Row expectations[6] = {client, client, client, client, {{true, true, true}, {true, true, false}},
        {{true, true, true}, {true, false, false}}};
    const QStringList templates {u"frCltXianqing"_s, u"frCltList"_s, u"frCltXingFeng"_s, u"frCltBiaoqian"_s,
        u"frKhxsPGD"_s, u"frKhwxPGD"_s};
    for (State state : {RepairSelected, NoRepairs, EmptyList}) {
        if (state == RepairSelected)
            select(u"00000001"_s, u"B1"_s);
        else if (state == NoRepairs)
            select(u"00000003"_s);
        else
            emptyClientList();
        MainWindowReports reports(*database, window->clientList(), *panes);
        ReportManagerDialog manager(*database, reports);
        auto* list = manager.findChild<QListWidget*>(u"lbReports"_s);
        ASSERT_EQ(list->count(), 6);
        // Before any row is selected, previewSelected reports that nothing opened.
        EXPECT_FALSE(manager.previewSelected()) << "nothing selected";
        for (int item = 0; item < 6; ++item) {
            list->setCurrentRow(item);
            for (const bool design : {true, false}) {
                opened.clear();
                // Clearing the prompter drops the answer left unused by a click that opened
                // nothing, so it cannot answer the next click.
                prompter.clear();
                expectReportWindow();
                QTest::mouseClick(manager.findChild<QPushButton*>(design ? u"btnDesign"_s : u"btnPreview"_s),
                    Qt::LeftButton);
                const bool expected
                    = design ? expectations[item].design[state] : expectations[item].preview[state];
                ASSERT_EQ(opened.size(), expected ? 1 : 0) << "state " << state << " item " << item << design;
                if (expected) {
                    EXPECT_EQ(opened[0].kind, design ? u"designer"_s : u"preview"_s);
                    EXPECT_EQ(opened[0].templateName, templates[item]);
                }
            }
        }
    }
}

// The handler picks row 5 and emits itemDoubleClicked as a double click would. This must preview
// frKhwxPGD for customer 00000001 and repair B1.
TEST_P(ReportWiring, ReportManagerIsCommand302AndADoubleClickPreviewsTheSelectedRepair)
{
    select(u"00000001"_s, u"B1"_s);
    prompter.answerDialog([this](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), u"报表管理器"_s);
        auto* list = d.findChild<QListWidget*>(u"lbReports"_s);
        list->setCurrentRow(5);
        Q_EMIT list->itemDoubleClicked(list->item(5));
        return 0;
    });
    expectReportWindow();
    EXPECT_TRUE(window->runCommand(302));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].templateName, u"frKhwxPGD"_s);
    EXPECT_TRUE(opened[0].html.contains(u"客户:上海客户|维修:B1"_s)) << opened[0].html.toStdString();
}

// The answers are queued in the order they are needed: the editor, the first preview, yes to the
// save question, then the second preview. The first bPrint click prints B1 unchanged. After the
// bill code is edited, the second click asks to save, and the yes makes the preview and the table
// show B1-改.
TEST_P(ReportWiring, RepairEditorPrintsTheRecordBeingEditedSavingChangedInputFirstWhenAsked)
{
    select(u"00000001"_s, u"B1"_s);
    prompter.answerDialog([this](QDialog& editor) {
        auto* print = editor.findChild<QPushButton*>(u"bPrint"_s);
        EXPECT_TRUE(print->isVisibleTo(&editor));
        QTest::mouseClick(print, Qt::LeftButton);
        editor.findChild<QLineEdit*>(u"edtbillcode"_s)->setText(u"B1-改"_s);
        QTest::mouseClick(print, Qt::LeftButton); // asked to save first: yes
        return 0;
    });
    expectReportWindow();
    prompter.answerYes();
    expectReportWindow();
    // tbdEdit opens the editor for the selected repair, and the queued handler runs inside that
    // click.
    QTest::mouseClick(panes->findChild<QToolButton*>(u"tbdEdit"_s), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].templateName, u"frKhwxPGD"_s);
    EXPECT_TRUE(opened[0].html.contains(u"客户:上海客户|维修:B1"_s)) << opened[0].html.toStdString();
    EXPECT_TRUE(prompter.wasShown(u"数据已修改，是否保存？"_s));
    EXPECT_TRUE(opened[1].html.contains(u"维修:B1-改"_s)) << opened[1].html.toStdString();
    EXPECT_EQ(
        rows(u"select count(*) from t_WXrec where F_billcode = 'B1-改'"_s), QList<QStringList> {{u"1"_s}});
}

// Command 208 opens the repair list. Its first print shows all three repairs with the company and
// the date range. Only two windows are recorded, so printing the emptied list opens no preview,
// while tbSet still opens the designer on frWXrecMan.
TEST_P(ReportWiring, RepairListPrintsItsRowsWithDateRangeAndCompanyAndDesignsEvenWhenEmpty)
{
    prompter.answerDialog([this](QDialog& d) {
        auto* list = qobject_cast<RecordListWindow*>(&d);
        EXPECT_NE(list, nullptr);
        QTest::mouseClick(list->tbPrint, Qt::LeftButton);
        // A range after every record: nothing to print, but the designer opens.
        list->dtpFromDate->setDate(QDate(2024, 3, 4));
        list->model->waitForLoaded();
        EXPECT_EQ(list->model->rowCount(), 0);
        QTest::mouseClick(list->tbPrint, Qt::LeftButton);
        QTest::mouseClick(list->tbSet, Qt::LeftButton);
        return 0;
    });
    expectReportWindow();
    expectReportWindow();
    EXPECT_TRUE(window->runCommand(208));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].kind, u"preview"_s);
    EXPECT_EQ(opened[0].templateName, u"frWXrecMan"_s);
    EXPECT_TRUE(
        opened[0].html.contains(u"远东设备|统计日期：自 2024年03月01日 至 2024年03月05日|[B1][B2][B3]"_s))
        << opened[0].html.toStdString();
    EXPECT_EQ(opened[1].kind, u"designer"_s);
    EXPECT_EQ(opened[1].templateName, u"frWXrecMan"_s);
}

INSTANTIATE_FOR_ENGINES(ReportWiring);

} // namespace
