/*
 * Checks the mobile-number export against each engine: how a typed output name becomes a file
 * path, and what ends up in the file. The path check is a plain test. The export tests share a
 * fixture that seeds seven t_client rows with awkward F_handphone values. Each test runs an export
 * statement through exportMobileNumbers and compares the file's raw bytes. Failure cases check
 * that a pre-existing file keeps its old content when the export stops, whether from bad SQL, a
 * cancelling progress callback or an unwritable folder.
 */
#include "core/mobileexport.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// The typed name is trimmed of outer blanks, and the file is the home folder plus that name plus
// ".txt", so "  客户 手机 " becomes "/h/客户 手机.txt". Names that are empty after trimming, or that hold
// a path separator, a colon or "..", give an empty path.
TEST(MobileExportPath, TakesPlainNamesOnly)
{
    struct Case {
        QString typed;
        QString file; // empty: refused
    };
    const QList<Case> cases {
        {u"2025053114"_s, u"/h/2025053114.txt"_s},
        {u"  客户 手机 "_s, u"/h/客户 手机.txt"_s},
        {u""_s, {}},
        {u"   "_s, {}},
        {u"../x"_s, {}},
        {u"a/b"_s, {}},
        {u"a:b"_s, {}},
        {u".."_s, {}},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(mobileExportPath(u"/h"_s, c.typed, &error), c.file) << c.typed.toStdString();
        // The error text is filled exactly when the path is refused, so a caller can test either
        // one.
        EXPECT_EQ(error.isEmpty(), !c.file.isEmpty()) << c.typed.toStdString();
    }
    QString error;
    // A name of blanks only is refused with the empty-name message, not a path message.
    mobileExportPath(u"/h"_s, u" "_s, &error);
    EXPECT_EQ(error, u"生成的文件名字不能为空！"_s);
}

class MobileExportTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Seeding is skipped when the engine is unavailable or the base setup already failed, so
        // no inserts run against a missing database.
        if (IsSkipped() || HasFatalFailure())
            return;
        // In F_ID order: a number, one with blanks around it, blanks only, empty, NULL, a duplicate.
        const QStringList values {u"'13800000001'"_s, u"' 139 0000 '"_s, u"'   '"_s, u"''"_s, u"NULL"_s,
            u"'13800000001'"_s, u"'王伟的手机'"_s};
        // Codes run C1 to C7 in list order, so C7 is the last value and other tests can pick rows
        // by code.
        int n = 0;
        for (const QString& v : values)
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_code, F_name, F_handphone) values ('C%1', 'n', %2)"_s.arg(++n).arg(
                    v)));
        file = home->filePath(u"out.txt"_s);
    }

    QByteArray written() const
    {
        QFile f(file);
        // An unreadable or absent file yields a marker text instead of empty bytes, so a missing
        // file never matches an expected empty output.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }

    QString file;
};

TEST_P(MobileExportTest, WritesEachNumberAsStoredOnePerLine)
{
    const MobileExportResult r
        = exportMobileNumbers(*database, allMobileNumbersStatement(), file, MobileFileEncoding::Utf8);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // All seven rows are read, but only four are written: 7 minus the blanks-only, empty and NULL
    // values. Blanks around a number are kept as stored, and the duplicate is written twice, each
    // line ending in CR LF.
    EXPECT_EQ(r.rows, 7);
    EXPECT_EQ(r.written, 4);
    EXPECT_EQ(written(), "13800000001\r\n 139 0000 \r\n13800000001\r\n" + u"王伟的手机"_s.toUtf8() + "\r\n");
}

TEST_P(MobileExportTest, GbkForOldPhones)
{
    const SqlStatement one {u"select F_handphone from t_client where F_code = 'C7'"_s, {}};
    ASSERT_TRUE(exportMobileNumbers(*database, one, file, MobileFileEncoding::Gbk).ok);
    // The bytes are compared as hex, so a mismatch in the GBK output shows each byte.
    EXPECT_EQ(written().toHex(), "cdf5ceb0b5c4cad6bbfa0d0a");
}

TEST_P(MobileExportTest, FollowsTheGivenListAndItsOrder)
{
    const SqlStatement list {
        u"select * from t_client where F_code in ('C1', 'C2', 'C5') order by F_code desc"_s, {}};
    ASSERT_TRUE(exportMobileNumbers(*database, list, file, MobileFileEncoding::Utf8).ok);
    EXPECT_EQ(written(), " 139 0000 \r\n13800000001\r\n");
}

// The old file must survive each failing export, so the target can only be replaced once an export
// has succeeded.
TEST_P(MobileExportTest, AFailureKeepsTheOldFile)
{
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    const SqlStatement broken {u"select F_nosuchfield from t_client"_s, {}};
    MobileExportResult r = exportMobileNumbers(*database, broken, file, MobileFileEncoding::Utf8);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(written(), "old");

    r = exportMobileNumbers(*database, allMobileNumbersStatement(), file, MobileFileEncoding::Utf8,
        [](qint64, qint64) { return false; });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(written(), "old");

    r = exportMobileNumbers(*database, allMobileNumbersStatement(), home->filePath(u"no/such/folder/x.txt"_s),
        MobileFileEncoding::Utf8);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(u"无法写入文件"_s)) << r.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Engines, MobileExportTest, ::testing::Values(TestEngine::Sqlite, TestEngine::Postgres), engineName);

} // namespace
