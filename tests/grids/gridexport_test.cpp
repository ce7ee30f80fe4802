/*
 * Checks what the grid services write: the spreadsheet export with its file and sheet names,
 * failure and cancel handling, and replacement of an older file; the print document with its
 * title, cells, header and footer texts and column widths; and the plain text written for single
 * values. The GridOutput fixture fills a database with clientCount clients. It lists them in a
 * grid whose columns include a hidden one, formatted ones and a field the query does not return,
 * and keeps the rows each test expects in the file. ScriptedPrompter records every message and
 * opened document, and the tests read these back.
 */
#include "core/formats.h"
#include "core/spreadsheettext.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "support/xlsxreader.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <cmath>
#include <iomanip>
#include <random>

using namespace Qt::StringLiterals;

namespace
{

constexpr int clientCount = 1000; // five pages of the model

// Builds a column with field, caption, width and visibility; other settings stay at their
// defaults.
GridColumn column(const QString& field, const QString& caption, int width, bool visible = true)
{
    GridColumn c;
    c.fieldName = field;
    c.caption = caption;
    c.width = width;
    c.visible = visible;
    return c;
}

// Each row padded to the width of the titles (the file leaves out empty cells at the end of a row).
QList<QStringList> padded(QList<QStringList> rows, qsizetype width)
{
    for (QStringList& row : rows) {
        while (row.size() < width)
            row << QString();
    }
    return rows;
}

// A list of clients larger than one page of the grid's model, in a grid with a hidden column, a
// formatted number column, a date column and columns the statement does not fill.
class GridOutput : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        {
            // All 1000 inserts share one transaction, which is committed after the loop.
            DbTransaction transaction(*database);
            for (int i = 0; i < clientCount; ++i) {
                // Dates cycle through 300 days from 2024-01-01, so client 3 falls on 2024-01-04.
                // Client 3 also carries a time of day, and client 7 a name with an apostrophe and
                // a comma.
                const QDate day = QDate(2024, 1, 1).addDays(i % 300);
                const QVariant bought = i == 3 ? QVariant(QDateTime(day, QTime(10, 20, 30))) : QVariant(day);
                const QString name = i == 7 ? u"O'Neil, 张"_s : u"客户%1"_s.arg(i);
                ASSERT_TRUE(
                    database->execSql(u"insert into t_client (F_code, F_name, F_totalprice, F_buyDate, "
                                      "F_IFshoukuan) values (:code, :name, :price, :bought, :paid)"_s,
                        {{u"code"_s, code(i)}, {u"name"_s, name}, {u"price"_s, 1234.5 + i},
                            {u"bought"_s, bought}, {u"paid"_s, i % 2 == 0}}));
                // Each expected row holds code, name, price, date and paid flag, then an empty
                // memo and empty text for the missing field: seven cells, one per column.
                expected << QStringList {code(i), name, plainPrice(1234.5 + i),
                    i == 3 ? day.toString(u"yyyy-MM-dd"_s) + u" 10:20:30"_s : day.toString(u"yyyy-MM-dd"_s),
                    i % 2 == 0 ? u"1"_s : u"0"_s, QString(), QString()};
            }
            ASSERT_TRUE(transaction.commit());
        }
        columns = {column(u"F_code"_s, u"编号"_s, 60), column(u"F_name"_s, u"名称"_s, 120, false),
            column(u"F_totalprice"_s, u"金额"_s, 90), column(u"F_buyDate"_s, u"购买日期"_s, 100),
            column(u"F_IFshoukuan"_s, u"收款否"_s, 50), column(u"F_memo1"_s, u"备注"_s, 80),
            column(u"F_nosuch"_s, u"无此字段"_s, 30)};
        columns[2].displayFormat = u"￥,0.00"_s;
        // The date column has a display format and the date rule; the print test expects it to
        // show the date alone.
        columns[3].displayFormat = u"yyyy-mm-dd"_s;
        columns[3].dateRule = true;
        model = std::make_unique<SqlPagedModel>(*database);
        grid = std::make_unique<DataGrid>();
        grid->setModel(model.get());
        grid->setColumns(columns);
        ASSERT_TRUE(model->setQuery(
            u"select F_ID, F_code, F_name, F_totalprice, F_buyDate, F_IFshoukuan, F_memo1 from t_client"_s));
        // The order text has the form arrangeRows produces, including the trailing comma.
        ASSERT_TRUE(model->setOrderBy(u"f_code ASC,"_s));
        model->waitForLoaded();
    }

    void TearDown() override
    {
        grid.reset();
        model.reset();
        EngineTest::TearDown();
    }

    // Codes are padded to four digits, C0000 to C0999, so text order equals client order and row r
    // of the result is client r.
    static QString code(int i) { return u"C%1"_s.arg(i, 4, 10, QChar(u'0')); }
    // Prices are 1234.5 + i and always have one decimal, so one fixed decimal gives their plain
    // form, such as 1236.5 for client 2.
    static QString plainPrice(double v) { return QString::number(v, 'f', 1); }

    QList<QStringList> expected;
    GridColumns columns;
    std::unique_ptr<SqlPagedModel> model;
    std::unique_ptr<DataGrid> grid;
};

TEST_P(GridOutput, ExportWritesEveryRowAndEveryTitleAsText)
{
    const QString title = u"客户服务记录列表"_s;
    ASSERT_TRUE(exportGridToExcel(*database, *grid, title, true));

    // gridExportPath gives the path the export used, built from the title; the expected name shows
    // that it also carries the date and time to the second.
    const QString path = gridExportPath(*database, title);
    EXPECT_EQ(QFileInfo(path).absoluteFilePath(),
        QFileInfo(home->filePath(u"exports/客户服务记录列表_20240305_093015.xlsx"_s)).absoluteFilePath());
    // There are two prompts: the workbook opened as a document, then the message naming where it
    // is.
    ASSERT_EQ(prompter.shown().size(), 2);
    EXPECT_EQ(prompter.shown().first().what, u"document"_s);
    EXPECT_EQ(prompter.shown().first().text, QUrl::fromLocalFile(path).toString());
    // Then where the file is, with a button for its folder (not pressed: nothing more is opened).
    EXPECT_EQ(prompter.shown().last().what, u"button"_s);
    EXPECT_EQ(prompter.messages(), QStringList {u"已导出到：\n"_s % QDir::toNativeSeparators(path)});

    const XlsxReader book(path);
    ASSERT_EQ(book.error(), QString());
    EXPECT_EQ(book.sheetNames(), QStringList {title});
    // Rows are padded to seven cells before comparing; there is one title row plus 1000 data rows.
    const QList<QStringList> texts = padded(book.texts(), columns.size());
    ASSERT_EQ(texts.size(), clientCount + 1);
    EXPECT_EQ(texts.first(),
        (QStringList {
            u"编号"_s, u"名称"_s, u"金额"_s, u"购买日期"_s, u"收款否"_s, u"备注"_s, u"无此字段"_s}));
    EXPECT_EQ(texts.mid(1), expected);

    int written = 0;
    for (const XlsxReader::Row& row : book.rows()) {
        for (const XlsxReader::Cell& cell : row) {
            if (cell.text.isEmpty())
                continue;
            ++written;
            EXPECT_TRUE(cell.isText()) << cell.text.toStdString();
            EXPECT_EQ(cell.numFmtId, 49) << cell.text.toStdString(); // "@", text
        }
    }
    // Each data row has five non-empty cells (code, name, price, date and paid flag), since the
    // memo and the missing field are empty. With seven titles that makes 7 + 5 × 1000 = 5007 text
    // cells.
    EXPECT_EQ(written, 7 + 5 * clientCount);
}

TEST_P(GridOutput, ExportTitleIsMadeFitForSheetAndFileNames)
{
    const QString title = u"维修/记录:[2024]?"_s;
    ASSERT_TRUE(exportGridToExcel(*database, *grid, title, false));
    const QString path = gridExportPath(*database, title);
    // In the file name the slash, colon and question mark become underscores while the brackets
    // stay; the sheet name replaces the brackets as well.
    EXPECT_EQ(QFileInfo(path).fileName(), u"维修_记录_[2024]__20240305_093015.xlsx"_s);
    EXPECT_EQ(XlsxReader(path).sheetNames(), QStringList {u"维修_记录__2024__"_s});
    for (const ScriptedPrompter::Shown& s : prompter.shown())
        EXPECT_NE(s.what, u"document"_s) << "opened without the show flag";
}

TEST_P(GridOutput, ExportThatCannotWriteSaysSoAndGivesFalse)
{
    // A file where the exports folder should be: no folder, no workbook.
    QFile blocker(home->filePath(u"exports"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The failure returns false, shows one error message naming the file, and opens nothing.
    EXPECT_FALSE(exportGridToExcel(*database, *grid, u"维修记录"_s, true));
    const QStringList messages = prompter.messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(u"导出失败，无法写入文件："_s)) << messages.first().toStdString();
    EXPECT_TRUE(messages.first().contains(u"维修记录_20240305_093015.xlsx"_s));
    EXPECT_EQ(prompter.shown().last().kind, static_cast<int>(MessKind::Error));
    for (const ScriptedPrompter::Shown& s : prompter.shown())
        EXPECT_NE(s.what, u"document"_s);
}

TEST_P(GridOutput, ExportWithoutASpreadsheetProgramSaysWhereTheFileIsAndOpensItsFolder)
{
    // documentsOpen false makes every attempt to open a document fail; answerButton presses the
    // button of the message that follows.
    prompter.documentsOpen = false;
    prompter.answerButton();
    EXPECT_FALSE(exportGridToExcel(*database, *grid, u"投诉记录"_s, true));
    const QString path = gridExportPath(*database, u"投诉记录"_s);
    EXPECT_TRUE(QFile::exists(path)) << "the written file stays";
    const QList<ScriptedPrompter::Shown> shown = prompter.shown();
    // There are three prompts: the failed attempt to open the workbook, the warning with the
    // file's place and a button, and the folder opened through that button.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1).what, u"button"_s);
    EXPECT_EQ(shown.at(1).kind, static_cast<int>(MessKind::Warning));
    EXPECT_EQ(shown.at(1).text,
        u"系统中的MS Excel软件没有安装或安装不正确！\n\n已导出到：\n"_s % QDir::toNativeSeparators(path));
    EXPECT_EQ(shown.at(2).what, u"document"_s);
    EXPECT_EQ(shown.at(2).text, QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString());
}

TEST_P(GridOutput, ExportReplacesAnOldFileOnlyWhenWholeAndCancelKeepsIt)
{
    // An earlier export under the same name (same title, same second).
    const QString path = gridExportPath(*database, u"维修记录"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    auto writeOld = [&] {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old");
    };
    auto oldKept = [&] {
        QFile old(path);
        return old.open(QIODevice::ReadOnly) && old.readAll() == "old";
    };
    auto leftovers = [&] {
        // Counts the files in the folder other than the target; this must stay zero, so that
        // neither a cancel nor a finished write leaves another file behind.
        return QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden).size() - 1;
    };
    writeOld();

    // 取消 at the first step, and at the second (the first half already in the file).
    for (const int cancelAt : {1, 2}) {
        SCOPED_TRACE(cancelAt);
        int steps = 0;
        QList<int> values;
        // The callback runs with the progress dialog at each step. Cancelling at step one or two
        // must stop the write before another step and leave the old file as it was.
        EXPECT_FALSE(writeGridWorkbook(*database, *grid, u"维修记录"_s, path, [&](QProgressDialog& progress) {
            values << progress.value();
            if (++steps == cancelAt)
                progress.cancel();
        }));
        EXPECT_EQ(steps, cancelAt) << "no step after 取消";
        EXPECT_TRUE(oldKept());
        EXPECT_EQ(leftovers(), 0);
        EXPECT_TRUE(prompter.messages().isEmpty()) << "a cancel is no failure";
    }

    QList<int> values;
    ASSERT_TRUE(writeGridWorkbook(*database, *grid, u"维修记录"_s, path,
        [&](QProgressDialog& progress) { values << progress.value(); }));
    EXPECT_EQ(values, (QList<int> {500, 1000})); // thousandths of the 1,000 rows
    EXPECT_EQ(XlsxReader(path).texts().size(), clientCount + 1);
    EXPECT_EQ(leftovers(), 0);
}

TEST_P(GridOutput, PrintDocumentHoldsTitleVisibleColumnsAndFormattedCells)
{
    const GridPrintout printout
        = buildGridPrintout(*database, *grid, u"客户列表"_s, 1, u"售后服务部"_s, u"date"_s);
    ASSERT_TRUE(printout.document);
    EXPECT_EQ(printout.headerText, u"售后服务部"_s);
    EXPECT_EQ(printout.footerText, u"打印日期：2024-03-05"_s);

    const QString text = printout.document->toPlainText();
    EXPECT_TRUE(text.startsWith(u"\n客户列表\n\n"_s)) << text.left(40).toStdString();
    // The table is the first child frame of the document's root frame; the title text comes before
    // it.
    auto* table = qobject_cast<QTextTable*>(printout.document->rootFrame()->childFrames().value(0));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rows(), clientCount + 1);
    ASSERT_EQ(table->columns(), 6); // the hidden column is left out
    // Selects from the first to the last cursor position of a cell to read its whole text.
    auto cell = [&](int r, int c) {
        QTextCursor from = table->cellAt(r, c).firstCursorPosition();
        from.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return from.selectedText();
    };
    QStringList titles;
    for (int c = 0; c < table->columns(); ++c)
        titles << cell(0, c);
    EXPECT_EQ(
        titles, (QStringList {u"编号"_s, u"金额"_s, u"购买日期"_s, u"收款否"_s, u"备注"_s, u"无此字段"_s}));
    EXPECT_EQ(cell(1, 0), u"C0000"_s);
    // The price column's format adds the currency sign, grouping and two decimals, so 1234.5
    // becomes ￥1,234.50.
    EXPECT_EQ(cell(1, 1), u"￥1,234.50"_s);
    // Table row 4 is client 3, whose value has a time of day, yet the date column shows 2024-01-04
    // alone.
    EXPECT_EQ(cell(4, 2), u"2024-01-04"_s);
    // The last table row, 1000, holds the last client, C0999.
    EXPECT_EQ(cell(clientCount, 0), code(clientCount - 1));
}

TEST_P(GridOutput, PrintTextsAndFitModes)
{
    struct Case {
        int fitMode;
        QString header;
        QString footer;
        QString headerText;
        QString footerText;
        bool widthsFromGrid;
    };
    // A fit mode other than 0 and 1 keeps the last one.
    const QList<Case> cases {
        {7, u"  "_s, QString(), QString(), QString(), true},
        {0, u"页眉"_s, u"第一车间"_s, u"页眉"_s, u"第一车间"_s, false},
        {7, QString(), u"date"_s, QString(), u"打印日期：2024-03-05"_s, false},
        {1, QString(), u" "_s, QString(), QString(), true},
        {2, QString(), QString(), QString(), QString(), true},
    };
    // The cases run in order, and each depends on the one before: mode 7 as the first case gives
    // grid widths, while mode 7 after mode 0 gives none. A header of spaces or a footer of one
    // space yields empty text, and the footer word date becomes the print date.
    for (const Case& c : cases) {
        SCOPED_TRACE("fit mode " + std::to_string(c.fitMode) + " header " + c.header.toStdString());
        const GridPrintout p = buildGridPrintout(*database, *grid, u"列表"_s, c.fitMode, c.header, c.footer);
        EXPECT_EQ(p.headerText, c.headerText);
        EXPECT_EQ(p.footerText, c.footerText);
        auto* table = qobject_cast<QTextTable*>(p.document->rootFrame()->childFrames().value(0));
        ASSERT_TRUE(table);
        const QTextTableFormat format = table->format();
        EXPECT_EQ(format.width(), QTextLength(QTextLength::PercentageLength, 100));
        const QList<QTextLength> widths = format.columnWidthConstraints();
        if (!c.widthsFromGrid) {
            EXPECT_TRUE(widths.isEmpty());
            continue;
        }
        // 60, 90, 100, 50, 80 and 30 pixels of 410.
        ASSERT_EQ(widths.size(), 6);
        // The hidden name column is left out, so the visible widths add up to 410. Column 0 gets
        // 100 × 60 / 410 ≈ 14.63 percent and column 2 gets 100 × 100 / 410 ≈ 24.39.
        EXPECT_NEAR(widths.at(0).rawValue(), 100.0 * 60 / 410, 0.01);
        EXPECT_NEAR(widths.at(2).rawValue(), 100.0 * 100 / 410, 0.01);
    }
}

TEST_P(GridOutput, PrintGoesThroughThePreviewAndPaintsEveryPage)
{
    bool preview = false;
    prompter.answerDialog([&](QDialog& d) {
        preview = qobject_cast<QPrintPreviewDialog*>(&d) != nullptr;
        // Rejecting the preview means nothing is printed, so this part only learns that printGrid
        // went through a print preview dialog.
        return int(QDialog::Rejected);
    });
    printGrid(*database, *grid, u"客户列表"_s, 1, QString(), u"date"_s);
    EXPECT_TRUE(preview);
    EXPECT_EQ(prompter.unanswered(), 0);

    const GridPrintout p = buildGridPrintout(*database, *grid, u"客户列表"_s, 0, u"页眉"_s, u"date"_s);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(home->filePath(u"grid.pdf"_s));
    // paint returns the page count; 1001 table rows need well over ten pages in the PDF.
    const int pages = p.paint(printer);
    EXPECT_GT(pages, 10); // a thousand rows
    EXPECT_GT(QFileInfo(home->filePath(u"grid.pdf"_s)).size(), 0);
}

INSTANTIATE_FOR_ENGINES(GridOutput);

TEST(GridExportNames, SheetNamesKeepToWhatExcelAccepts)
{
    // Brackets, colon, star, question mark and both slashes become underscores, enclosing quotes
    // are dropped, names longer than 31 characters are cut to 31, and an empty result becomes
    // Sheet1.
    const QList<std::pair<QString, QString>> cases {
        {u"维修记录"_s, u"维修记录"_s},
        {u"a[b]c:d*e?f/g\\h"_s, u"a_b_c_d_e_f_g_h"_s},
        {u"'引号'"_s, u"引号"_s},
        {QString(32, u'表'), QString(31, u'表')},
        {QString(), u"Sheet1"_s},
        {u"''"_s, u"Sheet1"_s},
    };
    for (const auto& [title, sheet] : cases)
        EXPECT_EQ(excelSheetName(title), sheet) << title.toStdString();
}

TEST(GridExportNames, PlainTextOfValues)
{
    // Whole-valued doubles lose their decimal point, and booleans become 1 and 0. A date at
    // midnight, as a value or as text, keeps only the date. Text in yyyy-MM-dd form with an
    // invalid time keeps its date, while an impossible day gives an empty cell. Other text, such
    // as text with a T separator, full-width digits or a five-digit year, passes through
    // unchanged; a null string gives an empty cell.
    const QList<std::pair<QVariant, QString>> cases {
        {QVariant(1234.5), u"1234.5"_s},
        {QVariant(3.0), u"3"_s},
        {QVariant(qlonglong(42)), u"42"_s},
        {QVariant(true), u"1"_s},
        {QVariant(false), u"0"_s},
        {QVariant(QDate(2024, 3, 5)), u"2024-03-05"_s},
        {QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0))), u"2024-03-05"_s},
        {QVariant(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10))), u"2024-03-05 08:09:10"_s},
        {QVariant(u"2024-03-05 00:00:00"_s), u"2024-03-05"_s},
        // Dates as SQLite stores them are read as dates; what is not a date stays as it is.
        {QVariant(u"2024-03-05 08:09:10"_s), u"2024-03-05 08:09:10"_s},
        {QVariant(u"2024-03-05"_s), u"2024-03-05"_s},
        {QVariant(u"2024-03-05 25:61:00"_s), u"2024-03-05"_s},
        {QVariant(u"2024-02-30"_s), QString()},
        {QVariant(u"2024-03-05T08:09:10"_s), u"2024-03-05T08:09:10"_s},
        {QVariant(u"２０２４-03-05"_s), u"２０２４-03-05"_s},
        {QVariant(u"12345-03-05"_s), u"12345-03-05"_s},
        // No date: an empty cell.
        {QVariant(QDate(1900, 8, 14)), QString()},
        {QVariant(QDateTime(QDate(1901, 8, 13), QTime(0, 0))), QString()},
        {QVariant(u"1900-08-14 00:00:00"_s), QString()},
        {QVariant(QDate(1901, 8, 14)), u"1901-08-14"_s},
        {QVariant(u"O'Neil"_s), u"O'Neil"_s},
        {QVariant(QMetaType(QMetaType::QString)), QString()},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(gridPlainText(value), text) << value.toString().toStdString();
}

TEST(GridExportNames, NumbersAreWrittenAsTheGeneralFormatWritesThem)
{
    // The export writes numbers itself; they must read as formatNumber without a format has them.
    QList<double> values {0.1 + 0.2, 1234.56, -0.5, 1e-5, 0.000123, 99999999999999.9, 123456789012345.0,
        1e15 - 1, 1e15, 1e-6, 2.5e-5, 100.0, -3e10, 1.0 / 3, 0.0, -0.0, 5e-324, 1e300};
    // A fixed seed keeps the 40,000 random values the same on every run. Together with the 18
    // fixed values they cover exponents from -7 to 16 and, through the rounding, values with two
    // decimals.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        const double mantissa = std::uniform_real_distribution<double>(-10, 10)(random);
        const int exponent = std::uniform_int_distribution<int>(-7, 16)(random);
        const double v = mantissa * std::pow(10.0, exponent);
        values << v << std::round(v * 100) / 100; // money as it is stored, too
    }
    for (const double v : values)
        ASSERT_EQ(gridPlainText(v), formatNumber(v, {})) << std::setprecision(17) << v;
}

} // namespace
