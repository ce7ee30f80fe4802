/*
 * Shows a rendered ReportDocument in a ReportPageView inside a dialog whose toolbar prints, sets
 * up the page, zooms, pages and exports. The dialog and the view share the document through a
 * shared_ptr. Page set-up changes the document's page layout and then hands the same document back
 * to the view, which rebuilds its scroll ranges and returns to page 1. One QPrinter lives as long
 * as the dialog, so its settings carry from one print to the next, and its page layout is reset
 * from the document before each print or set-up dialog. showReportPreview is the entry point: it
 * loads and renders the template, fills in missing inputs, warns about truncation and runs the
 * dialog modally.
 */
#include "ui/reports/reportpreview.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "reports/reportdocument.h"
#include "reports/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "ui/reports/pagesetupdialog.h"
#include "ui/reports/reportpageview.h"
#include "ui/reports/reportwindows.h"
#include "ui/shared/icons.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Each zoom-in multiplies the scale by this factor and each zoom-out divides by it; two zoom-ins
// from 1.0 give 1.5625.
constexpr qreal zoomStep = 1.25;
// The resolution ReportDocument lays its pages out at.
constexpr qreal documentDpi = 96;

// One export menu entry: its format, the action's object name, the menu text and the file dialog
// filter.
struct ExportChoice {
    ReportExportFormat format;
    const char16_t* objectName;
    const char16_t* text;
    const char16_t* filter;
};

const QList<ExportChoice>& exportChoices()
{
    // The function-local static is built once, on the first call.
    static const QList<ExportChoice> choices {
        {ReportExportFormat::Pdf, u"actExportPdf", u"PDF 文件", u"PDF 文件 (*.pdf)"},
        {ReportExportFormat::Html, u"actExportHtml", u"HTML 网页", u"HTML 网页 (*.html *.htm)"},
        {ReportExportFormat::Odt, u"actExportOdt", u"ODT 文档", u"ODT 文档 (*.odt)"},
        {ReportExportFormat::Xlsx, u"actExportXlsx", u"Excel 工作簿", u"Excel 工作簿 (*.xlsx)"},
        {ReportExportFormat::Csv, u"actExportCsv", u"CSV 文件（分号分隔）", u"CSV 文件 (*.csv)"},
        {ReportExportFormat::Png, u"actExportPng", u"PNG 图片（每页一张）", u"PNG 图片 (*.png)"},
        {ReportExportFormat::Text, u"actExportText", u"纯文本", u"文本文件 (*.txt)"},
    };
    return choices;
}

const ExportChoice& exportChoice(ReportExportFormat format)
{
    for (const ExportChoice& choice : exportChoices()) {
        if (choice.format == format)
            return choice;
    }
    // A format missing from the list falls back to the first entry, so callers always get a
    // reference.
    return exportChoices().first();
}

QString fileNamePart(const QString& title)
{
    QString name = title;
    for (QChar& c : name) {
        // Control characters and characters not allowed in Windows file names become underscores,
        // so "A/B" becomes "A_B".
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    name = name.trimmed();
    return name.isEmpty() ? u"报表"_s : name;
}

// Prints the pages the print dialog chose, on the document's paper. False when the printer could
// not be used.
bool printChosenPages(const ReportDocument& document, QPrinter& printer)
{
    // The whole document is printed unless the dialog chose a range. For example, a 5-page
    // document with range 3–9 prints pages 3–5.
    int from = 1;
    int to = document.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(from, printer.fromPage());
        to = qMin(to, printer.toPage());
    }
    // An empty range means nothing needs printing, which still counts as success.
    if (from > to)
        return true;
    // The layout is set before the painter opens the printer, so the first page already uses the
    // document's paper.
    printer.setPageLayout(document.pageLayout());
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    // Pages are drawn in 96-dpi units, so the scale maps them to printer dots; at 1200 dpi the
    // factor is 12.5.
    const qreal scale = printer.logicalDpiX() / documentDpi;
    for (int page = from; page <= to; ++page) {
        // The painter begins on the first page, so newPage is only called before each later one.
        if (page > from && !printer.newPage())
            return false;
        painter.save();
        painter.scale(scale, scale);
        // paintPage counts pages from 0 while the range counts from 1.
        document.paintPage(painter, page - 1);
        painter.restore();
    }
    // A failure to finish the print job is reported as well.
    return painter.end();
}

} // namespace

// The document arrives as a unique_ptr and is kept as a shared_ptr so the page view can hold it
// too.
ReportPreview::ReportPreview(Database& database, const QString& templateName,
    std::unique_ptr<ReportDocument> document, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_templateName(templateName)
    , m_document(std::move(document))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // A template the program does not know uses its own name as the title.
    const ReportTemplateInfo* info = findReportTemplate(templateName);
    m_title = info ? info->title : templateName;
    setObjectName(u"ReportPreview"_s);
    setWindowTitle(u"预览 - "_s % m_title);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(960, 760);

    // The printer starts on the report's own paper, so the first print dialog matches the preview.
    m_printer->setPageLayout(m_document->pageLayout());
    m_printer->setDocName(m_title);
    // The pages in sight are painted as they come into view: a list of hundreds of pages opens
    // as quickly as one page.
    m_view = new ReportPageView(this);
    m_view->setObjectName(u"previewView"_s);
    m_view->setDocument(m_document);
    // The connection is made after setDocument, so pagesChanged below must fill the page label the
    // first time.
    connect(m_view, &ReportPageView::currentPageChanged, this, &ReportPreview::pagesChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(m_view, 1);

    m_view->fitToWidth();
    pagesChanged();
    m_view->setFocus();
}

ReportPreview::~ReportPreview() = default;

QToolBar* ReportPreview::buildToolbar()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"previewToolbar"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Creates an action with its shortcuts and slot, adds it to the toolbar, and gives the
    // resulting tool button the action's object name so either can be found by name.
    auto tool = [&](const QString& name, const QString& text, const QString& icon,
                    const QList<QKeySequence>& keys, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        if (!icon.isEmpty())
            a->setIcon(commandIcon(icon));
        a->setShortcuts(keys);
        connect(a, &QAction::triggered, this, slot);
        toolbar->addAction(a);
        toolbar->widgetForAction(a)->setObjectName(name);
        return a;
    };
    tool(u"actPrint"_s, u"打印"_s, u"print"_s, {QKeySequence(Qt::CTRL | Qt::Key_P)},
        [this] { printDocument(); });
    tool(u"actPageSetup"_s, u"页面设置"_s, u"setup"_s, {}, [this] { setUpPage(); });
    toolbar->addSeparator();
    // Ctrl+= is accepted as well as Ctrl++, because on many keyboards the plus sign needs Shift.
    tool(u"actZoomIn"_s, u"放大"_s, {},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        [this] { m_view->zoomIn(zoomStep); });
    tool(u"actZoomOut"_s, u"缩小"_s, {}, {QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        [this] { m_view->zoomOut(zoomStep); });
    tool(u"actFitWidth"_s, u"适合宽度"_s, {}, {}, [this] { m_view->fitToWidth(); });
    tool(u"actFitPage"_s, u"整页"_s, {}, {}, [this] { m_view->fitInView(); });
    toolbar->addSeparator();
    m_first
        = tool(u"actFirst"_s, u"首页"_s, u"first"_s, {QKeySequence(Qt::Key_Home)}, [this] { goToPage(1); });
    // goToPage clamps the result, so pressing Prior on page 1 stays on page 1.
    m_prior = tool(u"actPrior"_s, u"上页"_s, u"prior"_s, {QKeySequence(Qt::Key_PageUp)},
        [this] { goToPage(currentPage() - 1); });
    m_pageLabel = new QLabel(toolbar);
    m_pageLabel->setObjectName(u"lblPage"_s);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    toolbar->addWidget(m_pageLabel);
    m_next = tool(u"actNext"_s, u"下页"_s, u"next"_s, {QKeySequence(Qt::Key_PageDown)},
        [this] { goToPage(currentPage() + 1); });
    m_last = tool(u"actLast"_s, u"末页"_s, u"last"_s, {QKeySequence(Qt::Key_End)},
        [this] { goToPage(m_view->pageCount()); });
    toolbar->addSeparator();

    auto* exportMenu = new QMenu(this);
    exportMenu->setObjectName(u"exportMenu"_s);
    for (const ExportChoice& choice : exportChoices()) {
        QAction* a = exportMenu->addAction(QString::fromUtf16(choice.text));
        a->setObjectName(QString::fromUtf16(choice.objectName));
        const ReportExportFormat format = choice.format;
        // The format is captured by value, so each menu action exports its own format.
        connect(a, &QAction::triggered, this, [this, format] { exportDocument(format); });
    }
    auto* exportButton = new QToolButton(toolbar);
    exportButton->setObjectName(u"btnExport"_s);
    exportButton->setText(u"导出"_s);
    exportButton->setIcon(commandIcon(u"export"_s));
    exportButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // InstantPopup opens the menu as soon as the button is clicked, without a separate arrow.
    exportButton->setPopupMode(QToolButton::InstantPopup);
    exportButton->setMenu(exportMenu);
    toolbar->addWidget(exportButton);
    toolbar->addSeparator();
    tool(u"actClose"_s, u"关闭"_s, u"exit"_s, {}, [this] { reject(); });
    return toolbar;
}

int ReportPreview::currentPage() const
{
    return m_view->currentPage();
}

void ReportPreview::goToPage(int page)
{
    const int pages = m_view->pageCount();
    if (pages < 1)
        return;
    m_view->setCurrentPage(qBound(1, page, pages));
    // This refreshes the label and buttons even when the page did not change and no signal was
    // emitted.
    pagesChanged();
}

void ReportPreview::pagesChanged()
{
    const int pages = m_view->pageCount();
    // For example, on page 5 of 5 the label reads page 5 of 5, Next and Last are disabled, and
    // First and Prior stay enabled; without pages all four are disabled.
    const int page = pages > 0 ? qBound(1, m_view->currentPage(), pages) : 0;
    m_pageLabel->setText(u"第 %1 页 / 共 %2 页"_s.arg(page).arg(pages));
    m_first->setEnabled(page > 1);
    m_prior->setEnabled(page > 1);
    m_next->setEnabled(page < pages);
    m_last->setEnabled(page < pages);
}

void ReportPreview::printDocument()
{
    m_printer->setPageLayout(m_document->pageLayout());
    // Any range left over from the previous print is cleared, so each print dialog opens on all
    // pages.
    m_printer->setFromTo(0, 0);
    m_printer->setPrintRange(QPrinter::AllPages);
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setWindowTitle(u"打印"_s);
    // The dialog only accepts page numbers that exist in the document.
    dialog.setMinMax(1, m_document->pageCount());
    if (m_database.prompter().execDialog(dialog) != QDialog::Accepted)
        return;
    if (!printChosenPages(*m_document, *m_printer))
        m_database.prompter().showMessage(u"打印失败：无法使用所选的打印机。"_s, MessKind::Error);
}

void ReportPreview::setUpPage()
{
    m_printer->setPageLayout(m_document->pageLayout());
    QPageLayout chosen;
    // Native format means a real printer is selected; otherwise the program's own PageSetupDialog
    // edits the layout.
    if (m_printer->outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog dialog(m_printer.get(), this);
        dialog.setWindowTitle(u"页面设置"_s);
        if (m_database.prompter().execDialog(dialog) != QDialog::Accepted)
            return;
        chosen = m_printer->pageLayout();
    } else {
        // Qt's page set-up refuses to run without an installed printer; a report is still laid
        // out for its PDF and pictures then.
        PageSetupDialog dialog(m_document->pageLayout(), this);
        if (m_database.prompter().execDialog(dialog) != QDialog::Accepted)
            return;
        chosen = dialog.pageLayout();
        // The printer takes the chosen layout as well, so the next print uses it.
        m_printer->setPageLayout(chosen);
    }
    // The new layout can change the page count, so the view is given the document again, which
    // rebuilds its ranges and returns to page 1.
    m_document->setPageLayout(chosen);
    m_view->setDocument(m_document);
    pagesChanged();
}

QString ReportPreview::exportFolder() const
{
    // Exports go to an exports folder next to the ini file.
    return QFileInfo(m_database.ini().path()).absoluteDir().filePath(u"exports"_s);
}

void ReportPreview::exportDocument(ReportExportFormat format)
{
    Prompter& prompter = m_database.prompter();
    const ExportChoice& choice = exportChoice(format);
    const QString suffix = reportExportSuffix(format);
    const QString folder = exportFolder();
    // The folder the file dialog opens in; exported files hold customer data, so it is the operator's.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        makeOwnerOnly(folder);
    const QString proposed = QDir(folder).filePath(
        fileNamePart(m_title) % u'_' % m_database.clock().today().toString(u"yyyyMMdd"_s) % u'.' % suffix);
    QString path = prompter.saveFile(u"导出报表"_s, proposed, QString::fromUtf16(choice.filter));
    if (path.isEmpty())
        return;
    // The format's suffix is appended unless the chosen name already ends with it, in any letter
    // case; for HTML an .htm name is kept as well. For example, "list" for PDF gets the suffix
    // added.
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) != 0
        && !(format == ReportExportFormat::Html
            && QFileInfo(path).suffix().compare(u"htm"_s, Qt::CaseInsensitive) == 0))
        path += u'.' % suffix;

    QString why;
    QStringList written;
    // On failure exportReport fills why; on success written lists the files it created, one per
    // page for PNG.
    if (!exportReport(*m_document, format, path, &why, &written, m_title)) {
        prompter.showMessage(why, MessKind::Error);
        return;
    }
    // If no file was listed, the chosen path is shown instead.
    QString text = u"已导出到：\n"_s % QDir::toNativeSeparators(written.value(0, path));
    if (written.size() > 1)
        text += u"\n等 %1 个文件（每页一张图片）"_s.arg(written.size());
    // When the operator presses the extra button, the folder holding the file is opened.
    if (prompter.messageWithButton(text, MessKind::Information, u"打开所在文件夹"_s))
        prompter.openDocument(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void showReportPreview(
    Database& database, const QString& templateName, const ReportInputs& inputs, QWidget* parent)
{
    Prompter& prompter = database.prompter();
    const LoadedTemplate loaded = loadReportTemplate(homeFolder(), templateName);
    if (!loaded.problem.isEmpty()) {
        prompter.showMessage(loaded.problem, MessKind::Error);
        return;
    }
    // The company name and today come from the program when the window leaves them out.
    ReportInputs filled = inputs;
    if (filled.companyName.isEmpty())
        filled.companyName = database.login().companyName;
    if (!filled.today.isValid())
        filled.today = database.clock().today();
    RenderedReport rendered;
    ReportError error;
    if (!renderReport(loaded.source, filled, rendered, &error)) {
        // The template line is named only when the renderer reported one.
        const QString where = error.line > 0 ? u"第 %1 行："_s.arg(error.line) : QString();
        prompter.showMessage(
            u"报表模板 %1 有错误：\n"_s.arg(templateName) % where % error.message, MessKind::Error);
        return;
    }
    // The warning does not stop the preview; the report is shown with the rows it has.
    if (filled.truncated()) {
        prompter.showMessage(
            u"列表的行数超过 %1 行，报表中只有前 %1 行。"_s.arg(reportRowLimit), MessKind::Warning);
    }
    ReportPreview preview(database, templateName, std::make_unique<ReportDocument>(rendered), parent);
    prompter.execDialog(preview);
}
