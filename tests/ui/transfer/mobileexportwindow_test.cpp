/*
 * Checks the window that writes customers' mobile numbers to a text file in the home directory.
 * The clock is fixed so the default file name is known. Three customers are stored, one of them
 * with no phone. The window takes a query with bindings for the listed customers and can also
 * export all of them.
 */
#include "core/clock.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"
#include "ui/transfer/mobileexportwindow.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

class MobileExportWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        // With the clock at 2025-05-31 14:05, the default file name is 2025053114, made of the
        // year, month, day and hour.
        clock.setNow(QDateTime(QDate(2025, 5, 31), QTime(14, 5)));
        ASSERT_TRUE(database->execSql(
            u"insert into t_client (F_code, F_name, F_handphone) values ('A1', '甲', '13900000001'), "
            "('A2', '乙', ''), ('A3', '丙', '13900000003')"_s));
    }
    void TearDown() override
    {
        env.reset();
        EngineTest::TearDown();
    }

    QByteArray fileText(const QString& name)
    {
        QFile f(home->filePath(name));
        // A missing file reads as "(missing)", so a failed comparison shows why it failed.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    std::unique_ptr<ScopedEnv> env;
};

TEST_P(MobileExportWindowTest, ExportsTheListedCustomersToTheTypedName)
{
    // The main window's list holds the third customer only.
    MobileExportWindow window(
        *database, {u"select * from t_client where F_code = :c"_s, {{u"c"_s, u"A3"_s}}});
    window.show();
    // The current list is chosen by default.
    EXPECT_EQ(window.edtFilename->text(), u"2025053114"_s);
    EXPECT_TRUE(window.currentClients->isChecked());

    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // Only A3 matches the bound query. Its number is written with a CRLF line end, and the title
    // shows a count of 1.
    EXPECT_EQ(fileText(u"2025053114.txt"_s), "13900000003\r\n");
    EXPECT_EQ(window.windowTitle(), u"导出客户手机号码( 1 )"_s);
    ASSERT_FALSE(prompter.shown().isEmpty());
    EXPECT_EQ(prompter.shown().last().what, u"document"_s);

    window.allClients->setChecked(true);
    // The spaces around the name are trimmed, so the file is 全部.txt.
    window.edtFilename->setText(u" 全部 "_s);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    // A2 has an empty phone and is left out of the file, but the title still counts all 3
    // customers.
    EXPECT_EQ(fileText(u"全部.txt"_s), "13900000001\r\n13900000003\r\n");
    EXPECT_EQ(window.windowTitle(), u"导出客户手机号码( 3 )"_s);
}

TEST_P(MobileExportWindowTest, AnEmptyNameWritesNothing)
{
    MobileExportWindow window(*database, {u"select * from t_client"_s, {}});
    window.show();
    // A name of only spaces trims to empty, so a message is shown and no .txt file is written.
    window.edtFilename->setText(u"  "_s);
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_TRUE(prompter.wasShown(u"生成的文件名字不能为空！"_s));
    EXPECT_EQ(QDir(home->path()).entryList({u"*.txt"_s}, QDir::Files), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Engines, MobileExportWindowTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
