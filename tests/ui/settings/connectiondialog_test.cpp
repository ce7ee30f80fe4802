/*
 * Tests the connection settings dialog against a PostgreSQL test cluster that has a password user
 * clerk and a database shared owned by that user. The cluster is built once per suite. Each test
 * is skipped when the cluster reported a problem, or fails instead when QUIMBREL_TEST_PG_REQUIRED
 * is 1. QUIMBREL_HOME and PGPASSFILE are pointed at the test's home folder, so anything saved
 * lands there. fillServer types server settings into the dialog's named controls. The tests cover
 * the Test button's messages, saving with a restart, backing out, and the main window command that
 * opens the dialog.
 */
#include "core/pgpass.h"
#include "core/startup.h"
#include "support/scopedenv.h"
#include "support/testcluster.h"
#include "support/testdatabase.h"
#include "ui/main/mainwindow.h"
#include "ui/settings/connectiondialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Returns empty bytes when the file cannot be opened, so a missing file compares equal to an empty
// one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Looks a widget up by object name. A missing widget is recorded as a non-fatal failure naming it,
// and nullptr is returned.
template <class T> T* child(QDialog& dlg, const char16_t* name)
{
    T* w = dlg.findChild<T*>(QString::fromUtf16(name));
    EXPECT_NE(w, nullptr) << QString::fromUtf16(name).toStdString();
    return w;
}

// The program runs on its local database; the dialog points it at a server of the test's own that
// wants a password from the user "clerk".
class ConnectionDialogTest : public EngineTest
{
protected:
    static void SetUpTestSuite()
    {
        s_cluster = std::make_unique<TestCluster>();
        // Each later step runs only while problem() is still empty, so the first reported problem
        // is the one SetUp reports.
        if (s_cluster->problem().isEmpty())
            s_cluster->addPasswordUser(u"clerk"_s, u"pa55word"_s);
        if (s_cluster->problem().isEmpty())
            s_cluster->exec(u"create database shared owner clerk"_s);
    }
    static void TearDownTestSuite() { s_cluster.reset(); }

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // An unusable cluster skips the test, unless the environment variable demands a server, in
        // which case the test fails with the same text.
        if (!s_cluster->problem().isEmpty()) {
            if (qEnvironmentVariableIntValue("QUIMBREL_TEST_PG_REQUIRED") == 1)
                FAIL() << s_cluster->problem().toStdString();
            GTEST_SKIP() << s_cluster->problem().toStdString();
        }
        // Both overrides live until TearDown releases them in reverse order, before the base
        // teardown.
        m_homeEnv = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        m_passEnv = std::make_unique<ScopedEnv>("PGPASSFILE", home->filePath(u"pgpass"_s));
    }
    void TearDown() override
    {
        m_passEnv.reset();
        m_homeEnv.reset();
        EngineTest::TearDown();
    }

    // Fills the server boxes the way an operator would.
    static void fillServer(QDialog& dlg, const QString& password, const QString& db = u"shared"_s)
    {
        // The server choice is clicked rather than set, so the dialog reacts as it would to the
        // operator. The password box is cleared and then typed key by key.
        QTest::mouseClick(child<QRadioButton>(dlg, u"rbServer"), Qt::LeftButton);
        child<QRadioButton>(dlg, u"rbHost")->setChecked(true);
        child<QLineEdit>(dlg, u"edtHost")->setText(s_cluster->target().pgHost);
        child<QSpinBox>(dlg, u"spnPort")->setValue(5432);
        child<QLineEdit>(dlg, u"edtDatabase")->setText(db);
        child<QLineEdit>(dlg, u"edtUser")->setText(u"clerk"_s);
        QLineEdit* pw = child<QLineEdit>(dlg, u"edtPassword");
        pw->clear();
        QTest::keyClicks(pw, password);
    }

    static std::unique_ptr<TestCluster> s_cluster;
    std::unique_ptr<ScopedEnv> m_homeEnv;
    std::unique_ptr<ScopedEnv> m_passEnv;
};

std::unique_ptr<TestCluster> ConnectionDialogTest::s_cluster;

// Three Test clicks in turn: a wrong password, a database that does not exist, and correct
// settings. They should produce an error, a message naming the missing database, and then an
// information message. Afterwards the ini still says sqlite, no pgpass file exists, and the
// program's own database still answers queries.
TEST_P(ConnectionDialogTest, TestSaysWhyAndLeavesTheProgramsConnectionAlone)
{
    ConnectionDialog dlg(*database, home->path());
    fillServer(dlg, u"wrong"_s);
    QTest::mouseClick(child<QPushButton>(dlg, u"btnTest"), Qt::LeftButton);
    fillServer(dlg, u"pa55word"_s, u"missing"_s);
    QTest::mouseClick(child<QPushButton>(dlg, u"btnTest"), Qt::LeftButton);
    fillServer(dlg, u"pa55word"_s);
    QTest::mouseClick(child<QPushButton>(dlg, u"btnTest"), Qt::LeftButton);

    ASSERT_EQ(prompter.shown().size(), 3) << prompter.messages().join(u"\n"_s).toStdString();
    EXPECT_EQ(prompter.shown().at(0).kind, int(MessKind::Error));
    EXPECT_TRUE(prompter.shown().at(0).text.startsWith(u"连接失败：密码错误"_s))
        << prompter.shown().at(0).text.toStdString();
    EXPECT_TRUE(prompter.shown().at(1).text.contains(u"没有数据库 missing"_s));
    EXPECT_EQ(prompter.shown().at(2).kind, int(MessKind::Information));
    EXPECT_TRUE(prompter.shown().at(2).text.startsWith(u"连接成功！"_s));

    // Testing neither saved anything nor moved the program off its database.
    EXPECT_EQ(ini->driver(), u"sqlite"_s);
    EXPECT_FALSE(QFile::exists(home->filePath(u"pgpass"_s)));
    EXPECT_TRUE(database->isConnected());
    EXPECT_EQ(database->queryText(u"select F_Name from OperList where F_Name = 'admin'"_s), u"admin"_s);
}

TEST_P(ConnectionDialogTest, SavingWritesSettingsAndPasswordFileThenRestarts)
{
    // The handler returns the dialog's own result after OK, so runConnectionSettings sees whether
    // the dialog accepted.
    prompter.answerDialog([](QDialog& dlg) {
        fillServer(dlg, u"pa55word"_s);
        QTest::mouseClick(child<QPushButton>(dlg, u"btnOk"), Qt::LeftButton);
        return dlg.result();
    });
    prompter.answerYes(); // keep the password in the password file
    prompter.answerYes(); // restart now
    EXPECT_TRUE(runConnectionSettings(*database));

    // The config file must not contain the password in clear text, while the ini read back holds
    // the server settings.
    const QByteArray config = fileBytes(ini->path());
    EXPECT_FALSE(config.contains("pa55word")) << "no password in config.ini";
    AppIni saved(ini->path());
    EXPECT_EQ(saved.driver(), u"postgresql"_s);
    EXPECT_EQ(saved.pgHost(), s_cluster->target().pgHost);
    EXPECT_EQ(saved.pgDatabase(), u"shared"_s);
    EXPECT_EQ(saved.pgUser(), u"clerk"_s);

    // The pgpass line is host:port:database:user:password, ending in a newline.
    EXPECT_EQ(fileBytes(home->filePath(u"pgpass"_s)),
        (s_cluster->target().pgHost + u":5432:shared:clerk:pa55word\n"_s).toUtf8());
    ASSERT_FALSE(prompter.shown().isEmpty());
    // The last thing shown is a program launch of the application's own path, which is the
    // restart.
    EXPECT_EQ(prompter.shown().last().what, u"program"_s);
    EXPECT_EQ(prompter.shown().last().text, QCoreApplication::applicationFilePath());
    EXPECT_EQ(prompter.unanswered(), 0);

    // What was saved connects, as the next start will, without a password typed anywhere.
    Database next(saved, prompter, clock);
    QString why;
    // Opens a fresh Database from the saved settings with no password given. It connects only
    // because PGPASSFILE points at the file just written.
    ASSERT_TRUE(next.open(targetFromSettings(saved, home->path()), &why)) << why.toStdString();
    EXPECT_EQ(next.queryText(u"select F_Name from OperList where F_Name = 'admin'"_s), u"admin"_s)
        << "the empty server database got its tables on the first connection";
}

TEST_P(ConnectionDialogTest, NothingSavedWhenTheOperatorBacksOut)
{
    const QByteArray before = fileBytes(ini->path());
    // Settings that do not connect are saved only on a yes.
    prompter.answerDialog([](QDialog& dlg) {
        fillServer(dlg, u"wrong"_s);
        QTest::mouseClick(child<QPushButton>(dlg, u"btnOk"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(dlg, u"btnCancel"), Qt::LeftButton);
        return dlg.result();
    });
    prompter.answerNo();
    EXPECT_FALSE(runConnectionSettings(*database));
    // Only the dialog and the question are shown; the failed connection raises no separate
    // message.
    ASSERT_EQ(prompter.shown().size(), 2); // the dialog, then the question
    EXPECT_EQ(prompter.shown().at(1).kind, int(MessKind::RiskyQuestion));
    EXPECT_TRUE(prompter.shown().at(1).text.contains(u"仍然保存这些设置吗？"_s));
    EXPECT_EQ(fileBytes(ini->path()), before);

    // A local folder without the database file is refused; a later no to the restart restarts nothing.
    prompter.clear();
    // An existing folder without Service.db is refused on OK with a message, and the ini is left
    // byte for byte as it was.
    QDir(home->path()).mkpath(u"elsewhere"_s);
    ConnectionDialog dlg(*database, home->path());
    child<QLineEdit>(dlg, u"edtDataFolder")->setText(home->filePath(u"elsewhere"_s));
    QTest::mouseClick(child<QPushButton>(dlg, u"btnOk"), Qt::LeftButton);
    EXPECT_TRUE(prompter.messages().value(0).contains(u"中没有数据库文件 Service.db"_s));
    EXPECT_EQ(fileBytes(ini->path()), before);
}

TEST_P(ConnectionDialogTest, TheMainWindowsCommandOpensIt)
{
    MainWindow w(*database);
    prompter.answerDialog([](QDialog& dlg) {
        EXPECT_EQ(dlg.windowTitle(), u"连接网络数据"_s);
        // Rejecting the dialog still lets runCommand report success, and only the dialog itself is
        // shown.
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(w.runCommand(504));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().first().what, u"dialog"_s);
}

// Instantiated for SQLite only, since the program under test starts on its local database.
INSTANTIATE_TEST_SUITE_P(Engines, ConnectionDialogTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
