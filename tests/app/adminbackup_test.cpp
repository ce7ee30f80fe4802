/*
 * Tests the admin tool's backup, verify, restore and compact commands against a fresh SQLite home,
 * created by init inside a temporary directory. The helpers open data/Service.db directly under
 * one fixed connection name, either to count customers or to run a statement. They close and
 * remove that connection each time, so the tool always runs against the file with no connection
 * left open by the test. The tests check the day's backup file name, the exit codes that separate
 * failures (1) from misuse (2), that a restore asks for --yes when no terminal is present, and
 * that a full disk leaves the day's earlier backup untouched with no partial file beside it.
 */
#include "app/adminrun.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

class AdminBackup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts from a home that init has just created, with an empty customer table.
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
    }

    int customers()
    {
        // -1 marks a failed open or query, so it cannot be mistaken for an empty table.
        int n = -1;
        {
            // The inner scope destroys the handle before removeDatabase, which Qt requires for the
            // connection to be removed cleanly.
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminbackup"_s);
            db.setDatabaseName(home.filePath(u"data/Service.db"_s));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(u"select count(*) from t_client"_s) && q.next())
                    n = q.value(0).toInt();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(u"adminbackup"_s);
        return n;
    }

    void execute(const QString& sql)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminbackup"_s);
            db.setDatabaseName(home.filePath(u"data/Service.db"_s));
            // A fatal assertion here only returns from this helper; the calling test goes on
            // running.
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase(u"adminbackup"_s);
    }
    // Adds one row after the backup, so a restore can be seen to drop it.
    void addCustomer() { execute(u"insert into t_client (F_code) values ('after')"_s); }

    QTemporaryDir home;
};

TEST_F(AdminBackup, BackupVerifyRestoreAndCompactForScripts)
{
    const RunResult backup = runAdmin(home.path(), {u"backup"_s});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    // The expected name is dp plus today's date as yyyyMMdd plus .back, under the home's backup
    // folder.
    const QString file
        = home.filePath(u"backup/dp"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".back"_s);
    // Native separators, because the tool prints the path in the platform's own form.
    EXPECT_TRUE(backup.out.contains(QDir::toNativeSeparators(file))) << backup.out.toStdString();

    const RunResult verify = runAdmin(home.path(), {u"verify"_s, file});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();
    EXPECT_TRUE(verify.out.contains(u"Limits"_s)) << verify.out.toStdString();

    addCustomer();
    // Without a terminal to ask on, a restore needs --yes.
    const RunResult unasked = runAdmin(home.path(), {u"restore"_s, file});
    // 2 is the misuse code, the same code the exit-code test expects for wrong arguments.
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_TRUE(unasked.err.contains(u"--yes"_s)) << unasked.err.toStdString();
    // Still 1, the row added after the backup, which proves the refused restore changed nothing.
    EXPECT_EQ(customers(), 1);

    const RunResult restore = runAdmin(home.path(), {u"restore"_s, file, u"--yes"_s});
    EXPECT_EQ(restore.exitCode, 0) << restore.err.toStdString();
    // 0, because the backup was taken before that row was added.
    EXPECT_EQ(customers(), 0);
    // The restore first saves the current data as exactly one *-before-restore.back file beside
    // the backups.
    EXPECT_EQ(QDir(home.filePath(u"backup"_s)).entryList({u"*-before-restore.back"_s}).size(), 1);

    EXPECT_EQ(runAdmin(home.path(), {u"compact"_s}).exitCode, 0);
}

TEST_F(AdminBackup, ExitCodesTellFailureFromMisuse)
{
    QFile text(home.filePath(u"notes.back"_s));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a backup\n");
    text.close();
    // Each case pairs arguments with an exit code: 1 for an operation that was attempted and
    // failed (a non-backup file, an unwritable target under /proc), 2 for wrong usage (a missing
    // argument or an unexpected one).
    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{u"verify"_s, text.fileName()}, 1},
        {{u"restore"_s, text.fileName(), u"--yes"_s}, 1},
        {{u"backup"_s, u"--to"_s, u"/proc"_s}, 1},
        {{u"backup"_s, u"--to"_s, u"/proc/bak"_s}, 1},
        {{u"verify"_s}, 2},
        {{u"backup"_s, u"--to"_s}, 2},
        {{u"restore"_s, u"--yes"_s}, 2},
        {{u"compact"_s, u"now"_s}, 2},
    };
    for (const auto& c : cases) {
        const RunResult r = runAdmin(home.path(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        // Failures must also explain themselves on standard error.
        if (c.exitCode == 1) {
            EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
        }
    }
    // No case, not even the restore of a non-backup file, changed the database.
    EXPECT_EQ(customers(), 0);
}

TEST_F(AdminBackup, AFullDiskKeepsTheDaysFileAndLeavesNoHalfFile)
{
    // An archive of some 3 MB and the day's good backup of it.
    execute(u"insert into t_HFrec (F_cltcode, F_mem1) values ('C1', hex(randomblob(1500000)))"_s);
    ASSERT_EQ(runAdmin(home.path(), {u"backup"_s}).exitCode, 0);
    const QString name = u"dp"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".back"_s;
    const QString good = home.filePath(u"backup/"_s + name);
    const QString small = home.filePath(u"small"_s);
    ASSERT_TRUE(QDir().mkpath(small));

    // A file system of 5 MB, mounted in a namespace of the test's own (no privileges needed): the day's
    // good file fits in it, a second one does not.
    const QString script = uR"(mount -t tmpfs -o size=5m none "$1" || exit 1
cp "$2" "$1"/ || exit 1
"$3" backup --to "$1"
echo "exit $?"
cmp -s "$2" "$1/$4" && echo same
ls -A "$1")"_s;
    // The script's arguments are $1 the mount point, $2 the good backup, $3 the tool and $4 the
    // day's file name.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QUIMBREL_HOME"_s, home.path());
    p.setProcessEnvironment(env);
    // unshare -r maps the user to root in a new user namespace and -m gives a private mount
    // namespace, so tmpfs can be mounted without privileges.
    p.start(u"unshare"_s,
        {u"-rm"_s, u"sh"_s, u"-c"_s, script, u"sh"_s, small, good, QString::fromUtf8(QUIMBREL_ADMIN_EXE),
            name});
    if (!p.waitForStarted(10000))
        GTEST_SKIP() << "unshare is not installed";
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The script prints "exit " only after the mount and the copy have succeeded; otherwise the
    // test is skipped rather than failed.
    if (!out.startsWith(u"exit "_s))
        GTEST_SKIP() << "no file system of its own can be mounted here: " << err.toStdString();

    // Expected: the backup exits with 1, the copied file in the small file system still equals the
    // good one, and it is the only entry there, so no half-written file remains.
    EXPECT_EQ(out, u"exit 1\nsame\n"_s + name + u"\n"_s) << err.toStdString();
    EXPECT_TRUE(err.startsWith(u"数据备份失败！"_s)) << err.toStdString();
    EXPECT_TRUE(err.contains(u"磁盘空间不足"_s)) << err.toStdString();
}

} // namespace
