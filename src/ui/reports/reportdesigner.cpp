/*
 * Lays out the designer as three columns (palette, source editor with its error line, page view)
 * over a row of buttons, and keeps the preview in step with the editor. Each edit restarts a
 * single-shot timer whose timeout renders the source with the window's inputs. A success replaces
 * the shown document and retunes the delay to how long the layout took; a failure shows the reason
 * and marks its line. m_savedSource holds the text last loaded or saved, and isModified compares
 * the editor with it for saving, restoring and closing.
 */
#include "ui/reports/reportdesigner.h"

#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "ui/reports/reportpageview.h"
#include "ui/reports/reportpreview.h"
#include "ui/reports/reportwindows.h"
#include "ui/reports/templateeditor.h"
#include "ui/reports/templatepalette.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The preview is back within this of the last key when the report lays out quickly enough; one
// that takes longer (a template without the row by row layout of long lists) waits as long as its
// last layout took, so that typing is not held up at every short pause.
constexpr int refreshGoalMs = 300;
constexpr int longestRefreshDelayMs = 2000;

// The renderer's message names the line as "模板第 N 行："; under the editor it reads "第 N 行：".
QString errorText(const ReportError& error)
{
    if (error.line <= 0)
        return error.message;
    static const QRegularExpression linePrefix(u"^模板第 \\d+ 行："_s);
    QString reason = error.message;
    reason.remove(linePrefix);
    return u"第 "_s + QString::number(error.line) + u" 行："_s + reason;
}

// Fills the source; a source too large to be saved is not rendered either.
bool renderSource(
    const QString& source, const ReportInputs& inputs, RenderedReport& rendered, ReportError& error)
{
    if (source.size() > maxTemplateBytes || source.toUtf8().size() > maxTemplateBytes) {
        error.line = 0;
        error.message = u"模板超过 %1 KB，无法预览，也不能保存。"_s.arg(maxTemplateBytes / 1024);
        return false;
    }
    return renderReport(source, inputs, rendered, &error);
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

ReportDesigner::ReportDesigner(
    Database& database, const QString& templateName, const ReportInputs& inputs, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_templateName(templateName)
    , m_inputs(inputs)
    , m_home(homeFolder())
{
    // A known name is replaced by the one the template list holds, which then names the file and
    // the preview. An unknown one is kept as given and also stands in for the title.
    const ReportTemplateInfo* info = findReportTemplate(templateName);
    if (info)
        m_templateName = info->name;
    setObjectName(u"ReportDesigner"_s);
    setWindowTitle(
        u"报表设计 - "_s + (info ? info->title : templateName) + u" ("_s + m_templateName + u")"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);
    resize(1280, 800);

    // The editor's textChanged is wired to the timer in buildWindow. loadTemplate comes last
    // because it fills the editor and lays the preview out at once.
    buildWindow();
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshDelayMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &ReportDesigner::refreshPreview);
    loadTemplate();
}

ReportDesigner::~ReportDesigner() = default;

void ReportDesigner::buildWindow()
{
    const ReportTemplateInfo* info = findReportTemplate(m_templateName);
    m_palette = new TemplatePalette(m_inputs, info ? info->mainDataset : u"frxDM"_s, this);
    m_palette->setObjectName(u"palette"_s);
    m_palette->setToolTip(u"双击或按 Enter 把标签插入到编辑框的光标处"_s);
    connect(m_palette, &TemplatePalette::snippetChosen, this, &ReportDesigner::insertSnippet);

    m_editor = new TemplateEditor(this);
    m_editor->setObjectName(u"edtSource"_s);
    // Every edit restarts the single-shot timer, so layout waits until the keys pause for the
    // interval.
    connect(m_editor, &QPlainTextEdit::textChanged, &m_refreshTimer, qOverload<>(&QTimer::start));

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(u"lblError"_s);
    m_errorLabel->setStyleSheet(u"color: #c00000;"_s);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->hide();

    m_pageView = new ReportPageView(this);
    m_pageView->setObjectName(u"pageView"_s);
    m_pagesLabel = headingLabel(u"预览"_s, this);

    auto column = [this](QLabel* heading, QWidget* main, QWidget* below = nullptr) {
        auto* box = new QWidget(this);
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(heading);
        layout->addWidget(main, 1);
        if (below)
            layout->addWidget(below);
        // The buddy lets the heading's mnemonic (&D, &T) move focus to the widget under it.
        heading->setBuddy(main);
        return box;
    };
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(column(headingLabel(u"数据与标签(&D)"_s, this), m_palette));
    splitter->addWidget(column(headingLabel(u"模板(&T)"_s, this), m_editor, m_errorLabel));
    splitter->addWidget(column(m_pagesLabel, m_pageView));
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 5);
    splitter->setStretchFactor(2, 5);
    splitter->setSizes({260, 510, 510});
    splitter->setChildrenCollapsible(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addWidget(buildButtons());

    setTabOrder(m_palette, m_editor);
    setTabOrder(m_editor, m_pageView);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &ReportDesigner::save);
}

QWidget* ReportDesigner::buildButtons()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    m_statusLabel = new QLabel(bar);
    m_statusLabel->setObjectName(u"lblStatus"_s);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_statusLabel, 1);
    auto addButton = [&](const QString& name, const QString& caption, auto slot) {
        auto* button = new QPushButton(caption, bar);
        button->setObjectName(name);
        // Enter belongs to the palette (insert) and the editor (new line), never to a button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    addButton(u"btnSave"_s, u"保存"_s, &ReportDesigner::save)->setToolTip(u"Ctrl+S"_s);
    addButton(u"btnRestore"_s, u"恢复默认"_s, &ReportDesigner::restoreDefault);
    addButton(u"btnPreview"_s, u"预览"_s, &ReportDesigner::showPreview);
    addButton(u"btnClose"_s, u"关闭"_s, &ReportDesigner::reject);
    return bar;
}

void ReportDesigner::loadTemplate()
{
    LoadedTemplate loaded = loadReportTemplate(m_home, m_templateName);
    if (!loaded.problem.isEmpty()) {
        // A file that cannot be used stays where it is until the operator saves over it.
        m_database.prompter().showMessage(loaded.problem, MessKind::Warning);
        loaded.source = builtInTemplate(m_templateName);
        loaded.fromFile = false;
    }
    showSource(loaded.source, loaded.fromFile);
}

void ReportDesigner::showSource(const QString& source, bool fromFile)
{
    // Set before the text so isModified is false right after a load. setPlainText fires
    // textChanged and starts the timer, so the timer is stopped and the preview laid out directly.
    m_savedSource = source;
    m_editor->setPlainText(source);
    m_refreshTimer.stop();
    const QString path = QDir::toNativeSeparators(reportTemplatePath(m_home, m_templateName));
    m_statusLabel->setText(
        fromFile ? u"模板文件：%1"_s.arg(path) : u"内置默认模板，保存后写入 %1"_s.arg(path));
    refreshPreview();
}

QString ReportDesigner::source() const
{
    return m_editor->toPlainText();
}

bool ReportDesigner::isModified() const
{
    return source() != m_savedSource;
}

void ReportDesigner::refreshPreview()
{
    // A direct call cancels any pending timeout, so the same text is not laid out twice.
    m_refreshTimer.stop();
    QElapsedTimer took;
    took.start();
    RenderedReport rendered;
    ReportError error;
    if (!renderSource(source(), m_inputs, rendered, error)) {
        // On failure the page view keeps the last good document and the heading its page count;
        // only the error text and the marked line change.
        showError(errorText(error), error.line);
        return;
    }
    showError(QString(), 0);
    m_pageView->setDocument(std::make_shared<const ReportDocument>(rendered));
    const int tookMs = int(took.elapsed());
    // With refreshDelayMs at 120, a layout of up to 180 ms keeps 120 (within the 300 ms goal). A
    // 500 ms layout sets the next wait to 500, and 3000 ms is capped at 2000.
    m_refreshTimer.setInterval(tookMs + refreshDelayMs <= refreshGoalMs
            ? refreshDelayMs
            : qBound(refreshDelayMs, tookMs, longestRefreshDelayMs));
    const int pages = m_pageView->pageCount();
    // When the inputs were cut to reportRowLimit rows the heading says so, since the page count
    // covers only those rows.
    m_pagesLabel->setText(m_inputs.truncated()
            ? u"预览（共 %1 页，数据只取了前 %2 行）"_s.arg(pages).arg(reportRowLimit)
            : u"预览（共 %1 页）"_s.arg(pages));
}

void ReportDesigner::showError(const QString& text, int line)
{
    m_errorLabel->setText(text);
    m_errorLabel->setVisible(!text.isEmpty());
    m_editor->markLine(line);
}

void ReportDesigner::insertSnippet(const TemplateSnippet& chosen)
{
    QTextCursor cursor = m_editor->textCursor();
    // A dataset field gets its tag from fieldTag, which is given the whole source and the insert
    // position, so the tag can depend on the text around it.
    const TemplateSnippet snippet = chosen.fieldOf.isEmpty()
        ? chosen
        : fieldTag(source(), cursor.selectionStart(), chosen.fieldOf, chosen.field);
    // Taken before insertText replaces the selection, so cursorAt and selectLength count from the
    // snippet's start. Inserted at 40 with cursorAt 1 and selectLength 3, characters 41–43 end up
    // selected.
    const int start = cursor.selectionStart();
    cursor.insertText(snippet.text);
    if (snippet.cursorAt >= 0) {
        cursor.setPosition(start + snippet.cursorAt);
        if (snippet.selectLength > 0)
            cursor.setPosition(start + snippet.cursorAt + snippet.selectLength, QTextCursor::KeepAnchor);
    }
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool ReportDesigner::save()
{
    QString why;
    const QString text = source();
    // On failure m_savedSource stays as it was, so the source still counts as modified and leaving
    // asks again.
    if (!saveReportTemplate(m_home, m_templateName, text, &why)) {
        m_database.prompter().showMessage(why, MessKind::Error);
        return false;
    }
    m_savedSource = text;
    m_statusLabel->setText(
        u"已保存到 %1"_s.arg(QDir::toNativeSeparators(reportTemplatePath(m_home, m_templateName))));
    return true;
}

void ReportDesigner::restoreDefault()
{
    // Any answer but 1 leaves the file and the editor untouched.
    if (m_database.prompter().showMessage(
            u"确定要恢复默认的报表模板吗？当前模板的修改将丢失。"_s, MessKind::RiskyQuestion)
        != 1)
        return;
    QString why;
    if (!restoreDefaultTemplate(m_home, m_templateName, &why)) {
        m_database.prompter().showMessage(why, MessKind::Error);
        return;
    }
    // Reloading reads the restored file back and resets m_savedSource, so the dropped edits do not
    // count as changes.
    loadTemplate();
}

void ReportDesigner::showPreview()
{
    RenderedReport rendered;
    ReportError error;
    // Rendered afresh from the editor, so the preview shows the current text even while a live
    // refresh is pending. An error goes both under the editor and into a message.
    if (!renderSource(source(), m_inputs, rendered, error)) {
        showError(errorText(error), error.line);
        m_database.prompter().showMessage(errorText(error), MessKind::Warning);
        return;
    }
    ReportPreview preview(m_database, m_templateName, std::make_unique<ReportDocument>(rendered), this);
    m_database.prompter().execDialog(preview);
}

bool ReportDesigner::confirmLeaving()
{
    if (!isModified())
        return true;
    // Answer 1 saves and leaves only if the save succeeded, 2 leaves without saving, and any other
    // answer keeps the window open.
    switch (m_database.prompter().questionWithCancel(u"模板已修改，是否保存？"_s)) {
    case 1:
        return save();
    case 2:
        return true;
    default:
        return false;
    }
}

void ReportDesigner::reject()
{
    if (confirmLeaving())
        QDialog::reject();
}

void showReportDesigner(
    Database& database, const QString& templateName, const ReportInputs& inputs, QWidget* parent)
{
    // An unknown name is reported and opens nothing; otherwise the designer runs through the
    // prompter's execDialog and is destroyed when it returns.
    if (!findReportTemplate(templateName)) {
        database.prompter().showMessage(u"没有名为“%1”的报表模板。"_s.arg(templateName), MessKind::Warning);
        return;
    }
    ReportDesigner designer(database, templateName, inputs, parent);
    database.prompter().execDialog(designer);
}
