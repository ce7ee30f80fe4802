/*
 * Tests the report designer dialog over a temporary home folder whose path goes into
 * QUIMBREL_HOME. A scripted prompter stands in for every message box and dialog. Tests write the
 * template file or leave it out, then open the designer through the fixture. They act through the
 * editor, palette and buttons, found by object name, and check the source, the status and error
 * labels, the preview text, the bytes on disk and what the prompter was asked. Preview refreshes
 * come after a pause, so checks on them poll with QTest::qWaitFor.
 */
#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "support/scriptedprompter.h"
#include "ui/reports/reportdesigner.h"
#include "ui/reports/reportpageview.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/templateeditor.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace
{

const QString templateName = u"frWXrecMan"_s;

// The designer over a temporary home folder, with the repair list's three rows as its data.
class ReportDesignerTest : public ::testing::Test
{
protected:
    // The old QUIMBREL_HOME is kept so TearDown can put it back. The database is built over ini,
    // prompter and clock, which are declared before it and so are destroyed after it.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        m_oldHome = qgetenv("QUIMBREL_HOME");
        qputenv("QUIMBREL_HOME", home.path().toUtf8());
        ini = std::make_unique<AppIni>(home.filePath(u"config.ini"_s));
        database = std::make_unique<Database>(*ini, prompter, clock);
        // frxDM's three F_money values sum to 120.5 + 80.0 + 10.0 = 210.50, the figure the typing
        // test waits for. companyName is what {{sCurKHname}} renders as in the preview.
        ReportDataset list;
        list.name = u"frxDM"_s;
        list.fields = {u"F_ID"_s, u"F_cltName"_s, u"F_money"_s};
        list.rows = {{1, u"上海客户"_s, 120.5}, {2, u"北京客户"_s, 80.0}, {3, u"广州客户"_s, 10.0}};
        inputs.datasets << list;
        inputs.companyName = u"远东设备"_s;
    }

    void TearDown() override
    {
        // The designer was constructed from *database, so it is destroyed while the database still
        // exists, and the database before the ini it was built over.
        designer.reset();
        database.reset();
        qputenv("QUIMBREL_HOME", m_oldHome);
    }

    QString templatePath() const { return reportTemplatePath(home.path(), templateName); }

    // The folder is made first because opening the file inside it fails otherwise. A failing
    // ASSERT here returns only from this helper, not from the calling test.
    void writeTemplate(const QByteArray& bytes)
    {
        ASSERT_TRUE(QDir().mkpath(reportTemplateFolder(home.path())));
        QFile file(templatePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray fileBytes(const QString& path) const
    {
        QFile file(path);
        // A file that cannot be opened reads as "<missing>". A missing file then fails byte
        // comparisons instead of matching an empty expectation.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Each call destroys any earlier designer and builds a fresh one, so a test can reopen to see
    // what was saved. Waiting for the window to become active lets focus and key clicks land on
    // it.
    ReportDesigner& open()
    {
        designer = std::make_unique<ReportDesigner>(*database, templateName, inputs);
        designer->show();
        designer->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(designer.get()));
        return *designer;
    }

    TemplateEditor* editor() { return designer->findChild<TemplateEditor*>(u"edtSource"_s); }
    ReportPageView* pageView() { return designer->findChild<ReportPageView*>(u"pageView"_s); }
    QLabel* label(const QString& name) { return designer->findChild<QLabel*>(name); }
    // Empty while the page view has no document, so a comparison fails rather than dereferencing
    // null.
    QString previewText() { return pageView()->document() ? pageView()->document()->plainText() : QString(); }
    // The built-in default filled from the inputs, as the preview should show it.
    QString defaultFilled() const
    {
        // Renders the built-in template through renderReport with the fixture's inputs, which is
        // what an unedited default should preview as. A failed render gives "<failed>", so it
        // never matches an empty preview.
        RenderedReport rendered;
        return renderReport(builtInTemplate(templateName), inputs, rendered)
            ? ReportDocument(rendered).plainText()
            : u"<failed>"_s;
    }

    // Declaration order is dependency order: home, ini, prompter and clock, then database, then
    // designer. Destruction runs in reverse.
    QTemporaryDir home;
    std::unique_ptr<AppIni> ini;
    ScriptedPrompter prompter;
    Clock clock;
    std::unique_ptr<Database> database;
    ReportInputs inputs;
    std::unique_ptr<ReportDesigner> designer;

private:
    QByteArray m_oldHome;
};

TEST_F(ReportDesignerTest, OpensTheFileOrTheBuiltInDefault)
{
    // No file: the default, and nothing written until 保存.
    open();
    // The title joins a display name with the template name in brackets.
    EXPECT_EQ(designer->windowTitle(), u"报表设计 - 维修记录列表 (frWXrecMan)"_s);
    EXPECT_EQ(designer->source(), builtInTemplate(templateName));
    EXPECT_EQ(label(u"lblStatus"_s)->text(),
        u"内置默认模板，保存后写入 "_s + QDir::toNativeSeparators(templatePath()));
    EXPECT_FALSE(designer->isModified());
    EXPECT_EQ(previewText(), defaultFilled());
    // Rejecting an unmodified designer must neither write the file nor raise any question.
    designer->reject();
    EXPECT_FALSE(QFile::exists(templatePath()));
    EXPECT_TRUE(prompter.shown().isEmpty());

    // The operator's file.
    writeTemplate("<p>{{sCurKHname}} 共 {{frxDM.count}} 条</p>");
    open();
    EXPECT_EQ(designer->source(), u"<p>{{sCurKHname}} 共 {{frxDM.count}} 条</p>"_s);
    EXPECT_TRUE(label(u"lblStatus"_s)->text().startsWith(u"模板文件："_s));
    // {{sCurKHname}} comes from companyName and {{frxDM.count}} from the three rows.
    EXPECT_EQ(previewText(), u"远东设备 共 3 条"_s);

    // A file that is not text: told, the default shown, the file left alone.
    const QByteArray binary("<p>\0\x01\xff</p>", 12);
    writeTemplate(binary);
    // Cleared so the size check counts only what this open showed.
    prompter.clear();
    open();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_TRUE(prompter.shown().at(0).text.contains(u"不是 UTF-8 文本文件"_s));
    EXPECT_EQ(designer->source(), builtInTemplate(templateName));
    EXPECT_TRUE(label(u"lblStatus"_s)->text().startsWith(u"内置默认模板"_s));
    designer->reject();
    EXPECT_EQ(fileBytes(templatePath()), binary);
}

TEST_F(ReportDesignerTest, TypingRefreshesThePreviewAfterAPause)
{
    writeTemplate("<p>{{frxDM.count}} 条</p>");
    open();
    ASSERT_EQ(previewText(), u"3 条"_s);
    // Focus and an end cursor make keyClicks append after the existing paragraph. Each keystroke
    // is a separate edit, and the preview follows only after the pause.
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), u"<p>sum {{frxDM.sum.F_money}}</p>"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewText().contains(u"sum 210.50"_s); }));
    EXPECT_TRUE(designer->isModified());
}

TEST_F(ReportDesignerTest, AnErrorShowsItsLineAndKeepsTheLastGoodPreview)
{
    // line is the one the editor marks for the error; 0 means no line is marked.
    struct Case {
        const char* what;
        QString source;
        QString error; // the start of the text under the editor
        int line;
    };
    QString nested;
    for (int i = 0; i < 70; ++i)
        nested += u"{{#frxDM.rows}}\n"_s;
    const Case cases[] = {
        {"unclosed section", u"<p>a</p>\n<p>\n{{#frxDM.rows}}{{F_cltName}}\n</p>"_s, u"第 3 行："_s, 3},
        {"unopened section", u"<p>a</p>\n{{/frxDM.rows}}"_s, u"第 2 行："_s, 2},
        {"unclosed tag", u"<p>a</p>\n\n<p>{{F_cltName</p>"_s, u"第 3 行："_s, 3},
        {"70 nested sections", nested, u"第 65 行：区段嵌套超过"_s, 65},
        {"2 MB", QString(2 * 1024 * 1024, u'x'), u"模板超过 1024 KB"_s, 0},
    };
    writeTemplate("<p>{{frxDM.count}} 条</p>");
    open();
    // The document object shown before any fault. Pointer equality later shows that a fault leaves
    // this same object in the view rather than an empty render.
    const ReportDocument* good = pageView()->document();
    ASSERT_NE(good, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // selectAll followed by insertPlainText replaces the whole source as one edit.
        editor()->selectAll();
        editor()->insertPlainText(c.source);
        // The error label becomes visible only after the delayed refresh has parsed the new
        // source.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label(u"lblError"_s)->isVisibleTo(designer.get()); }));
        EXPECT_TRUE(label(u"lblError"_s)->text().startsWith(c.error))
            << label(u"lblError"_s)->text().toStdString();
        EXPECT_EQ(editor()->markedLine(), c.line);
        EXPECT_EQ(pageView()->document(), good);
        EXPECT_EQ(previewText(), u"3 条"_s);

        // Mended: the message and the mark go, the preview follows the source again.
        editor()->selectAll();
        editor()->insertPlainText(u"<p>{{frxDM.count}} 条</p>"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !label(u"lblError"_s)->isVisibleTo(designer.get()); }));
        EXPECT_EQ(editor()->markedLine(), 0);
        // After the mend the view holds a new document, which becomes the reference for the next
        // case.
        good = pageView()->document();
    }

    // A stray "}}" is text, not a fault.
    editor()->selectAll();
    editor()->insertPlainText(u"<p>a }} b</p>"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewText() == u"a }} b"_s; }));
    EXPECT_FALSE(label(u"lblError"_s)->isVisibleTo(designer.get()));
}

TEST_F(ReportDesignerTest, PaletteInsertsAFieldAtTheEditorsCursor)
{
    writeTemplate("<table>{{#frxDM.rows}}\n<tr></tr>\n{{/frxDM.rows}}</table>\n");
    open();
    auto* palette = designer->findChild<QTreeWidget*>(u"palette"_s);
    ASSERT_NE(palette, nullptr);
    QTreeWidgetItem* dataset = palette->findItems(u"frxDM"_s, Qt::MatchExactly).value(0);
    ASSERT_NE(dataset, nullptr);
    QTreeWidgetItem* field = nullptr;
    for (int i = 0; i < dataset->childCount(); ++i) {
        if (dataset->child(i)->text(0) == u"F_cltName"_s)
            field = dataset->child(i);
    }
    ASSERT_NE(field, nullptr);

    // Inside the dataset's rows, by Enter: the bare field.
    QTextCursor cursor(editor()->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 4);
    editor()->setTextCursor(cursor);
    palette->setCurrentItem(field);
    palette->setFocus();
    // Return is taken by the palette and inserts there. Checking that the designer is still
    // visible shows the key did not reach a default button.
    QTest::keyClick(palette, Qt::Key_Return);
    EXPECT_EQ(
        designer->source(), u"<table>{{#frxDM.rows}}\n<tr>{{F_cltName}}</tr>\n{{/frxDM.rows}}</table>\n"_s);
    EXPECT_TRUE(designer->isVisible()); // Enter pressed no button

    // Outside any of its sections, by double-click: inside the current row's section.
    editor()->moveCursor(QTextCursor::End);
    palette->scrollToItem(field);
    const QRect rect = palette->visualItemRect(field);
    // A widget's double-click arrives after the press of its first click.
    QTest::mouseClick(palette->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(palette->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(designer->source().endsWith(u"</table>\n{{#frxDM.current}}{{F_cltName}}{{/frxDM.current}}"_s))
        << designer->source().toStdString();
    // The preview ends with the client name of row 1, the current row here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return previewText().endsWith(u"上海客户"_s); }))
        << previewText().toStdString();
}

TEST_F(ReportDesignerTest, SavesAtomicallyAndAFailedSaveKeepsTheOldFileAndSaysWhy)
{
    // No file exists, so the built-in default opens; Ctrl+S then writes it with the typed
    // paragraph appended.
    open();
    editor()->setFocus();
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), u"<p>changed</p>"_s);
    QTest::keyClick(editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(QString::fromUtf8(fileBytes(templatePath())), designer->source());
    EXPECT_FALSE(designer->isModified());
    // The folder holds only the template afterwards, so the save leaves no other file beside it.
    EXPECT_EQ(QDir(reportTemplateFolder(home.path())).entryList(QDir::Files),
        QStringList {templateName + u".html"_s});
    EXPECT_TRUE(prompter.shown().isEmpty());

    // The folder Qr cannot be made: a file of that name stands there and stays as it was.
    designer.reset();
    ASSERT_TRUE(QDir(reportTemplateFolder(home.path())).removeRecursively());
    QFile blocker(reportTemplateFolder(home.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("old");
    blocker.close();
    open();
    editor()->moveCursor(QTextCursor::End);
    editor()->insertPlainText(u"<p>新</p>"_s);
    // btnSave goes the same way as Ctrl+S. The failure reaches the prompter as one Error message,
    // and the edit stays modified and unsaved.
    designer->findChild<QPushButton*>(u"btnSave"_s)->click();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().at(0).kind, int(MessKind::Error));
    EXPECT_TRUE(prompter.shown().at(0).text.startsWith(u"报表模板没有保存"_s))
        << prompter.shown().at(0).text.toStdString();
    EXPECT_EQ(fileBytes(reportTemplateFolder(home.path())), QByteArray("old"));
    EXPECT_TRUE(designer->isModified());
    EXPECT_TRUE(designer->source().endsWith(u"<p>新</p>"_s));
}

TEST_F(ReportDesignerTest, RestoresTheDefaultOnlyAfterTheQuestion)
{
    writeTemplate("<p>我的模板</p>");
    open();
    auto* restore = designer->findChild<QPushButton*>(u"btnRestore"_s);
    // answerNo scripts the reply to the next question; with it, both the file and the source must
    // stay as they were.
    prompter.answerNo();
    restore->click();
    ASSERT_EQ(prompter.shown().size(), 1);
    EXPECT_EQ(prompter.shown().at(0).text, u"确定要恢复默认的报表模板吗？当前模板的修改将丢失。"_s);
    EXPECT_EQ(prompter.shown().at(0).kind, int(MessKind::RiskyQuestion));
    EXPECT_EQ(fileBytes(templatePath()), QByteArray("<p>我的模板</p>"));
    EXPECT_EQ(designer->source(), u"<p>我的模板</p>"_s);

    // With yes, the default is written to the file at once and the designer counts as unmodified.
    prompter.answerYes();
    restore->click();
    EXPECT_EQ(QString::fromUtf8(fileBytes(templatePath())), builtInTemplate(templateName));
    EXPECT_EQ(designer->source(), builtInTemplate(templateName));
    EXPECT_FALSE(designer->isModified());
    EXPECT_EQ(previewText(), defaultFilled());
}

TEST_F(ReportDesignerTest, PreviewShowsTheSourceAsItStandsUnsaved)
{
    writeTemplate("<p>旧</p>");
    open();
    editor()->selectAll();
    editor()->insertPlainText(u"<p>{{sCurKHname}} {{frxDM.count}}</p>"_s);
    QString shown;
    // The preview opens as a dialog through the prompter. The callback reads its document text and
    // returns 0 as the result instead of running it.
    prompter.answerDialog([&](QDialog& dialog) {
        auto* preview = qobject_cast<ReportPreview*>(&dialog);
        shown = preview ? preview->document().plainText() : u"<not a preview>"_s;
        return 0;
    });
    designer->findChild<QPushButton*>(u"btnPreview"_s)->click();
    EXPECT_EQ(shown, u"远东设备 3"_s);
    // The preview rendered the unsaved editor text, while the file keeps its old bytes.
    EXPECT_EQ(fileBytes(templatePath()), QByteArray("<p>旧</p>"));
}

TEST_F(ReportDesignerTest, ClosingWithUnsavedChangesAsks)
{
    // Cancel keeps the designer open and the file unchanged. No closes without saving, and Yes
    // saves the appended text and then closes.
    enum Answer { Cancel, No, Yes };
    struct Case {
        Answer answer;
        bool closed;
        QByteArray file;
    };
    const Case cases[] = {
        {Cancel, false, "<p>旧</p>"},
        {No, true, "<p>旧</p>"},
        {Yes, true, "<p>旧</p><p>new</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Each pass rewrites the file and opens a fresh designer, so no case sees an earlier
        // case's save.
        writeTemplate("<p>旧</p>");
        open();
        editor()->setFocus();
        editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor(), u"<p>new</p>"_s);
        prompter.clear();
        // Only the reply to the next question is scripted; clear first drops what earlier passes
        // showed.
        c.answer == Yes      ? prompter.answerYes()
            : c.answer == No ? prompter.answerNo()
                             : prompter.answerCancel();
        // Escape in the editor becomes a close request, which raises the yes/no/cancel question.
        QTest::keyClick(editor(), Qt::Key_Escape);
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown().at(0).what, u"yesnocancel"_s);
        EXPECT_EQ(prompter.shown().at(0).text, u"模板已修改，是否保存？"_s);
        EXPECT_EQ(designer->isVisible(), !c.closed);
        EXPECT_EQ(fileBytes(templatePath()), c.file);
    }

    // Unchanged: closes without asking.
    open();
    prompter.clear();
    designer->findChild<QPushButton*>(u"btnClose"_s)->click();
    EXPECT_FALSE(designer->isVisible());
    EXPECT_TRUE(prompter.shown().isEmpty());
}

} // namespace
