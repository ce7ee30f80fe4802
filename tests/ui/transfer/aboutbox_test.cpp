/*
 * Checks, for SQLite and Postgres, that the about box shows the version in its title and the
 * structure version in its database label, and that its mail link is handed to the prompter to
 * open.
 */
#include "support/testdatabase.h"
#include "ui/transfer/aboutbox.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace
{

using AboutBoxTest = EngineTest;

TEST_P(AboutBoxTest, NamesTheDatabaseAndOpensTheLinks)
{
    AboutBox box(*database);
    EXPECT_TRUE(box.titleLabel->text().endsWith(u"v1.80(企业版) "_s));
    EXPECT_TRUE(box.databaseLabel->text().contains(u"结构版本"_s)) << box.databaseLabel->text().toStdString();
    // Emitting linkActivated directly acts like a click on the link, and the prompter records the
    // URL unchanged.
    Q_EMIT box.mailLink->linkActivated(u"mailto:a@b?subject="_s);
    ASSERT_FALSE(prompter.shown().isEmpty());
    EXPECT_EQ(prompter.shown().last().what, u"document"_s);
    EXPECT_EQ(prompter.shown().last().text, u"mailto:a@b?subject="_s);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, AboutBoxTest, ::testing::Values(TestEngine::Sqlite, TestEngine::Postgres), engineName);

} // namespace
