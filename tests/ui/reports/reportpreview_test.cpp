/*
 * Tests the report preview window and showReportPreview over the EngineTest fixture's database,
 * home folder and prompter, instantiated for Sqlite only. pagedDocument renders a three-page
 * report with a footer, and open shows a ReportPreview over it. The tests page through by toolbar
 * buttons and keys, export, change the page set-up, print to PDF, and check what the prompter was
 * told. Dialogs the preview opens go to prompter.answerDialog callbacks, which fill them in and
 * return a result instead of blocking.
 */
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "support/testdatabase.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/reportwindows.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace
{

// Pages of a report, each a heading, numbered in the footer; rows of text after the last one.
std::unique_ptr<ReportDocument> pagedDocument(int extraRows = 0)
{
    // Extra rows follow the third heading, so they lengthen only the last page and spill onto
    // further pages.
    QString rows;
    for (int i = 1; i <= extraRows; ++i)
        rows += u"<p>第 %1 行</p>"_s.arg(i);
    RenderedReport report;
    // Page breaks before the two h1 headings give three pages. The footer between the page-footer
    // markers repeats on each with {{page}} and {{pages}} filled in, e.g. "第 2 页 / 共 3 页". No data
    // inputs are passed.
    EXPECT_TRUE(renderReport(
        u"<html><body><!--page-footer--><p>第 {{page}} 页 / 共 {{pages}} 页</p><!--/page-footer-->"
        "<table><tr><td>客户</td><td>远东设备</td></tr></table>"
        "<h1 style=\"page-break-before: always\">第二张</h1>"
        "<h1 style=\"page-break-before: always\">第三张</h1>"_s
            + rows + u"</body></html>"_s,
        {}, report));
    return std::make_unique<ReportDocument>(report);
}

QString pageLabel(const ReportPreview& preview)
{
    return preview.findChild<QLabel*>(u"lblPage"_s)->text();
}

void clickTool(ReportPreview& preview, const QString& name)
{
    // The tool button is found by its object name inside the toolbar. A failing ASSERT returns
    // only from this helper.
    QWidget* button = preview.findChild<QToolBar*>()->findChild<QWidget*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Keys go where the operator's focus is: in the page view.
QWidget* keyTarget(ReportPreview& preview)
{
    QWidget* focus = preview.focusWidget();
    EXPECT_NE(focus, nullptr);
    // Falling back to the window reports a missing focus widget without dereferencing null.
    return focus ? focus : &preview;
}

// Sets QUIMBREL_HOME for as long as it lives.
class HomeFolder
{
public:
    explicit HomeFolder(const QString& path)
        : m_old(qgetenv("QUIMBREL_HOME"))
    {
        qputenv("QUIMBREL_HOME", QFile::encodeName(path));
    }
    // If the variable was unset before, qgetenv gave a null array, and the variable is unset again
    // rather than left set to empty.
    ~HomeFolder() { m_old.isNull() ? qunsetenv("QUIMBREL_HOME") : qputenv("QUIMBREL_HOME", m_old); }

private:
    QByteArray m_old;
};

class ReportPreviewTest : public EngineTest
{
protected:
    // The preview is opened for frCltList, whose title the tests check. Waiting for exposure lets
    // mouse clicks reach painted widgets.
    std::unique_ptr<ReportPreview> open(std::unique_ptr<ReportDocument> document)
    {
        auto preview = std::make_unique<ReportPreview>(*database, u"frCltList"_s, std::move(document));
        preview->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(preview.get()));
        return preview;
    }
};

} // namespace

TEST_P(ReportPreviewTest, PagesThroughButtonsAndKeys)
{
    auto preview = open(pagedDocument());
    EXPECT_EQ(preview->windowTitle(), u"预览 - 当前客户统计列表"_s);
    EXPECT_EQ(pageLabel(*preview), u"第 1 页 / 共 3 页"_s);
    // On page 1 actPrior is off. Each step then checks that actNext and actPrior are enabled only
    // when there is a page in that direction.
    EXPECT_FALSE(preview->findChild<QAction*>(u"actPrior"_s)->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        int page;
    };
    ReportPreview& p = *preview;
    const QList<Step> steps {
        {"下页", [&] { clickTool(p, u"actNext"_s); }, 2},
        {"末页", [&] { clickTool(p, u"actLast"_s); }, 3},
        {"下页 on the last page", [&] { clickTool(p, u"actNext"_s); }, 3},
        {"Home", [&] { QTest::keyClick(keyTarget(p), Qt::Key_Home); }, 1},
        {"PgDn", [&] { QTest::keyClick(keyTarget(p), Qt::Key_PageDown); }, 2},
        {"End", [&] { QTest::keyClick(keyTarget(p), Qt::Key_End); }, 3},
        {"PgUp", [&] { QTest::keyClick(keyTarget(p), Qt::Key_PageUp); }, 2},
        {"首页", [&] { clickTool(p, u"actFirst"_s); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(preview->currentPage(), step.page);
        EXPECT_EQ(pageLabel(*preview), u"第 %1 页 / 共 3 页"_s.arg(step.page));
        EXPECT_EQ(preview->findChild<QAction*>(u"actNext"_s)->isEnabled(), step.page < 3);
        EXPECT_EQ(preview->findChild<QAction*>(u"actPrior"_s)->isEnabled(), step.page > 1);
    }
    // Escape closes the preview.
    QTest::keyClick(preview.get(), Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible());
}

TEST_P(ReportPreviewTest, ExportsWhereTheOperatorSaysAndTellsWhere)
{
    auto preview = open(pagedDocument());
    const QString chosen = home->filePath(u"导出/名单"_s); // no suffix: the format's is added
    // answerText scripts the path typed into the save dialog.
    prompter.answerText(chosen);
    preview->findChild<QAction*>(u"actExportCsv"_s)->trigger();
    QFile csv(chosen + u".csv"_s);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The CSV holds only the table: a UTF-8 BOM, fields split by ';', a CRLF line end. Headings
    // and footer are absent.
    EXPECT_EQ(csv.readAll(), u"\uFEFF客户;远东设备\r\n"_s.toUtf8());
    EXPECT_EQ(
        prompter.messages(), QStringList {u"已导出到：\n"_s + QDir::toNativeSeparators(csv.fileName())});
    EXPECT_TRUE(QFileInfo(home->filePath(u"exports"_s)).isDir()); // where the file dialog opened

    // Cancelled: nothing happens. A file that cannot be written: the reason, and no file.
    prompter.clear();
    // Cancelling the file question produces no message at all.
    prompter.answerCancel();
    preview->findChild<QAction*>(u"actExportPdf"_s)->trigger();
    EXPECT_TRUE(prompter.messages().isEmpty());
    // A path under the CSV, which is a file, cannot be written. The result is one message starting
    // 导出失败, and the folder still holds only the CSV.
    prompter.answerText(csv.fileName() + u"/x.pdf"_s);
    preview->findChild<QAction*>(u"actExportPdf"_s)->trigger();
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().startsWith(u"导出失败"_s))
        << prompter.messages().first().toStdString();
    EXPECT_EQ(QDir(QFileInfo(csv).absolutePath()).entryList(QDir::Files), QStringList {u"名单.csv"_s});
}

TEST_P(ReportPreviewTest, PageSetUpLaysTheReportOutAgain)
{
    // 80 extra rows make the page count depend on page height, so the set-up change shows in it.
    auto preview = open(pagedDocument(80));
    const int portraitPages = preview->document().pageCount();
    ASSERT_EQ(pageLabel(*preview), u"第 1 页 / 共 %1 页"_s.arg(portraitPages));
    // Without an installed printer (as here) the preview's own page set-up runs; with one, Qt's.
    prompter.answerDialog([](QDialog& dialog) {
        // The branch depends on which dialog class arrives: Qt's own set-up dialog is filled
        // through its printer, the preview's own one through its named widgets.
        if (auto* native = qobject_cast<QPageSetupDialog*>(&dialog)) {
            native->printer()->setPageOrientation(QPageLayout::Landscape);
            native->printer()->setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
            return int(QDialog::Accepted);
        }
        auto* orientation = dialog.findChild<QComboBox*>(u"cbbOrientation"_s);
        auto* top = dialog.findChild<QDoubleSpinBox*>(u"edtTop"_s);
        auto* left = dialog.findChild<QDoubleSpinBox*>(u"edtLeft"_s);
        auto* ok = dialog.findChild<QPushButton*>(u"btnOk"_s);
        EXPECT_TRUE(orientation && top && left && ok);
        if (!orientation || !top || !left || !ok)
            return 0;
        EXPECT_EQ(orientation->currentText(), u"纵向"_s);
        // The preview's own dialog opens on portrait with a 10 mm top margin.
        EXPECT_EQ(top->value(), 10.0);
        orientation->setCurrentIndex(orientation->findText(u"横向"_s));
        top->setValue(12);
        left->setValue(15);
        QTest::mouseClick(ok, Qt::LeftButton);
        return dialog.result();
    });
    clickTool(*preview, u"actPageSetup"_s);
    EXPECT_EQ(preview->document().pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(preview->document().pageLayout().margins(QPageLayout::Millimeter).top(), 12.0);
    EXPECT_EQ(preview->document().pageLayout().margins(QPageLayout::Millimeter).left(), 15.0);
    const int landscapePages = preview->document().pageCount();
    // Landscape pages are shorter, so the 80 rows need more of them than in portrait.
    EXPECT_GT(landscapePages, portraitPages);
    EXPECT_EQ(pageLabel(*preview), u"第 1 页 / 共 %1 页"_s.arg(landscapePages));
}

TEST_P(ReportPreviewTest, PrintsThePagesChosenInThePrintDialog)
{
    const QString pdftotext = QStandardPaths::findExecutable(u"pdftotext"_s);
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (poppler-utils)";
    auto preview = open(pagedDocument());
    const QString printed = home->filePath(u"printed.pdf"_s);
    prompter.answerDialog([&](QDialog& dialog) {
        auto* print = qobject_cast<QPrintDialog*>(&dialog);
        EXPECT_NE(print, nullptr);
        if (!print)
            return 0;
        print->printer()->setOutputFileName(printed);
        // Pages 2 to 3 only; pdftotext separates pages with form feeds, so two pieces are
        // expected.
        print->printer()->setPrintRange(QPrinter::PageRange);
        print->printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    // Ctrl+P on the preview opens the print dialog, which the callback answers.
    QTest::keyClick(preview.get(), Qt::Key_P, Qt::ControlModifier);
    QProcess tool;
    tool.start(pdftotext, {printed, u"-"_s});
    ASSERT_TRUE(tool.waitForFinished(60000));
    // The CJK font maps some glyphs back to the radicals that share them (二 to ⼆): NFKC undoes that.
    const QStringList pages = QString::fromUtf8(tool.readAllStandardOutput())
                                  .normalized(QString::NormalizationForm_KC)
                                  .split(u'\f', Qt::SkipEmptyParts);
    ASSERT_EQ(pages.size(), 2) << pages.join(u"|"_s).toStdString();
    EXPECT_TRUE(pages.at(0).contains(u"第二张"_s)) << pages.at(0).toStdString();
    EXPECT_TRUE(pages.at(1).contains(u"第三张"_s)) << pages.at(1).toStdString();
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(ReportPreviewTest, ShowReportPreviewTellsTemplateFaultsAndCutLists)
{
    // QUIMBREL_HOME points at the temporary home only for this test, since showReportPreview is
    // given no folder.
    const HomeFolder homeFolder(home->path());
    ASSERT_TRUE(QDir().mkpath(reportTemplateFolder(home->path())));
    QFile broken(reportTemplatePath(home->path(), u"frWXrecMan"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<p>\n{{#frxDM.rows}}\n{{F_name}}\n");
    broken.close();
    showReportPreview(*database, u"frWXrecMan"_s, {}, nullptr);
    ASSERT_EQ(prompter.messages().size(), 1);
    EXPECT_TRUE(prompter.messages().first().startsWith(u"报表模板 frWXrecMan 有错误：\n第 2 行："_s))
        << prompter.messages().first().toStdString();
    for (const auto& shown : prompter.shown())
        EXPECT_NE(shown.what, u"dialog"_s);

    // The built-in template over a list cut at the limit: the operator hears so before the preview.
    prompter.clear();
    ReportInputs inputs;
    ReportDataset list;
    list.name = u"frxMain"_s;
    list.fields = {u"F_name"_s};
    list.rows = {{u"张三"_s}};
    // A list marked as cut gives one message with reportRowLimit before the preview dialog, which
    // is the second thing shown.
    list.truncated = true;
    inputs.datasets << list;
    QString caption;
    prompter.answerDialog([&](QDialog& dialog) {
        caption = dialog.windowTitle();
        return 0;
    });
    showReportPreview(*database, u"frCltList"_s, inputs, nullptr);
    EXPECT_EQ(prompter.messages(),
        QStringList {u"列表的行数超过 %1 行，报表中只有前 %1 行。"_s.arg(reportRowLimit)});
    EXPECT_EQ(caption, u"预览 - 当前客户统计列表"_s);
    ASSERT_EQ(prompter.shown().size(), 2);
    EXPECT_EQ(prompter.shown().last().what, u"dialog"_s);
}

// engineName gives each instance its name.
INSTANTIATE_TEST_SUITE_P(Engines, ReportPreviewTest, ::testing::Values(TestEngine::Sqlite), engineName);
