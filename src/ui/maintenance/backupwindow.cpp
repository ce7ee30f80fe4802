/*
 * Builds the backup and restore dialog and runs its actions against the Database it is given. The
 * constructor fills the schedule radios, folder box and keep count from SysInfo, the ini and the
 * display settings, and saveSettings writes them back. backupNow and runRestore both resolve the
 * folder through typedFolder and make it if needed. Each then runs a BackupService call inside a
 * scoped wait cursor and BackupProgressDialog, and reports cancellation, failure or success
 * through the database's Prompter. A successful restore sets m_restored, which runBackupWindow
 * returns to its caller.
 */
#include "ui/maintenance/backupwindow.h"

#include "core/appini.h"
#include "core/autobackup.h"
#include "core/backup.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "ui/maintenance/folderchooserdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
// The text that askPassword compares the typed restore password with, read as Latin-1.
const char* const restorePassword = "482937";

// The title that restore() puts back after showing the restore in progress.
const QString idleCaption = u"数据备份及恢复"_s;

// The wait cursor for the length of a step.
class WaitCursor
{
public:
    // Qt override cursors stack, so each push here is matched by exactly one pop in the
    // destructor, including on early returns.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Creates a push button owned by parent and named for lookup, appends it to the row, and returns
// it so the caller can connect it.
QPushButton* addButton(QWidget* parent, QHBoxLayout* row, const QString& name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    row->addWidget(button);
    return button;
}
} // namespace

BackupWindow::BackupWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_modes(new QButtonGroup(this))
    , m_folder(new QLineEdit(this))
    , m_keep(new QSpinBox(this))
    , m_sessionCounter([&database] { return otherSessionCount(database); })
{
    setObjectName(u"FrmDataBack"_s);
    setWindowTitle(u"系统备份及恢复"_s);

    auto* picture = new QLabel(this);
    picture->setObjectName(u"imgBackup"_s);
    // The desktop's disk picture when its theme has one; the style's small one, enlarged, otherwise.
    const QIcon disk = QIcon::fromTheme(u"drive-harddisk"_s, style()->standardIcon(QStyle::SP_DriveHDIcon));
    // pixmap may return a smaller image when the icon has no 64-pixel size. The scaling brings it
    // up to 64x64 and keeps the aspect ratio.
    picture->setPixmap(disk.pixmap(64, 64).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    picture->setMinimumWidth(80);

    auto* buttons = new QHBoxLayout;
    auto* btnBackup = addButton(this, buttons, u"btnBackup"_s, u"备份"_s);
    m_btnRestore = addButton(this, buttons, u"btnRestore"_s, u"恢复"_s);
    buttons->addStretch();
    auto* btnOK = addButton(this, buttons, u"btnOK"_s, u"确定"_s);
    auto* btnClose = addButton(this, buttons, u"btnClose"_s, u"关闭"_s);
    connect(btnBackup, &QPushButton::clicked, this, &BackupWindow::backupNow);
    connect(m_btnRestore, &QPushButton::clicked, this, &BackupWindow::restore);
    connect(btnOK, &QPushButton::clicked, this, &BackupWindow::saveSettings);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* right = new QVBoxLayout;
    // buildSettings must run before the values below are set. It adds the radios to m_modes and
    // widens m_keep's range; with the default 0–99 range, a stored keep count of 150 would be
    // clamped to 99.
    right->addWidget(buildSettings());
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(right, 1);

    // The folder comes from SysInfo, not the ini. An empty value leaves the placeholder showing
    // the default folder.
    m_folder->setText(m_database.queryText(u"select F_BakPath from SysInfo"_s));
    m_keep->setValue(backupKeepCount(m_database.ini()));
    const int mode = m_database.display().backupMode;
    // An out-of-range stored mode, for example 7 or -1, falls back to button 0, 不备份.
    if (QAbstractButton* button = m_modes->button(mode >= 0 && mode <= 3 ? mode : 0))
        button->setChecked(true);
    setMinimumWidth(520);
}

QWidget* BackupWindow::buildSettings()
{
    auto* settings = new QWidget(this);
    auto* column = new QVBoxLayout(settings);
    column->setContentsMargins(0, 0, 0, 0);

    auto* schedule = new QGroupBox(u"自动备份"_s, settings);
    schedule->setObjectName(u"rgBackupMode"_s);
    auto* scheduleRows = new QVBoxLayout(schedule);
    const QString modes[] = {u"不备份"_s, u"每次系统启动备份"_s, u"每周星期一备份"_s, u"每月一号备份"_s};
    // Button ids 0–3 are the schedule mode numbers that saveSettings stores and the constructor
    // checks.
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(modes[i], schedule);
        radio->setObjectName(u"rbMode"_s + QString::number(i));
        m_modes->addButton(radio, i);
        scheduleRows->addWidget(radio);
    }
    column->addWidget(schedule);

    auto* pathGroup = new QGroupBox(u"备份路径"_s, settings);
    auto* pathRows = new QVBoxLayout(pathGroup);
    auto* folderRow = new QHBoxLayout;
    m_folder->setObjectName(u"edtBackPath"_s);
    m_folder->setMaxLength(255);
    // An empty box means the folder "backup" of the home folder.
    m_folder->setPlaceholderText(QDir::toNativeSeparators(StartupBackup::defaultFolder()));
    folderRow->addWidget(m_folder, 1);
    auto* btnSelectPath = new QToolButton(pathGroup);
    btnSelectPath->setObjectName(u"btnSelectPath"_s);
    btnSelectPath->setText(u"…"_s);
    btnSelectPath->setToolTip(u"选择文件路径"_s);
    btnSelectPath->setFocusPolicy(Qt::StrongFocus);
    connect(btnSelectPath, &QToolButton::clicked, this, &BackupWindow::chooseFolder);
    folderRow->addWidget(btnSelectPath);
    pathRows->addLayout(folderRow);
    auto* note = new QLabel(u"注意：路径指的是数据库所在机器上的目录"_s, pathGroup);
    note->setObjectName(u"lblNote"_s);
    note->setWordWrap(true);
    pathRows->addWidget(note);
    column->addWidget(pathGroup);

    auto* keepRow = new QHBoxLayout;
    auto* keepLabel = new QLabel(u"保留最近"_s, settings);
    m_keep->setObjectName(u"spnKeep"_s);
    // The spin box never offers fewer than one kept backup.
    m_keep->setRange(1, 9999);
    keepLabel->setBuddy(m_keep);
    keepRow->addWidget(keepLabel);
    keepRow->addWidget(m_keep);
    keepRow->addWidget(new QLabel(u"份备份"_s, settings));
    keepRow->addStretch();
    column->addLayout(keepRow);
    return settings;
}

// Enter presses only the button that has the focus: in the folder box it would otherwise start a
// backup into a half-typed folder.
void BackupWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Buttons get Enter through QDialog's normal handling. In any other widget, such as the folder
    // box or the spin box, Enter is swallowed so the dialog's default button is not triggered.
    if (enter && !qobject_cast<QAbstractButton*>(QApplication::focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString BackupWindow::typedFolder() const
{
    // Uses the same mapping as the start-up backup, so a manual backup lands where the scheduled
    // one would, even for an unsaved box.
    return StartupBackup::folderFor(m_folder->text());
}

// A missing folder named in the box is made only when the operator agrees; the default folder
// (empty box) is made without asking.
bool BackupWindow::ensureFolder(const QString& folder, bool focusOnNo)
{
    // The check is on the resolved folder. An empty box whose default folder already exists passes
    // straight through.
    if (QFileInfo(folder).isDir())
        return true;
    const QString named = m_folder->text().trimmed();
    Prompter& prompter = m_database.prompter();
    // Asks only when the box names a folder, and answer 1 means yes. focusOnNo lets saveSettings
    // put the cursor back in the box, while backupNow leaves the focus alone.
    if (!named.isEmpty()
        && prompter.showMessage(u"当前目录"_s + named + u" 不存在，是否创建！"_s, MessKind::Question) != 1) {
        if (focusOnNo)
            m_folder->setFocus();
        return false;
    }
    // The isDir recheck after mkpath confirms the path really is a folder. The message names the
    // typed text or, for the default, the resolved native path.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        const QString shown = named.isEmpty() ? QDir::toNativeSeparators(folder) : named;
        prompter.showMessage(u"目录"_s + shown + u" 创建失败,请检测路径是否合法!"_s, MessKind::Error);
        m_folder->setFocus();
        return false;
    }
    return true;
}

bool BackupWindow::saveSettings()
{
    Prompter& prompter = m_database.prompter();
    const QString named = m_folder->text().trimmed();
    // Relative to what? The working folder changes with how the program was started.
    if (!named.isEmpty() && !QDir::isAbsolutePath(named)) {
        prompter.showMessage(u"数据备份路径请填写完整的目录路径（以 / 开头）！"_s, MessKind::Warning);
        m_folder->setFocus();
        return false;
    }
    // Only a named folder is checked. An empty box is saved as empty and resolved when a backup
    // runs.
    if (!named.isEmpty() && !ensureFolder(named, true))
        return false;
    AppIni& ini = m_database.ini();
    // checkedId is -1 when no radio is checked, and that case saves mode 0.
    const int mode = m_modes->checkedId() < 0 ? 0 : m_modes->checkedId();
    // The ini settings are written first. If either write fails, the in-memory mode and the
    // SysInfo folder are left unchanged.
    if (!ini.setBackupSchedule(mode) || !setBackupKeepCount(ini, m_keep->value())) {
        prompter.showMessage(u"设置保存失败：%1"_s.arg(ini.lastError()), MessKind::Error);
        return false;
    }
    m_database.display().backupMode = mode;
    // Writes the trimmed text back, so the box shows exactly what is stored.
    m_folder->setText(named);
    return m_database.execSql(u"update SysInfo set F_BakPath = :p"_s, {{u"p"_s, named}});
}

void BackupWindow::chooseFolder()
{
    const QString current = m_folder->text().trimmed();
    const QString chosen = FolderChooserDialog::selectPath(m_database.prompter(), current, this);
    // Leaves the box alone when the chooser hands back the current text.
    if (chosen != current)
        m_folder->setText(chosen);
}

void BackupWindow::backupNow()
{
    Prompter& prompter = m_database.prompter();
    const QString folder = typedFolder();
    if (!ensureFolder(folder, false))
        return;
    // One file name per day from the database clock, so a second backup on the same day targets
    // the same file; hence the overwrite question.
    const QString file = dailyBackupFileName(folder, m_database.clock().today());
    if (QFileInfo::exists(file)
        && prompter.showMessage(
               u"备份文件 \""_s + QDir::toNativeSeparators(file) + u"\" 已经存在，\n真的要复盖当前备份吗？"_s,
               MessKind::Question)
            != 1)
        return;

    BackupResult result;
    {
        // This inner scope destroys the progress dialog and restores the cursor before any message
        // box appears.
        WaitCursor wait;
        BackupProgressDialog progress(u"正在备份数据...."_s, this);
        progress.setObserver(m_observer);
        // The keep count is read from the ini, so it is the last saved value, not a spin-box
        // change made without 确定.
        result = BackupService(m_database)
                     .backupTo(file, backupKeepCount(m_database.ini()), progress.callback());
    }
    // Cancellation is tested before ok, so a cancelled backup is reported as cancelled rather than
    // as a failure.
    if (result.cancelled) {
        prompter.showMessage(u"已取消备份"_s, MessKind::Information);
        return;
    }
    if (!result.ok) {
        prompter.showMessage(u"数据备份失败！\n"_s + result.error, MessKind::Error);
        return;
    }
    // Compaction is optional and runs only after a good backup, on answer 1.
    if (prompter.showMessage(u"是否需要压缩当前数据库！"_s, MessKind::Question) == 1) {
        QString why;
        bool compacted = false;
        {
            WaitCursor wait;
            compacted = BackupService(m_database).compact(&why);
        }
        // The backup is good whatever the compaction did: say both.
        if (!compacted) {
            prompter.showMessage(u"数据备份成功，但压缩数据库失败！\n"_s + why, MessKind::Error);
            return;
        }
    }
    prompter.showMessage(u"数据备份成功！"_s, MessKind::Information);
}

bool BackupWindow::askPassword()
{
    QInputDialog box(this);
    box.setObjectName(u"dlgPassword"_s);
    box.setWindowTitle(u"密码提示"_s);
    box.setLabelText(u"请输入恢复密码"_s);
    box.setTextEchoMode(QLineEdit::Password);
    box.setOkButtonText(u"确定"_s);
    box.setCancelButtonText(u"取消"_s);
    if (m_database.prompter().execDialog(box) != QDialog::Accepted)
        return false;
    // An empty or cancelled entry never gets here, because a rejected dialog returns first.
    if (box.textValue() != QLatin1StringView(restorePassword)) {
        m_database.prompter().showMessage(u"对不起,恢复密码错误，你没有恢复数据的权限！"_s, MessKind::Error);
        return false;
    }
    return true;
}

void BackupWindow::restore()
{
    Prompter& prompter = m_database.prompter();
    // The main window offers the command only to operators who have it; the login may have changed
    // since, or the window been opened another way.
    if (!m_database.hasPermission(u"503"_s)) {
        prompter.showMessage(u"对不起，你没有恢复数据的权限！"_s, MessKind::Error);
        return;
    }
    if (!askPassword())
        return;
    // The button is disabled and the title changed for the whole file choice and restore.
    // runRestore always returns normally, so both are reset on every path.
    m_btnRestore->setEnabled(false);
    setWindowTitle(u"正在恢复数据...."_s);
    // The file dialog starts in the box's resolved folder. An empty result means no file was
    // chosen and nothing runs.
    const QString file
        = prompter.openFile(u"选择备份文件"_s, typedFolder(), u"备份文件 (*.back);;所有文件 (*)"_s);
    if (!file.isEmpty())
        runRestore(file);
    m_btnRestore->setEnabled(true);
    setWindowTitle(idleCaption);
}

bool BackupWindow::confirmRestore(const QString& safetyFolder)
{
    Prompter& prompter = m_database.prompter();
    // Without a counter, no other sessions are assumed and the first question is skipped.
    const int others = m_sessionCounter ? m_sessionCounter() : 0;
    if (others > 0
        && prompter.showMessage(
               u"另有 %1 个工作站正在使用数据库，恢复会替换他们正在使用的数据，是否继续？"_s.arg(others),
               MessKind::RiskyQuestion)
            != 1)
        return false;
    // Both questions are RiskyQuestion and need answer 1. This one names the folder that receives
    // a copy of the current data first.
    return prompter.showMessage(
               u"此操作将使上次备份以来的所有数据丢失，是否继续？\n"
               "恢复之前，当前的数据会先备份到 %1。"_s.arg(QDir::toNativeSeparators(safetyFolder)),
               MessKind::RiskyQuestion)
        == 1;
}

void BackupWindow::runRestore(const QString& file)
{
    Prompter& prompter = m_database.prompter();
    // A look of a moment before asking; the restore checks the whole file before it changes anything.
    BackupFileReport report;
    {
        WaitCursor wait;
        report = verifyBackupFile(file, BackupCheck::Outline);
    }
    // A failed outline check stops before any question or folder is made.
    if (!report.ok) {
        prompter.showMessage(report.error + u"\n恢复失败！"_s, MessKind::Error);
        return;
    }
    // The same resolved folder that confirmRestore names, so the question matches where the safety
    // copy goes.
    const QString safetyFolder = typedFolder();
    if (!confirmRestore(safetyFolder))
        return;
    // The safety backup goes into the backup folder; a missing one is made for it.
    if (!QFileInfo(safetyFolder).isDir() && !QDir().mkpath(safetyFolder)) {
        prompter.showMessage(u"无法创建目录 %1，恢复前的数据无法保存。\n恢复失败！"_s.arg(
                                 QDir::toNativeSeparators(safetyFolder)),
            MessKind::Error);
        return;
    }
    BackupResult result;
    {
        WaitCursor wait;
        BackupProgressDialog progress(u"正在恢复数据...."_s, this);
        progress.setObserver(m_observer);
        // restoreFrom gets the safety folder and returns in result.file the name of the copy it
        // made, which the success message shows.
        result = BackupService(m_database).restoreFrom(file, safetyFolder, progress.callback());
    }
    if (result.cancelled) {
        prompter.showMessage(u"已取消恢复，数据没有改变。"_s, MessKind::Information);
        return;
    }
    if (!result.ok) {
        prompter.showMessage(result.error + u"\n恢复失败！"_s, MessKind::Error);
        return;
    }
    // Set only after a successful restore. dataRestored and runBackupWindow report it.
    m_restored = true;
    prompter.showMessage(
        u"数据恢复成功！恢复前的数据已保存为 %1。"_s.arg(QDir::toNativeSeparators(result.file)),
        MessKind::Information);
}

bool runBackupWindow(Database& database, QWidget* parent)
{
    // The window lives on the stack and is destroyed on return. execDialog's result is ignored
    // because only the restore flag matters to the caller.
    BackupWindow window(database, parent);
    database.prompter().execDialog(window);
    return window.dataRestored();
}
