/*
 * Tests the backup and restore window: manual backups into a file named for the day, the saved
 * schedule settings, and the password, permission, session and confirmation checks that guard a
 * restore. The fixture points QUIMBREL_HOME at the test home folder, adds one customer and opens a
 * BackupWindow. Each test queues the prompter's answers (yes/no, password text, chosen file)
 * before pressing a button, then compares the messages shown, in order. Backup files are checked
 * through the row counts that verifyBackupFile reports. BackupRestoreTest reuses the fixture on
 * every engine and drives restores through the main window's command, so the refreshed lists and
 * login can be checked.
 */
#include "core/backup.h"
#include "grids/sqlpagedmodel.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/maincommands.h"
#include "ui/main/mainwindow.h"
#include "ui/maintenance/backupwindow.h"
#include "ui/operators/permissions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Only the start of the restore confirmation is fixed, so tests match it with startsWith.
const QString restoreQuestionStart = u"此操作将使上次备份以来的所有数据丢失，是否继续？"_s;

// Today is 2024-03-05 (the fixture's clock).
class BackupWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // If the engine is skipped or the base setup failed, the test returns before the window is
        // made, so env and window stay empty.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The variable is set only for this test and restored when env is reset in TearDown.
        env = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        folder = home->filePath(u"bak"_s);
        // The file name comes from the fixture's date, 2024-03-05, so every backup made during the
        // test targets this same path.
        dayFile = folder + u"/dp20240305.back"_s;
        addClient(u"C1"_s);
        window = std::make_unique<BackupWindow>(*database);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override
    {
        // The window goes first, since it was built on the database that the base teardown
        // releases; the environment is restored after it.
        window.reset();
        env.reset();
        EngineTest::TearDown();
    }

    void addClient(const QString& code)
    {
        ASSERT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name) values (:c, '客户')"_s, {{u"c"_s, code}}));
    }
    // Counts the customers in the live archive, read from the first column of the first row.
    int clients() { return rows(u"select count(*) from t_client"_s).value(0).value(0).toInt(); }
    static qint64 clientsIn(const QString& file)
    {
        // Returns -1 when the verification report has no t_client count; no expected value in
        // these tests is -1.
        return verifyBackupFile(file).rowCounts.value(u"t_client"_s, -1);
    }
    template <typename W> W* child(const QString& name) { return window->findChild<W*>(name); }
    void press(const QString& name) { child<QPushButton>(name)->click(); }
    // Clears the box and then types key by key, so the line edit receives real keystrokes.
    void typeFolder(const QString& text)
    {
        auto* box = child<QLineEdit>(u"edtBackPath"_s);
        box->clear();
        QTest::keyClicks(box, text);
    }
    // The password box answers with the text (a null text cancels it).
    void answerPassword(const QString& text)
    {
        prompter.answerDialog([text](QDialog& d) {
            auto& box = static_cast<QInputDialog&>(d);
            EXPECT_EQ(box.windowTitle(), u"密码提示"_s);
            EXPECT_EQ(box.labelText(), u"请输入恢复密码"_s);
            EXPECT_EQ(box.textEchoMode(), QLineEdit::Password);
            // Only a null QString cancels; an empty but non-null string would be submitted as a
            // password.
            if (text.isNull())
                return int(QDialog::Rejected);
            box.setTextValue(text);
            return int(QDialog::Accepted);
        });
    }
    // A backup of the archive as it stands now, in a folder of its own.
    QString backupNowTo(const QString& name)
    {
        const QString file = home->filePath(name);
        // The backup is written directly by BackupService rather than through the window, so no
        // queued prompter answers are used up.
        const BackupResult r = BackupService(*database).backupTo(file);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return file;
    }
    // The safety copy made before a restore has before-restore in its file name and is placed in
    // folder.
    QStringList safetyBackups() { return QDir(folder).entryList({u"*before-restore*"_s}, QDir::Files); }

    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<BackupWindow> window;
    QString folder;
    QString dayFile;
};

TEST_P(BackupWindowTest, ABackupByHandWritesTheDaysFileAndAsksBeforeReplacingIt)
{
    typeFolder(folder); // missing: made after the question
    prompter.answerYes(); // make the folder
    prompter.answerNo(); // no compaction
    press(u"btnBackup"_s);
    // Three messages in order: the question about creating the folder, the compaction question and
    // the success notice.
    EXPECT_EQ(prompter.messages(),
        (QStringList {u"当前目录"_s + folder + u" 不存在，是否创建！"_s, u"是否需要压缩当前数据库！"_s,
            u"数据备份成功！"_s}));
    EXPECT_EQ(clientsIn(dayFile), 1);

    // This question is asked whenever the day's file already exists.
    const QString replace = u"备份文件 \""_s + dayFile + u"\" 已经存在，\n真的要复盖当前备份吗？"_s;
    addClient(u"C2"_s);
    prompter.clear();
    // Answering No to replacing stops there: no compaction question follows and the file still
    // holds one customer.
    prompter.answerNo();
    press(u"btnBackup"_s);
    EXPECT_EQ(prompter.messages(), QStringList {replace});
    EXPECT_EQ(clientsIn(dayFile), 1); // kept

    prompter.clear();
    prompter.answerYes(); // replace
    prompter.answerYes(); // compact
    press(u"btnBackup"_s);
    EXPECT_EQ(
        prompter.messages(), (QStringList {replace, u"是否需要压缩当前数据库！"_s, u"数据备份成功！"_s}));
    EXPECT_EQ(clientsIn(dayFile), 2);
    // After compaction the archive still answers queries and holds both customers.
    EXPECT_EQ(clients(), 2); // the compacted archive is still there and open
}

TEST_P(BackupWindowTest, AFailedBackupSaysWhyAndAFolderThatCannotBeMadeIsTold)
{
    // The day's file cannot be put in place: a folder has its name.
    ASSERT_TRUE(QDir().mkpath(dayFile));
    typeFolder(folder);
    // The only question before the failure is about replacing, which is why exactly two messages
    // are expected.
    prompter.answerYes(); // replace
    press(u"btnBackup"_s);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages().last().startsWith(u"数据备份失败！\n"_s));
    // The failure message carries a reason after the fixed prefix.
    EXPECT_GT(prompter.messages().last().size(), QStringLiteral("数据备份失败！\n").size());
    EXPECT_EQ(prompter.shown().last().kind, int(MessKind::Error));
    // The folder that blocked the backup is left in place.
    EXPECT_TRUE(QFileInfo(dayFile).isDir());

    // A file stands where the folder should be made.
    QFile blocker(home->filePath(u"file"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = home->filePath(u"file/bak"_s);
    typeFolder(bad);
    prompter.clear();
    // Yes to creating the folder; creation fails, so its message is the second and last one and no
    // compaction question follows.
    prompter.answerYes();
    press(u"btnBackup"_s);
    EXPECT_EQ(prompter.messages().last(), u"目录"_s + bad + u" 创建失败,请检测路径是否合法!"_s);
    EXPECT_EQ(prompter.messages().size(), 2);
}

TEST_P(BackupWindowTest, CancellingTheProgressLeavesNoBackup)
{
    // Large enough to be copied in more than one step.
    ASSERT_TRUE(database->execSql(
        u"insert into t_HFrec (F_cltcode, F_mem1) values ('C1', hex(randomblob(6000000)))"_s));
    typeFolder(folder);
    // The folder exists beforehand, so no question about creating it is asked and the cancellation
    // notice is the only message.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The observer receives the progress dialog; clicking its first push button cancels the copy.
    window->setProgressObserver(
        [](QProgressDialog& progress) { progress.findChild<QPushButton*>()->click(); });
    press(u"btnBackup"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"已取消备份"_s});
    // A cancelled backup leaves no partial file in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {});
}

TEST_P(BackupWindowTest, TheSettingsAreSavedWithOK)
{
    // The defaults are mode 0 and a keep count of 30.
    EXPECT_TRUE(child<QRadioButton>(u"rbMode0"_s)->isChecked());
    EXPECT_EQ(child<QSpinBox>(u"spnKeep"_s)->value(), 30);

    // A relative folder is refused, a missing one declined: nothing is saved.
    child<QRadioButton>(u"rbMode2"_s)->click();
    typeFolder(u"bak"_s);
    press(u"btnOK"_s);
    // A relative path is refused before any question is asked.
    EXPECT_EQ(prompter.messages(), QStringList {u"数据备份路径请填写完整的目录路径（以 / 开头）！"_s});
    typeFolder(folder);
    // Declining to create the folder returns focus to the path box and saves neither the schedule
    // nor the path.
    prompter.answerNo();
    press(u"btnOK"_s);
    EXPECT_TRUE(child<QLineEdit>(u"edtBackPath"_s)->hasFocus());
    EXPECT_EQ(ini->backupSchedule(), 0);
    EXPECT_EQ(database->queryText(u"select F_BakPath from SysInfo"_s), QString());

    child<QSpinBox>(u"spnKeep"_s)->setValue(7);
    // Yes creates the folder, and the settings are saved.
    prompter.answerYes();
    press(u"btnOK"_s);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ini->backupSchedule(), 2);
    // The mode is checked in both the ini schedule and the database's display settings; the keep
    // count goes to the ini and the path to SysInfo.
    EXPECT_EQ(database->display().backupMode, 2);
    EXPECT_EQ(backupKeepCount(*ini), 7);
    EXPECT_EQ(database->queryText(u"select F_BakPath from SysInfo"_s), folder);
    // OK saves the settings without closing the window.
    EXPECT_TRUE(window->isVisible());

    // The next window shows what was saved.
    BackupWindow again(*database);
    EXPECT_TRUE(again.findChild<QRadioButton*>(u"rbMode2"_s)->isChecked());
    EXPECT_EQ(again.findChild<QSpinBox*>(u"spnKeep"_s)->value(), 7);
    EXPECT_EQ(again.findChild<QLineEdit*>(u"edtBackPath"_s)->text(), folder);
}

TEST_P(BackupWindowTest, AWrongOrCancelledPasswordChangesNothing)
{
    const QString backup = backupNowTo(u"old.back"_s);
    addClient(u"C2"_s);
    // The first attempt uses a wrong password and the second cancels the password box. Only the
    // wrong password produces a message, and it is the second entry recorded in shown().
    answerPassword(u"123456"_s);
    press(u"btnRestore"_s);
    answerPassword(QString());
    press(u"btnRestore"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"对不起,恢复密码错误，你没有恢复数据的权限！"_s});
    EXPECT_EQ(prompter.shown().at(1).kind, int(MessKind::Error));
    EXPECT_EQ(prompter.unanswered(), 0); // no file dialog was opened
    EXPECT_EQ(clients(), 2);
    EXPECT_TRUE(child<QPushButton>(u"btnRestore"_s)->isEnabled());
    EXPECT_EQ(window->windowTitle(), u"系统备份及恢复"_s);
    EXPECT_FALSE(window->dataRestored());
    Q_UNUSED(backup);
}

TEST_P(BackupWindowTest, WithoutThePermissionNoPasswordIsAsked)
{
    // With an operator who lacks the restore permission, the refusal is the only thing shown and
    // no password box appears.
    database->login().currentOperator = u"clerk"_s;
    press(u"btnRestore"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"对不起，你没有恢复数据的权限！"_s});
    EXPECT_EQ(prompter.shown().size(), 1);
}

TEST_P(BackupWindowTest, ARefusedFileKeepsTheData)
{
    QFile text(home->filePath(u"notes.back"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // Plain text that is not a backup, given the expected extension.
    text.write("这不是备份文件\n");
    text.close();
    typeFolder(folder);
    // The correct password and the chosen file; the file is refused before any confirmation, so
    // there is one message and no safety copy.
    answerPassword(u"482937"_s);
    prompter.answerText(text.fileName());
    press(u"btnRestore"_s);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().endsWith(u"\n恢复失败！"_s))
        << prompter.messages().first().toStdString();
    EXPECT_GT(prompter.messages().first().size(), QStringLiteral("\n恢复失败！").size());
    EXPECT_EQ(clients(), 1);
    EXPECT_EQ(safetyBackups(), QStringList {});
    EXPECT_FALSE(window->dataRestored());
}

TEST_P(BackupWindowTest, OtherSessionsAreToldAndNoKeepsTheData)
{
    const QString backup = backupNowTo(u"old.back"_s);
    addClient(u"C2"_s);
    // The session counter is replaced so the window counts two other workstations; the 2 appears
    // in the warning text.
    window->setSessionCounter([] { return 2; });
    answerPassword(u"482937"_s);
    prompter.answerText(backup);
    // Answering No to the warning ends the restore before the usual confirmation.
    prompter.answerNo();
    press(u"btnRestore"_s);
    EXPECT_EQ(prompter.messages(),
        QStringList {u"另有 2 个工作站正在使用数据库，恢复会替换他们正在使用的数据，是否继续？"_s});
    EXPECT_EQ(prompter.shown().last().kind, int(MessKind::RiskyQuestion));
    EXPECT_EQ(clients(), 2);

    // Yes there leads to the usual question; no to that keeps the data too.
    prompter.clear();
    answerPassword(u"482937"_s);
    prompter.answerText(backup);
    // Yes to the session warning, then No to the usual confirmation.
    prompter.answerYes();
    prompter.answerNo();
    press(u"btnRestore"_s);
    ASSERT_EQ(prompter.messages().size(), 2);
    EXPECT_TRUE(prompter.messages().last().startsWith(restoreQuestionStart));
    EXPECT_EQ(clients(), 2);
    EXPECT_EQ(safetyBackups(), QStringList {});
    // After a declined restore the caption reads 数据备份及恢复, not the initial 系统备份及恢复 that is checked
    // in another test.
    EXPECT_EQ(window->windowTitle(), u"数据备份及恢复"_s);
    EXPECT_TRUE(child<QPushButton>(u"btnRestore"_s)->isEnabled());
}

// On both engines: the lists read through connections of their own.
class BackupRestoreTest : public BackupWindowTest
{
};

// Through the main window's command: the restored data shows in its lists at once.
TEST_P(BackupRestoreTest, ARestoreReplacesTheDataAndTheMainWindowReadsItsListsAgain)
{
    // The fixture's window is dropped; the one under test is opened by the main window's command.
    window.reset();
    const QString backup = backupNowTo(u"old.back"_s);
    addClient(u"C2"_s);
    addClient(u"C3"_s);
    MainWindow main(*database);
    main.prepareShow();
    main.show();
    // The list loads asynchronously, so the test waits before counting it.
    main.clientList().model()->waitForLoaded();
    ASSERT_EQ(main.clientList().count(), 3);

    QStringList titles;
    bool restoreEnabled = false;
    // Answers the dialog that command 503 opens. All of the restore's own prompts are queued
    // inside this callback before btnRestore is clicked, and the window's result is returned as
    // the dialog's answer.
    prompter.answerDialog([&](QDialog& d) {
        auto& w = static_cast<BackupWindow&>(d);
        // No other sessions are counted, so no session warning is shown.
        w.setSessionCounter([] { return 0; });
        w.findChild<QLineEdit*>(u"edtBackPath"_s)->setText(folder);
        // The caption while the data is replaced, then after.
        w.setProgressObserver([&](QProgressDialog&) { titles << w.windowTitle(); });
        answerPassword(u"482937"_s);
        prompter.answerText(backup);
        prompter.answerYes();
        w.findChild<QPushButton*>(u"btnRestore"_s)->click();
        titles.removeDuplicates();
        titles << w.windowTitle();
        restoreEnabled = w.findChild<QPushButton*>(u"btnRestore"_s)->isEnabled();
        w.findChild<QPushButton*>(u"btnClose"_s)->click();
        return w.result();
    });
    EXPECT_TRUE(main.runCommand(503));

    // The archive is back to the single customer that the backup held.
    EXPECT_EQ(clients(), 1);
    main.clientList().model()->waitForLoaded();
    EXPECT_EQ(main.clientList().count(), 1);
    EXPECT_EQ(titles, (QStringList {u"正在恢复数据...."_s, u"数据备份及恢复"_s}));
    EXPECT_TRUE(restoreEnabled);
    const QStringList safety = safetyBackups();
    ASSERT_EQ(safety.size(), 1);
    // The safety copy holds the three customers that existed before the restore.
    EXPECT_EQ(clientsIn(QDir(folder).filePath(safety.first())), 3);
    EXPECT_EQ(prompter.messages().last(),
        u"数据恢复成功！恢复前的数据已保存为 %1。"_s.arg(QDir(folder).filePath(safety.first())));
    // The message before the success notice names the folder.
    EXPECT_TRUE(prompter.messages().at(prompter.messages().size() - 2).contains(folder));
}

// The login read again from the restored data: its company name and the operator's permissions, or, when
// the restored data does not know the operator, the program closes.
TEST_P(BackupRestoreTest, ARestoreReadsTheLoginAgainFromTheRestoredData)
{
    window.reset();
    // Operators are inserted with an empty password, an empty note and both flags false.
    auto addOperator = [&](const QString& name) {
        ASSERT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                      "values (:n, '', '', :f, :x)"_s,
            {{u"n"_s, name}, {u"f"_s, false}, {u"x"_s, false}}));
    };
    auto grant = [&](const QString& name, const QString& code) {
        // Grants the permission whose Limits row has code c, storing that row's F_name for the
        // operator.
        ASSERT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) "
                                      "select :n, F_name from Limits where F_code = :c"_s,
            {{u"n"_s, name}, {u"c"_s, code}}));
    };
    // Builds a fresh main window, logs name in, and restores backup through command 503 with every
    // prompt answered; the window is returned so the caller can check its visibility.
    auto restoreAs = [&](const QString& name, const QString& backup) {
        auto main = std::make_unique<MainWindow>(*database);
        main->prepareShow();
        main->show();
        runLoginStartup(*database, name, &main->commands());
        prompter.answerDialog([&](QDialog& d) {
            auto& w = static_cast<BackupWindow&>(d);
            w.setSessionCounter([] { return 0; });
            w.findChild<QLineEdit*>(u"edtBackPath"_s)->setText(folder);
            answerPassword(u"482937"_s);
            prompter.answerText(backup);
            prompter.answerYes();
            w.findChild<QPushButton*>(u"btnRestore"_s)->click();
            w.findChild<QPushButton*>(u"btnClose"_s)->click();
            return w.result();
        });
        EXPECT_TRUE(main->runCommand(503));
        return main;
    };
    addOperator(u"张三"_s);
    grant(u"张三"_s, u"503"_s);
    ASSERT_TRUE(database->execSql(u"update SysInfo set F_Code = '旧公司'"_s));
    // The backup holds 旧公司 and only the 503 grant; afterwards the company is renamed and 202 is
    // granted, so the restore must undo both.
    const QString backup = backupNowTo(u"old.back"_s);
    ASSERT_TRUE(database->execSql(u"update SysInfo set F_Code = '新公司'"_s));
    grant(u"张三"_s, u"202"_s);

    const auto main = restoreAs(u"张三"_s, backup);
    EXPECT_EQ(database->login().companyName, u"旧公司"_s);
    // The 202 grant is not in the restored data, so its action is hidden.
    EXPECT_FALSE(main->commands().action(202)->isVisible());
    EXPECT_TRUE(main->commands().action(503)->isVisible());
    EXPECT_TRUE(main->isVisible());

    // 李四 is added after the backup was taken, so the restored data does not know this operator.
    addOperator(u"李四"_s);
    grant(u"李四"_s, u"503"_s);
    const auto closed = restoreAs(u"李四"_s, backup);
    EXPECT_EQ(
        prompter.messages().last(), u"恢复后的数据中没有操作员“李四”，程序将关闭，请重新启动并登录。"_s);
    EXPECT_FALSE(closed->isVisible());
}

TEST_P(BackupWindowTest, TheWindowWorksByKeyboardAndEnterInTheFolderBoxPressesNothing)
{
    auto* box = child<QLineEdit>(u"edtBackPath"_s);
    box->setFocus();
    QTest::keyClicks(box, folder);
    // Return in the path box shows nothing and does not close the window; no default button is
    // triggered.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(prompter.shown().isEmpty());
    EXPECT_TRUE(window->isVisible());

    // Tab reaches 备份; Space presses it.
    QWidget* focus = box;
    // At most ten Tab presses are tried, so a broken tab order fails the assertion instead of
    // looping forever.
    for (int i = 0; i < 10 && focus != child<QPushButton>(u"btnBackup"_s); ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    ASSERT_EQ(focus, child<QPushButton>(u"btnBackup"_s));
    prompter.answerYes(); // make the folder
    prompter.answerNo(); // no compaction
    QTest::keyClick(focus, Qt::Key_Space);
    EXPECT_EQ(prompter.messages().last(), u"数据备份成功！"_s);
    EXPECT_EQ(clientsIn(dayFile), 1);

    // Escape closes the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// BackupWindowTest runs on SQLite only, while BackupRestoreTest runs on each engine.
INSTANTIATE_TEST_SUITE_P(Engines, BackupWindowTest, ::testing::Values(TestEngine::Sqlite), engineName);
INSTANTIATE_FOR_ENGINES(BackupRestoreTest);

} // namespace
