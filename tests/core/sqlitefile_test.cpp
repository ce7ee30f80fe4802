/*
 * Tests the SQLite-only behaviour of the database layer: the journal and sync settings it opens
 * with, how a save reacts while a second connection holds the write lock, compaction back into the
 * main file, and how a file damaged at one object's first page is handled. OtherConnection plays a
 * separate program by opening its own uniquely named Qt connection to the same file. contents()
 * snapshots the bytes on disk, so a test can show that a file was left untouched. DamagedFile
 * builds its own database, closes it, damages a copy and reopens that, so no open connection is
 * caching the damaged pages; FileCheck covers the background check on a sound file.
 */
#include "core/clientsave.h"
#include "schema/schemacheck.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace
{

// A connection of its own to a SQLite file, as another program on the same computer has.
class OtherConnection
{
public:
    // A fresh UUID as the connection name keeps each instance from replacing another registered
    // connection. The result of open() is not checked here, so a failed open shows up later as a
    // failing exec or an invalid value.
    explicit OtherConnection(const QString& file)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(file);
        db.open();
    }
    // db() returns a temporary handle that is gone by the end of its statement, so no copy of the
    // connection is still alive when removeDatabase drops the name.
    ~OtherConnection()
    {
        db().close();
        QSqlDatabase::removeDatabase(m_name);
    }

    // Passing false looks the connection up without trying to open it again.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Reports a failing statement, with its SQL and the driver's error, as a non-fatal test
    // failure and also returns the result, so a caller can wrap it in ASSERT_TRUE to stop the
    // test.
    bool exec(const QString& sql)
    {
        QSqlQuery q(db());
        const bool ok = q.exec(sql);
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Gives the first column of the first row, or an invalid QVariant when the statement fails or
    // returns no rows. It records no failure itself, so the caller's comparison fails instead:
    // toInt() on the invalid value gives 0.
    QVariant value(const QString& sql)
    {
        QSqlQuery q(db());
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }

private:
    QString m_name;
};

// Gives an empty array when the file cannot be opened, so a missing file and an empty file compare
// the same.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SqliteFile : public EngineTest
{
protected:
    QString file() const { return scratch->target().sqliteFile; }

    // Inserts clients C1..Cn in one transaction, each with a 200-character memo so the rows take
    // real space in the file. The commit comes after the loop, so an assertion failing inside the
    // loop returns before anything is committed.
    void addClients(int n)
    {
        DbTransaction transaction(*database);
        QSqlQuery q;
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(database->run(q,
                u"insert into t_client (F_code, F_name, F_memo1) values (:c, :n, :m)"_s,
                {{u"c"_s, u"C%1"_s.arg(i)}, {u"n"_s, u"客户%1"_s.arg(i)}, {u"m"_s, QString(200, u'备')}}));
        ASSERT_TRUE(transaction.commit());
    }
};

// Synchronous level 2 is SQLite's FULL setting. Opening must also leave no message for the
// operator.
TEST_P(SqliteFile, OpensWithTheWriteAheadLogAndFullSync)
{
    EXPECT_EQ(database->queryText(u"PRAGMA journal_mode"_s), u"wal"_s);
    EXPECT_EQ(database->queryInt(u"PRAGMA synchronous"_s), 2);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// BEGIN IMMEDIATE gives the other connection the write lock, and its insert stays uncommitted. A
// read therefore still counts 3, while the save fails with exactly the anotherSaving message.
// After COMMIT the same record saves, and the count is 3 + O1 + N1 = 5, still with only the one
// message.
TEST_P(SqliteFile, ASaveWhileAnotherHoldsTheWriteLockIsToldSoWhileReadersGoOn)
{
    addClients(3);
    OtherConnection other(file());
    ASSERT_TRUE(other.exec(u"BEGIN IMMEDIATE"_s));
    ASSERT_TRUE(other.exec(u"insert into t_client (F_code, F_name) values ('O1', '另一个')"_s));

    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 3);
    ClientRecord record;
    record.code = u"N1"_s;
    record.name = u"新客户"_s;
    EXPECT_EQ(saveClient(*database, record, 0).outcome, ClientSaveOutcome::Failed);
    EXPECT_EQ(prompter.messages(), QStringList {DbMessages::anotherSaving()});

    ASSERT_TRUE(other.exec(u"COMMIT"_s));
    EXPECT_EQ(saveClient(*database, record, 0).outcome, ClientSaveOutcome::Saved);
    EXPECT_EQ(database->queryInt(u"select count(*) from t_client"_s), 5);
    EXPECT_EQ(prompter.messages().size(), 1);
}

TEST_P(SqliteFile, CompactLeavesEverythingInTheFileItselfAndItChecksOut)
{
    addClients(200);
    ASSERT_TRUE(database->execSql(u"delete from t_client where F_ID > 50"_s));
    // 150 of the 200 rows are gone before compacting. An empty -wal file afterwards means every
    // page has been written back into the main file.
    ASSERT_TRUE(database->compactDatabase());
    EXPECT_EQ(QFileInfo(file() + u"-wal"_s).size(), 0);
    EXPECT_TRUE(checkDatabase(database->connection(), database->dialect()).isEmpty());

    // A copy of the file alone, as someone copying it by hand takes it, holds every row.
    const QString copy = scratch->folder() + u"/copy.db"_s;
    // Only the main file is copied, without its -wal or -shm, so the 50 remaining rows must
    // already be in it.
    ASSERT_TRUE(QFile::copy(file(), copy));
    OtherConnection copied(copy);
    EXPECT_EQ(copied.value(u"select count(*) from t_client"_s).toInt(), 50);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqliteFile, ::testing::Values(TestEngine::Sqlite), engineName);

// A copy of a small archive with one object's first page overwritten, at the schema version given.
struct DamageCase {
    const char* what;
    // The query must return one page number greater than 1.
    QString rootOf; // SQL giving the root page to overwrite
    // When nonzero, SchemaInfo rows above this version are deleted before the damage.
    int version; // 0: the current one
    // True when open() must fail; false when the open succeeds and the background check must
    // report the damage.
    bool refusedAtOpening;
};

// Lets gtest print a case by its name rather than by the bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.what;
}

class DamagedFile : public ::testing::TestWithParam<DamageCase>
{
};

// Fills 300 rows so the table and its indexes span many pages. It then reads the target's root
// page and the page size, closes, and overwrites that one page in a copy. Page n starts at byte (n
// - 1) * pageSize: with root 5 and 4096-byte pages, bytes 16384..20479 are replaced.
TEST_P(DamagedFile, IsRefusedBeforeAnyWriteOrReportedWhileTheProgramGoesOn)
{
    const DamageCase& c = GetParam();
    ScratchDatabase scratch(TestEngine::Sqlite);
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    ScriptedPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    QString why;
    ASSERT_TRUE(database.open(scratch.target(), &why)) << why.toStdString();
    {
        DbTransaction transaction(database);
        QSqlQuery q;
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(database.run(q, u"insert into t_client (F_code, F_name) values (:c, '客户')"_s,
                {{u"c"_s, u"C%1"_s.arg(i)}}));
        if (c.version) {
            ASSERT_TRUE(
                database.run(q, u"delete from SchemaInfo where F_version > :v"_s, {{u"v"_s, c.version}}));
        }
        ASSERT_TRUE(transaction.commit());
    }
    const int root = database.queryInt(c.rootOf);
    // Page 1 holds the schema itself, so damaging it would test something else.
    ASSERT_GT(root, 1);
    const int pageSize = database.queryInt(u"PRAGMA page_size"_s);
    database.close();

    const QString damaged = scratch.folder() + u"/damaged.db"_s;
    ASSERT_TRUE(QFile::copy(scratch.target().sqliteFile, damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(qint64(root - 1) * pageSize));
        // Fills the whole page with one repeated byte.
        f.write(QByteArray(pageSize, '\x5a'));
    }
    const QByteArray before = contents(damaged);

    ConnectionTarget target = scratch.target();
    target.sqliteFile = damaged;
    // A refused open must leave the bytes exactly as they were and create no -wal file, which
    // shows that nothing was written before the refusal.
    if (c.refusedAtOpening) {
        EXPECT_FALSE(database.open(target, &why));
        EXPECT_TRUE(why.contains(u"已损坏"_s)) << why.toStdString();
        EXPECT_TRUE(why.contains(u"从备份恢复"_s));
        EXPECT_TRUE(why.contains(u"quimbrel-admin check"_s));
        EXPECT_FALSE(database.isConnected());
        EXPECT_EQ(contents(damaged), before);
        EXPECT_FALSE(QFile::exists(damaged + u"-wal"_s));
        return;
    }
    // Damage past what opening reads is found by the check that reads the whole file meanwhile.
    ASSERT_TRUE(database.open(target, &why)) << why.toStdString();
    EXPECT_TRUE(prompter.messages().isEmpty());
    // Waits up to 20 seconds for a report. Exactly one damage message is expected, and the check
    // must have ended by then.
    database.checkFileInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompter.messages().isEmpty(); }, 20000));
    EXPECT_FALSE(database.fileCheckRunning());
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().contains(u"已损坏"_s))
        << prompter.messages().first().toStdString();
    EXPECT_TRUE(prompter.messages().first().contains(u"quimbrel-admin check"_s));
}

const QString clientTableRoot = u"select rootpage from sqlite_master where name = 't_client'"_s;
// The condition sql is not null keeps only indexes made by a CREATE INDEX statement, and max()
// picks the one whose root page is highest.
const QString clientIndexRoot = u"select max(rootpage) from sqlite_master where type = 'index' "
                                "and tbl_name = 't_client' and sql is not null"_s;

// The same index damage is only reported in the background at the current version, but it is
// refused at opening when the schema is at version 6.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile,
    ::testing::Values(DamageCase {"TableCurrentVersion", clientTableRoot, 0, true},
        DamageCase {"IndexCurrentVersion", clientIndexRoot, 0, false},
        DamageCase {"IndexBeforeAnUpgrade", clientIndexRoot, 6, true}),
    [](const ::testing::TestParamInfo<DamageCase>& testCase) { return std::string(testCase.param.what); });

// A sound file checked in the background says nothing, and closing stops a check still running.
TEST(FileCheck, ASoundFileSaysNothingAndClosingStopsTheCheck)
{
    ScratchDatabase scratch(TestEngine::Sqlite);
    QTemporaryDir home;
    AppIni ini(home.filePath(u"config.ini"_s));
    ScriptedPrompter prompter;
    Clock clock;
    Database database(ini, prompter, clock);
    QString why;
    ASSERT_TRUE(database.open(scratch.target(), &why)) << why.toStdString();
    // After the first check ends, a further 50 ms of event processing lets any late message arrive
    // before the test asserts that there is none.
    database.checkFileInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !database.fileCheckRunning(); }, 20000));
    QTest::qWait(50);
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join(u'\n').toStdString();
    // A second check is started and the database is closed at once. Close must leave no check
    // running, and nothing may be reported afterwards.
    database.checkFileInBackground();
    database.close();
    EXPECT_FALSE(database.fileCheckRunning());
    QTest::qWait(50);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

} // namespace
