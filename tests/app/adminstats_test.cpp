/*
 * Checks the admin tool's stats command, which counts customers per value of one t_client column,
 * through its CSV and table output and its refusals of bad arguments. Each test gets a fresh home
 * whose database the tool itself creates before the fixture adds six customers straight through
 * SQLite.
 */
#include "app/adminrun.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Five customers: two kinds of model, one with a comma in it, one stopped, one without a model.
class AdminStats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        {
            // A named connection keeps these rows apart from any default connection; it is removed
            // only after the block ends, once no QSqlDatabase object still refers to it.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminstats"_s);
            db.setDatabaseName(home.filePath(u"data/Service.db"_s));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(
                q.exec(u"insert into t_client (F_code, F_xingHao, F_buyDate, F_useFlag) values "
                       "('1', 'KF-35', '2024-03-01 10:00:00', 0), ('2', 'KF-35', '2024-03-31 23:00:00', 0), "
                       "('3', 'KF-50, \"大\"', '2024-02-01 00:00:00', 0), "
                       "('4', 'KF-50, \"大\"', '2024-03-02 00:00:00', 1), "
                       "('5', NULL, '2024-03-03 00:00:00', 0), ('6', '', '2023-12-31 00:00:00', 0)"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"adminstats"_s);
    }

    QTemporaryDir home;
};

TEST_F(AdminStats, CsvCountsOneRowPerValue)
{
    const RunResult r = runAdmin(home.path(), {u"stats"_s, u"f_XINGHAO"_s, u"--csv"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Without dates the stopped customer 4 is left out, and NULL and '' count as one empty value:
    // empty 2, KF-35 2, KF-50 1. The value holding a comma and quotes is quoted with each inner
    // quote doubled, and the column name matches whatever its letter case.
    EXPECT_EQ(r.out, u",2\nKF-35,2\n\"KF-50, \"\"大\"\"\",1\n"_s);

    const RunResult stopped = runAdmin(home.path(),
        {u"stats"_s, u"F_xingHao"_s, u"--from"_s, u"2024-03-01"_s, u"--include-stopped"_s, u"--csv"_s});
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err.toStdString();
    // From 2024-03-01 with stopped customers, rows 1, 2, 4 and 5 remain; of the two counts of 1
    // the empty value comes before KF-50.
    EXPECT_EQ(stopped.out, u"KF-35,2\n,1\n\"KF-50, \"\"大\"\"\",1\n"_s);
}

TEST_F(AdminStats, TableEndsWithTheTotal)
{
    // --to takes in the whole last day: row 2 at 23:00 on 2024-03-31 counts, stopped row 4 does
    // not, so KF-35 2, empty 1, total 3.
    const RunResult r = runAdmin(
        home.path(), {u"stats"_s, u"F_xingHao"_s, u"--from"_s, u"2024-03-01"_s, u"--to"_s, u"2024-03-31"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Two heading lines come before the three data lines; simplified() then collapses the column
    // padding to single spaces.
    ASSERT_EQ(lines.size(), 5) << r.out.toStdString();
    for (QString& line : lines)
        line = line.simplified();
    EXPECT_EQ(lines.mid(2), (QStringList {u"KF-35 2"_s, u"(空) 1"_s, u"合计 3"_s}));
}

TEST_F(AdminStats, BadInputIsRefused)
{
    const QList<QStringList> cases {
        {u"stats"_s},
        {u"stats"_s, u"F_name"_s},
        {u"stats"_s, u"F_type"_s, u"--from"_s, u"2024-02-30"_s},
        {u"stats"_s, u"F_type"_s, u"--to"_s},
        {u"stats"_s, u"F_type"_s, u"--from"_s, u"2024-03-02"_s, u"--to"_s, u"2024-03-01"_s},
        {u"stats"_s, u"F_type"_s, u"--top"_s},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const RunResult r = runAdmin(home.path(), args);
        // Each case (no column, a refused column, an impossible date, an option without its value,
        // a range ending before it starts) exits with 2 and explains itself only on standard
        // error.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.trimmed().isEmpty());
    }
}

} // namespace
