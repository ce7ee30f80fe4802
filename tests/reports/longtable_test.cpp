#include "reports/longtable.h"
#include "reports/reportdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// A list as the built-in list templates lay it out: titles, a head repeated on every page, rows
// with fixed and wrapping columns, and a total row spanning columns.
QString listBody(int rows, const QString& page, const std::function<QString(int)>& note = {})
{
    QString html
        = u"<html><head><meta name=\"page\" content=\"%1\"></head><body style=\"font-size:8pt;\">"
          "<p align=\"center\" style=\"font-size:14pt; font-weight:bold; margin-top:0;\">远东设备</p>"
          "<p style=\"margin-top:0; margin-bottom:4px;\">统计日期：2024-01-01 至 2024-12-31</p>"
          "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" bordercolor=\"#a0a0a0\">"
          "<thead><tr bgcolor=\"#dce6f1\"><th width=\"6%\">序号</th><th width=\"14%\">编号</th>"
          "<th width=\"20%\">用户名称</th><th>联系地址</th><th width=\"12%\">金额</th></tr></thead>\n"_s.arg(
              page);
    for (int r = 1; r <= rows; ++r) {
        const QString text = note ? note(r) : QString();
        html += u"<tr>\n<td align=\"center\">%1</td><td style=\"white-space:nowrap;\">KH%2</td><td>客户 %1 "
                u"&amp; 子</td>"
                "<td>%3</td><td align=\"right\">%4.50</td>\n</tr>\n"_s.arg(r)
                    .arg(r * 7, 6, 10, QChar(u'0'))
                    .arg(text.isEmpty() ? u"北京市海淀区 %1 号"_s.arg(r) : text)
                    .arg(r * 13);
    }
    html += u"<tr bgcolor=\"#f2f2f2\" style=\"font-weight:bold;\"><td colspan=\"4\">合计：共 %1 户</td>"
            "<td align=\"right\">0.00</td></tr>\n</table>\n</body>\n</html>\n"_s.arg(rows);
    return html;
}

RenderedReport report(const QString& body)
{
    RenderedReport rendered;
    rendered.bodyHtml = body;
    rendered.pageSetup = body.section(u"content=\""_s, 1).section(u'"', 0, 0);
    rendered.footerHtml = u"<p>第 \uE000 页 / 共 \uE001 页</p>"_s;
    return rendered;
}

// The row that starts each page when the whole body is one text document (0 for the first row
// after the head), and the content top of every row.
struct WholeLayout {
    QList<int> pageStarts;
    QList<qreal> tops;
};

WholeLayout wholeLayout(const ReportDocument& document)
{
    const QTextDocument& body = document.body();
    const qreal pageHeight = body.pageSize().height();
    QTextTable* table = nullptr;
    for (QTextFrame* frame : body.rootFrame()->childFrames())
        table = table ? table : qobject_cast<QTextTable*>(frame);
    WholeLayout whole;
    const int head = table->format().headerRowCount();
    for (int r = head; r < table->rows(); ++r) {
        const QTextBlock block = table->cellAt(r, 0).firstCursorPosition().block();
        const qreal top
            = body.documentLayout()->blockBoundingRect(block).top() + block.layout()->lineAt(0).y();
        const int page = int(top / pageHeight);
        if (whole.pageStarts.size() <= page)
            whole.pageStarts << r - head;
        whole.tops << top;
    }
    return whole;
}

QImage pagePicture(const ReportDocument& document, int page)
{
    const QSizeF size = document.pageLayout().fullRectPixels(96).size();
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(document.pageLayout().paintRectPixels(96).topLeft());
    document.paintPage(painter, page);
    painter.end();
    return image;
}

} // namespace

// One difference is by design and left out here: where a row's bottom padding and border reach
// past the end of a page (its text fits), the text document starts the next page a head's height
// lower, leaving a gap under the repeated head; the rows here follow the head without one.
TEST(LongTable, PlacesRowsOnThePagesTheWholeDocumentGivesThem)
{
    for (const QString& page :
        {u"size=A5"_s, u"size=B5; orientation=landscape"_s, u"size=150x110mm; margins=8mm"_s, u"size=C5"_s}) {
        SCOPED_TRACE(page.toStdString());
        const RenderedReport rendered = report(listBody(90, page));
        const ReportDocument byRows(rendered, 1);
        const ReportDocument whole(rendered, 0);
        ASSERT_NE(byRows.rowLayout(), nullptr);
        ASSERT_EQ(whole.rowLayout(), nullptr);
        const WholeLayout expected = wholeLayout(whole);
        EXPECT_GT(whole.pageCount(), 2);
        EXPECT_EQ(byRows.pageCount(), whole.pageCount());
        EXPECT_EQ(byRows.rowLayout()->pageStarts(), expected.pageStarts);
        for (int r = 0; r < byRows.rowLayout()->rowCount(); ++r)
            ASSERT_NEAR(byRows.rowLayout()->rowTop(r), expected.tops.at(r), 0.05) << "row " << r;
    }
}

TEST(LongTable, PaintsPagesAsTheWholeDocumentWithTheHeadOnEachPage)
{
    const RenderedReport rendered = report(listBody(60, u"size=A5; orientation=landscape"_s));
    const ReportDocument byRows(rendered, 1);
    const ReportDocument whole(rendered, 0);
    ASSERT_NE(byRows.rowLayout(), nullptr);
    ASSERT_GT(whole.pageCount(), 2);
    const LongTableLayout& rows = *byRows.rowLayout();
    const qreal pageHeight = whole.body().pageSize().height();
    const qreal top = whole.pageLayout().paintRectPixels(96).top();
    for (int page : {0, 1, whole.pageCount() - 1}) {
        SCOPED_TRACE(page);
        const QImage expected = pagePicture(whole, page);
        const QImage painted = pagePicture(byRows, page);
        // The text document stretches the last row on a page down to the page's end; the rows above
        // it, the head and the text above the table are the same to the pixel.
        const int last
            = page + 1 < rows.pageCount() ? rows.pageStarts().at(page + 1) - 1 : rows.rowCount() - 1;
        const int end = int(top + rows.rowTop(last) - page * pageHeight) - 4;
        int differing = 0;
        for (int y = 0; y < end; ++y) {
            for (int x = 0; x < expected.width(); ++x)
                differing += expected.pixel(x, y) != painted.pixel(x, y);
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(LongTable, MeasuresWrappedCellsAndMovesARowTooTallForWhatIsLeftWhole)
{
    const QString tall = u"这是一段很长的备注文字，"_s.repeated(9);
    const auto note = [&](int r) { return r % 9 == 0 ? tall : QString(); };
    const RenderedReport rendered = report(listBody(80, u"size=A5; orientation=landscape"_s, note));
    const ReportDocument byRows(rendered, 1);
    const ReportDocument whole(rendered, 0);
    const LongTableLayout* rows = byRows.rowLayout();
    ASSERT_NE(rows, nullptr);
    const WholeLayout expected = wholeLayout(whole);
    const qreal pageHeight = whole.body().pageSize().height();
    // Until the first page ends, the rows stand where the whole document has them: the wrapped
    // cells measure as the text document lays them out.
    EXPECT_GE(rows->rowHeight(8), 4 * rows->rowHeight(7));
    for (int r = 0; r + 1 < rows->pageStarts().value(1); ++r)
        EXPECT_NEAR(
            rows->rowTop(r + 1) - rows->rowTop(r), expected.tops.at(r + 1) - expected.tops.at(r), 0.05);
    bool movedWhole = false;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const int page = int(rows->rowTop(r) / pageHeight);
        const qreal bottom = rows->rowTop(r) - page * pageHeight + rows->rowHeight(r) + rows->belowRow();
        EXPECT_LE(bottom, pageHeight + 0.05) << "row " << r << " runs off page " << page;
        // A tall row starting a page though the previous page had room for a short one.
        if (note(r + 1).size() && rows->pageStarts().contains(r) && r > 0) {
            const qreal left
                = page * pageHeight - rows->rowTop(r - 1) - rows->rowHeight(r - 1) - rows->belowRow();
            movedWhole = movedWhole || left >= rows->rowHeight(r - 1) + rows->rowSpacing();
        }
    }
    EXPECT_TRUE(movedWhole);
}

TEST(LongTable, LeavesAnythingButOnePlainLongTableToTheTextDocument)
{
    const QString list = listBody(30, u"size=A5"_s);
    struct Case {
        const char* what;
        QString body;
    };
    const QList<Case> cases {
        {"fewer rows than asked", listBody(5, u"size=A5"_s)},
        {"a second table",
            QString(list).replace(u"</table>"_s, u"</table><table><tr><td>x</td></tr></table>"_s)},
        {"text after the table", QString(list).replace(u"</table>"_s, u"</table><p>签字：</p>"_s)},
        {"a tag inside a cell", QString(list).replace(u"客户 3 &amp; 子"_s, u"<b>客户</b>"_s)},
        {"a row spanning rows",
            QString(list).replace(u"<td align=\"center\">4</td>"_s, u"<td rowspan=\"2\">4</td>"_s)},
        {"a page break in a row",
            QString(list).replace(u"<tr>\n<td align=\"center\">9<"_s,
                u"<tr style=\"page-break-before: always\">\n<td align=\"center\">9<"_s)},
        {"an unknown entity", QString(list).replace(u"&amp;"_s, u"&hellip;"_s)},
        {"the table inside a wrapper",
            QString(list)
                .replace(u"<table "_s, u"<div><table "_s)
                .replace(u"</table>"_s, u"</table></div>"_s)},
    };
    for (const Case& c : cases) {
        const ReportDocument document(report(c.body), 10);
        EXPECT_EQ(document.rowLayout(), nullptr) << c.what;
        EXPECT_GE(document.pageCount(), 1) << c.what;
    }
    EXPECT_NE(ReportDocument(report(list), 10).rowLayout(), nullptr);
}
