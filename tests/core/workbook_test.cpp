/*
 * Checks the Workbook reader over xlsx, xls and delimited text files. Opening a file detects its
 * format, plus the encoding and separator for text. readSheet then fills a SheetData with titles,
 * typed cells, the file row number of each data row, and notes about anything read in an unusual
 * way. Inputs are written into a temporary directory: some by libxlsxwriter, some by the
 * workbookfiles helpers that assemble raw zip or compound-file parts, and some from inline bytes.
 * readFirst and readError open a file and read its first sheet, expecting success and returning
 * the error text respectively. The last two tests check SheetRows storage and the spreadsheet
 * serial-date conversion directly.
 */
#include "core/workbook.h"
#include "support/workbookfiles.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;
using namespace workbookfiles;
using Kind = WorkbookCell::Kind;

namespace
{

// Reduces a sheet to the text of each cell row by row, dropping kinds and numbers, so a whole
// table compares in one EXPECT_EQ.
QList<QStringList> texts(const SheetData& sheet)
{
    QList<QStringList> result;
    for (const QList<WorkbookCell>& row : sheet.rows) {
        QStringList line;
        for (const WorkbookCell& cell : row)
            line << cell.text;
        result << line;
    }
    return result;
}

// GBK bytes give the legacy Chinese encoding that the text reader must detect alongside UTF-8.
QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// Expected date-times are built in UTC with midnight as the default time, matching how cell
// dateTime() values are compared here.
QDateTime utc(const QDate& date, const QTime& time = QTime(0, 0))
{
    return QDateTime(date, time, Qt::UTC);
}

class WorkbookTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Uses EXPECT rather than ASSERT because this helper returns a value; that also lets it be
    // called inside initializer lists, where it yields the path even if writing failed.
    QString write(const QString& name, const QByteArray& data)
    {
        EXPECT_TRUE(writeFile(path(name), data));
        return path(name);
    }

    // The first sheet of the file, read whole; empty (with a test failure) when it cannot be.
    SheetData readFirst(const QString& file)
    {
        SheetData sheet;
        QString error;
        const std::unique_ptr<Workbook> workbook = Workbook::open(file, &error);
        EXPECT_TRUE(workbook) << error.toStdString();
        if (workbook) {
            // QList::value(0) gives an empty name when there are no sheets, so readSheet reports
            // that case instead of indexing out of range.
            EXPECT_TRUE(workbook->readSheet(workbook->sheetNames().value(0), sheet, &error))
                << error.toStdString();
        }
        return sheet;
    }

    // The reason the file's first sheet cannot be read (empty when it can).
    QString readError(const QString& file)
    {
        QString error;
        const std::unique_ptr<Workbook> workbook = Workbook::open(file, &error);
        SheetData sheet;
        if (workbook && workbook->readSheet(workbook->sheetNames().value(0), sheet, &error))
            return {};
        // Holds the open failure or the read failure, whichever came first.
        return error;
    }

    QTemporaryDir m_dir;
};

TEST_F(WorkbookTest, EveryFormatReadsTheSameTable)
{
    // The same table is rewritten with semicolons and CRLF line ends, and with tabs, to give text
    // variants that must all read alike.
    const QString csv = QString::fromUtf8(sampleCsv());
    QString semicolons = csv;
    semicolons.replace(u',', u';').replace(u"\n"_s, u"\r\n"_s);
    QString tabs = csv;
    tabs.replace(u',', u'\t');
    // typed marks the binary formats, which keep cell kinds and report no encoding or separator.
    // Text formats must detect both, and give every cell as Text.
    struct Case {
        const char* label;
        QString file;
        bool typed;
        QString encoding;
        QChar separator;
    };
    ASSERT_TRUE(writeSampleXlsx(path(u"样本.xlsx"_s)));
    const QList<Case> cases {
        {"xlsx", path(u"样本.xlsx"_s), true, {}, {}},
        {"xls", write(u"样本.xls"_s, sampleXls()), true, {}, {}},
        {"csv utf-8", write(u"样本.csv"_s, sampleCsv()), false, u"UTF-8"_s, u','},
        {"csv utf-8 bom crlf", write(u"bom.csv"_s, "\xEF\xBB\xBF" + semicolons.toUtf8()), false, u"UTF-8"_s,
            u';'},
        {"txt gbk", write(u"旧.txt"_s, gbk(tabs)), false, u"GBK"_s, u'\t'},
    };
    const QStringList titles {u"姓名"_s, u"金额"_s, u"日期"_s, u"备注"_s, u"已付"_s};
    const QList<QStringList> rows {
        {u"张三"_s, u"1234.5"_s, u"2024-07-09"_s, {}, u"TRUE"_s},
        {u"李四"_s, u"2"_s, u"2023-01-31"_s, u"老客户"_s, u"FALSE"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString error;
        const std::unique_ptr<Workbook> workbook = Workbook::open(c.file, &error);
        ASSERT_TRUE(workbook) << error.toStdString();
        EXPECT_EQ(workbook->detectedEncoding(), c.encoding);
        EXPECT_EQ(workbook->detectedSeparator(), c.separator);
        SheetData sheet;
        ASSERT_TRUE(workbook->readSheet(workbook->sheetNames().value(0), sheet, &error))
            << error.toStdString();
        EXPECT_EQ(sheet.titles, titles);
        EXPECT_EQ(texts(sheet), rows);
        // Every format must number the data rows by their place in the file, 3 and 4, so any lines
        // before the titles are counted the same way in each.
        EXPECT_EQ(sheet.sourceRows, QList<int>({3, 4}));
        const QList<WorkbookCell> first = sheet.rows.value(0);
        ASSERT_EQ(first.size(), 5);
        // The empty remark still takes its column, so the row keeps all five cells.
        EXPECT_TRUE(first.at(3).isEmpty());
        if (!c.typed) {
            EXPECT_EQ(first.at(1).kind, Kind::Text);
            continue;
        }
        EXPECT_EQ(first.at(0).kind, Kind::Text);
        EXPECT_EQ(first.at(1).kind, Kind::Number);
        EXPECT_EQ(first.at(1).number, 1234.5);
        EXPECT_EQ(first.at(2).kind, Kind::Date);
        EXPECT_EQ(first.at(2).dateTime(), utc(QDate(2024, 7, 9)));
        EXPECT_EQ(first.at(4).kind, Kind::Boolean);
    }
}

TEST_F(WorkbookTest, WorkbookFromASpreadsheetProgram)
{
    const QString file = path(u"功能.xlsx"_s);
    // Builds a real workbook with rich text, a cached formula result, dates in three number
    // formats, a merged range, a second sheet and a chart sheet.
    lxw_workbook* book = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "客户");
    lxw_worksheet* second = workbook_add_worksheet(book, "第二页");
    lxw_chartsheet* chartSheet = workbook_add_chartsheet(book, "图表");
    lxw_format* longDate = workbook_add_format(book);
    format_set_num_format(longDate, "yyyy\"年\"m\"月\"d\"日\" hh:mm:ss");
    lxw_format* time = workbook_add_format(book);
    format_set_num_format(time, "[h]:mm");
    lxw_format* chineseDate = workbook_add_format(book);
    // This format is given only by a built-in index, with no format code in the file; the test
    // expects the cell to be read as a date anyway.
    format_set_num_format_index(chineseDate, 31);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const char* titles[] = {"名称", "数值", "时间", "合并"};
    for (int c = 0; c < 4; ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), titles[c], nullptr);
    lxw_rich_string_tuple red {nullptr, const_cast<char*>("红")};
    lxw_rich_string_tuple colour {bold, const_cast<char*>("色")};
    lxw_rich_string_tuple* runs[] = {&red, &colour, nullptr};
    worksheet_write_rich_string(sheet, 1, 0, runs, nullptr);
    // The formula is stored with its cached result 3, and that result is what the reader returns
    // as a Number.
    worksheet_write_formula_num(sheet, 1, 1, "=1+2", nullptr, 3);
    lxw_datetime moment {2024, 7, 9, 13, 45, 30};
    worksheet_write_datetime(sheet, 1, 2, &moment, longDate);
    // Only the top-left cell D2 of the merged range D2:E3 holds the value; the reader must add a
    // note saying so.
    worksheet_merge_range(sheet, 1, 3, 2, 4, "合并值", nullptr);
    // 0.1 + 0.2 is not exactly 0.3 as a double; the expected text 0.3 shows that numbers are given
    // in a short form, not at full precision.
    worksheet_write_number(sheet, 2, 0, 0.1 + 0.2, nullptr);
    // Serial 45482 is 2024-07-09, as the SerialDate cases below confirm, so B3 reads as that date.
    worksheet_write_number(sheet, 2, 1, 45482, chineseDate);
    // Half a day under [h]:mm comes back as 12:00:00 and as a Date cell.
    worksheet_write_number(sheet, 2, 2, 0.5, time);
    worksheet_write_string(second, 0, 0, "标题", nullptr);
    worksheet_write_number(second, 1, 0, 1, nullptr);
    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=第二页!$A$2:$A$2");
    chartsheet_set_chart(chartSheet, chart);
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

    QString error;
    const std::unique_ptr<Workbook> workbook = Workbook::open(file, &error);
    ASSERT_TRUE(workbook) << error.toStdString();
    // The chart sheet is not listed, and reading it by name fails as if no worksheet of that name
    // existed.
    EXPECT_EQ(workbook->sheetNames(), QStringList({u"客户"_s, u"第二页"_s}));
    SheetData data;
    ASSERT_TRUE(workbook->readSheet(u"客户"_s, data, &error)) << error.toStdString();
    // The second data row has only three texts: the rest of the merged area holds nothing, and a
    // row ends at its last value.
    EXPECT_EQ(texts(data),
        QList<QStringList>({{u"红色"_s, u"3"_s, u"2024-07-09 13:45:30"_s, u"合并值"_s},
            {u"0.3"_s, u"2024-07-09"_s, u"12:00:00"_s}}));
    EXPECT_EQ(data.rows.at(0).at(1).kind, Kind::Number);
    EXPECT_EQ(data.rows.at(0).at(2).dateTime(), utc(QDate(2024, 7, 9), QTime(13, 45, 30)));
    EXPECT_EQ(data.rows.at(1).at(1).kind, Kind::Date);
    EXPECT_EQ(data.rows.at(1).at(2).kind, Kind::Date);
    EXPECT_EQ(data.notes, QStringList({u"D2:E3 为合并单元格，只有左上角有值"_s}));
    // data is reused, and readSheet must replace its earlier contents, leaving only the second
    // sheet's title.
    ASSERT_TRUE(workbook->readSheet(u"第二页"_s, data, &error)) << error.toStdString();
    EXPECT_EQ(data.titles, QStringList({u"标题"_s}));
    EXPECT_FALSE(workbook->readSheet(u"图表"_s, data, &error));
    EXPECT_EQ(error, u"工作簿中没有名为“图表”的工作表。"_s);
}

// Parts that other programs write and ours does not: inline strings, phonetic guides, errors, a
// formula without its result, cells without references, the 1904 date system, zip64 records.
TEST_F(WorkbookTest, HandWrittenWorkbookParts)
{
    // Shared entry 1 is two runs that must join into one text, followed by a phonetic guide that
    // must not be added to it.
    const QByteArray shared
        = "<si><t>甲</t></si>"
          "<si><r><t>乙</t></r><r><rPr><b/></rPr><t>丙</t></r><rPh sb=\"0\" eb=\"1\"><t>ヨミ</t></rPh></si>";
    // Styles 1 and 2 carry the custom formats 164 and 165; only 165 is a date format.
    const QByteArray styles
        = "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"&quot;第&quot;0&quot;号&quot;\"/>"
          "<numFmt numFmtId=\"165\" formatCode=\"[$-804]yyyy&quot;年&quot;m&quot;月&quot;\"/></numFmts>"
          "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>";
    // A1 and B1 give references, while C1 and A2 have none and must take the next column. D2 is a
    // formula with no saved value, E2 an error, and C2's _x000D_ is an escaped carriage return
    // that must decode to \r.
    const QByteArray sheet
        = "<dimension ref=\"A1:E2\"/><sheetData><row r=\"1\">"
          "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
          "<c t=\"inlineStr\"><is><t>行内</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>公式</t></is></c>"
          "<c r=\"E1\" t=\"inlineStr\"><is><t>错误</t></is></c></row>"
          "<row><c s=\"1\"><v>7</v></c><c r=\"B2\" s=\"2\"><v>0</v></c><c r=\"C2\" "
          "t=\"str\"><v>a_x000D_b</v></c>"
          "<c r=\"D2\"><f>SUM(A1:A2)</f></c><c r=\"E2\" t=\"e\"><v>#N/A</v></c></row></sheetData>";
    for (const bool zip64 : {false, true}) {
        SCOPED_TRACE(zip64 ? "zip64" : "zip");
        // The same parts are packed twice, once with plain zip records and once with zip64
        // records, and both must read identically.
        const SheetData data = readFirst(write(u"手写.xlsx"_s, xlsx(sheet, shared, styles, true, zip64)));
        EXPECT_EQ(data.titles, QStringList({u"甲"_s, u"乙丙"_s, u"行内"_s, u"公式"_s, u"错误"_s}));
        // A2's custom format is not applied to its text, which stays 7. B2's serial 0 reads as
        // 1904-01-01, day 0 of the 1904 date system.
        EXPECT_EQ(texts(data), QList<QStringList>({{u"7"_s, u"1904-01-01"_s, u"a\rb"_s, {}, u"#N/A"_s}}));
        // The first row supplies titles, so the only data row is 2.
        EXPECT_EQ(data.sourceRows, QList<int>({2}));
        ASSERT_EQ(data.rows.value(0).size(), 5);
        EXPECT_EQ(data.rows.at(0).at(0).kind, Kind::Number);
        EXPECT_EQ(data.rows.at(0).at(1).dateTime(), utc(QDate(1904, 1, 1)));
        EXPECT_EQ(data.rows.at(0).at(3).kind, Kind::Empty);
        EXPECT_EQ(data.rows.at(0).at(4).kind, Kind::Error);
        // Only the formula without a result produces a note; the error cell is read as an Error
        // value without one.
        EXPECT_EQ(data.notes,
            QStringList({u"D2 的公式没有保存计算结果，按空值读取（请在 Excel 中打开、保存后再导入）"_s}));
    }
}

TEST_F(WorkbookTest, TheLastCellASheetCanHoldIsRead)
{
    // One value in XFD1048576, the last cell a sheet can hold, means 16384 columns, all but one
    // without a title.
    const SheetData data = readFirst(write(u"边界.xlsx"_s,
        xlsx("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>名称</t></is></c></row>"
             "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData>")));
    // Columns without a title are named by position, so the last one is 列16384.
    ASSERT_EQ(data.titles.size(), 16384);
    EXPECT_EQ(data.titles.last(), u"列16384"_s);
    // The data row keeps its real number even though rows 2 to 1048575 are absent.
    EXPECT_EQ(data.sourceRows, QList<int>({1048576}));
    ASSERT_EQ(data.rows.value(0).size(), 16384);
    EXPECT_EQ(data.rows.at(0).last().text, u"1"_s);
}

TEST_F(WorkbookTest, DamagedSheetsAreRefusedWithAReason)
{
    // Each case is one broken sheet body, and the error is only required to contain the reason,
    // since the full message may add text around it.
    const struct {
        const char* label;
        QByteArray sheetData;
        QString reason;
    } cases[] = {
        {"column beyond XFD", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>",
            u"单元格 XFE1 超出了工作表的范围"_s},
        {"cell row beyond", "<row r=\"1\"><c r=\"A1048577\"><v>1</v></c></row>",
            u"单元格 A1048577 超出了工作表的范围"_s},
        {"row beyond", "<row r=\"1048577\"><c><v>1</v></c></row>", u"第 1048577 行超出了工作表的范围"_s},
        {"malformed XML", "<row r=\"1\"><c r=\"A1\"><v>1</v></row>",
            u"“xl/worksheets/sheet1.xml”部分格式有误"_s},
        {"missing shared text", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>",
            u"单元格 A1 引用的共享文本不存在"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString error
            = readError(write(u"坏表.xlsx"_s, xlsx("<sheetData>" + c.sheetData + "</sheetData>")));
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

TEST_F(WorkbookTest, FilesThatAreNoReadableWorkbookAreRefusedWithAReason)
{
    QByteArray sample;
    ASSERT_TRUE(writeSampleXlsx(path(u"完整.xlsx"_s)));
    {
        QFile file(path(u"完整.xlsx"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        sample = file.readAll();
    }
    // 4096 bytes of noise from a fixed seed, so every run gets the same bytes. The first byte is
    // set to 'x' so the noise cannot begin like a zip or compound-file header.
    QByteArray noise(4096, '\0');
    QRandomGenerator random(20240709);
    // fillRange counts 32-bit words, so 4096 bytes take 4096 / 4 = 1024 of them.
    random.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    noise[0] = 'x';
    // Renaming the sheets element changes the stored bytes after the archive was built, so the
    // entry no longer matches its checksum and the file reads as damaged.
    QByteArray checksumFails = xlsx("<sheetData/>");
    checksumFails.replace("<sheets>", "<sheetz>");
    const QString encrypted = u"文件已加密（有打开密码），请在 Excel 中取消密码后另存再导入。"_s;
    const QString damaged = u"已损坏或不完整"_s;
    // The same noise gives different reasons as .xlsx and as .csv, so the extension chooses which
    // reader judges it. Compound files are told apart by their streams: encryption streams mean a
    // password, while a Word stream means some other Office file.
    const struct {
        const char* label;
        QString file;
        QString reason;
    } cases[] = {
        {"missing", path(u"没有.xlsx"_s), u"不存在"_s},
        {"zero bytes", write(u"空.xlsx"_s, {}), u"是空的（0 字节）"_s},
        {"truncated", write(u"半截.xlsx"_s, sample.left(sample.size() / 2)), damaged},
        {"checksum fails", write(u"校验.xlsx"_s, checksumFails), damaged},
        {"random bytes .xlsx", write(u"乱码.xlsx"_s, noise), u"不是有效的 Excel 文件"_s},
        {"text named .xlsx", write(u"文本.xlsx"_s, sampleCsv()), u"不是有效的 Excel 文件"_s},
        {"random bytes .csv", write(u"乱码.csv"_s, noise), u"不是文本文件"_s},
        {"neither UTF-8 nor GBK", write(u"编码.csv"_s, "a,b\n\x80\xff,1\n"),
            u"无法识别文件“编码.csv”的文字编码"_s},
        {"encrypted",
            write(u"加密.xlsx"_s, compoundFile({{u"EncryptionInfo"_s, "x"}, {u"EncryptedPackage"_s, "y"}})),
            encrypted},
        {"xls with a password", write(u"密码.xls"_s, sampleXls(true)), encrypted},
        {"other office file", write(u"文档.xls"_s, compoundFile({{u"WordDocument"_s, "x"}})),
            u"不是 Excel 工作簿"_s},
        {"zip of a document", write(u"文档.xlsx"_s, zip({{u"word/document.xml"_s, "<w/>"}})),
            u"没有 Excel 工作簿"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString error = readError(c.file);
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

TEST_F(WorkbookTest, CsvQuotesLineBreaksAndSeparatorHint)
{
    // A doubled quote inside quotes yields one quote, and a quoted CRLF stays in the cell. Text
    // after a closing quote is appended, so "a,b"x gives a,bx.
    SheetData data = readFirst(write(u"引号.csv"_s,
        u"\"名称\",\"备注\"\r\n\"张\"\"三\",\"第一行\r\n第二行\"\r\n李四,\"a,b\"x\r\n"_s.toUtf8()));
    EXPECT_EQ(data.titles, QStringList({u"名称"_s, u"备注"_s}));
    EXPECT_EQ(
        texts(data), QList<QStringList>({{u"张\"三"_s, u"第一行\r\n第二行"_s}, {u"李四"_s, u"a,bx"_s}}));
    EXPECT_EQ(data.sourceRows, QList<int>({2, 4}));

    // With a semicolon in the title line, the semicolon is the separator and the comma stays
    // inside the address cell.
    data = readFirst(write(u"分号.csv"_s, u"名称;地址\n张三;北京,朝阳\n"_s.toUtf8()));
    EXPECT_EQ(texts(data), QList<QStringList>({{u"张三"_s, u"北京,朝阳"_s}}));

    // A sep= first line sets the separator and is not read as titles, so a;b stays one title.
    data = readFirst(write(u"提示.csv"_s, "sep=,\r\na;b,c\n1;2,3\n"));
    EXPECT_EQ(data.titles, QStringList({u"a;b"_s, u"c"_s}));

    EXPECT_EQ(readError(write(u"未闭合.csv"_s, "a,b\n1,\"open\n2,3\n")),
        u"文件“未闭合.csv”第 2 行的引号没有配对（从那里到文件末尾都成了一个单元格），请检查后再导入。"_s);
}

// A text file is read in pieces of a megabyte: records, quoted line breaks and characters of two or
// three bytes that straddle a piece's end must come out whole.
TEST_F(WorkbookTest, LongTextFilesReadInPiecesLoseNothing)
{
    // Each record spans two lines and holds quotes and commas, so 40000 of them exceed the 1 MiB
    // checked below in both encodings.
    const int count = 40000;
    QString text = u"编号,说明\n"_s;
    for (int i = 0; i < count; ++i)
        text += u"%1,\"第%1行\n含换行,逗号和\"\"引号\"\"\"\n"_s.arg(i);
    for (const bool inGbk : {false, true}) {
        SCOPED_TRACE(inGbk ? "GBK" : "UTF-8");
        const QByteArray bytes = inGbk ? gbk(text) : text.toUtf8();
        ASSERT_GT(bytes.size(), 1024 * 1024);
        const SheetData data = readFirst(write(u"长文本.csv"_s, bytes));
        const QList<QStringList> rows = texts(data);
        ASSERT_EQ(rows.size(), count);
        for (int i = 0; i < count; ++i) {
            const QStringList expected {QString::number(i), u"第%1行\n含换行,逗号和\"引号\""_s.arg(i)};
            ASSERT_EQ(rows.at(i), expected) << i;
            ASSERT_EQ(data.sourceRows.at(i), 2 + 2 * i);
        }
    }
}

TEST_F(WorkbookTest, MissingAndRepeatedTitlesGetNames)
{
    // The empty second title is named by position, and the repeated title in C gets _3 with a
    // note. The fourth value has no title at all and becomes 列4.
    const SheetData data = readFirst(write(u"标题.csv"_s, "名称,,名称\n1,2,3,4\n"));
    EXPECT_EQ(data.titles, QStringList({u"名称"_s, u"列2"_s, u"名称_3"_s, u"列4"_s}));
    EXPECT_EQ(data.notes, QStringList({u"C 列的标题“名称”与前面的列重复，改称“名称_3”"_s}));
}

TEST_F(WorkbookTest, ProgressReportsAndCancels)
{
    // 2500 data rows after the title, so progress is expected every 1000 rows and once at the end:
    // 1000, 2000, 2500.
    QByteArray csv = "编号\n";
    for (int i = 1; i <= 2500; ++i)
        csv += QByteArray::number(i) + '\n';
    const QString file = write(u"长.csv"_s, csv);
    QString error;
    const std::unique_ptr<Workbook> workbook = Workbook::open(file, &error);
    ASSERT_TRUE(workbook);
    QList<qint64> seen;
    SheetData sheet;
    // A text file's single sheet is addressed by the file name without its extension.
    ASSERT_TRUE(workbook->readSheet(u"长"_s, sheet, &error, [&](qint64 done, qint64) {
        seen << done;
        return true;
    }));
    EXPECT_EQ(seen, QList<qint64>({1000, 2000, 2500}));
    // Returning false at 2000 cancels the read, which must fail with the cancel message and leave
    // the sheet without rows, even though the earlier read had filled it.
    EXPECT_FALSE(
        workbook->readSheet(u"长"_s, sheet, &error, [](qint64 done, qint64) { return done < 2000; }));
    EXPECT_EQ(error, u"已取消读取。"_s);
    EXPECT_TRUE(sheet.rows.isEmpty());
}

// Rows of unlike widths and kinds come back cell for cell: each text from its own place in the
// shared store (a number's text also when the file spelt it otherwise than its general format), its
// kind and number kept, and nothing beyond a row's last cell.
TEST(SheetRows, CellsComeBackAsGiven)
{
    // The rows include an empty cell, an empty row, a 70000-character text and an empty text of
    // kind Text, which must stay distinct from a default cell.
    const QList<QList<WorkbookCell>> given {
        {{Kind::Text, u"甲"_s, 0}, {}, {Kind::Number, u"1200.5"_s, 1200.5}, {Kind::Text, u" 乙 "_s, 0}},
        {},
        {{Kind::Date, u"2024-07-09"_s, 45482}, {Kind::Boolean, u"TRUE"_s, 1}, {Kind::Error, u"#N/A"_s, 0},
            {Kind::Number, u"1.50"_s, 1.5}, {Kind::Number, u"-7"_s, -7}},
        {{Kind::Text, QString(70000, u'长'), 0}, {Kind::Text, u""_s, 0}, {Kind::Text, u"尾"_s, 0}},
    };
    SheetRows rows;
    for (const QList<WorkbookCell>& row : given)
        rows << row;
    ASSERT_EQ(rows.size(), given.size());
    for (qsizetype r = 0; r < given.size(); ++r) {
        ASSERT_EQ(rows.width(r), given[r].size()) << r;
        // c goes one past the width, so the cell beyond a row's end must equal a default cell, as
        // given[r].value(c) yields.
        for (int c = 0; c <= rows.width(r); ++c) {
            const WorkbookCell want = given[r].value(c);
            const WorkbookCell got = rows.cell(r, c);
            EXPECT_EQ(got.kind, want.kind) << r << ',' << c;
            EXPECT_EQ(got.text, want.text) << r << ',' << c;
            EXPECT_EQ(got.number, want.number) << r << ',' << c;
        }
    }
    // Asking for a row far past the end gives an empty row rather than failing.
    EXPECT_EQ(rows.value(9).size(), 0);
    rows.clear();
    EXPECT_TRUE(rows.isEmpty());
}

TEST(SerialDate, SpreadsheetSerialsAsDates)
{
    // Serial 1 is 1900-01-01, and 60 is the nonexistent 29 February 1900, which gives an invalid
    // result. From 61 onward the serial reads as days since 1899-12-30, so 45482 is 2024-07-09. A
    // fraction is a time of day, so .75 is 18:00, and a value a hair short of midnight rounds to
    // the next day. Values below 1 count from 1899-12-30, so 0.5 is noon that day. 2958465
    // (9999-12-31) is the last valid serial; one more, or a negative, is invalid.
    const struct {
        double serial;
        QDateTime expected;
    } cases[] = {
        {1, utc(QDate(1900, 1, 1))},
        {59, utc(QDate(1900, 2, 28))},
        {60, QDateTime()}, // the 29 February 1900 that spreadsheets count but the calendar has not
        {61, utc(QDate(1900, 3, 1))},
        {45482, utc(QDate(2024, 7, 9))},
        {45482.75, utc(QDate(2024, 7, 9), QTime(18, 0))},
        {45482.999999999, utc(QDate(2024, 7, 10))},
        {0.5, utc(QDate(1899, 12, 30), QTime(12, 0))},
        {2958465, utc(QDate(9999, 12, 31))},
        {2958466, QDateTime()},
        {-1, QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(serialToDateTime(c.serial), c.expected);
    }
}

} // namespace
