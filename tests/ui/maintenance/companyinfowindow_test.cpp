/*
 * Tests the company information window, which edits the single SysInfo row and the login's company
 * name. SetUp writes known values into SysInfo and the login before opening the window, so every
 * test starts from the same stored state. Helpers retype boxes, sending Chinese through
 * input-method commit events, and stored() reads the row back for comparison. Before each button
 * press the prompter is given the answers to the questions the window will ask.
 */
#include "support/testdatabase.h"
#include "ui/maintenance/companyinfowindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

class CompanyInfoWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The backup path is left unset, so the window opens with an empty folder box.
        ASSERT_TRUE(database->execSql(u"update SysInfo set F_Code = '旧公司', F_Phone = '0571-1234567', "
                                      "F_Email = 'old@example.com', F_Mem = '简介'"_s));
        // The login's name is set on its own; a save updates it and a failed save leaves it
        // unchanged.
        database->login().companyName = u"旧公司"_s;
        open();
    }

    void TearDown() override
    {
        window.reset();
        EngineTest::TearDown();
    }

    void open()
    {
        window = std::make_unique<CompanyInfoWindow>(*database);
        window->show();
        QApplication::setActiveWindow(window.get());
    }

    QLineEdit* edit(const QString& name) { return window->findChild<QLineEdit*>(name); }
    QPlainTextEdit* memo() { return window->findChild<QPlainTextEdit*>(u"Mem"_s); }
    void press(const QString& name) { window->findChild<QPushButton*>(name)->click(); }
    void retype(const QString& name, const QString& text)
    {
        QLineEdit* box = edit(name);
        box->setFocus();
        // The box is emptied with Select All and Delete rather than setText, so the change goes
        // through the box's own editing.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        type(box, text);
    }
    // Chinese arrives from the input method, not as key presses.
    static void type(QWidget* box, const QString& text)
    {
        // The commit string inserts the whole text at the cursor in a single event.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(box, &typed);
    }
    // The default columns are the ones the tests compare; the first row is returned, or an empty
    // list if there is none.
    QStringList stored(const QString& columns = u"F_Code, F_Phone, F_Email, F_BakPath, F_Mem"_s)
    {
        return rows(u"select "_s + columns + u" from SysInfo"_s).value(0);
    }

    std::unique_ptr<CompanyInfoWindow> window;
};

TEST_P(CompanyInfoWindowTest, SavesWhatWasTypedAndTheReportsHeadingFollows)
{
    EXPECT_EQ(edit(u"edtCode"_s)->text(), u"旧公司"_s);
    EXPECT_EQ(memo()->toPlainText(), u"简介"_s);
    EXPECT_EQ(edit(u"edtBakPath"_s)->text(), QString());

    // Leading and trailing spaces are trimmed, while the quotes and the percent sign are kept, as
    // stored() later shows.
    retype(u"edtCode"_s, u" 新公司 'A' 100% "_s);
    retype(u"edtEmail"_s, u"sales@sina.cn"_s);
    memo()->setFocus();
    QTest::keyClick(memo(), Qt::Key_End);
    QTest::keyClick(memo(), Qt::Key_Return); // a new line in the profile, not the next box
    type(memo(), u"第二行"_s);
    EXPECT_TRUE(window->isModified());
    press(u"btnSave"_s);

    // An empty backup folder is not chosen yet: stored so, without a question.
    EXPECT_TRUE(prompter.shown().isEmpty());
    // The profile's two lines are stored joined by a newline.
    EXPECT_EQ(stored(),
        (QStringList {
            u"新公司 'A' 100%"_s, u"0571-1234567"_s, u"sales@sina.cn"_s, QString(), u"简介\n第二行"_s}));
    EXPECT_EQ(database->login().companyName, u"新公司 'A' 100%"_s);
    EXPECT_TRUE(window->isVisible());
    // Saving keeps the window open and clears the modified state.
    EXPECT_FALSE(window->isModified());
}

TEST_P(CompanyInfoWindowTest, ABadFieldIsRefusedWithItsReasonAndFocused)
{
    const struct {
        QString box;
        QString text;
        QString message;
    } cases[] = {
        {u"edtEmail"_s, u"sales@example"_s, u"电子邮箱地址格式不正确，请重新输入！"_s},
        {u"edtPhone"_s, u"总机"_s, u"“联系电话”不是有效的电话号码，请重新输入！"_s},
        {u"edtMovePhone"_s, u"13a"_s, u"“手机”不是有效的电话号码，请重新输入！"_s},
        {u"edtBakPath"_s, u"relative/folder"_s, u"数据备份路径请填写完整的目录路径（以 / 开头）！"_s},
    };
    const QStringList before = stored();
    for (const auto& c : cases) {
        press(u"btnReload"_s);
        prompter.clear();
        prompter.answerYes(); // the next reload's question
        retype(c.box, c.text);
        press(u"btnSave"_s);
        EXPECT_EQ(prompter.messages().value(0), c.message);
        // Focus is returned to the box that was refused.
        EXPECT_EQ(QApplication::focusWidget(), edit(c.box)) << c.box.toStdString();
        EXPECT_EQ(stored(), before);
    }

    press(u"btnReload"_s);
    prompter.clear();
    // 256 characters, one more than the limit of 255.
    memo()->setPlainText(QString(256, u'长'));
    press(u"btnSave"_s);
    EXPECT_EQ(prompter.messages(),
        QStringList {u"“公司简介”最多只能填写 255 个字符，现在有 256 个，请删减后再保存！"_s});
    // The profile is on the second tab, which is brought forward before it is focused.
    EXPECT_EQ(window->findChild<QTabWidget*>()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), memo());
    EXPECT_EQ(stored(), before);
}

TEST_P(CompanyInfoWindowTest, TheBoxesHoldNoMoreThanTheirColumns)
{
    // 60 characters are typed and 50 are kept, because the box's maximum length is 50.
    retype(u"edtCode"_s, QString(60, u'名'));
    EXPECT_EQ(edit(u"edtCode"_s)->text(), QString(50, u'名'));
    EXPECT_EQ(edit(u"edtMovePhone"_s)->maxLength(), 50);
    EXPECT_EQ(edit(u"edtName"_s)->maxLength(), 255);
}

TEST_P(CompanyInfoWindowTest, AMissingBackupFolderIsCreatedOnlyWhenTheOperatorAgrees)
{
    QTemporaryDir dir;
    // A nested path under the temporary folder that does not exist yet.
    const QString folder = dir.filePath(u"备份/每日"_s);
    retype(u"edtBakPath"_s, folder);
    const QString asked = u"当前目录"_s + folder + u" 不存在，是否创建！"_s;

    prompter.answerNo();
    press(u"btnSave"_s);
    EXPECT_EQ(prompter.messages(), QStringList {asked});
    EXPECT_EQ(QApplication::focusWidget(), edit(u"edtBakPath"_s));
    EXPECT_FALSE(QDir(folder).exists());
    // Declining to create the folder keeps the stored path empty.
    EXPECT_EQ(stored(u"F_BakPath"_s), QStringList {QString()});

    prompter.clear();
    prompter.answerYes();
    press(u"btnSave"_s);
    EXPECT_EQ(prompter.messages(), QStringList {asked});
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(stored(u"F_BakPath"_s), QStringList {folder});

    // A folder that cannot be made (a file is in the way) is told, and nothing is written.
    QFile blocker(dir.filePath(u"文件"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString impossible = dir.filePath(u"文件/子目录"_s);
    retype(u"edtBakPath"_s, impossible);
    prompter.clear();
    prompter.answerYes();
    press(u"btnSave"_s);
    // The failure is the second message; the first is the question about creating the folder.
    EXPECT_EQ(prompter.messages().value(1), u"目录"_s + impossible + u"创建失败,请检测路径是否合法!"_s);
    EXPECT_EQ(stored(u"F_BakPath"_s), QStringList {folder});

    // The folder button fills the box with the chosen folder.
    prompter.clear();
    // The folder dialog's answer is queued as text before the button is clicked.
    prompter.answerText(dir.path());
    window->findChild<QToolButton*>(u"btnBakPath"_s)->click();
    EXPECT_EQ(edit(u"edtBakPath"_s)->text(), dir.path());
}

TEST_P(CompanyInfoWindowTest, RefillReloadAndLeavingAskBeforeTypedInputIsLost)
{
    press(u"btnClear"_s);
    // Clearing empties every line edit and the profile without writing anything to the database.
    for (QLineEdit* box : window->findChildren<QLineEdit*>())
        EXPECT_TRUE(box->text().isEmpty()) << box->objectName().toStdString();
    EXPECT_TRUE(memo()->toPlainText().isEmpty());
    EXPECT_EQ(stored(u"F_Code"_s), QStringList {u"旧公司"_s}); // nothing written

    // Reload asks first because the boxes were changed; No keeps them empty.
    prompter.answerNo();
    press(u"btnReload"_s);
    EXPECT_TRUE(edit(u"edtCode"_s)->text().isEmpty());
    prompter.answerYes();
    press(u"btnReload"_s);
    EXPECT_EQ(edit(u"edtCode"_s)->text(), u"旧公司"_s);

    retype(u"edtCode"_s, u"新公司"_s);
    prompter.clear();
    prompter.answerCancel();
    press(u"btnClose"_s);
    // Closing with changes asks a yes/no/cancel question, and Cancel keeps the window open.
    EXPECT_EQ(prompter.shown().value(0).what, u"yesnocancel"_s);
    EXPECT_TRUE(window->isVisible());

    prompter.answerYes(); // save, then close
    // Escape goes through the same question as the close button; Yes saves and then closes.
    QTest::keyClick(edit(u"edtCode"_s), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored(u"F_Code"_s), QStringList {u"新公司"_s});

    open();
    retype(u"edtCode"_s, u"不要的"_s);
    prompter.answerNo(); // close without saving
    press(u"btnClose"_s);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(stored(u"F_Code"_s), QStringList {u"新公司"_s});
    EXPECT_EQ(database->login().companyName, u"新公司"_s);
}

TEST_P(CompanyInfoWindowTest, DoubleClicksOpenTheHomepageAndANewMessage)
{
    retype(u"edtHomepage"_s, u"www.example.com"_s);
    QTest::mouseDClick(edit(u"edtHomepage"_s), Qt::LeftButton);
    retype(u"edtEmail"_s, u"bad address@example.com"_s);
    QTest::mouseDClick(edit(u"edtEmail"_s), Qt::LeftButton); // fails the check: nothing opens
    retype(u"edtEmail"_s, u"sales@example.com"_s);
    QTest::mouseDClick(edit(u"edtEmail"_s), Qt::LeftButton);
    // A file URL is not opened; the third recorded entry is a message instead.
    retype(u"edtHomepage"_s, u"file:///etc/passwd"_s);
    QTest::mouseDClick(edit(u"edtHomepage"_s), Qt::LeftButton);

    ASSERT_EQ(prompter.shown().size(), 3);
    EXPECT_EQ(prompter.shown().at(0).text, u"http://www.example.com"_s);
    EXPECT_EQ(prompter.shown().at(1).text, u"mailto:sales@example.com"_s);
    EXPECT_EQ(prompter.shown().at(2).what, u"message"_s);
}

TEST_P(CompanyInfoWindowTest, EnterMovesOnOutsideTheProfile)
{
    edit(u"edtCode"_s)->setFocus();
    // Return moves focus to the next box, edtName.
    QTest::keyClick(edit(u"edtCode"_s), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edit(u"edtName"_s));
    QTest::keyClick(edit(u"edtName"_s), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), edit(u"edtManager"_s));
}

TEST_P(CompanyInfoWindowTest, AFailedSaveKeepsTheInputAndTheOldName)
{
    // The trigger aborts every update of SysInfo, so the save fails at the database.
    ASSERT_TRUE(database->execSql(
        u"create trigger refuse before update on SysInfo begin select raise(abort, 'refused'); end"_s));
    retype(u"edtCode"_s, u"新公司"_s);
    press(u"btnSave"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"保存失败，请检测数据库连接！"_s});
    EXPECT_EQ(edit(u"edtCode"_s)->text(), u"新公司"_s);
    EXPECT_TRUE(window->isModified());
    EXPECT_EQ(stored(u"F_Code"_s), QStringList {u"旧公司"_s});
    EXPECT_EQ(database->login().companyName, u"旧公司"_s);
}

// This suite runs on SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, CompanyInfoWindowTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
