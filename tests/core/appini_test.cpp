/*
 * Pins down how AppIni reads and writes one INI file: defaults when file, section or key is
 * missing, names matched regardless of case and surrounding blanks, the first of duplicate keys
 * winning, and strict decimal parsing of numbers and booleans. Writes are checked against the
 * exact bytes on disk: each reaches the file at once, replaces the matching line in place, adds
 * missing keys and sections at a fixed spot and leaves every other line, byte order mark and line
 * ending as it was. Failed writes leave file and value unchanged and explain themselves in
 * lastError.
 */
#include "core/appini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

class AppIniTest : public ::testing::Test
{
protected:
    QString iniPath() const { return m_dir.filePath(u"config.ini"_s); }

    // Writes the bytes exactly as given, so a test can set up any encoding, line end or damage.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    QByteArray readRaw() const
    {
        QFile f(iniPath());
        // An empty result also stands for a missing file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(AppIniTest, MissingFileGivesEveryDefault)
{
    const AppIni ini(iniPath());
    EXPECT_EQ(ini.dataFolder(), QString());
    EXPECT_EQ(ini.backupSchedule(), 0);
    EXPECT_EQ(ini.lastOperatorName(), QString());
    EXPECT_EQ(ini.imeName(), QString());
    EXPECT_FALSE(ini.autoNumbering());
    EXPECT_FALSE(ini.remindAtStartup());
    EXPECT_EQ(ini.clientReminderDays(), 0);
    EXPECT_EQ(ini.repairReminderDays(), 0);
    EXPECT_EQ(ini.driver(), u"sqlite"_s);
    EXPECT_EQ(ini.pgService(), QString());
    EXPECT_EQ(ini.pgPort(), 5432);
    // Reading alone leaves the disk untouched.
    EXPECT_FALSE(QFile::exists(iniPath())) << "reading must not create the file";
}

TEST_F(AppIniTest, MissingSectionOrKeyGivesTheDefault)
{
    writeRaw("[config]\nds=D:\\data\\\n[set]\nawokeday=5\n");
    const AppIni ini(iniPath());
    EXPECT_EQ(ini.readString(u"nosuch"_s, u"ds"_s, u"def"_s), u"def"_s);
    EXPECT_EQ(ini.readString(u"config"_s, u"nosuch"_s, u"def"_s), u"def"_s);
    // awokeday lives in [set], so looking it up under [config] finds nothing and gives the
    // default.
    EXPECT_EQ(ini.readInt(u"config"_s, u"awokeday"_s, 9), 9) << "a key of another section";
    // clientReminderDays reads set/awokeday.
    EXPECT_EQ(ini.clientReminderDays(), 5);
    EXPECT_EQ(ini.pgPort(), 5432);
    EXPECT_EQ(ini.driver(), u"sqlite"_s);
}

TEST_F(AppIniTest, SectionAndKeyNamesIgnoreLetterCaseAndBlanks)
{
    struct Case {
        const char* fileLine; // section header and key line as stored
        QString section; // as asked for
        QString key;
    };
    const Case cases[] = {
        {"[config]\nds=X", u"Config"_s, u"DS"_s},
        {"[CONFIG]\nDs=X", u"config"_s, u"ds"_s},
        {"[Config]\nCurOperName=X", u"config"_s, u"curopername"_s},
        {"[config]\ncuropername=X", u"Config"_s, u"CurOperName"_s},
        {"[ sys ]\n  BZDCODE  =  X  ", u"SYS"_s, u"bZDcode"_s},
        {"[Set]\nAwokeFlag=X", u"set"_s, u"awokeflag"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileLine);
        writeRaw(QByteArray(c.fileLine) + '\n');
        AppIni ini(iniPath());
        EXPECT_EQ(ini.readString(c.section, c.key), u"X"_s);

        // A write under another spelling replaces that line instead of adding a second one.
        ASSERT_TRUE(ini.writeString(c.section, c.key, u"Y"_s));
        const QByteArray raw = readRaw();
        // Exactly one '=' and one '[' show that the old line was replaced and no second section or
        // key was added.
        EXPECT_EQ(raw.count('='), 1) << raw.constData();
        EXPECT_EQ(raw.count('['), 1) << raw.constData();
        EXPECT_EQ(AppIni(iniPath()).readString(c.section.toUpper(), c.key.toLower()), u"Y"_s);
    }
}

TEST_F(AppIniTest, FirstOccurrenceWinsAndSectionsOfOneNameAreOne)
{
    writeRaw("[config]\nds=first\nds=second\n[Config]\nds=third\nCurOperName=admin\n");
    AppIni ini(iniPath());
    EXPECT_EQ(ini.dataFolder(), u"first"_s);
    // Two headers that differ only in case form one section, so the key under the second header is
    // found too.
    EXPECT_EQ(ini.lastOperatorName(), u"admin"_s) << "[config] and [Config] are one section";

    ASSERT_TRUE(ini.setDataFolder(u"new"_s));
    // Only the first ds line is rewritten; the later duplicates stay and keep losing to it.
    EXPECT_EQ(readRaw(), QByteArray("[config]\nds=new\nds=second\n[Config]\nds=third\nCurOperName=admin\n"));
}

TEST_F(AppIniTest, IntegersAreDecimalAndAnythingElseGivesTheDefault)
{
    struct Case {
        const char* stored;
        int expected; // the default is 42
    };
    // A hex prefix, a fraction, inner blanks and trailing text all fail, and 99999999999 is beyond
    // int, so it too gives the default instead of a cut-down number.
    const Case cases[] = {
        {"17", 17},
        {"  17  ", 17},
        {"-3", -3},
        {"0", 0},
        {"abc", 42},
        {"", 42},
        {"12abc", 42},
        {"1.5", 42},
        {"0x10", 42},
        {"1 2", 42},
        {"99999999999", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeRaw(QByteArray("[set]\nawokeday=") + c.stored + '\n');
        EXPECT_EQ(AppIni(iniPath()).readInt(u"set"_s, u"awokeday"_s, 42), c.expected);
    }
}

TEST_F(AppIniTest, BooleansAreTrueForAnyNonZeroInteger)
{
    struct Case {
        const char* stored;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    const Case cases[] = {
        {"1", true, true},
        {"0", false, false},
        {"2", true, true},
        {"-1", true, true},
        {"00", false, false},
        {"abc", false, true},
        {"", false, true},
        {"true", false, true},
        {"99999999999", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        writeRaw(QByteArray("[set]\nawokeflag=") + c.stored + '\n');
        const AppIni ini(iniPath());
        EXPECT_EQ(ini.readBool(u"set"_s, u"awokeflag"_s, false), c.whenDefaultFalse);
        EXPECT_EQ(ini.readBool(u"set"_s, u"awokeflag"_s, true), c.whenDefaultTrue);
        // remindAtStartup reads set/awokeflag with false as its default.
        EXPECT_EQ(ini.remindAtStartup(), c.whenDefaultFalse);
    }
}

TEST_F(AppIniTest, EveryWriteReachesTheFileAtOnce)
{
    AppIni ini(iniPath());
    ASSERT_TRUE(ini.setDataFolder(u"D:\\share\\"_s));
    ASSERT_TRUE(ini.setBackupSchedule(3));
    ASSERT_TRUE(ini.setRemindAtStartup(true));
    ASSERT_TRUE(ini.setAutoNumbering(false));
    ASSERT_TRUE(ini.setClientReminderDays(-7));
    ASSERT_TRUE(ini.setPgPort(6543));
    EXPECT_TRUE(ini.lastError().isEmpty());

    const AppIni fresh(iniPath());
    EXPECT_EQ(fresh.dataFolder(), u"D:\\share\\"_s);
    EXPECT_EQ(fresh.backupSchedule(), 3);
    EXPECT_TRUE(fresh.remindAtStartup());
    EXPECT_FALSE(fresh.autoNumbering());
    EXPECT_EQ(fresh.clientReminderDays(), -7);
    EXPECT_EQ(fresh.pgPort(), 6543);
    EXPECT_EQ(ini.backupSchedule(), 3) << "the writer sees its own writes";

    // Each setter maps to a line: data folder to config/ds, backup schedule to config/ibak, port
    // to config/pgport, start-up reminders to set/awokeflag, client reminder days to set/awokeday,
    // auto numbering to sys/bZDcode. Booleans are stored as 1 and 0, new sections follow in the
    // order of their first write and new keys go at the end of their section.
    EXPECT_EQ(readRaw(),
        QByteArray("[config]\nds=D:\\share\\\nibak=3\npgport=6543\n"
                   "[set]\nawokeflag=1\nawokeday=-7\n"
                   "[sys]\nbZDcode=0\n"));
}

TEST_F(AppIniTest, WritesThroughTwoObjectsOnOneFileKeepEachOther)
{
    AppIni first(iniPath());
    AppIni second(iniPath());
    ASSERT_TRUE(first.setDataFolder(u"D:\\a\\"_s));
    // second was made before first wrote, yet its write keeps first's ds, so a write merges into
    // the file as it now is on disk.
    ASSERT_TRUE(second.setLastOperatorName(u"admin"_s));

    const AppIni fresh(iniPath());
    EXPECT_EQ(fresh.dataFolder(), u"D:\\a\\"_s);
    EXPECT_EQ(fresh.lastOperatorName(), u"admin"_s);

    // reload brings the other object's write into first.
    first.reload();
    EXPECT_EQ(first.lastOperatorName(), u"admin"_s);
}

TEST_F(AppIniTest, WriteKeepsEveryOtherLineAsItWas)
{
    // A write must carry these bytes over unchanged even though they cannot be read as text.
    const QByteArray gbkComment = "; \xD6\xD0\xCE\xC4 old GBK comment"; // not UTF-8
    writeRaw("; settings of this workstation\n"
             "\n"
             "[config]\n"
             "  ds = D:\\old\\   ; trailing\n"
             "=novalue\n"
             "unknown key without equals\n"
             "ibak=1\n"
             "\n"
             "# about the next section\n"
             "[Other]\n"
             "Foo = Bar\n"
        + gbkComment
        + "\n"
          "[set]\n"
          "awokeday=3");
    AppIni ini(iniPath());
    ASSERT_TRUE(ini.setDataFolder(u"E:\\new\\"_s));
    ASSERT_TRUE(ini.setLastOperatorName(u"王五"_s));
    ASSERT_TRUE(ini.setRepairReminderDays(9));
    ASSERT_TRUE(ini.setAutoNumbering(true));

    // The ds line keeps its indent and the text up to '=', but everything after it, blanks and
    // trailing comment included, is replaced. CurOperName goes after the last key of [config],
    // before the blank line and comment leading into [Other]; awokeday1 follows awokeday once the
    // missing final newline is added, and [sys] is appended at the end.
    EXPECT_EQ(readRaw(),
        QByteArray("; settings of this workstation\n"
                   "\n"
                   "[config]\n"
                   "  ds =E:\\new\\\n"
                   "=novalue\n"
                   "unknown key without equals\n"
                   "ibak=1\n"
                   "CurOperName=\xE7\x8E\x8B\xE4\xBA\x94\n"
                   "\n"
                   "# about the next section\n"
                   "[Other]\n"
                   "Foo = Bar\n"
            + gbkComment
            + "\n"
              "[set]\n"
              "awokeday=3\n"
              "awokeday1=9\n"
              "[sys]\n"
              "bZDcode=1\n"));
    // Keys of other sections still read, with their values trimmed.
    EXPECT_EQ(AppIni(iniPath()).readString(u"other"_s, u"foo"_s), u"Bar"_s);
}

TEST_F(AppIniTest, ByteOrderMarkAndCrLfAreReadAndKept)
{
    writeRaw("\xEF\xBB\xBF[config]\r\nds=D:\\data\\\r\n; note\r\n");
    AppIni ini(iniPath());
    EXPECT_EQ(ini.dataFolder(), u"D:\\data\\"_s);

    ASSERT_TRUE(ini.setBackupSchedule(2));
    ASSERT_TRUE(ini.setRemindAtStartup(true));
    // The mark stays at the start, ibak goes after ds but before the comment, and every new line,
    // those of the new [set] section included, ends in CRLF like the lines already there.
    EXPECT_EQ(readRaw(),
        QByteArray("\xEF\xBB\xBF[config]\r\nds=D:\\data\\\r\nibak=2\r\n; note\r\n"
                   "[set]\r\nawokeflag=1\r\n"));
    EXPECT_EQ(AppIni(iniPath()).backupSchedule(), 2);
}

TEST_F(AppIniTest, ChineseValueIsPlainUtf8InTheFile)
{
    const QString folder = u"\\\\服务器\\售后数据\\"_s;
    AppIni ini(iniPath());
    ASSERT_TRUE(ini.setDataFolder(folder));
    ASSERT_TRUE(ini.setImeName(u"中文 - 拼音"_s));

    const QByteArray raw = readRaw();
    // Backslashes and Chinese text are stored as they are, without escaping.
    EXPECT_TRUE(raw.contains((u"ds="_s + folder + u'\n').toUtf8())) << raw.constData();
    EXPECT_TRUE(raw.contains(u"CurImeName=中文 - 拼音\n"_s.toUtf8())) << raw.constData();
    const AppIni fresh(iniPath());
    EXPECT_EQ(fresh.dataFolder(), folder);
    EXPECT_EQ(fresh.imeName(), u"中文 - 拼音"_s);
}

TEST_F(AppIniTest, DamagedLinesAreIgnoredAndTheGoodKeysAroundThemRead)
{
    writeRaw("garbage before any section\n"
             "[config]\n"
             "=novalue\n"
             "ds=good\n"
             "[broken\n"
             "\x01\x02 binary \xFF\xFE junk\n"
             "ibak=3\n"
             "just some text\n"
             "broken]\n"
             "[]\n"
             "[sys]\n"
             "bZDcode=1\n");
    const AppIni ini(iniPath());
    EXPECT_EQ(ini.dataFolder(), u"good"_s);
    // [broken lacks its closing bracket, so it opens no section and ibak=3 still belongs to
    // [config]; broken] and [] are skipped the same way.
    EXPECT_EQ(ini.backupSchedule(), 3) << "a damaged header does not open a section";
    EXPECT_TRUE(ini.autoNumbering());
    // Since the damaged header opened nothing, no key is ever found under broken.
    EXPECT_EQ(ini.readString(u"broken"_s, u"ibak"_s, u"def"_s), u"def"_s);
    // An empty key matches nothing, not even the =novalue line.
    EXPECT_EQ(ini.readString(u"config"_s, QString(), u"def"_s), u"def"_s);
}

TEST_F(AppIniTest, ValueThatWouldBreakTheFileIsRefused)
{
    writeRaw("[config]\nds=D:\\a\\\n");
    AppIni ini(iniPath());
    // A newline in the value would slip in an ibak=3 line of its own, so the write is refused and
    // the file keeps its bytes.
    EXPECT_FALSE(ini.setDataFolder(u"D:\\a\\\nibak=3"_s));
    EXPECT_TRUE(ini.lastError().contains(QDir::toNativeSeparators(iniPath())))
        << ini.lastError().toStdString();
    EXPECT_EQ(readRaw(), QByteArray("[config]\nds=D:\\a\\\n"));

    ASSERT_TRUE(ini.setDataFolder(u"D:\\b\\"_s));
    EXPECT_TRUE(ini.lastError().isEmpty()) << "a good write clears the last error";
}

TEST_F(AppIniTest, WriteToAnUnwritablePlaceFailsWithAMessageNamingTheFile)
{
    // Tests may run as root, where permissions stop nothing: use places no one can write to.
    QFile plain(m_dir.filePath(u"plain.txt"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QDir(m_dir.path()).mkdir(u"folder"_s);

    const QString paths[] = {
        m_dir.filePath(u"plain.txt/config.ini"_s), // the parent is a regular file
        m_dir.filePath(u"folder"_s), // the path is a directory
        m_dir.filePath(u"missing/config.ini"_s), // the parent does not exist
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        AppIni ini(path);
        EXPECT_EQ(ini.backupSchedule(), 0);
        EXPECT_FALSE(ini.setBackupSchedule(1));
        // What the object returns stays as it was before the refused write.
        EXPECT_EQ(ini.backupSchedule(), 0) << "a failed write is not read back";
        // The message names the path with native separators and gives the reason inside full-width
        // parentheses.
        const QString prefix = u"无法写入设置文件："_s + QDir::toNativeSeparators(path) + u"（"_s;
        EXPECT_TRUE(ini.lastError().startsWith(prefix)) << ini.lastError().toStdString();
        EXPECT_TRUE(ini.lastError().endsWith(u"）"_s)) << ini.lastError().toStdString();
    }
    // The directory at the file's path is left in place, not replaced by a file.
    EXPECT_TRUE(QFileInfo(m_dir.filePath(u"folder"_s)).isDir());
}

} // namespace
