/*
 * Checks MainWindow's caption, status panels and close question, then its tool, record-list and
 * maintenance commands, all on SQLite only. The clock test moves the fixture clock and expects the
 * status panel to follow. The tool test points PATH at a temporary directory holding one
 * executable script, so exactly one desktop program can be found.
 */
#include "support/testdatabase.h"
#include "ui/main/maincommands.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Expected close question; both the Escape path and close() must show it.
const QString closingQuestion = u"真的要退出“Quimbrel售后服务管理系统”软件吗？"_s;

class MainWindowTest : public EngineTest
{
};

TEST_P(MainWindowTest, ShowsCaptionOperatorAndClock)
{
    database->login().currentOperator = u"张三"_s;
    MainWindow w(*database);
    w.prepareShow();
    EXPECT_EQ(w.windowTitle(), u"Quimbrel售后服务管理系统 v1.80(企业版) "_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel0"_s)->text(), u" 当前用户"_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel1"_s)->text(), u" 张三"_s);
    // The panel shows the fixture clock's time. Once setNow moves the clock one second, the panel
    // must follow within three seconds, so it is refreshed repeatedly rather than set once.
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel3"_s)->text(), u" 2024-03-05 09:30:15"_s);
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(
        w.findChild<QLabel*>(u"StatusPanel3"_s)->text(), u" 2024-03-05 09:30:16"_s, 3000);
}

TEST_P(MainWindowTest, ClosingAsksFirstAndOnlyYesCloses)
{
    MainWindow w(*database);
    w.prepareShow();
    w.show();
    prompter.answerNo();
    // Escape asks before closing, and a No answer keeps the window shown.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompter.messages(), QStringList {closingQuestion});
    EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::Question));

    prompter.answerYes();
    // close() asks again, which gives two messages in all.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompter.messages().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace

namespace
{

class MainWindowTools : public EngineTest
{
};

TEST_P(MainWindowTools, ToolsStartTheDesktopProgramsOrSayWhatIsMissing)
{
    // A script named galculator is the only program PATH can find. The calculator starts it, while
    // the editor search and the readme lookup both fail with messages.
    QTemporaryDir bin;
    const QString calculator = bin.filePath(u"galculator"_s);
    QFile script(calculator);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());

    MainWindow w(*database);
    w.commands().byName(u"actCalculator"_s)->trigger();
    w.commands().byName(u"actNotepad"_s)->trigger();
    w.commands().byName(u"actReadme"_s)->trigger();
    // PATH is restored right after the triggers, before any assertion could end the test early.
    qputenv("PATH", oldPath);

    ASSERT_EQ(prompter.shown().size(), 3);
    EXPECT_EQ(prompter.shown()[0].what, u"program"_s);
    EXPECT_EQ(prompter.shown()[0].text, calculator);
    EXPECT_TRUE(prompter.shown()[1].text.startsWith(u"系统中没有找到文本编辑器程序"_s));
    EXPECT_EQ(prompter.shown()[2].text, u"没有找到文件 readme.txt。"_s);
}

TEST_P(MainWindowTools, RecordListCommandsOpenTheirWindows)
{
    MainWindow w(*database);
    // Each record-list code opens exactly one dialog.
    for (int code : {208, 209, 210}) {
        prompter.clear();
        EXPECT_TRUE(w.runCommand(code));
        ASSERT_EQ(prompter.shown().size(), 1) << code;
        EXPECT_EQ(prompter.shown().first().what, u"dialog"_s) << code;
    }
}

TEST_P(MainWindowTools, MaintenanceCommandsOpenTheirWindows)
{
    MainWindow w(*database);
    for (const auto& [code, caption] : {std::pair {101, u"公司信息"_s}, std::pair {501, u"Excel 数据导入"_s},
             std::pair {502, u"数据清理"_s}}) {
        prompter.clear();
        QString opened;
        // Records the caption and closes the dialog with 0.
        prompter.answerDialog([&opened](QDialog& d) {
            opened = d.windowTitle();
            return 0;
        });
        EXPECT_TRUE(w.runCommand(code));
        EXPECT_EQ(opened, caption) << code;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindowTools, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
