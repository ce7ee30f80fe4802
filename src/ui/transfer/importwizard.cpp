/*
 * Runs the customer import as a tab widget whose tabs are shown one at a time, moved through by
 * goForward and goBack with m_step. Step 0 opens the workbook and reads its first sheet into
 * m_sheet, which the sheet model shows in place; step 1 proposes a mapping from the sheet's
 * titles; step 2 builds an ImportPlan from the sheet and the edited mapping, hands it to the
 * preview page and drops the sheet's cells; step 3 writes the plan. Long reads, checks and writes
 * run through withProgress, which pumps events and lets 取消 stop them.
 */
#include "ui/transfer/importwizard.h"

#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "ui/shared/forms.h"
#include "ui/transfer/importmappingmodel.h"
#include "ui/transfer/importpreviewmodel.h"
#include "ui/transfer/importpreviewpage.h"
#include "ui/transfer/importsample.h"
#include "ui/transfer/importsheetmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringBuilder>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Shown when the path is empty, is not a file, or opens without a usable sheet.
const QString noSourceFile = u"请选择要导入的excel源文件！"_s;

QLabel* noteLines(const QStringList& lines, QWidget* parent)
{
    auto* label = new QLabel(lines.join(u'\n'), parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Tab key navigation is off so Tab leaves the grid; rows are one text line plus 6 pixels high,
// which holds because word wrap is off.
QTableView* sheetTable(const QString& name, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->horizontalHeader()->setDefaultSectionSize(75);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setWordWrap(false);
    grid->setTabKeyNavigation(false);
    return grid;
}

} // namespace

// m_sheetModel reads m_sheet in place, so each change to m_sheet below is followed by
// m_sheetModel->reset().
ImportWizard::ImportWizard(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_sheetModel(new ImportSheetModel(m_sheet, this))
    , m_mappingModel(new ImportMappingModel(this))
{
    setObjectName(u"FrmExcelImport"_s);
    setWindowTitle(u"Excel 数据导入"_s);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(u"PageControl1"_s);
    PageControl1->addTab(createSourcePage(), u"数据准备"_s);
    PageControl1->addTab(createSheetPage(), u"源文件"_s);
    PageControl1->addTab(createMappingPage(), u"对应字段"_s);
    // The preview page is the fourth tab; its grid DBGridEh3 takes the focus on step 3.
    previewPage = new ImportPreviewPage(database, PageControl1);
    previewPage->setObjectName(u"TabSheet4"_s);
    PageControl1->addTab(previewPage, u"结果预览"_s);

    Button3 = new QPushButton(u"上一步"_s, this);
    Button3->setObjectName(u"Button3"_s);
    Button4 = new QPushButton(u"下一步"_s, this);
    Button4->setObjectName(u"Button4"_s);
    Button5 = new QPushButton(u"取  消"_s, this);
    Button5->setObjectName(u"Button5"_s);
    // The wizard is worked by keyboard too: Alt+B back, Alt+N on (and 完成 on the last page), Esc
    // cancels; Tab leaves the grids, whose cells the arrows move between.
    Button3->setShortcut(QKeySequence(Qt::ALT | Qt::Key_B));
    Button3->setToolTip(u"Alt+B"_s);
    Button4->setShortcut(QKeySequence(Qt::ALT | Qt::Key_N));
    Button4->setToolTip(u"Alt+N"_s);
    Button5->setToolTip(u"Esc"_s);
    connect(Button3, &QPushButton::clicked, this, &ImportWizard::goBack);
    connect(Button4, &QPushButton::clicked, this, &ImportWizard::goForward);
    // Cancel goes through the overridden reject, so edits in the preview are asked about before
    // the dialog closes; Esc reaches the same reject through QDialog.
    connect(Button5, &QPushButton::clicked, this, &ImportWizard::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(900, 640);
    applyImeToControls(this, QString());
    // Hides every tab but the first and puts the focus in the source file field.
    showStep(0);
}

ImportWizard::~ImportWizard()
{
    // The preview shows the plan: it lets go of it before the plan goes.
    previewPage->setPlan(nullptr);
}

QWidget* ImportWizard::createSourcePage()
{
    auto* page = new QWidget;
    page->setObjectName(u"TabSheet1"_s);
    auto* welcome = new QLabel(u"欢迎使用Quimbrel数据导入向导"_s, page);
    QFont big = welcome->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    welcome->setFont(big);

    edtSamplePath = new QLineEdit(QDir::toNativeSeparators(importSamplePath()), page);
    edtSamplePath->setObjectName(u"edtSamplePath"_s);
    edtSamplePath->setReadOnly(true);
    Button1 = new QPushButton(u"打开"_s, page);
    Button1->setObjectName(u"Button1"_s);
    edtXlsFileName = new QLineEdit(page);
    edtXlsFileName->setObjectName(u"edtXlsFileName"_s);
    Button2 = new QPushButton(u"打开"_s, page);
    Button2->setObjectName(u"Button2"_s);
    Button1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));
    Button1->setToolTip(u"Alt+T"_s);
    Button2->setShortcut(QKeySequence(Qt::ALT | Qt::Key_O));
    Button2->setToolTip(u"Alt+O"_s);
    connect(Button1, &QPushButton::clicked, this, &ImportWizard::openSample);
    connect(Button2, &QPushButton::clicked, this, &ImportWizard::chooseSourceFile);
    // Enter in the path field moves on as 下一步 does.
    connect(edtXlsFileName, &QLineEdit::returnPressed, this, &ImportWizard::goForward);

    auto* sampleLabel = new QLabel(u"您可以参考以下模版来制做导入源文件"_s, page);
    sampleLabel->setBuddy(edtSamplePath);
    auto* sourceLabel = new QLabel(u"请选择要导入的Excel源文件"_s, page);
    sourceLabel->setBuddy(edtXlsFileName);
    auto* sampleRow = new QHBoxLayout;
    sampleRow->addWidget(edtSamplePath, 1);
    sampleRow->addWidget(Button1);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(edtXlsFileName, 1);
    sourceRow->addWidget(Button2);
    auto* formats = new QLabel(u"可以导入 Excel 文件（.xlsx、.xls）和文本文件（.csv、.txt，UTF-8 或 GBK "
                               u"编码，逗号、分号或制表符分隔）。\n"
                               "表格的第一行是列标题，从第二行起每行一位客户。"_s,
        page);
    formats->setWordWrap(true);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(welcome);
    layout->addSpacing(24);
    layout->addWidget(sampleLabel);
    layout->addLayout(sampleRow);
    layout->addSpacing(16);
    layout->addWidget(sourceLabel);
    layout->addLayout(sourceRow);
    layout->addSpacing(8);
    layout->addWidget(formats);
    layout->addStretch();
    return page;
}

QWidget* ImportWizard::createSheetPage()
{
    auto* page = new QWidget;
    page->setObjectName(u"TabSheet2"_s);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName(u"ComboBox1"_s);
    ComboBox1->setMinimumContentsLength(20);
    auto* sheetLabel = new QLabel(u"请选择一个表名："_s, page);
    sheetLabel->setBuddy(ComboBox1);
    // activated fires only on a choice made by the operator, not on the setCurrentIndex in
    // openSource, so the first sheet is not read twice.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { readSheet(ComboBox1->currentText()); });
    DBGridEh1 = sheetTable(u"DBGridEh1"_s, page);
    DBGridEh1->setModel(m_sheetModel);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lblNotes = new QLabel(page);
    lblNotes->setObjectName(u"lblNotes"_s);
    lblNotes->setStyleSheet(u"color: #9a5a00;"_s);
    lblNotes->setWordWrap(true);
    lblNotes->hide();

    auto* sheetRow = new QHBoxLayout;
    sheetRow->addWidget(sheetLabel);
    sheetRow->addWidget(ComboBox1);
    sheetRow->addStretch();
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(sheetRow);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(lblNotes);
    layout->addWidget(new QLabel(u"以上是要导入的数据，请检查是否有误！"_s, page));
    return page;
}

QWidget* ImportWizard::createMappingPage()
{
    auto* page = new QWidget;
    page->setObjectName(u"TabSheet3"_s);
    DBGrid2 = sheetTable(u"DBGrid2"_s, page);
    DBGrid2->setModel(m_mappingModel);
    DBGrid2->setItemDelegateForColumn(1, new ImportTitleDelegate(*m_mappingModel, DBGrid2));
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing start editing the current cell at once.
    DBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    DBGrid2->horizontalHeader()->setStretchLastSection(true);
    DBGrid2->setColumnWidth(0, 160);

    auto* note = new QGroupBox(u"说明"_s, page);
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(
        noteLines({u"源字段名"_s, u"是指在本系统资料中显示的字段名称（中文）"_s, u"对应的Excel字段"_s,
                      u"是指在Excel表格中显示的第一行名称（中文）"_s,
                      u"请从对应的Excel字段列表中选择相对应的项目来，"_s,
                      u"匹配源字段；若没有对应的源字段，请把该源字段"_s, u"清为空白即可。"_s},
            note));
    auto* remembered = new QLabel(u"对应关系会按表格的列标题记住，下次自动选用"_s, note);
    remembered->setObjectName(u"lblRemembered"_s);
    remembered->setStyleSheet(u"color: #1f5fa8;"_s);
    remembered->setWordWrap(true);
    noteLayout->addSpacing(12);
    noteLayout->addWidget(remembered);
    noteLayout->addStretch();
    note->setMaximumWidth(340);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(DBGrid2, 1);
    layout->addWidget(note);
    return page;
}

// Only the current step's tab is visible, so the buttons are the only way between pages. Step 3
// turns 下一步 into 完成, and the focus goes to the page's first control.
void ImportWizard::showStep(int step)
{
    m_step = step;
    for (int i = 0; i < PageControl1->count(); ++i)
        PageControl1->setTabVisible(i, i == step);
    PageControl1->setCurrentIndex(step);
    Button3->setEnabled(step > 0);
    Button4->setText(step == 3 ? u"完成"_s : u"下一步"_s);
    QWidget* first = step == 0 ? static_cast<QWidget*>(edtXlsFileName)
        : step == 1            ? static_cast<QWidget*>(ComboBox1)
        : step == 2            ? static_cast<QWidget*>(DBGrid2)
                               : static_cast<QWidget*>(previewPage->DBGridEh3);
    first->setFocus();
}

// Each step moves on only when its work succeeded; otherwise the page stays, after the called
// function has shown a message where it has one. On step 3, saveImport closes the dialog when the
// write succeeds.
void ImportWizard::goForward()
{
    switch (m_step) {
    case 0:
        if (openSource())
            showStep(1);
        break;
    case 1:
        // A sheet without titles has no columns to map, so it is refused before the mapping page.
        if (m_sheet.titles.isEmpty()) {
            m_database.prompter().showMessage(u"所选的表是空的，请选择其它表"_s, MessKind::Information);
            break;
        }
        if (loadMapping())
            showStep(2);
        break;
    case 2:
        if (buildPreview())
            showStep(3);
        break;
    default:
        saveImport();
        break;
    }
}

void ImportWizard::goBack()
{
    switch (m_step) {
    case 1:
        showStep(0);
        break;
    case 2:
        // The workbook is opened again, on its first sheet, as on the way forward.
        showStep(openSource() ? 1 : 0);
        break;
    case 3:
        // From the preview, going back drops the plan once edits are confirmed lost; the preview
        // lets go of it first so it never points at a freed plan. The mapping page then shows a
        // fresh proposal, not m_used.
        if (!confirmDiscardEdits())
            break;
        previewPage->setPlan(nullptr);
        m_plan.reset();
        if (loadMapping())
            showStep(2);
        break;
    default:
        break;
    }
}

void ImportWizard::reject()
{
    if (confirmDiscardEdits())
        QDialog::reject();
}

bool ImportWizard::confirmDiscardEdits()
{
    // Only the preview step with edited cells asks; everywhere else closing goes ahead.
    if (m_step != 3 || !previewPage->model()->isEdited())
        return true;
    // Only an answer of 1 lets the dialog close.
    return m_database.prompter().showMessage(
               u"预览中所做的修改还没有导入，放弃这些修改吗？"_s, MessKind::RiskyQuestion)
        == 1;
}

void ImportWizard::keyPressEvent(QKeyEvent* event)
{
    // Enter presses only the button that has the focus: never "完成" from the grid by accident.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPushButton*>(focusWidget())) {
        // Accepting here keeps QDialog from handing Enter to a default button.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The sample is written only when missing, so an existing file is opened as it is. A failed
// loadImportFields returns without a message of its own here.
void ImportWizard::openSample()
{
    Prompter& prompter = m_database.prompter();
    const QString path = importSamplePath();
    if (!QFileInfo::exists(path)) {
        QList<ImportField> fields;
        if (!loadImportFields(m_database, fields))
            return;
        QString why;
        if (!writeImportSample(fields, path, &why)) {
            prompter.showMessage(u"例子Excel文件不存在，请检查！\n"_s % why, MessKind::Information);
            return;
        }
    }
    if (!prompter.openDocument(QUrl::fromLocalFile(path)))
        prompter.showMessage(u"无法打开例子文件，请用电子表格程序打开：\n"_s % QDir::toNativeSeparators(path),
            MessKind::Warning);
}

void ImportWizard::chooseSourceFile()
{
    const QString current = edtXlsFileName->text().trimmed();
    // The file dialog starts in the folder of the path already typed, else in the home folder.
    const QString folder = current.isEmpty() ? homeFolder() : QFileInfo(current).absolutePath();
    const QString chosen = m_database.prompter().openFile(
        u"请选择excel源文件"_s, folder, u"Excel 文件 (*.xlsx *.xls);;文本文件 (*.csv *.txt);;所有文件 (*)"_s);
    if (!chosen.isEmpty())
        edtXlsFileName->setText(QDir::toNativeSeparators(chosen));
}

// work gets a callback to call as it goes; the callback returns false once 取消 was pressed, which
// is how work learns to stop. The result tells only whether the operator cancelled; callers check
// their own result as well.
bool ImportWizard::withProgress(const QString& text, const std::function<void(const WorkbookProgress&)>& work)
{
    QProgressDialog progress(text, u"取消"_s, 0, 1000, this);
    progress.setObjectName(u"ImportProgress"_s);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    // The dialog is shown only when the work is expected to outlast 300 ms, so short reads flash
    // nothing.
    progress.setMinimumDuration(300);
    // With auto-close and auto-reset off, reaching the maximum neither hides nor resets the dialog
    // while work is still running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    work([&](qint64 done, qint64 total) {
        if (total > 0) {
            // The range is set again each time, as an unknown total may have turned the dialog
            // into a busy indicator.
            progress.setRange(0, 1000);
            // Scaled to thousandths: 3 done of 7 gives 428; qMin caps an overshoot at 1000.
            progress.setValue(int(qMin<qint64>(1000, done * 1000 / total)));
        } else {
            progress.setRange(0, 0); // a text file's length in rows is not known before the end
        }
        Q_EMIT progressed(done, total);
        // Lets the 取消 button and repaints be handled while work runs on this thread.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    // Closing the dialog counts as 取消 to it: what counts is whether 取消 was pressed before.
    const bool cancelled = progress.wasCanceled();
    progress.close();
    return !cancelled;
}

bool ImportWizard::openSource()
{
    Prompter& prompter = m_database.prompter();
    // The typed path may use native separators; it is normalised before checking.
    const QString path = QDir::fromNativeSeparators(edtXlsFileName->text().trimmed());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        prompter.showMessage(noSourceFile, MessKind::Information);
        return false;
    }
    QString why;
    std::unique_ptr<Workbook> book = Workbook::open(path, &why);
    const QStringList names = book ? book->sheetNames() : QStringList();
    // A workbook that opens but lists no sheets gets its own reason.
    if (book && names.isEmpty())
        why = u"文件中没有可以导入的数据表"_s;
    if (!book || names.isEmpty()) {
        prompter.showMessage(noSourceFile % u'\n' % why, MessKind::Information);
        return false;
    }
    // Only now is the previous workbook replaced; any failure above keeps it.
    m_workbook = std::move(book);
    ComboBox1->clear();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(0);
    // The first sheet is read right away, so the result of step 0 depends on that read too.
    return readSheet(names.first());
}

bool ImportWizard::readSheet(const QString& name)
{
    // What was shown goes first: a sheet that cannot be read leaves nothing behind to import.
    m_sheet = SheetData {};
    m_sheetName = name;
    // Fresh cells are coming, so nothing is released any more.
    m_rowsReleased = false;
    m_sheetModel->reset();
    lblNotes->hide();
    if (!m_workbook)
        return false;
    // The read goes into a local sheet, so m_sheet stays empty until a read completes; a cancelled
    // read returns false without a message.
    SheetData sheet;
    QString why;
    bool read = false;
    const bool finished = withProgress(u"正在读取“%1”……"_s.arg(name),
        [&](const WorkbookProgress& progress) { read = m_workbook->readSheet(name, sheet, &why, progress); });
    if (!finished)
        return false;
    if (!read) {
        m_database.prompter().showMessage(u"无法读取表“%1”：\n"_s.arg(name) % why, MessKind::Warning);
        return false;
    }
    m_sheet = std::move(sheet);
    m_sheetModel->reset();
    if (!m_sheet.notes.isEmpty()) {
        lblNotes->setText(m_sheet.notes.join(u'\n'));
        lblNotes->show();
    }
    return true;
}

// The fields are loaded again each time, a mapping is proposed from the titles, and the current
// cell is set on the first row's second column so typing edits it at once.
bool ImportWizard::loadMapping()
{
    if (!loadImportFields(m_database, m_fields))
        return false;
    // Kept to compare with the mapping actually used, in saveImport.
    m_proposed = proposeMapping(m_fields, m_sheet.titles);
    m_mappingModel->setMapping(m_fields, m_sheet.titles, m_proposed);
    DBGrid2->setColumnWidth(0, 160);
    if (m_mappingModel->rowCount() > 0)
        DBGrid2->setCurrentIndex(m_mappingModel->index(0, 1));
    return true;
}

bool ImportWizard::buildPreview()
{
    // The preview lets go of the old plan before the plan is freed, as in the destructor.
    previewPage->setPlan(nullptr);
    m_plan.reset();
    // Taken before any read again, which leaves the mapping page unchanged.
    m_used = m_mappingModel->mapping();
    // The cells went when the last preview was built from them: the sheet is read again.
    if (m_rowsReleased && !readSheet(m_sheetName))
        return false;
    m_plan = std::make_unique<ImportPlan>(m_database, m_fields);
    bool built = false;
    const bool finished = withProgress(u"正在检查每一行……"_s,
        [&](const WorkbookProgress& progress) { built = m_plan->build(m_sheet, m_used, progress); });
    // A cancelled build shows nothing; a failed one shows the plan's error when it has one.
    if (!finished || !built) {
        if (finished && !m_plan->error().isEmpty())
            m_database.prompter().showMessage(m_plan->error(), MessKind::Warning);
        m_plan.reset();
        return false;
    }
    // The preview holds all the import needs from the sheet; its cells go, the titles stay for the
    // mapping page. A large sheet would otherwise be held twice, as read and as checked.
    m_sheet.rows.clear();
    m_sheet.sourceRows = {};
    m_sheetModel->reset();
    m_rowsReleased = true;
    previewPage->setPlan(m_plan.get());
    return true;
}

void ImportWizard::saveImport()
{
    // Runs only on the preview step, where a plan exists.
    if (!m_plan)
        return;
    Prompter& prompter = m_database.prompter();
    ImportSummary summary;
    // The choice for rows that repeat a customer is read from the preview page's radio buttons.
    const DuplicateAction action = previewPage->duplicateAction();
    withProgress(u"正在导入……"_s, [&](const WorkbookProgress& progress) {
        summary = writeImport(m_database, *m_plan, action, progress);
    });
    // On cancel or failure the dialog stays open on the preview; cancellation is taken from
    // summary.cancelled, not from withProgress.
    if (summary.cancelled) {
        prompter.showMessage(u"已取消导入，没有导入任何客户。"_s, MessKind::Information);
        return;
    }
    if (!summary.ok) {
        prompter.showMessage(u"导入失败，请联系管理人员.....\n"_s % summary.error, MessKind::Error);
        return;
    }
    // Set only after a successful write: 0 added and 0 updated, with every row skipped, leaves it
    // false.
    m_archiveChanged = summary.added + summary.updated > 0;
    // The mapping is remembered only when the operator changed the proposal; failing to store it
    // only warns, as the customers are already written.
    if (m_used != m_proposed) {
        QString why;
        if (!rememberMapping(m_fields, m_sheet.titles, m_used, &why))
            prompter.showMessage(why, MessKind::Warning);
    }
    // Runs before accept, so m_plan is still held for saving refused rows.
    showSummary(summary);
    // What runImportWizard reports is m_archiveChanged, not the dialog's result.
    QDialog::accept();
}

void ImportWizard::showSummary(const ImportSummary& summary)
{
    Prompter& prompter = m_database.prompter();
    // For example 5 added, 2 updated, 1 skipped, 0 refused reads as the success message with these
    // four numbers.
    const QString counts = u"增加 %1 位客户，更新 %2 位，跳过 %3 行，未导入 %4 行。"_s.arg(summary.added)
                               .arg(summary.updated)
                               .arg(summary.skipped)
                               .arg(summary.refused);
    if (summary.refused == 0) {
        prompter.showMessage(u"导入非常成功，请检查资料表核对！\n"_s % counts, MessKind::Information);
        return;
    }
    const QString text = u"导入完成：\n"_s % counts % u"\n未导入的行有错误，可以保存下来，改正后再导入。"_s;
    // Refused rows can be saved to a CSV; declining here or leaving the file name empty ends
    // quietly.
    if (!prompter.messageWithButton(text, MessKind::Warning, u"保存未导入的行…"_s))
        return;
    const QString path = prompter.saveFile(
        u"保存未导入的行"_s, QDir(homeFolder()).filePath(u"未导入的行.csv"_s), u"CSV 文件 (*.csv)"_s);
    if (path.isEmpty())
        return;
    QString why;
    if (!saveRefusedRows(*m_plan, summary, path, &why))
        prompter.showMessage(why, MessKind::Error);
}

bool runImportWizard(Database& database, QWidget* parent)
{
    // The wizard lives on the stack and is gone when this returns; only archiveChanged is passed
    // on.
    ImportWizard wizard(database, parent);
    placeWindow(&wizard, 0);
    database.prompter().execDialog(wizard);
    return wizard.archiveChanged();
}
