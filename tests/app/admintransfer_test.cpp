/*
 * Drives the admin tool's export and import of customers from outside, as separate processes on
 * one shared home. The fixture lets the tool create the database and adds two customers, one with
 * a comma in its name and one with a 1900 purchase date; exec changes the database between runs
 * through its own short-lived SQLite connection. Exports are read back as raw CSV bytes or through
 * XlsxReader, and imports are judged by the counts the tool prints and by its exit codes.
 */
#include "app/adminrun.h"
#include "support/xlsxreader.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace
{

// A home with a database made by the tool itself and two customers.
class AdminTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        ASSERT_NO_FATAL_FAILURE(
            exec(u"insert into t_client (F_code, F_name, F_handphone, F_totalprice, F_buyDate) "
                 "values ('A001', '上海客户, 总部', '13900000001', 1200.5, '2024-07-09 00:00:00'), "
                 "('B002', '北京客户', '', 0, '1900-08-14 00:00:00')"_s));
    }

    // Its asserts end only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well. The scoped block lets the connection be removed once its QSqlDatabase object
    // is gone.
    void exec(const QString& sql)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"admintransfer"_s);
            db.setDatabaseName(home.filePath(u"data/Service.db"_s));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(u"admintransfer"_s);
    }

    QTemporaryDir home;
};

TEST_F(AdminTransfer, ExportsEveryCustomerUnderTheImportCaptions)
{
    const QString csv = home.filePath(u"clients.csv"_s);
    RunResult r = runAdmin(home.path(), {u"export"_s, u"clients"_s, csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"已导出 2 位客户"_s)) << r.out.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The CSV starts with a UTF-8 byte order mark and ends lines with CRLF: a header and two
    // customers, three lines in all.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(u"合同编号,用户名称,地址,固定电话,手机"_s)) << lines[0].toStdString();
    // Fields holding a comma are quoted; the amount keeps its decimals and the purchase date is
    // written without its time.
    EXPECT_TRUE(lines[1].startsWith(u"A001,\"上海客户, 总部\","_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u",1200.5,"_s));
    EXPECT_TRUE(lines[1].contains(u",2024-07-09,"_s));
    // B002's purchase date in 1900 is not written out at all.
    EXPECT_FALSE(lines[2].contains(u"1900"_s)) << lines[2].toStdString();

    const QString xlsx = home.filePath(u"clients.xlsx"_s);
    r = runAdmin(home.path(), {u"export"_s, u"clients"_s, xlsx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const XlsxReader book(xlsx);
    ASSERT_TRUE(book.error().isEmpty()) << book.error().toStdString();
    const QList<QStringList> cells = book.texts();
    ASSERT_EQ(cells.size(), 3);
    // In the workbook the same name is plain cell text, without the quotes the CSV needs.
    EXPECT_EQ(cells[1].mid(0, 2), (QStringList {u"A001"_s, u"上海客户, 总部"_s}));
}

TEST_F(AdminTransfer, ExportRefusesWhatItCannotWrite)
{
    struct Case {
        QStringList args;
        int exitCode;
    };
    // Exit code 2 marks a command the tool will not try: an unknown file type, an unknown table,
    // no path. A folder that does not exist fails during writing, with exit code 1.
    const QList<Case> cases {
        {{u"export"_s, u"clients"_s, home.filePath(u"x.pdf"_s)}, 2},
        {{u"export"_s, u"orders"_s, home.filePath(u"x.csv"_s)}, 2},
        {{u"export"_s, u"clients"_s}, 2},
        {{u"export"_s, u"clients"_s, home.filePath(u"no/such/folder/x.csv"_s)}, 1},
    };
    for (const Case& c : cases) {
        const RunResult r = runAdmin(home.path(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST_F(AdminTransfer, AnExportedFileImportsBack)
{
    const QString csv = home.filePath(u"clients.csv"_s);
    ASSERT_EQ(runAdmin(home.path(), {u"export"_s, u"clients"_s, csv}).exitCode, 0);
    ASSERT_NO_FATAL_FAILURE(exec(u"delete from t_client where F_code = 'B002'"_s));
    // Now A001 is the only customer and its amount no longer matches the file.
    ASSERT_NO_FATAL_FAILURE(exec(u"update t_client set F_totalprice = 1"_s));

    // Skipped by default: A001 exists; B002 comes back.
    RunResult r = runAdmin(home.path(), {u"import"_s, csv});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(u"增加 1 位，更新 0 位，跳过 1 行，未导入 0 行"_s)) << r.out.toStdString();
    // Updated on request: A001 gets its amount back.
    r = runAdmin(home.path(), {u"import"_s, csv, u"--on-duplicate"_s, u"update"_s});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With update both rows of the file match a customer, since B002 came back in the first
    // import.
    EXPECT_TRUE(r.out.contains(u"增加 0 位，更新 2 位"_s)) << r.out.toStdString();
    const RunResult check = runAdmin(home.path(), {u"export"_s, u"clients"_s, home.filePath(u"again.csv"_s)});
    ASSERT_EQ(check.exitCode, 0);
    QFile a(csv), b(home.filePath(u"again.csv"_s));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The second export matches the first byte for byte, so the import restored every field that
    // export writes.
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(AdminTransfer, ImportRefusesFaultyRowsAndSaysWhy)
{
    const QString csv = home.filePath(u"new.csv"_s);
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            u"合同编号,用户名称,购买日期,成交金额\r\nC1,甲,2024/7/9,\"1,200\"\r\nC2,乙,2024-02-30,5\r\nC3,,,\r\n"_s
                .toUtf8());
    }
    RunResult r = runAdmin(home.path(), {u"import"_s, csv, u"--dry-run"_s});
    // A dry run still exits with 1 when some row would be refused.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(u"将增加 1 位"_s)) << r.out.toStdString();
    // Row numbers count the header as row 1, so C2 is row 3 and C3 row 4.
    EXPECT_TRUE(r.out.contains(u"第 3 行：购买日期：“2024-02-30”不是有效的日期"_s)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"第 4 行：用户名称：用户名称不能为空"_s)) << r.out.toStdString();
    r = runAdmin(home.path(), {u"import"_s, csv});
    EXPECT_EQ(r.exitCode, 1);
    // Without --dry-run the good row is added while both faulty ones stay out, and the exit code
    // is still 1.
    EXPECT_TRUE(r.out.contains(u"增加 1 位，更新 0 位，跳过 0 行，未导入 2 行"_s)) << r.out.toStdString();

    struct Case {
        QStringList args;
        int exitCode;
    };
    // Argument errors give 2; a missing file, or a sheet the file lacks even when it is a CSV, is
    // a failure of the run and gives 1.
    const QList<Case> cases {
        {{u"import"_s}, 2},
        {{u"import"_s, csv, u"--on-duplicate"_s, u"merge"_s}, 2},
        {{u"import"_s, home.filePath(u"missing.xlsx"_s)}, 1},
        {{u"import"_s, csv, u"--sheet"_s, u"没有的表"_s}, 1},
    };
    for (const Case& c : cases) {
        r = runAdmin(home.path(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << c.args.join(u' ').toStdString();
    }
}

} // namespace
