/*
 * Checks backup and restore of the archive through BackupService on each engine, together with the
 * checks on backup files that both rely on. The Backup fixture puts one customer with awkward
 * values and one row each in t_WXrec and t_HFrec into the archive. Its contents() turns an archive
 * into text, so a restore can be compared with the state before it. Backups go to a file named for
 * the clock's day, and each restore is given a folder for a safety backup of what it replaces.
 * Further fixtures build files that each carry one fault, drive the page copy directly, and check
 * the schedule and the ini settings.
 */
#include "core/backup.h"
#include "core/backupfiles.h"
#include "schema/schemaupgrade.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringBuilder>
#include <QTemporaryDir>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// Every table whose row count goes into contents(); a table left out here would go unchecked after
// a restore.
const QStringList everyTable {u"t_client"_s, u"t_WXrec"_s, u"t_HFrec"_s, u"t_TSrec"_s, u"t_code"_s,
    u"OperList"_s, u"Limits"_s, u"OperLimit"_s, u"LogRec"_s, u"cfg_Grid"_s, u"cfg_import"_s, u"SysInfo"_s,
    u"KeyValue"_s, u"SchemaInfo"_s};

class Backup : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The folder exists before any test writes to it; the backup that names a missing folder
        // is tested separately.
        folder = home->filePath(u"bak"_s);
        ASSERT_TRUE(QDir().mkpath(folder));
        // Texts with quotes and Chinese, a date, a yes/no, a null and a number.
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_buyDate, F_useFlag, F_amount, "
                              "F_memo1) values ('C1', :n, :d, :u, 2.5, null)"_s,
                {{u"n"_s, u"王'五\"\\"_s}, {u"d"_s, QDateTime(QDate(2023, 7, 9), QTime(8, 5, 1))},
                    {u"u"_s, true}}));
        ASSERT_TRUE(
            database->execSql(u"insert into t_WXrec (F_cltcode, F_reason) values ('C1', '不制冷')"_s));
        ASSERT_TRUE(database->execSql(u"insert into t_HFrec (F_cltcode) values ('C1')"_s));
    }

    // Many customers with long texts: a file of several megabytes, copied in more than one step.
    void fill(int customers)
    {
        // Both branches insert :n rows with codes B1, B2, … and a 4,000-character memo. SQLite
        // builds the memo by replacing each "00" in the hex of a 2,000-byte zeroblob with "xy";
        // Postgres repeats "xy" 2,000 times. So 3,000 customers add about 12 million characters.
        const QString sql = GetParam() == TestEngine::Sqlite
            ? u"insert into t_client (F_code, F_name, F_memo1) with recursive n(i) as (select 1 union all "
              "select i + 1 from n where i < :n) select 'B' || i, '批量', replace(hex(zeroblob(2000)), '00', "
              "'xy') "
              "from n"_s
            : u"insert into t_client (F_code, F_name, F_memo1) select 'B' || i, '批量', repeat('xy', 2000) "
              "from generate_series(1, :n) i"_s;
        ASSERT_TRUE(database->execSql(sql, {{u"n"_s, customers}}));
    }

    // What an archive holds: every table's count and the rows of the customer and record tables, one line
    // a row.
    static std::string contents(Database& db)
    {
        QStringList lines;
        auto add = [&](const QString& sql) {
            QSqlQuery q;
            QString why;
            // A failing query is recorded as a test failure, but the lines gathered so far are
            // kept, so the comparison still shows where the archives differ.
            if (!db.run(q, sql, {}, &why)) {
                ADD_FAILURE() << why.toStdString();
                return;
            }
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i) {
                    const QVariant v = q.value(i);
                    // Dates are written down to the second in one fixed format, so values from
                    // both engines compare alike.
                    if (v.typeId() == QMetaType::QDateTime)
                        row << v.toDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
                    else if (v.typeId() == QMetaType::Bool) // the engines spell yes/no differently
                        row << QString::number(v.toInt());
                    else
                        row << v.toString().left(20);
                }
                lines << row.join(u'|');
            }
        };
        // One line per table with its name and count, e.g. "t_client|1" right after SetUp.
        for (const QString& t : everyTable)
            add(u"select '"_s % t % u"', count(*) from "_s % t);
        // Ordered by F_ID, so the order of the lines does not depend on the engine.
        add(u"select F_ID, F_code, F_name, F_buyDate, F_useFlag, F_amount, F_memo1 from t_client order by F_ID"_s);
        add(u"select F_ID, F_cltcode, F_reason from t_WXrec order by F_ID"_s);
        add(u"select F_ID, F_cltcode from t_HFrec order by F_ID"_s);
        return lines.join(u'\n').toStdString();
    }
    std::string contents() { return contents(*database); }

    // A second program's connection to the same archive.
    std::unique_ptr<Database> otherConnection()
    {
        // A Database of its own on the same target, sharing the fixture's ini, prompter and clock.
        auto other = std::make_unique<Database>(*ini, prompter, clock);
        QString why;
        EXPECT_TRUE(other->open(scratch->target(), &why)) << why.toStdString();
        return other;
    }

    QString folder;
};

TEST_P(Backup, RestoreBringsBackEveryRowAndKeepsASafetyBackupOfWhatItReplaced)
{
    const std::string before = contents();
    BackupService service(*database);
    // The fixture's clock names the file; the expected name below shows it stands on 2024-03-05.
    const QString file = dailyBackupFileName(folder, clock.today());
    const BackupResult backup = service.backupTo(file);
    ASSERT_TRUE(backup.ok) << backup.error.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList {u"dp20240305.back"_s}); // no temporary left

    ASSERT_TRUE(database->execSql(u"update t_client set F_name = '改过'"_s));
    ASSERT_TRUE(database->execSql(u"delete from t_WXrec"_s));
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C2')"_s));
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C3')"_s));

    // The safety file is named from the day and the clock's 09:30:15, joined to "-before-restore",
    // as the expected path below shows.
    const BackupResult restore = service.restoreFrom(file, home->filePath(u"safety"_s));
    ASSERT_TRUE(restore.ok) << restore.error.toStdString();
    EXPECT_EQ(contents(), before);

    // The safety backup holds the data as it was just before.
    EXPECT_EQ(restore.file, home->filePath(u"safety/dp20240305-093015-before-restore.back"_s));
    const BackupFileReport safety = verifyBackupFile(restore.file);
    ASSERT_TRUE(safety.ok) << safety.error.toStdString();
    // The safety counts are those after the changes: three customers (C1, C2, C3) and no t_WXrec
    // row left after the delete.
    EXPECT_EQ(safety.rowCounts.value(u"t_client"_s), 3);
    EXPECT_EQ(safety.rowCounts.value(u"t_WXrec"_s), 0);
}

TEST_P(Backup, ABackupRestoresIntoANewArchiveOfEitherEngine)
{
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C2')"_s));
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('C3')"_s));
    const QString file = dailyBackupFileName(folder, clock.today());
    ASSERT_TRUE(BackupService(*database).backupTo(file).ok);
    const std::string before = contents();

    // Each engine gets a new, empty archive to restore into.
    for (const TestEngine engine : {TestEngine::Sqlite, TestEngine::Postgres}) {
        ScratchDatabase fresh(engine);
        if (!fresh.problem().isEmpty())
            continue; // no server: the SQLite half still runs
        Database other(*ini, prompter, clock);
        QString why;
        ASSERT_TRUE(other.open(fresh.target(), &why)) << why.toStdString();
        const BackupResult restore = BackupService(other).restoreFrom(file, home->filePath(u"safety"_s));
        ASSERT_TRUE(restore.ok) << restore.error.toStdString();
        EXPECT_EQ(contents(other), before);
        // The keys go on after the restored ones, though the new archive had never used them.
        ASSERT_TRUE(other.execSql(u"insert into t_client (F_code) values ('C4')"_s));
        // C1, C2 and C3 came back with F_ID 1, 2 and 3, so the next new customer must get 4.
        EXPECT_EQ(other.queryText(u"select F_ID from t_client where F_code = 'C4'"_s), u"4"_s);
    }
}

TEST_P(Backup, TheSnapshotIsOneMomentWhileAnotherConnectionWrites)
{
    // 3,000 long rows make the copy take several steps, so the callback is called between steps.
    fill(3000);
    const auto other = otherConnection();
    // The count before the copy starts is what the snapshot must hold.
    const int customers = rows(u"select count(*) from t_client"_s).value(0).value(0).toInt();
    int calls = 0;
    const BackupResult backup = BackupService(*database).backupTo(
        dailyBackupFileName(folder, clock.today()), 0, [&](qint64, qint64) {
            // Between two steps of the copy another workstation saves customers and records.
            if (calls++ == 0) {
                EXPECT_TRUE(other->execSql(u"insert into t_client (F_code) values ('new')"_s));
                EXPECT_TRUE(other->execSql(u"insert into t_TSrec (F_cltcode) values ('new')"_s));
            }
            return true;
        });
    ASSERT_TRUE(backup.ok) << backup.error.toStdString();
    // More than one report shows that the copy really ran in steps, with the inserts between them.
    EXPECT_GT(calls, 1);
    if (GetParam() == TestEngine::Sqlite) { // the archive's file itself was copied, not its pages one by one
        EXPECT_EQ(backup.steps.value(0).step, u"write"_s);
    }
    const BackupFileReport report = verifyBackupFile(backup.file);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    // The backup holds the count from before the inserts, while the live archive has one more
    // customer.
    EXPECT_EQ(report.rowCounts.value(u"t_client"_s), customers);
    EXPECT_EQ(report.rowCounts.value(u"t_TSrec"_s), 0);
    EXPECT_EQ(rows(u"select count(*) from t_client"_s).value(0).value(0).toInt(), customers + 1);
}

// The embedded archive's own file: copied whole when it holds the snapshot, and checked meanwhile.
class BackupOfTheArchiveFile : public Backup
{
};

// The archive's file is copied whole and checked meanwhile: damage inside it fails the backup, and the
// day's earlier file stays.
TEST_P(BackupOfTheArchiveFile, ADamagedArchiveGivesNoBackup)
{
    fill(300);
    // The TRUNCATE checkpoint moves everything from the log into the archive's file and empties
    // the log, so the bytes overwritten next are data the backup has to read.
    ASSERT_TRUE(database->execSql(u"PRAGMA wal_checkpoint(TRUNCATE)"_s));
    const QString archive = database->connection().databaseName();
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 64 KiB of 0xFF at the middle of the file overwrite pages of the 300 customers.
    ASSERT_TRUE(file.seek(file.size() / 2));
    file.write(QByteArray(64 * 1024, '\xff'));
    file.close();

    const QString day = dailyBackupFileName(folder, clock.today());
    const BackupResult backup = BackupService(*database).backupTo(day);
    EXPECT_FALSE(backup.ok);
    EXPECT_FALSE(backup.cancelled);
    EXPECT_TRUE(backup.error.contains(u"已损坏"_s)) << backup.error.toStdString();
    // Not even a hidden temporary file is left in the folder.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A workstation that is still reading keeps every later change in the write-ahead log, out of the
// archive's file: a copy of the file would miss them, so the backup copies the pages instead.
TEST_P(BackupOfTheArchiveFile, ChangesThatAReaderKeepsInTheLogAreInTheBackup)
{
    const auto other = otherConnection();
    ASSERT_TRUE(other->connection().transaction());
    QSqlQuery reading(other->connection());
    ASSERT_TRUE(reading.exec(u"select count(*) from t_client"_s) && reading.next());
    ASSERT_TRUE(database->execSql(u"insert into t_client (F_code) values ('late')"_s));

    const BackupResult backup = BackupService(*database).backupTo(dailyBackupFileName(folder, clock.today()));
    // The reader is closed only after the backup returns, so the whole backup runs while the
    // insert is held in the log.
    reading.finish();
    other->connection().rollback();
    ASSERT_TRUE(backup.ok) << backup.error.toStdString();
    // The step name tells the page copy apart from the whole-file copy named "write".
    EXPECT_EQ(backup.steps.value(0).step, u"write pages"_s);
    const BackupFileReport report = verifyBackupFile(backup.file);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    // Two customers: C1 from SetUp and "late", which existed only in the log.
    EXPECT_EQ(report.rowCounts.value(u"t_client"_s), 2);
}

TEST_P(Backup, ACancelledRestoreLeavesTheDataAsItWas)
{
    fill(3000);
    const QString file = dailyBackupFileName(folder, clock.today());
    ASSERT_TRUE(BackupService(*database).backupTo(file).ok);
    // Deleting codes that start with B1 (B1, B10–B19, B100–B199, B1000–B1999, 1,111 rows) makes
    // the archive differ from the backup, so a restore that was not undone would show.
    ASSERT_TRUE(database->execSql(u"delete from t_client where F_code like 'B1%'"_s));
    const std::string before = contents();
    // Cancelled half-way through the replacing (the last two thirds of the bar): the safety backup is
    // written, the archive is unchanged.
    const BackupResult restore = BackupService(*database).restoreFrom(
        file, home->filePath(u"safety"_s), [](qint64 done, qint64 total) { return done <= total * 2 / 3; });
    EXPECT_FALSE(restore.ok);
    EXPECT_TRUE(restore.cancelled);
    // A cancel carries no error text, which tells it apart from a failure.
    EXPECT_TRUE(restore.error.isEmpty());
    EXPECT_EQ(contents(), before);
    // The safety backup was finished before the cancel and is a whole, valid file.
    EXPECT_TRUE(verifyBackupFile(restore.file).ok);
}

TEST_P(Backup, AFailedRestoreLeavesTheDataAsItWas)
{
    const QString file = dailyBackupFileName(folder, clock.today());
    ASSERT_TRUE(BackupService(*database).backupTo(file).ok);
    ASSERT_TRUE(database->execSql(u"insert into t_TSrec (F_cltcode) values ('C1')"_s));
    ASSERT_TRUE(database->execSql(u"update t_client set F_name = '改过'"_s));
    const std::string before = contents();
    QSqlQuery reading(database->connection());
    if (GetParam() == TestEngine::Sqlite) {
        // A list still reading from the program's connection.
        ASSERT_TRUE(reading.exec(u"select F_ID from Limits"_s));
        ASSERT_TRUE(reading.next());
    } else {
        // The server refuses the complaints halfway through the tables.
        ASSERT_TRUE(database->execSql(u"create function refuse() returns trigger as $$ begin "
                                      "raise exception 'refused'; end $$ language plpgsql"_s));
        ASSERT_TRUE(database->execSql(
            u"create trigger refuse before insert on t_HFrec for each row execute function refuse()"_s));
    }
    const BackupResult restore = BackupService(*database).restoreFrom(file, home->filePath(u"safety"_s));
    // The statement is finished only after the restore has returned, so it stayed open for the
    // whole restore.
    reading.finish();
    EXPECT_FALSE(restore.ok);
    EXPECT_FALSE(restore.cancelled);
    // The error starts with the text saying the data was not changed, which contents() then
    // confirms.
    EXPECT_TRUE(restore.error.startsWith(u"恢复失败，数据没有改动"_s)) << restore.error.toStdString();
    EXPECT_EQ(contents(), before);
    EXPECT_TRUE(verifyBackupFile(restore.file).ok); // the safety backup was written first
}

TEST_P(Backup, ARefusedFileChangesNothing)
{
    const QString file = QDir(folder).filePath(u"notes.back"_s);
    QFile text(file);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // A .back name with text inside, so the name alone is not enough to be accepted.
    text.write("这不是备份\n");
    text.close();
    const std::string before = contents();
    const BackupResult restore = BackupService(*database).restoreFrom(file, home->filePath(u"safety"_s));
    EXPECT_FALSE(restore.ok);
    EXPECT_TRUE(restore.error.contains(u"不是本系统的备份文件"_s)) << restore.error.toStdString();
    EXPECT_EQ(contents(), before);
    EXPECT_FALSE(QFileInfo::exists(home->filePath(u"safety"_s))); // not even a safety backup
}

TEST_P(Backup, AFileDamagedInsideIsRefusedAndLeavesNoSafetyBackup)
{
    fill(3000);
    const QString file = dailyBackupFileName(folder, clock.today());
    ASSERT_TRUE(BackupService(*database).backupTo(file).ok);
    {
        // The header, the version and the tables are whole; pages of the customers are not.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // 8 KiB of 0x5A at the middle of the file land in the customers' pages and leave the
        // header and the table definitions whole.
        f.seek(f.size() / 2);
        f.write(QByteArray(8192, '\x5a'));
    }
    // The outline check still passes, so only a deeper check finds this damage, and the restore
    // must find it before it writes a safety backup.
    ASSERT_TRUE(verifyBackupFile(file, BackupCheck::Outline).ok);
    ASSERT_TRUE(database->execSql(u"update t_client set F_name = '改过'"_s));
    const std::string before = contents();

    const QString safety = home->filePath(u"safety"_s);
    const BackupResult restore = BackupService(*database).restoreFrom(file, safety);
    EXPECT_FALSE(restore.ok);
    EXPECT_FALSE(restore.cancelled);
    EXPECT_TRUE(restore.error.contains(u"已损坏"_s)) << restore.error.toStdString();
    EXPECT_EQ(contents(), before);
    // The safety folder holds no file, hidden ones included: the refusal came before any safety
    // backup.
    EXPECT_EQ(QDir(safety).entryList(QDir::Files | QDir::Hidden), QStringList {});
}

TEST_P(Backup, AnOlderBackupIsBroughtUpToThisVersion)
{
    const QString file = dailyBackupFileName(folder, clock.today());
    ASSERT_TRUE(BackupService(*database).backupTo(file).ok);
    {
        // The backup of a program one version older: the search trigger of version 4 not yet narrowed.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"older"_s);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // One version below the current one, so the restore must upgrade what it brings in.
        ASSERT_TRUE(q.exec(u"update SchemaInfo set F_version = %1"_s.arg(CurrentSchemaVersion - 1)));
        ASSERT_TRUE(q.exec(u"update t_client set F_name = '旧版'"_s));
        db.close();
    }
    // Removed only after the block has closed and destroyed db; Qt warns when a connection is
    // removed while it is still in use.
    QSqlDatabase::removeDatabase(u"older"_s);
    ASSERT_EQ(verifyBackupFile(file).schemaVersion, CurrentSchemaVersion - 1);

    const BackupResult restore = BackupService(*database).restoreFrom(file, home->filePath(u"safety"_s));
    ASSERT_TRUE(restore.ok) << restore.error.toStdString();
    // The restored archive ends at the current version, while its rows are still the ones written
    // into the file.
    EXPECT_EQ(database->schemaVersion(), CurrentSchemaVersion);
    EXPECT_EQ(rows(u"select F_name from t_client"_s), QList<QStringList> {{u"旧版"_s}});
    EXPECT_EQ(verifyBackupFile(file).schemaVersion, CurrentSchemaVersion - 1); // the file itself unchanged
    EXPECT_EQ(QDir(home->filePath(u"safety"_s)).entryList(QDir::Files).size(), 1); // no working copy left
}

TEST_P(Backup, AFolderThatCannotBeWrittenLeavesNothingBehind)
{
    // Even the superuser cannot create files in /proc.
    const BackupResult result = BackupService(*database).backupTo(u"/proc/dp20240305.back"_s);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    // A folder that exists but cannot take files gives a different error from a missing one.
    EXPECT_TRUE(result.error.contains(u"无法在文件夹"_s)) << result.error.toStdString();

    // The missing folder "none" is not created by the backup.
    const BackupResult missing = BackupService(*database).backupTo(home->filePath(u"none/dp20240305.back"_s));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(u"不存在"_s)) << missing.error.toStdString();
}

TEST_P(Backup, ACancelledBackupKeepsTheDaysEarlierFile)
{
    const QString file = dailyBackupFileName(folder, clock.today());
    // A small archive is copied in one step: a cancel at its only report counts as well.
    for (const int customers : {0, 3000}) {
        SCOPED_TRACE(customers);
        // The first pass runs on the small archive from SetUp; the second adds 3,000 customers so
        // the copy takes several steps.
        if (customers > 0)
            fill(customers);
        // The earlier file of the same name must survive the cancelled backup unchanged.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        int calls = 0;
        // Every report cancels, the first one included.
        const BackupResult result = BackupService(*database).backupTo(file, 0, [&](qint64, qint64) {
            ++calls;
            return false;
        });
        EXPECT_GT(calls, 0);
        EXPECT_TRUE(result.cancelled);
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "earlier");
        // Only the earlier file is there, with no temporary file left beside it.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList {u"dp20240305.back"_s});
    }
}

TEST_P(Backup, OlderDailyBackupsGoOnlyAfterANewOneIsVerified)
{
    for (const QString& name : {u"dp20240301.back"_s, u"dp20240302.back"_s, u"dp20240304.back"_s,
             u"dp20240301-101010-before-restore.back"_s, u"notes.txt"_s}) {
        QFile f(QDir(folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const BackupResult result
        = BackupService(*database).backupTo(dailyBackupFileName(folder, clock.today()), 2);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // dp20240302 and dp20240301 are removed, newer first. The before-restore file and notes.txt do
    // not have the plain daily name and are left, while dp20240304 is kept as the second of the
    // two.
    EXPECT_EQ(result.removed,
        (QStringList {
            QDir(folder).filePath(u"dp20240302.back"_s), QDir(folder).filePath(u"dp20240301.back"_s)}));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
        (QStringList {u"dp20240301-101010-before-restore.back"_s, u"dp20240304.back"_s, u"dp20240305.back"_s,
            u"notes.txt"_s}));
}

INSTANTIATE_FOR_ENGINES(Backup);
INSTANTIATE_TEST_SUITE_P(Sqlite, BackupOfTheArchiveFile, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace

namespace
{

// A good backup of a new archive, and files made from it with one fault each.
class BackupFileCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The archive and its helpers are locals and end with SetUp; only the good backup in dir
        // outlives them.
        ScratchDatabase scratch(TestEngine::Sqlite);
        AppIni ini(dir.filePath(u"config.ini"_s));
        ScriptedPrompter prompter;
        Clock clock;
        Database database(ini, prompter, clock);
        QString why;
        ASSERT_TRUE(database.open(scratch.target(), &why)) << why.toStdString();
        good = dir.filePath(u"good.back"_s);
        const BackupResult result = BackupService(database).backupTo(good);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
    }

    // Copies the good file and hands it, opened for reading and writing, to change; the QFile
    // closes when it goes out of scope, after the edit.
    QString derived(const QString& name, const std::function<void(QFile&)>& change)
    {
        const QString path = dir.filePath(name);
        // QFile::copy does not overwrite, so every derived name must be new within dir.
        QFile::copy(good, path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        change(file);
        return path;
    }

    QString changedBySql(const QString& name, const QStringList& statements)
    {
        const QString path = derived(name, [](QFile&) {});
        {
            // The connection is named after the file, so every derived file gets its own name, and
            // it is removed once db is out of scope.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            for (const QString& sql : statements)
                EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return path;
    }

    QTemporaryDir dir;
    QString good;
};

TEST_F(BackupFileCheck, AGoodBackupTellsItsVersionAndRows)
{
    const BackupFileReport report = verifyBackupFile(good);
    ASSERT_TRUE(report.ok) << report.error.toStdString();
    EXPECT_EQ(report.schemaVersion, CurrentSchemaVersion);
    // A new archive has 36 rows in Limits and no customers.
    EXPECT_EQ(report.rowCounts.value(u"Limits"_s), 36);
    EXPECT_EQ(report.rowCounts.value(u"t_client"_s), 0);
}

TEST_F(BackupFileCheck, RefusesWhatIsNotAWholeBackupOfThisProgram)
{
    const struct {
        QString file;
        QString says;
    } cases[] = {
        {derived(u"text.back"_s, [](QFile& f) { f.resize(0), f.write("客户,电话\n张三,123\n"); }),
            u"不是数据库文件"_s},
        {derived(u"empty.back"_s, [](QFile& f) { f.resize(0); }), u"空文件"_s},
        {derived(u"truncated.back"_s, [](QFile& f) { f.resize(f.size() / 2); }), u"被截断"_s},
        {derived(u"scribbled.back"_s,
             [](QFile& f) {
                 f.seek(f.size() / 2);
                 f.write(QByteArray(8192, '\x5a'));
             }),
            u"已损坏"_s},
        {changedBySql(
             u"newer.back"_s, {u"update SchemaInfo set F_version = %1"_s.arg(CurrentSchemaVersion + 1)}),
            u"高于本程序"_s},
        {changedBySql(u"notable.back"_s, {u"drop table KeyValue"_s}), u"缺少数据表：KeyValue"_s},
        {changedBySql(u"noversion.back"_s, {u"drop table SchemaInfo"_s}), u"缺少版本信息"_s},
        {changedBySql(u"nocolumn.back"_s, {u"alter table t_code drop column F_version"_s}),
            u"缺少字段：F_version"_s},
        {dir.filePath(u"missing.back"_s), u"找不到"_s},
        // Objects that are not the program's own would come into the archive with a restore.
        {changedBySql(u"trigger.back"_s,
             {u"create trigger planted after insert on t_client begin delete from t_WXrec; end"_s}),
            u"触发器 planted"_s},
        {changedBySql(u"view.back"_s, {u"create view planted_view as select F_code from t_client"_s}),
            u"视图 planted_view"_s},
        {changedBySql(u"table.back"_s, {u"create table planted_table (x)"_s}), u"数据表 planted_table"_s},
        {changedBySql(u"index.back"_s, {u"create index planted_index on t_client (F_name)"_s}),
            u"索引 planted_index"_s},
        {changedBySql(u"owntrigger.back"_s,
             {u"drop trigger client_fts_ai"_s,
                 u"create trigger client_fts_ai after insert on t_client begin delete from t_WXrec; end"_s}),
            u"触发器 client_fts_ai"_s},
        {changedBySql(u"ownindex.back"_s,
             {u"drop index ix_client_code"_s, u"create unique index ix_client_code on t_client (F_name)"_s}),
            u"索引 ix_client_code"_s},
    };
    for (const auto& c : cases) {
        const BackupFileReport report = verifyBackupFile(c.file);
        EXPECT_FALSE(report.ok) << c.file.toStdString();
        EXPECT_TRUE(report.error.contains(c.says))
            << c.file.toStdString() << ": " << report.error.toStdString();
    }
}

// A whole-file copy reads through the memory map only where the file cannot vanish under it: the
// archive itself, or a file on the archive's own disk; a file elsewhere (here a memory file system,
// standing for a removable drive) is read page by page.
TEST_F(BackupFileCheck, OnlyFilesOnTheArchivesDiskAreReadThroughTheMap)
{
    QFile shared(u"/dev/shm"_s);
    ASSERT_TRUE(shared.exists()) << "the test needs a second file system at /dev/shm";
    // QTemporaryDir replaces the XXXXXX with a unique suffix and removes the folder afterwards.
    QTemporaryDir elsewhere(u"/dev/shm/quimbrel-map-XXXXXX"_s);
    ASSERT_TRUE(elsewhere.isValid());
    const QString onOtherDisk = elsewhere.filePath(u"copy.back"_s);
    const QString besideIt = dir.filePath(u"copy.back"_s);
    ASSERT_TRUE(QFile::copy(good, onOtherDisk));
    ASSERT_TRUE(QFile::copy(good, besideIt));
    const struct {
        QString file;
        QString archive;
        bool mapped;
    } cases[] = {{good, good, true}, {besideIt, good, true}, {onOtherDisk, good, false}};
    for (const auto& c : cases) {
        BackupFiles::SqliteFile file;
        ASSERT_TRUE(file.open(c.file, BackupFiles::SqliteFile::Mode::ReadOnly));
        // Decides, from where the file lies compared with the archive, whether this connection
        // maps the file.
        BackupFiles::readThroughMemoryMap(file, c.file, c.archive);
        // A mmap_size above 0 means reads go through the memory map.
        EXPECT_EQ(file.queryInt(u"PRAGMA mmap_size"_s) > 0, c.mapped) << c.file.toStdString();
    }
}

// A copy that waits for a verdict before it commits: asked once, when no more than the last step is left
// (also for a file smaller than one step), and a no rolls the target back to what it held.
TEST(CopyingPages, AskBeforeTheCommitAndRollBackOnANo)
{
    QTemporaryDir dir;
    struct Case {
        int rows;
        bool verdict;
    };
    // 3 rows of 3,000 bytes fit in far fewer than 2,048 pages and are copied in one step; 6,000
    // rows make about 18 MB, more than 2,048 pages of SQLite's usual 4,096 bytes, so they take
    // several steps.
    for (const Case c : {Case {3, true}, Case {3, false}, Case {6000, true}, Case {6000, false}}) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.verdict ? " yes" : " no"));
        const QString name = QString::number(c.rows) + (c.verdict ? u"-yes"_s : u"-no"_s);
        BackupFiles::SqliteFile source;
        ASSERT_TRUE(source.open(dir.filePath(name + u"-source.db"_s), BackupFiles::SqliteFile::Mode::Create));
        ASSERT_TRUE(source.exec(u"create table t (x)"_s));
        ASSERT_TRUE(
            source.exec(u"insert into t with recursive n(i) as (select 1 union all select i + 1 from n "
                        "where i < "_s
                + QString::number(c.rows) + u") select zeroblob(3000) from n"_s));
        BackupFiles::SqliteFile target;
        ASSERT_TRUE(target.open(dir.filePath(name + u"-target.db"_s), BackupFiles::SqliteFile::Mode::Create));
        // The target holds a table of its own, so a rollback can be seen afterwards.
        ASSERT_TRUE(target.exec(u"create table old (y); insert into old values (1)"_s));

        qint64 done = 0;
        qint64 total = 0;
        qint64 doneWhenAsked = -1;
        int asked = 0;
        bool cancelled = false;
        QString why;
        const bool copied = BackupFiles::copyPages(
            source.handle(), target.handle(),
            [&](qint64 d, qint64 t) {
                done = d;
                total = t;
                return true;
            },
            &why, &cancelled,
            [&] {
                ++asked;
                doneWhenAsked = done;
                return c.verdict;
            });
        EXPECT_EQ(copied, c.verdict) << why.toStdString();
        EXPECT_EQ(cancelled, !c.verdict);
        EXPECT_EQ(asked, 1);
        EXPECT_GE(doneWhenAsked, total - 2048); // at most one step of 2,048 pages left
        if (c.rows > 3) {
            EXPECT_GT(doneWhenAsked, 0); // the bigger file's pages were mostly copied before the question
        }
        bool known = false;
        // After a yes the target holds only the source's table t; after a no it still holds only
        // old.
        EXPECT_EQ(target.queryInt(u"select count(*) from sqlite_master where name = 'old'"_s, &known),
            c.verdict ? 0 : 1);
        EXPECT_EQ(target.queryInt(u"select count(*) from sqlite_master where name = 't'"_s, &known),
            c.verdict ? 1 : 0);
    }
}

TEST(BackupSchedule, RunsOnTheDaysTheSettingNames)
{
    // 2024-07-08 is a Monday; 2024-10-01 is a Tuesday and the first of its month.
    const QDate monday(2024, 7, 8);
    const QDate firstTuesday(2024, 10, 1);
    const struct {
        int mode;
        QDate day;
        bool due;
    } cases[] = {
        {0, monday, false},
        {1, monday, true},
        {1, firstTuesday, true},
        {2, monday, true},
        {2, monday.addDays(1), false},
        {3, firstTuesday, true},
        {3, monday, false},
        {7, monday, false},
    };
    // Mode 0 never runs, 1 runs every day, 2 runs on Mondays and 3 on the first of the month; the
    // unknown mode 7 never runs.
    for (const auto& c : cases)
        EXPECT_EQ(scheduledBackupDue(c.mode, c.day), c.due)
            << c.mode << " " << c.day.toString().toStdString();
}

TEST(BackupSettings, KeepCountAndTheLastFailedDay)
{
    QTemporaryDir dir;
    AppIni ini(dir.filePath(u"config.ini"_s));
    // With nothing stored the keep count is 30.
    EXPECT_EQ(backupKeepCount(ini), 30);
    ASSERT_TRUE(setBackupKeepCount(ini, 7));
    // A new AppIni on the same path reads back the stored text, so the value was written to the
    // file.
    EXPECT_EQ(AppIni(ini.path()).readString(u"backup"_s, u"keep"_s), u"7"_s);
    EXPECT_EQ(backupKeepCount(ini), 7);
    // Text that is not a number falls back to 30.
    ASSERT_TRUE(ini.writeString(u"backup"_s, u"keep"_s, u"很多"_s));
    EXPECT_EQ(backupKeepCount(ini), 30);

    EXPECT_FALSE(backupLastFailedDay(ini).isValid());
    ASSERT_TRUE(setBackupLastFailedDay(ini, QDate(2024, 7, 9)));
    // The day is stored as yyyyMMdd.
    EXPECT_EQ(ini.readString(u"backup"_s, u"lastFailedDay"_s), u"20240709"_s);
    EXPECT_EQ(backupLastFailedDay(ini), QDate(2024, 7, 9));
    // An invalid date clears the stored day.
    ASSERT_TRUE(setBackupLastFailedDay(ini, {}));
    EXPECT_FALSE(backupLastFailedDay(ini).isValid());
}

} // namespace
