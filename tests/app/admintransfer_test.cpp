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
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(u"合同编号,用户名称,地址,固定电话,手机"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(u"A001,\"上海客户, 总部\","_s)) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(u",1200.5,"_s));
    EXPECT_TRUE(lines[1].contains(u",2024-07-09,"_s));
    EXPECT_FALSE(lines[2].contains(u"1900"_s)) << lines[2].toStdString();

    const QString xlsx = home.filePath(u"clients.xlsx"_s);
    r = runAdmin(home.path(), {u"export"_s, u"clients"_s, xlsx});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const XlsxReader book(xlsx);
    ASSERT_TRUE(book.error().isEmpty()) << book.error().toStdString();
    const QList<QStringList> cells = book.texts();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[1].mid(0, 2), (QStringList {u"A001"_s, u"上海客户, 总部"_s}));
}

TEST_F(AdminTransfer, ExportRefusesWhatItCannotWrite)
{
    struct Case {
        QStringList args;
        int exitCode;
    };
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

} // namespace
