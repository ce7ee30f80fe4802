#include "core/clientsave.h"
#include "support/testdatabase.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace
{

const QString saveFailed = u"保存失败，请检测数据库连接！"_s;
const QString replaced = u"已被其他程序删除或替换"_s;

// The local archive's file taken away or swapped under an open connection: what was written to the
// file the program still has open would vanish with the program, so writes are refused and the operator
// may reconnect to the file now at the path.
class ArchiveFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.setNow(QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15)));
        QString why;
        ASSERT_TRUE(database.open(scratch.target(), &why)) << why.toStdString();
        database.login().currentOperator = u"admin"_s;
    }

    QString path() const { return scratch.target().sqliteFile; }

    ClientSaveOutcome save(const QString& name)
    {
        ClientRecord record;
        record.code = name;
        record.name = name;
        return saveClient(database, record, 0).outcome;
    }

    // A second archive of this program, made and closed, to be put in the first one's place.
    QString otherArchive()
    {
        Database other(ini, prompter, clock);
        QString why;
        EXPECT_TRUE(other.open(otherScratch.target(), &why)) << why.toStdString();
        other.close();
        return otherScratch.target().sqliteFile;
    }

    // Customers of that name in the file, read by a connection of the test's own.
    static int customersIn(const QString& file, const QString& name)
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"archivefile"_s);
            db.setDatabaseName(file);
            db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
            QSqlQuery q(db);
            if (db.open() && q.exec(u"select count(*) from t_client where F_name = '"_s + name + u"'"_s)
                && q.next())
                count = q.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(u"archivefile"_s);
        return count;
    }

    ScratchDatabase scratch {TestEngine::Sqlite};
    ScratchDatabase otherScratch {TestEngine::Sqlite};
    QTemporaryDir home;
    AppIni ini {home.filePath(u"config.ini"_s)};
    ScriptedPrompter prompter;
    Clock clock;
    Database database {ini, prompter, clock};
};

TEST_F(ArchiveFile, DeletedFileRefusesWritesAndNoEmptyFileIsMadeByReconnecting)
{
    ASSERT_EQ(save(u"删除前"_s), ClientSaveOutcome::Saved);
    ASSERT_TRUE(QFile::remove(path()));

    prompter.answerChoice(u"重新连接"_s);
    EXPECT_EQ(save(u"删除后"_s), ClientSaveOutcome::Failed);
    ASSERT_EQ(prompter.shown().size(), 2);
    EXPECT_EQ(prompter.shown()[0].what, u"choice"_s);
    EXPECT_TRUE(prompter.shown()[0].text.startsWith(saveFailed)) << prompter.shown()[0].text.toStdString();
    EXPECT_TRUE(prompter.shown()[0].text.contains(replaced)) << prompter.shown()[0].text.toStdString();
    EXPECT_TRUE(prompter.shown()[1].text.startsWith(u"重新连接失败：找不到数据库文件"_s))
        << prompter.shown()[1].text.toStdString();
    EXPECT_FALSE(QFile::exists(path()));

    // A single statement is refused as well; reading the file still open goes on.
    prompter.clear();
    EXPECT_FALSE(database.execSql(u"update SysInfo set F_Code = 'x'"_s));
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_TRUE(prompter.shown()[0].text.contains(replaced));
    EXPECT_EQ(database.queryInt(u"select count(*) from t_client"_s), 1);
}

TEST_F(ArchiveFile, ReplacedFileIsReconnectedAndTheNextSaveGoesToTheNewFile)
{
    ASSERT_EQ(save(u"替换前"_s), ClientSaveOutcome::Saved);
    const QString other = otherArchive();
    ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path()).constData()), 0);

    EXPECT_EQ(save(u"替换后"_s), ClientSaveOutcome::Failed);
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_TRUE(prompter.shown()[0].text.contains(replaced));

    prompter.clear();
    prompter.answerChoice(u"重新连接"_s);
    EXPECT_EQ(save(u"替换后"_s), ClientSaveOutcome::Failed);
    ASSERT_FALSE(prompter.messages().isEmpty());
    EXPECT_EQ(prompter.messages().last(), u"已重新连接数据库文件。请再保存一次。"_s);
    EXPECT_EQ(save(u"替换后"_s), ClientSaveOutcome::Saved);

    // The new file as it is: the old file's log, which SQLite leaves behind, was emptied first.
    database.close();
    EXPECT_EQ(customersIn(path(), u"替换后"_s), 1);
    EXPECT_EQ(customersIn(path(), u"替换前"_s), 0);
}

TEST_F(ArchiveFile, FileThatIsNoDatabaseIsNotReconnectedTo)
{
    const QString junk = home.filePath(u"junk.db"_s);
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, 'x'));
    f.close();
    ASSERT_EQ(std::rename(QFile::encodeName(junk).constData(), QFile::encodeName(path()).constData()), 0);

    prompter.answerChoice(u"重新连接"_s);
    EXPECT_EQ(save(u"新客户"_s), ClientSaveOutcome::Failed);
    ASSERT_FALSE(prompter.messages().isEmpty());
    EXPECT_TRUE(prompter.messages().last().contains(u"不是有效的数据库"_s))
        << prompter.messages().last().toStdString();
    // Writes stay refused, and the offer stands.
    prompter.clear();
    EXPECT_EQ(save(u"新客户"_s), ClientSaveOutcome::Failed);
    ASSERT_FALSE(prompter.shown().isEmpty());
    EXPECT_EQ(prompter.shown().last().what, u"choice"_s);
    EXPECT_TRUE(prompter.shown().last().text.contains(replaced))
        << prompter.shown().last().text.toStdString();
}

} // namespace
