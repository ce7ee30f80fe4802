/*
 * Tests the template language of renderReport over a small customer dataset, and how
 * ReportDocument lays out the result. Most tests pass a source and ReportInputs through render and
 * compare the exact body HTML. They cover field tags that differ in case from the dataset's field
 * names, escaped values, rows, the current row, counts, sums, groups, chunks, amounts in words,
 * where a fault is reported, and numbered footers.
 */
#include "core/formats.h"
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

// Two customers as PostgreSQL hands them over: field names in lower case.
ReportDataset customers()
{
    // There are three rows, and currentRow 1 makes the second row current. The third row has no
    // purchase date and zero money.
    ReportDataset set;
    set.name = u"frxMain"_s;
    set.fields = {u"f_id"_s, u"f_name"_s, u"f_type"_s, u"f_money"_s, u"f_buydate"_s, u"f_num"_s};
    set.rows = {{1, u"<b>x</b> & 王"_s, u"空调"_s, 1200.5, u"2024-07-09"_s, 2},
        {2, u"李四"_s, u"热水器"_s, 99.5, u"1900-08-14"_s, 3}, {3, u"张三"_s, u"空调"_s, 0.0, QVariant(), 1}};
    set.currentRow = 1;
    return set;
}

// Returns the body HTML, or the marker <failed> when rendering fails, so a test compares one
// string either way. When error is given, it receives the fault.
QString render(const QString& source, const ReportInputs& inputs = {}, ReportError* error = nullptr)
{
    RenderedReport report;
    if (!renderReport(source, inputs, report, error))
        return u"<failed>"_s;
    return report.bodyHtml;
}

ReportInputs inputsWithCustomers()
{
    ReportInputs inputs;
    inputs.datasets << customers();
    inputs.companyName = u"远东设备"_s;
    inputs.dateLine = u"统计日期：自 2024年01月01日 至 2024年12月31日"_s;
    return inputs;
}

} // namespace

// The tags differ in case from the dataset's lower-case field names. Markup in a value comes out
// escaped, and money shows two decimals. The 1900-08-14 date and the missing date both render as
// empty text.
TEST(ReportRenderer, FillsRowsFieldsAndVariablesWithEscapedValues)
{
    const QString html = render(
        u"{{sCurKHname}}|{{memoDate}}|{{#frxMain.rows}}[{{rowNo}} {{F_name}} {{F_buyDate}} {{F_money}}]{{/frxMain.rows}}"_s,
        inputsWithCustomers());
    EXPECT_EQ(html,
        u"远东设备|统计日期：自 2024年01月01日 至 2024年12月31日|[1 &lt;b&gt;x&lt;/b&gt; &amp; 王 2024-07-09 "
        u"1200.50]"
        "[2 李四  99.50][3 张三  0.00]"_s);
}

// The sums are 1200.5 + 99.5 + 0 = 1300.00 and 2 + 3 + 1 = 6. Groups by F_type keep first-seen
// order, and each gives its count and its own sum (空调: 2 rows, F_num 2 + 1 = 3). chunks.2 splits
// the three rows into [2, 3] and [1], chunks.1 splits each again, and ^last writes | after every
// outer chunk but the final one.
TEST(ReportRenderer, OffersCurrentRowCountSumsGroupsAndRuns)
{
    const ReportInputs inputs = inputsWithCustomers();
    EXPECT_EQ(render(u"{{#frxMain.current}}{{F_name}}{{/frxMain.current}}"_s, inputs), u"李四"_s);
    EXPECT_EQ(render(u"{{frxMain.count}} {{frxMain.sum.F_money}} {{frxMain.sum.F_num}}"_s, inputs),
        u"3 1300.00 6"_s);
    EXPECT_EQ(
        render(u"{{#frxMain.groups.F_type}}{{key}}:{{count}}:{{sum.F_num}};{{/frxMain.groups.F_type}}"_s,
            inputs),
        u"空调:2:3;热水器:1:3;"_s);
    EXPECT_EQ(render(u"{{#frxMain.chunks.2}}<{{#chunks.1}}({{#rows}}{{F_num}}{{/rows}}){{/"
                     u"chunks.1}}{{^last}}|{{/last}}>"
                     "{{/frxMain.chunks.2}}"_s,
                  inputs),
        u"<(2)(3)|><(1)>"_s);
}

// The MoneyMinToBig section spells out its rendered content, here a negative amount with a
// thousands separator, exactly as amountInWords spells -1200.5.
TEST(ReportRenderer, SpellsAmountsInWordsNegativeOnesToo)
{
    ReportInputs inputs;
    inputs.texts.insert(u"amount"_s, u"-1,200.50"_s);
    const QString words = render(u"{{#MoneyMinToBig}}{{amount}}{{/MoneyMinToBig}}"_s, inputs);
    EXPECT_TRUE(words.startsWith(u"负壹"_s)) << words.toStdString();
    EXPECT_EQ(words, amountInWords(-1200.5));
}

// Each faulty source must fail and set error.line to the faulty line, with 0 for MoneyMinToBig
// used as a plain tag. The message must name the offending tag, and for seventy nested opens it
// must contain 64. A text that includes itself as a partial renders as nothing between the
// brackets.
TEST(ReportRenderer, NamesTheLineOfAFaultAndNeverFollowsPartials)
{
    struct Case {
        QString source;
        int line;
        QString contains;
    };
    const QList<Case> cases {
        {u"<p>\n{{#frxMain.rows}}\n{{F_name}}\n"_s, 2, u"frxMain.rows"_s},
        {u"a\nb\n{{/x}}"_s, 3, u"{{/x}}"_s},
        {u"a\n{{F_name"_s, 2, u"}}"_s},
        {u"{{MoneyMinToBig}}"_s, 0, u"{{#MoneyMinToBig}}"_s},
        {QString(u"{{#a}}"_s).repeated(70), 1, u"64"_s},
    };
    for (const Case& c : cases) {
        ReportError error;
        EXPECT_EQ(render(c.source, {}, &error), u"<failed>"_s) << c.source.toStdString();
        EXPECT_EQ(error.line, c.line) << c.source.toStdString();
        EXPECT_TRUE(error.message.contains(c.contains)) << error.message.toStdString();
    }
    ReportInputs inputs;
    inputs.texts.insert(u"loop"_s, u"{{>loop}}"_s);
    EXPECT_EQ(render(u"[{{>loop}}]"_s, inputs), u"[]"_s);
}

// Three one-row chunks, each after the first opening with a page break, give three pages in the A5
// landscape set by the page meta tag. The footer keeps {{page}} and {{pages}} as the private-use
// markers U+E000 and U+E001, which ReportDocument fills in. The numbered footer text is not part
// of plainText.
TEST(ReportDocument, NumbersPagesInTheFooterAndBreaksPagesWhereAsked)
{
    ReportInputs inputs = inputsWithCustomers();
    RenderedReport report;
    ASSERT_TRUE(renderReport(
        u"<html><head><meta name=\"page\" content=\"size=A5; orientation=landscape\"></head><body>"
        "<!--page-footer--><p>第 {{page}} 页 / 共 {{pages}} 页</p><!--/page-footer-->"
        "{{#frxMain.chunks.1}}<p{{^first}} style=\"page-break-before: "
        "always\"{{/first}}>{{#rows}}{{F_name}}{{/rows}}</p>"
        "{{/frxMain.chunks.1}}"
        "</body></html>"_s,
        inputs, report));
    EXPECT_EQ(report.footerHtml, u"<p>第 \uE000 页 / 共 \uE001 页</p>"_s);
    ReportDocument document(report);
    EXPECT_EQ(document.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(document.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(document.pageCount(), 3);
    EXPECT_TRUE(document.html().contains(u"第 1 页 / 共 1 页"_s));
    EXPECT_FALSE(document.plainText().contains(u"第"_s));
}

TEST(ReportDocument, LoadsNoFileThroughAnImage)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString path = QDir::temp().filePath(u"quimbrel-report-image.png"_s);
    ASSERT_TRUE(picture.save(path));
    RenderedReport report;
    report.bodyHtml = u"<img src=\"file://%1\" width=\"40\" height=\"40\"><img src=\"%1\">"_s.arg(path);
    ReportDocument document(report);
    EXPECT_FALSE(document.body().resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isValid());
    QFile::remove(path);
}
