/*
 * Tests the admin tool's report command, which renders a report template to PDF. Each test gets a
 * home created by init, with a company name, two customers and three dated repairs, plus two HTML
 * templates in the Qr folder that print the values they are given. Output is checked by reading
 * the PDF text back through pdftotext, normalized so that CJK characters compare reliably. One
 * test covers a repair sheet chosen by customer or by record and a list filtered by a date range;
 * the other checks that every refusal gives its reason and writes no file.
 */
#include "app/adminrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// The report command finds its own way to draw without a display.
RunResult runHeadless(const QString& home, const QStringList& args)
{
    return runAdmin(home, args, {}, false);
}

// The text of a PDF as poppler reads it back, in compatibility form: poppler gives some CJK
// characters as their radicals (⽇ for 日).
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(u"pdftotext"_s, {u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    // On a timeout a marker text is returned that no expected string contains, so the check fails
    // and the marker appears in its message.
    if (!p.waitForFinished(30000))
        return u"<pdftotext failed>"_s;
    // NFKC folds compatibility forms such as the radical ⽇ back to 日.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

bool shows(const QString& text, const QString& expected)
{
    // The expected text gets the same normalization, so both sides compare in one form.
    return text.contains(expected.normalized(QString::NormalizationForm_KC));
}

// A home with a database made by the tool itself, two customers and their repairs, and the
// operator's own templates that show what they were handed.
class AdminReport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const RunResult init = runAdmin(home.path(), {u"init"_s});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminreport"_s);
            db.setDatabaseName(home.filePath(u"data/Service.db"_s));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            // A001 has repairs on two March dates and B002 one in April, which gives both the
            // latest-repair choice and the date filter something to tell apart.
            for (const QString& sql : {u"update SysInfo set F_Code = '远东设备'"_s,
                     u"insert into t_client (F_code, F_name, F_useFlag, F_IFshoukuan) values "
                     "('A001', '上海客户', 0, 0), ('B002', '北京客户', 0, 0)"_s,
                     u"insert into t_WXrec (F_cltcode, F_bxdate, F_billcode) values "
                     "('A001', '2024-03-01 09:00:00', 'A-early'), ('A001', '2024-03-09 09:00:00', 'A-late'), "
                     "('B002', '2024-04-02 09:00:00', 'B-only')"_s})
                ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        }
        // Called after the block has closed, once the handle is gone.
        QSqlDatabase::removeDatabase(u"adminreport"_s);
        // The sheet prints sCurKHname, the current frxMain row's F_name and the current frxDetail1
        // row's F_billcode, all in one paragraph.
        writeTemplate(u"frKhwxPGD"_s,
            u"<p>{{sCurKHname}} {{#frxMain.current}}{{F_name}}{{/frxMain.current}} "
            "{{#frxDetail1.current}}{{F_billcode}}{{/frxDetail1.current}}</p>"_s);
        // The list prints memoDate and then one paragraph per frxDM row with its bill code.
        writeTemplate(
            u"frWXrecMan"_s, u"<p>{{memoDate}}</p>{{#frxDM.rows}}<p>{{F_billcode}}</p>{{/frxDM.rows}}"_s);
    }

    void writeTemplate(const QString& name, const QString& source)
    {
        QDir(home.path()).mkpath(u"Qr"_s);
        QFile file(home.filePath(u"Qr/"_s + name + u".html"_s));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
    }

    qint64 repairId(const QString& bill)
    {
        // There is no inner scope here, so db is reset before removeDatabase to release the
        // handle.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"adminreport"_s);
        db.setDatabaseName(home.filePath(u"data/Service.db"_s));
        qint64 id = -1;
        if (db.open()) {
            QSqlQuery q(db);
            // The bill code is inserted into the SQL text; only fixed test codes are passed.
            if (q.exec(u"select F_ID from t_WXrec where F_billcode = '%1'"_s.arg(bill)) && q.next())
                id = q.value(0).toLongLong();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(u"adminreport"_s);
        return id;
    }

    QTemporaryDir home;
};

TEST_F(AdminReport, WritesThePdfOfARepairSheetAndOfARecordList)
{
    const QString pdf = home.filePath(u"派工单.pdf"_s);
    RunResult r
        = runHeadless(home.path(), {u"report"_s, u"frKhwxPGD"_s, u"--client"_s, u"A001"_s, u"--pdf"_s, pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The tool reports the page count; this sheet fits on one page.
    EXPECT_TRUE(r.out.contains(u"1 页"_s)) << r.out.toStdString();
    // The latest repair, when none is named.
    EXPECT_TRUE(shows(pdfText(pdf), u"远东设备 上海客户 A-late"_s)) << pdfText(pdf).toStdString();

    r = runHeadless(home.path(),
        {u"report"_s, u"frKhwxPGD"_s, u"--record"_s, QString::number(repairId(u"A-early"_s)), u"--pdf"_s,
            pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(shows(pdfText(pdf), u"上海客户 A-early"_s)) << pdfText(pdf).toStdString();

    const QString list = home.filePath(u"维修.pdf"_s);
    // Two date forms are accepted: slashes without padding, and year/month/day with Chinese
    // markers; the heading prints both dates padded to two digits.
    r = runHeadless(home.path(),
        {u"report"_s, u"frWXrecMan"_s, u"--from"_s, u"2024/3/1"_s, u"--to"_s, u"2024年3月31日"_s, u"--pdf"_s,
            list});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString text = pdfText(list);
    EXPECT_TRUE(shows(text, u"统计日期：自 2024年03月01日 至 2024年03月31日"_s)) << text.toStdString();
    // The March range takes both A001 repairs and leaves out the April one.
    EXPECT_TRUE(text.contains(u"A-early"_s) && text.contains(u"A-late"_s) && !text.contains(u"B-only"_s))
        << text.toStdString();
}

TEST_F(AdminReport, FailsWithTheReasonAndWritesNothing)
{
    const QString pdf = home.filePath(u"out.pdf"_s);
    // The path runs through an existing file, so the directory cannot be made and writing must
    // fail.
    const QString blocked = home.filePath(u"Qr/frKhwxPGD.html/out.pdf"_s); // under a file
    const QString other = QString::number(repairId(u"B-only"_s));
    // The cases are: unknown template, unknown client, unknown record, a record of another client,
    // a template limited to its own window, an impossible date, no --pdf, and an unwritable
    // target.
    const QList<std::pair<QStringList, QString>> cases {
        {{u"frNothing"_s, u"--pdf"_s, pdf}, u"没有名为“frNothing”的报表模板"_s},
        {{u"frCltList"_s, u"--client"_s, u"Z999"_s, u"--pdf"_s, pdf}, u"没有合同编号为“Z999”的客户"_s},
        {{u"frKhwxPGD"_s, u"--record"_s, u"99999"_s, u"--pdf"_s, pdf}, u"没有编号为 99999 的维修记录"_s},
        {{u"frKhwxPGD"_s, u"--client"_s, u"A001"_s, u"--record"_s, other, u"--pdf"_s, pdf}, u"不属于"_s},
        {{u"frAwokeFx"_s, u"--pdf"_s, pdf}, u"只能在它自己的窗口中打印"_s},
        {{u"frWXrecMan"_s, u"--from"_s, u"2024-02-30"_s, u"--pdf"_s, pdf}, u"取值无法识别：2024-02-30"_s},
        {{u"frCltList"_s, u"--client"_s, u"A001"_s}, u"请用 --pdf 指定"_s},
        {{u"frCltList"_s, u"--client"_s, u"A001"_s, u"--pdf"_s, blocked}, u"无法写入"_s},
    };
    for (const auto& [args, reason] : cases) {
        const RunResult r = runHeadless(home.path(), QStringList {u"report"_s} + args);
        EXPECT_NE(r.exitCode, 0) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << r.err.toStdString();
        // No run in this test succeeds, so any out.pdf found here was written by a failing case.
        EXPECT_FALSE(QFile::exists(pdf)) << args.join(u' ').toStdString();
    }
}

} // namespace
