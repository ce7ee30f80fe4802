/*
 * Exercises exportReport over documents built by renderReport and wrapped in ReportDocument,
 * checking each format from outside. PDF is checked through the poppler command-line tools, CSV
 * byte for byte, XLSX and ODT by reading their zip parts with XlsxReader, and PNG by size and
 * pixel checks. The helpers in the anonymous namespace build the documents and inspect the
 * results. Each test then calls exportReport with a format, a target path and an error text, and
 * optionally the list of written files and a title. The failure test expects a refused export to
 * give its reason, report no written files and leave the folder as it found it.
 */
#include "reports/reportdocument.h"
#include "reports/reportexport.h"
#include "reports/reportrenderer.h"
#include "support/xlsxreader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace
{

// Renders source with only the company name set and wraps the result in a ReportDocument. A render
// failure is recorded as a non-fatal test failure carrying the renderer's message, and a document
// is still returned, so the caller goes on.
std::unique_ptr<ReportDocument> documentOf(const QString& source)
{
    ReportInputs inputs;
    inputs.companyName = u"远东设备"_s;
    RenderedReport report;
    ReportError error;
    EXPECT_TRUE(renderReport(source, inputs, report, &error)) << error.message.toStdString();
    return std::make_unique<ReportDocument>(report);
}

// Three pages, each a heading, numbered in the footer.
std::unique_ptr<ReportDocument> threePages()
{
    // The first heading fills {{sCurKHname}} from the company name, and the tests below look for
    // that name followed by 报表. The footer between the page-footer comments carries the page
    // number and page count.
    return documentOf(
        u"<html><body><!--page-footer--><p>第 {{page}} 页 / 共 {{pages}} 页</p><!--/page-footer-->"
        "<h1>{{sCurKHname}}报表</h1>"
        "<h1 style=\"page-break-before: always\">第二张</h1>"
        "<h1 style=\"page-break-before: always\">第三张</h1></body></html>"_s);
}

// A value with the CSV separator, one with quotes and a line break, a merged cell, a table inside a
// cell of a layout table, and a second table after a paragraph.
const QString tablesSource = u"<p>标题段落</p>"
                             "<table><tr><td>编号</td><td>名称</td><td>备注</td></tr>"
                             "<tr><td>1</td><td>王;五</td><td>说\"好\"<br>第二行</td></tr>"
                             "<tr><td colspan=\"2\">合计</td><td>3</td></tr></table>"
                             "<p>中间</p>"
                             "<table><tr><td><table><tr><td>内</td><td>表</td></tr></table></td></tr>"
                             "<tr><td>尾</td></tr></table>"_s;

// These are the workbook rows expected for tablesSource once trailing empty cells are trimmed. The
// merged cell gives its text and then an empty cell, and the <br> becomes a line break inside the
// cell. An empty row comes before the nested table's cells. The paragraphs between the tables do
// not appear.
const QList<QStringList> tablesRows {
    {u"编号"_s, u"名称"_s, u"备注"_s},
    {u"1"_s, u"王;五"_s, u"说\"好\"\n第二行"_s},
    {u"合计"_s, QString(), u"3"_s},
    {},
    {u"内"_s, u"表"_s},
    {u"尾"_s},
};

// Lists every entry of folder, including hidden ones but excluding . and .., sorted by name. Tests
// use it to assert that a folder holds exactly the expected files and nothing left over.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Counts pixels darker than mid-grey (below 128 after grey conversion) to measure how much was
// drawn on a white page.
int inkedPixels(const QImage& image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int inked = 0;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            inked += line[x] < 128 ? 1 : 0;
    }
    return inked;
}

// Runs an external tool and fails the test if the tool has not finished within 60 seconds. Returns
// its standard output decoded as UTF-8; standard error is not read.
QString runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Skipped when the poppler tools are absent. pdfinfo must report three pages and, as the title,
// the last argument given to exportReport. The pdftotext output is then split into pages so that
// page one and page three can each be checked for their heading and their own page number.
TEST(ReportExport, PdfHoldsEveryPageWithItsChineseText)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    const QString pdfinfo = QStandardPaths::findExecutable(u"pdfinfo"_s);
    if (pdftotext.isEmpty() || pdfinfo.isEmpty())
        GTEST_SKIP() << "pdftotext or pdfinfo is not installed (poppler-utils)";
    QTemporaryDir dir;
    const QString path = dir.filePath(u"报表.pdf"_s);
    QString why;
    QStringList written;
    ASSERT_TRUE(exportReport(*threePages(), ReportExportFormat::Pdf, path, &why, &written, u"frCltList"_s))
        << why.toStdString();
    // A PDF is one file, so written holds only the target path.
    EXPECT_EQ(written, QStringList {path});

    const QString info = runTool(pdfinfo, {path});
    EXPECT_TRUE(info.contains(QRegularExpression(u"Pages:\\s+3\\n"_s))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(u"Title:\\s+frCltList\\n"_s))) << info.toStdString();
    // pdftotext drops the blanks between Chinese characters, and the CJK font maps some glyphs back
    // to the radicals that share them: NFKC undoes most (⼆ to 二), not ⻚ (U+2EDA) for 页.
    QString text = runTool(pdftotext, {path, u"-"_s}).normalized(QString::NormalizationForm_KC);
    text.remove(QRegularExpression(u"[ \\t]"_s)).replace(QChar(0x2EDA), u'页');
    // pdftotext ends each page with a form feed, so pages.at(0) is page one and pages.at(2) is
    // page three. The split can leave a piece after the last feed, which is why the count is
    // checked as at least three.
    const QStringList pages = text.split(u'\f');
    ASSERT_GE(pages.size(), 3);
    EXPECT_TRUE(pages.at(0).contains(u"远东设备报表"_s)) << pages.at(0).toStdString();
    EXPECT_TRUE(pages.at(0).contains(u"第1页/共3页"_s)) << pages.at(0).toStdString();
    EXPECT_TRUE(pages.at(2).contains(u"第三张"_s)) << pages.at(2).toStdString();
    EXPECT_TRUE(pages.at(2).contains(u"第3页/共3页"_s)) << pages.at(2).toStdString();
}

// The same document is exported to CSV and then XLSX. The CSV starts with a UTF-8 byte-order mark
// and uses semicolons and CRLF line ends. A cell holding the separator, a quote or a line break is
// quoted, with inner quotes doubled. The merged cell leaves an empty field, as in 合计;;3.
TEST(ReportExport, CsvAndWorkbookHoldEveryTableRowByRow)
{
    QTemporaryDir dir;
    const auto document = documentOf(tablesSource);
    QString why;
    const QString csvPath = dir.filePath(u"表.csv"_s);
    ASSERT_TRUE(exportReport(*document, ReportExportFormat::Csv, csvPath, &why)) << why.toStdString();
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(),
        u"\uFEFF编号;名称;备注\r\n1;\"王;五\";\"说\"\"好\"\"\n第二行\"\r\n合计;;3\r\n\r\n内;表\r\n尾\r\n"_s
            .toUtf8());

    const QString xlsxPath = dir.filePath(u"表.xlsx"_s);
    // The title given here becomes the sheet name, with its colon replaced by an underscore, as
    // the sheetNames check shows.
    ASSERT_TRUE(exportReport(*document, ReportExportFormat::Xlsx, xlsxPath, &why, nullptr, u"客户:列表"_s))
        << why.toStdString();
    XlsxReader book(xlsxPath);
    ASSERT_TRUE(book.error().isEmpty()) << book.error().toStdString();
    EXPECT_EQ(book.sheetNames(), QStringList {u"客户_列表"_s});
    QList<QStringList> cells = book.texts();
    // Rows read back may be padded to the sheet's width, so trailing empty cells are trimmed
    // before the comparison with tablesRows.
    for (QStringList& row : cells) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    EXPECT_EQ(cells, tablesRows);
    // No temporary or partial file is left beside the two exports.
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {u"表.csv"_s, u"表.xlsx"_s}));
}

// With no table in the document, the CSV holds one line per heading in order, and the footer's
// page-number line does not appear.
TEST(ReportExport, ADocumentWithoutTablesGivesItsParagraphs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.csv"_s);
    QString why;
    ASSERT_TRUE(exportReport(*threePages(), ReportExportFormat::Csv, path, &why)) << why.toStdString();
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll(), u"\uFEFF远东设备报表\r\n第二张\r\n第三张\r\n"_s.toUtf8());
}

// For HTML the file must declare UTF-8. For text and ODT the third page's heading must appear as
// well as the first. The ODT is opened with the zip reader, and only its content.xml is searched.
TEST(ReportExport, ContentFormatsKeepTheChineseText)
{
    struct Case {
        ReportExportFormat format;
        QString mustHold; // besides the text
    };
    const QList<Case> cases {
        {ReportExportFormat::Html, u"<meta charset=\"utf-8\">"_s},
        {ReportExportFormat::Text, u"第三张"_s},
        {ReportExportFormat::Odt, u"第三张"_s},
    };
    QTemporaryDir dir;
    const auto document = threePages();
    for (const Case& c : cases) {
        // reportExportSuffix gives each format's file extension, so one name stem serves every
        // case.
        const QString path = dir.filePath(u"报表."_s + reportExportSuffix(c.format));
        SCOPED_TRACE(path.toStdString());
        QString why;
        ASSERT_TRUE(exportReport(*document, c.format, path, &why)) << why.toStdString();
        QString text;
        if (c.format == ReportExportFormat::Odt) {
            const XlsxReader zip(path); // an ODF file is a zip of XML parts too
            ASSERT_TRUE(zip.error().isEmpty()) << zip.error().toStdString();
            text = QString::fromUtf8(zip.entry(u"content.xml"_s));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            text = QString::fromUtf8(file.readAll());
        }
        EXPECT_TRUE(text.contains(u"远东设备报表"_s)) << text.toStdString();
        EXPECT_TRUE(text.contains(c.mustHold)) << text.toStdString();
    }
}

// A PNG export of several pages writes one picture per page, inserting _1, _2, _3 before the
// suffix, and does not create the given path itself. A one-page document writes exactly the given
// path, as the last check shows.
TEST(ReportExport, PicturesArePagesOnWhitePaper)
{
    QTemporaryDir dir;
    QString why;
    QStringList written;
    const QString path = dir.filePath(u"页.png"_s);
    ASSERT_TRUE(exportReport(*threePages(), ReportExportFormat::Png, path, &why, &written))
        << why.toStdString();
    EXPECT_EQ(written,
        (QStringList {
            dir.filePath(u"页_1.png"_s), dir.filePath(u"页_2.png"_s), dir.filePath(u"页_3.png"_s)}));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList {u"页_1.png"_s, u"页_2.png"_s, u"页_3.png"_s}));
    const QImage first(written.first());
    EXPECT_EQ(first.size(), QSize(1240, 1754)); // A4 at 150 dpi
    // The corner pixel lies outside any text, so this shows the page is filled with opaque white
    // paper.
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::white));
    EXPECT_GT(inkedPixels(first), 1000); // the heading and the footer are drawn

    const QString single = dir.filePath(u"一页.png"_s);
    ASSERT_TRUE(exportReport(*documentOf(u"<p>一页</p>"_s), ReportExportFormat::Png, single, &why, &written));
    EXPECT_EQ(written, QStringList {single});
}

// Every format is tried twice. First the target's parent folder cannot be made because a plain
// file stands in its path; then the target is itself a folder. Each time the export must fail, say
// why, leave written empty, and leave only the blocker file and the occupied folder in dir.
TEST(ReportExport, AFailedExportSaysWhyAndLeavesNothing)
{
    QTemporaryDir dir;
    // An empty file whose name the first target uses as a folder.
    QFile blocker(dir.filePath(u"文件"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto document = threePages();
    const QList<ReportExportFormat> formats {ReportExportFormat::Pdf, ReportExportFormat::Html,
        ReportExportFormat::Odt, ReportExportFormat::Xlsx, ReportExportFormat::Csv, ReportExportFormat::Png,
        ReportExportFormat::Text};
    for (const ReportExportFormat format : formats) {
        const QString suffix = reportExportSuffix(format);
        SCOPED_TRACE(suffix.toStdString());
        // A folder below a file cannot be made.
        QString why;
        QStringList written;
        EXPECT_FALSE(
            exportReport(*document, format, blocker.fileName() + u"/下/x."_s + suffix, &why, &written));
        EXPECT_TRUE(why.startsWith(u"导出失败，无法创建文件夹"_s)) << why.toStdString();
        EXPECT_TRUE(written.isEmpty());
        // The target is a folder: the file written beside it is not left behind. For pictures the
        // second page is the folder, and the first page goes again too.
        const QString target = dir.filePath(u"占用."_s + suffix);
        const QString occupied = format == ReportExportFormat::Png ? dir.filePath(u"占用_2.png"_s) : target;
        ASSERT_TRUE(QDir().mkdir(occupied));
        why.clear();
        EXPECT_FALSE(exportReport(*document, format, target, &why, &written));
        EXPECT_TRUE(why.startsWith(u"导出失败，无法写入文件：\n"_s)) << why.toStdString();
        // The message must name the failing path with native separators.
        EXPECT_TRUE(why.contains(QDir::toNativeSeparators(occupied))) << why.toStdString();
        EXPECT_TRUE(written.isEmpty());
        // Only the occupied folder and the blocker may remain; for PNG this also proves that the
        // page written before the failure was removed.
        EXPECT_EQ(entriesOf(dir.path()), (QStringList {QFileInfo(occupied).fileName(), u"文件"_s}));
        // Removing the folder gives the next format the same starting state.
        ASSERT_TRUE(QDir().rmdir(occupied));
    }
}
