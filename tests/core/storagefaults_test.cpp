/*
 * Checks that real disk faults are reported as what they are: a read-only archive, a data folder
 * without write permission, and an export folder that refuses writing. SetUp creates a SQLite
 * archive holding one customer and points the ini's data folder at that archive's directory. Each
 * test then wraps a path in a WriteProtection and skips when the platform cannot apply it. It then
 * drives startup, a client save, a backup or a table export through the fixture's Database, whose
 * ScriptedPrompter records every message and answers choices from a queue. Tests clear the
 * prompter between phases so their counts of shown messages cover only what came after.
 */
#include "core/backup.h"
#include "core/clientsave.h"
#include "core/connectionsettings.h"
#include "core/startup.h"
#include "core/tableexport.h"
#include "schema/schemacheck.h"
#include "support/testdatabase.h"
#include "support/writeprotection.h"

#include <QDir>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace
{

// A refused client save is expected to show this prefix, then a blank line, then the underlying
// reason.
const QString saveFailed = u"保存失败，请检测数据库连接！"_s;

// Faults of the disk named for what they are, not taken for a damaged database: an archive that may not
// be written, a data folder without write permission, an export into a folder that refuses it. The
// faults are made for real (permissions, or the unchangeable mark for root); a full disk is tested on a
// file system of its own in the admin tests.
class StorageFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An archive with one customer, made and closed.
        scratch.configure(ini);
        // Using the archive's own directory as the data folder means protecting that directory in
        // the second test hits the folder the startup path is configured with.
        ini.setDataFolder(QFileInfo(archive()).absolutePath());
        // A separate Database builds the archive and closes it, so every test starts from a closed
        // file that is not held by the fixture's member.
        Database first(ini, prompter, clock);
        QString why;
        ASSERT_TRUE(first.open(scratch.target(), &why)) << why.toStdString();
        ASSERT_TRUE(first.execSql(u"insert into t_client (F_code, F_name) values ('A1', '老客户')"_s));
        first.close();
        // Drops whatever setup showed, so each test's message counts start at zero.
        prompter.clear();
    }

    // Uses the program's own startup entry with the temporary home as its path, so all prompts go
    // to the scripted prompter wired into the database member.
    bool connect() { return connectAtStartup(database, ini, home.path()); }
    QString archive() const { return scratch.target().sqliteFile; }

    // Declaration order matters: home must exist before ini takes a path inside it, and ini,
    // prompter and clock before database, which is built from all three.
    ScratchDatabase scratch {TestEngine::Sqlite};
    QTemporaryDir home;
    AppIni ini {home.filePath(u"config.ini"_s)};
    ScriptedPrompter prompter;
    Clock clock;
    Database database {ini, prompter, clock};
};

TEST_F(StorageFaults, ReadOnlyArchiveIsBrowsedCheckedAndBackedUpAndSavesAreRefusedWithTheReason)
{
    // The protection lasts for the test's scope; when ok() is false, the fault could not be made,
    // so the test is skipped instead of asserting against a writable file.
    WriteProtection protection(archive());
    if (!protection.ok())
        GTEST_SKIP() << "the archive file cannot be made read-only here";

    ASSERT_TRUE(connect()) << prompter.messages().join(u'\n').toStdString();
    // Connecting must succeed with exactly one warning naming the read-only file, and reading and
    // the schema check must still work afterwards.
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown()[0].kind, static_cast<int>(MessKind::Warning));
    EXPECT_TRUE(prompter.shown()[0].text.contains(u"文件只读"_s)) << prompter.shown()[0].text.toStdString();
    EXPECT_EQ(database.queryInt(u"select count(*) from t_client"_s), 1);
    // checkDatabase returns the problems it finds; an empty list means the read-only archive still
    // passes.
    EXPECT_TRUE(checkDatabase(database.connection(), database.dialect()).isEmpty());

    prompter.clear();
    // An operator is set so the save runs as it would for a logged-in user, leaving the read-only
    // file as the only difference.
    database.login().currentOperator = u"admin"_s;
    ClientRecord record;
    record.code = u"B2"_s;
    record.name = u"新客户"_s;
    // The save must fail and show exactly one message, the fixed prefix followed by the read-only
    // reason.
    EXPECT_EQ(saveClient(database, record, 0).outcome, ClientSaveOutcome::Failed);
    ASSERT_EQ(prompter.messages().size(), 1);
    const QString shown = prompter.messages().first();
    EXPECT_TRUE(shown.startsWith(saveFailed + u"\n\n"_s)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"文件只读"_s)) << shown.toStdString();

    // A backup only reads the archive and writes into the writable home folder, so it is expected
    // to succeed despite the protection.
    const BackupResult backup = BackupService(database).backupTo(home.filePath(u"dp.back"_s));
    EXPECT_TRUE(backup.ok) << backup.error.toStdString();
}

TEST_F(StorageFaults, DataFolderWithoutWritePermissionIsNamedAtStartUpAndMayBeRetried)
{
    WriteProtection protection(QFileInfo(archive()).absolutePath());
    if (!protection.ok())
        GTEST_SKIP() << "the data folder cannot be made read-only here";

    // Two answers are queued: the first choice retries while the folder is still protected, the
    // second quits. So connect() must fail after asking twice.
    prompter.answerChoice(u"重试"_s);
    prompter.answerChoice(u"退出"_s);
    EXPECT_FALSE(connect());
    ASSERT_EQ(prompter.shown().size(), 2) << prompter.messages().join(u'\n').toStdString();
    // Both prompts must name the missing write permission and must not call the file an invalid
    // database.
    for (const ScriptedPrompter::Shown& s : prompter.shown()) {
        EXPECT_EQ(s.what, u"choice"_s);
        EXPECT_TRUE(s.text.contains(u"没有写入权限"_s)) << s.text.toStdString();
        EXPECT_FALSE(s.text.contains(u"不是有效的数据库"_s)) << s.text.toStdString();
    }

    // The connection dialog's test says the same.
    const ConnectionCheck check = testConnection(scratch.target());
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.message.contains(u"没有写入权限"_s)) << check.message.toStdString();

    // Put right, the retry opens it.
    protection.release();
    // With the protection released, connect() must now succeed; the queued retry only covers a
    // prompt that might still appear.
    prompter.clear();
    prompter.answerChoice(u"重试"_s);
    EXPECT_TRUE(connect()) << prompter.messages().join(u'\n').toStdString();
}

TEST_F(StorageFaults, ExportIntoAFolderThatRefusesWritingSaysWhy)
{
    QString why;
    ASSERT_TRUE(database.open(scratch.target(), &why)) << why.toStdString();
    const QString folder = home.filePath(u"exports"_s);
    // The folder must exist before it can be write-protected.
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteProtection protection(folder);
    if (!protection.ok())
        GTEST_SKIP() << "the folder cannot be made read-only here";

    // Both writers face the same refusal and must report the same prefixed message naming the
    // missing write permission.
    for (const QString& name : {u"客户.csv"_s, u"客户.xlsx"_s}) {
        // A forward-only query cannot be rewound, so each format gets a fresh query to read the
        // rows from.
        QSqlQuery q(database.connection());
        q.setForwardOnly(true);
        ASSERT_TRUE(q.exec(u"select F_code, F_name from t_client"_s));
        const QString file = QDir(folder).filePath(name);
        const QList<ExportColumn> columns {{u"F_code"_s, u"合同编号"_s}, {u"F_name"_s, u"用户名称"_s}};
        const TableExportResult result = name.endsWith(u".csv"_s)
            ? writeCsvTable(q, columns, file)
            : writeXlsxTable(q, columns, file, u"客户"_s);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(u"导出失败，无法写入文件"_s)) << result.error.toStdString();
        EXPECT_TRUE(result.error.contains(u"没有写入权限"_s)) << result.error.toStdString();
    }
}

} // namespace
