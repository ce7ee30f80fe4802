/*
 * Tests what the customer editor does when the SQLite file under the open database is replaced by
 * another file. A second scratch database is created, and its file is renamed over the fixture's
 * file. The first save then fails with a choice prompt and keeps the typed name. Choosing 重新连接
 * reconnects without saving and asks for one more save, and that save lands in the file now at the
 * path. The test runs only with SQLite because it swaps a database file.
 */
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/clients/clienteditor.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

// The local archive's file replaced under the customer editor: the save is refused, the input stays,
// and after the offered reconnect the same input saves into the file now at the path.
class ClientEditorArchiveFile : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        database->login().autoNumbering = true;
        window = std::make_unique<MainWindow>(*database);
        window->prepareShow();
        list = &window->clientList();
        list->model()->waitForLoaded();
        editor = std::make_unique<ClientEditor>(*database, *list, window.get());
    }

    void TearDown() override
    {
        editor.reset();
        window.reset();
        EngineTest::TearDown();
    }

    QLineEdit* nameBox() const { return editor->findChild<QLineEdit*>(u"edtName"_s); }
    void save() const { QTest::mouseClick(editor->findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton); }

    std::unique_ptr<MainWindow> window;
    ClientListView* list = nullptr;
    std::unique_ptr<ClientEditor> editor;
};

TEST_P(ClientEditorArchiveFile, ReplacedFileKeepsTheInputAndTheReconnectedSaveGoesToTheNewFile)
{
    // The inner scope opens this database to create its file, then closes that connection before
    // the rename.
    ScratchDatabase other(TestEngine::Sqlite);
    {
        Database made(*ini, prompter, clock);
        QString why;
        ASSERT_TRUE(made.open(other.target(), &why)) << why.toStdString();
    }
    // rename moves the new file over the path the fixture's connection still has open, so the path
    // now names a different file; the assertion requires the move to succeed.
    ASSERT_EQ(std::rename(QFile::encodeName(other.target().sqliteFile).constData(),
                  QFile::encodeName(scratch->target().sqliteFile).constData()),
        0);

    ASSERT_TRUE(editor->prepare(0));
    nameBox()->setText(u"新客户"_s);
    save();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(nameBox()->text(), u"新客户"_s);
    // The first save shows exactly one prompt, a choice whose text says the file was deleted or
    // replaced by another program.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].what, u"choice"_s);
    EXPECT_TRUE(prompter.shown()[0].text.contains(u"已被其他程序删除或替换"_s));

    prompter.clear();
    // Reconnecting does not save: the editor stays open with the input kept and asks for another
    // save in the second message.
    prompter.answerChoice(u"重新连接"_s);
    save();
    EXPECT_NE(editor->result(), QDialog::Accepted);
    EXPECT_EQ(nameBox()->text(), u"新客户"_s);
    EXPECT_EQ(prompter.messages().value(1), u"已重新连接数据库文件。请再保存一次。"_s);

    save();
    EXPECT_EQ(editor->result(), QDialog::Accepted);
    // The count is read through the reconnected fixture database, so it looks at the new file.
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client where F_name = '新客户'"_s), 1);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ClientEditorArchiveFile, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
