/*
 * Tests how the customer editor handles a save after a second Database connection, logged in as
 * another operator and using a fixed clock, has already saved the same customer row. SetUp inserts
 * one customer, opens the main window with that customer as the current row and builds the editor,
 * then opens the second connection on the same scratch target. Each test prepares the editor and
 * saves through the second connection. It then types, scripts the prompter's choice and clicks the
 * save button. Finally it checks the fields, the typed-input window and the stored name, phone and
 * version.
 */
#include "core/clientsave.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/shared/typedinputwindow.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// The customer editor while another workstation saves the same customer.
class ClientEditorConflict : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_phone, F_useFlag, F_IFshoukuan) "
                              "values ('00000001', '客户1', '021-1', false, false)"_s));
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        list = &window->clientList();
        list->model()->waitForLoaded();
        list->grid()->setCurrentRow(0);
        editor = std::make_unique<ClientEditor>(*database, *list, window.get());

        // The fixed time and the operator name set below are what the conflict message reports, as
        // 王五 at 2024-03-05 10:00:00.
        otherClock.setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        other = std::make_unique<Database>(*ini, otherPrompter, otherClock);
        QString why;
        ASSERT_TRUE(other->open(scratch->target(), &why)) << why.toStdString();
        other->login().currentOperator = u"王五"_s;
    }

    void TearDown() override
    {
        // The editor goes first because it was built on the list that lives inside the window.
        editor.reset();
        window.reset();
        other.reset();
        EngineTest::TearDown();
    }

    QLineEdit* edit(const QString& name) const { return editor->findChild<QLineEdit*>(name); }
    void save() const { QTest::mouseClick(editor->findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton); }
    // Reads the first stored row as name, phone and version; value(0) yields an empty list if the
    // table has no rows.
    QStringList stored() { return rows(u"select F_name, F_phone, F_version from t_client"_s).value(0); }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    std::unique_ptr<ClientEditor> editor;
    ScriptedPrompter otherPrompter;
    Clock otherClock;
    std::unique_ptr<Database> other;
};

// 重新载入 shows the other's values and keeps the typed ones in sight; the customer then saves over
// the version now there.
TEST_P(ClientEditorConflict, ReloadShowsTheOthersValuesAndKeepsTheInputInSight)
{
    ASSERT_TRUE(editor->prepare(1));
    const qint64 id = list->currentClientId();
    ClientRecord theirs;
    ASSERT_TRUE(loadClient(*other, id, theirs));
    theirs.name = u"客户1改"_s;
    // The other connection's save leaves the stored version at 1, as the check on stored() below
    // shows.
    ASSERT_EQ(saveClient(*other, theirs, id).outcome, ClientSaveOutcome::Saved);

    edit(u"edtphone"_s)->setText(u"021-999"_s);
    prompter.answerChoice(u"重新载入"_s);
    save();
    // The stored version no longer matches what the editor loaded, so the save is refused and the
    // dialog stays open.
    EXPECT_NE(editor->result(), QDialog::Accepted);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().startsWith(u"该客户资料已被 王五 于 2024-03-05 10:00:00 修改"_s));
    EXPECT_EQ(edit(u"edtName"_s)->text(), u"客户1改"_s);
    // Reloading replaced the typed phone with the stored 021-1, and the typed-input window lists
    // each editor value that differs from the reloaded one: name 客户1 against 客户1改, phone 021-999
    // against 021-1.
    EXPECT_EQ(edit(u"edtphone"_s)->text(), u"021-1"_s);
    auto* typed = editor->findChild<TypedInputWindow*>();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text().split(u'\n'), (QStringList {u"工程名称：客户1"_s, u"固定电话：021-999"_s}));
    EXPECT_EQ(stored(), (QStringList {u"客户1改"_s, u"021-1"_s, u"1"_s}));

    // The phone must be typed again because the reload replaced it; this save matches version 1
    // and writes version 2.
    edit(u"edtphone"_s)->setText(u"021-999"_s);
    save();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    EXPECT_EQ(stored(), (QStringList {u"客户1改"_s, u"021-999"_s, u"2"_s}));
}

// 覆盖 writes the typed values over the other's; 取消 keeps them for more editing.
TEST_P(ClientEditorConflict, OverwriteWinsAndCancelKeepsEditing)
{
    ASSERT_TRUE(editor->prepare(1));
    const qint64 id = list->currentClientId();
    ClientRecord theirs;
    ASSERT_TRUE(loadClient(*other, id, theirs));
    theirs.phone = u"021-2"_s;
    ASSERT_EQ(saveClient(*other, theirs, id).outcome, ClientSaveOutcome::Saved);

    edit(u"edtName"_s)->setText(u"我的名字"_s);
    // 取消 keeps the typed name, opens no typed-input window and writes nothing, so the other's
    // phone 021-2 stays.
    prompter.answerChoice(u"取消"_s);
    save();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(edit(u"edtName"_s)->text(), u"我的名字"_s);
    EXPECT_FALSE(editor->findChild<TypedInputWindow*>());
    EXPECT_EQ(stored(), (QStringList {u"客户1"_s, u"021-2"_s, u"1"_s}));

    // 覆盖 writes the whole record from the editor, so its loaded phone 021-1 replaces the other's
    // 021-2 as well, and the version goes from 1 to 2.
    prompter.answerChoice(u"覆盖"_s);
    save();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // One conflict message for each of the two refused or overridden saves.
    EXPECT_EQ(prompter.messages().size(), 2);
    EXPECT_EQ(stored(), (QStringList {u"我的名字"_s, u"021-1"_s, u"2"_s}));
}

} // namespace

INSTANTIATE_FOR_ENGINES(ClientEditorConflict);
