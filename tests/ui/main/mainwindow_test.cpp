#include "support/testdatabase.h"
#include "ui/main/mainwindow.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

const QString closingQuestion = u"真的要退出“Quimbrel售后服务管理系统”软件吗？"_s;

class MainWindow : public EngineTest
{
};

TEST_P(MainWindow, ShowsCaptionOperatorAndClock)
{
    dm->login().CurOper = u"张三"_s;
    TFrmMain w(*dm);
    w.prepareShow();
    EXPECT_EQ(w.windowTitle(), u"Quimbrel售后服务管理系统 v1.80(企业版) "_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel0"_s)->text(), u" 当前用户"_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel1"_s)->text(), u" 张三"_s);
    EXPECT_EQ(w.findChild<QLabel*>(u"StatusPanel3"_s)->text(), u" 2024-03-05 09:30:15"_s);
    clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(
        w.findChild<QLabel*>(u"StatusPanel3"_s)->text(), u" 2024-03-05 09:30:16"_s, 3000);
}

TEST_P(MainWindow, ClosingAsksFirstAndOnlyYesCloses)
{
    TFrmMain w(*dm);
    w.prepareShow();
    w.show();
    prompter.answerNo();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(prompter.messages(), QStringList {closingQuestion});
    EXPECT_EQ(prompter.shown().first().kind, static_cast<int>(MessKind::Question));

    prompter.answerYes();
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(prompter.messages().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, MainWindow, ::testing::Values(TestEngine::Sqlite), EngineName);

} // namespace
