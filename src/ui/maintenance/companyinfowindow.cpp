/*
 * Edits the company record in a two-page dialog whose boxes are reached through m_fields, an array
 * indexed by CompanyInfo::Field. typed and showInfo move values between the boxes and a
 * CompanyInfo. m_loaded holds the last loaded or saved copy, and isModified compares trimmed text
 * with it. save trims, checks with checkCompanyInfo, makes the backup folder if the operator
 * agrees, then stores and adopts the result as m_loaded; reload and reject ask before dropping
 * edits. The homepage and email boxes open a URL on double click through the window's event
 * filter.
 */
#include "ui/maintenance/companyinfowindow.h"

#include "core/database.h"
#include "core/prompts.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{
// Reads either kind of field box. Any other widget, or null, gives an empty string.
QString textOf(const QWidget* w)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        return memo->toPlainText();
    return {};
}

void setTextOf(QWidget* w, const QString& text)
{
    // Any other widget type is left untouched.
    if (auto* line = qobject_cast<QLineEdit*>(w))
        line->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(w))
        memo->setPlainText(text);
}

// A box that opens something on a double click looks like a link.
void lookLikeLink(QLineEdit* box, const QString& hint)
{
    QFont font = box->font();
    font.setUnderline(true);
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, Qt::blue);
    box->setPalette(palette);
    box->setCursor(Qt::PointingHandCursor);
    box->setToolTip(hint);
}
} // namespace

CompanyInfoWindow::CompanyInfoWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_pages(new QTabWidget(this))
{
    setObjectName(u"FrmUserInfo"_s);
    setWindowTitle(u"公司信息"_s);
    m_pages->setObjectName(u"PageControl1"_s);
    m_pages->addTab(buildMainPage(), u"主要资料"_s);
    m_pages->addTab(buildOtherPage(), u"其他资料"_s);

    auto* btnClear = new QPushButton(u"重填"_s, this);
    btnClear->setObjectName(u"btnClear"_s);
    auto* btnReload = new QPushButton(u"修改"_s, this);
    btnReload->setObjectName(u"btnReload"_s);
    btnReload->setToolTip(u"重新读取已保存的公司信息"_s);
    auto* btnSave = new QPushButton(u"保存"_s, this);
    btnSave->setObjectName(u"btnSave"_s);
    auto* btnClose = new QPushButton(u"关闭"_s, this);
    btnClose->setObjectName(u"btnClose"_s);
    connect(btnClear, &QPushButton::clicked, this, &CompanyInfoWindow::clearAll);
    connect(btnReload, &QPushButton::clicked, this, &CompanyInfoWindow::reload);
    connect(btnSave, &QPushButton::clicked, this, &CompanyInfoWindow::save);
    connect(btnClose, &QPushButton::clicked, this, &CompanyInfoWindow::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addWidget(btnReload);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    // None of the buttons is auto-default, so Enter in a box does not press one; EditorKeys below
    // decides what Enter does.
    for (QPushButton* b : {btnClear, btnReload, btnSave, btnClose})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    resize(520, 380);

    // limitToColumnWidths runs first, then setMaxLength on each line box replaces its limit with
    // CompanyInfo::maxLength, so that value wins. The profile memo gets no per-field limit here.
    limitToColumnWidths(this, u"SysInfo");
    for (int i = 0; i < CompanyInfo::FieldCount; ++i) {
        if (auto* box = qobject_cast<QLineEdit*>(m_fields[i]))
            box->setMaxLength(CompanyInfo::maxLength(static_cast<CompanyInfo::Field>(i)));
    }
    applyImeToControls(this, database.display().imeName);

    EditorKeys keys;
    keys.ok = btnSave;
    keys.cancel = btnClose;
    keys.buttonsTakeEnter = true;
    // Only the profile box counts as a memo for EditorKeys. The other boxes use moveNext to go to
    // the next child.
    keys.isMemo = [this](QWidget* w) { return w == m_profile; };
    keys.moveNext = [this] { focusNextChild(); };
    keys.installOn(this);

    // If loading fails, the boxes stay empty and m_loaded stays a default CompanyInfo, which
    // isModified then compares against.
    if (loadCompanyInfo(database, m_loaded))
        showInfo(m_loaded);
}

QLineEdit* CompanyInfoWindow::addLine(
    QWidget* page, CompanyInfo::Field field, const QString& name, bool chinese)
{
    auto* box = new QLineEdit(page);
    box->setObjectName(name);
    box->setProperty("imeChinese", chinese);
    // Registers the box at its Field index. typed, showInfo and focusField find every field only
    // through this array.
    m_fields[field] = box;
    return box;
}

QWidget* CompanyInfoWindow::buildMainPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(u"公司名称："_s, addLine(page, CompanyInfo::Name, u"edtCode"_s, true));
    form->addRow(u"联系地址："_s, addLine(page, CompanyInfo::Address, u"edtName"_s, true));
    form->addRow(u"负责人："_s, addLine(page, CompanyInfo::Manager, u"edtManager"_s, true));
    form->addRow(u"联系电话："_s, addLine(page, CompanyInfo::Phone, u"edtPhone"_s, false));
    form->addRow(u"手机："_s, addLine(page, CompanyInfo::MobilePhone, u"edtMovePhone"_s, false));
    QLineEdit* homepage = addLine(page, CompanyInfo::Homepage, u"edtHomepage"_s, false);
    lookLikeLink(homepage, u"双击打开主页"_s);
    // The window watches the box's events so eventFilter can catch its double click.
    homepage->installEventFilter(this);
    form->addRow(u"主页："_s, homepage);
    QLineEdit* email = addLine(page, CompanyInfo::Email, u"edtEmail"_s, false);
    lookLikeLink(email, u"双击给此地址写邮件"_s);
    email->installEventFilter(this);
    form->addRow(u"电子邮箱："_s, email);

    // The backup folder is shown here as well as in the backup window, so that it can be set
    // before the first backup.
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(addLine(page, CompanyInfo::BackupFolder, u"edtBakPath"_s, false), 1);
    auto* btnBakPath = new QToolButton(page);
    btnBakPath->setObjectName(u"btnBakPath"_s);
    btnBakPath->setText(u"…"_s);
    btnBakPath->setToolTip(u"选择数据备份路径"_s);
    connect(btnBakPath, &QToolButton::clicked, this, &CompanyInfoWindow::chooseBackupFolder);
    folderRow->addWidget(btnBakPath);
    form->addRow(u"数据备份路径："_s, folderRow);
    return page;
}

QWidget* CompanyInfoWindow::buildOtherPage()
{
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(u"注册法人："_s, addLine(page, CompanyInfo::LegalRepresentative, u"edtEnroler"_s, true));
    m_profile = new QPlainTextEdit(page);
    m_profile->setObjectName(u"Mem"_s);
    m_profile->setProperty("imeChinese", true);
    // Tab leaves the memo instead of inserting a tab character.
    m_profile->setTabChangesFocus(true);
    // The memo shares the array with the line boxes, so textOf and setTextOf handle both widget
    // kinds.
    m_fields[CompanyInfo::Profile] = m_profile;
    form->addRow(u"公司简介："_s, m_profile);
    return page;
}

CompanyInfo CompanyInfoWindow::typed() const
{
    CompanyInfo info;
    for (int i = 0; i < CompanyInfo::FieldCount; ++i)
        info.values[i] = textOf(m_fields[i]);
    return info;
}

bool CompanyInfoWindow::isModified() const
{
    const CompanyInfo now = typed();
    for (int i = 0; i < CompanyInfo::FieldCount; ++i) {
        // The comparison is trimmed, so adding only spaces is not a change, matching save, which
        // trims before storing.
        if (now.values[i].trimmed() != m_loaded.values[i].trimmed())
            return true;
    }
    return false;
}

void CompanyInfoWindow::showInfo(const CompanyInfo& info)
{
    for (int i = 0; i < CompanyInfo::FieldCount; ++i)
        setTextOf(m_fields[i], info.values[i]);
}

void CompanyInfoWindow::focusField(CompanyInfo::Field field)
{
    QWidget* box = m_fields[field];
    // The page index follows the build order: the two fields built by buildOtherPage are on tab 1,
    // and all others are on tab 0.
    m_pages->setCurrentIndex(
        field == CompanyInfo::LegalRepresentative || field == CompanyInfo::Profile ? 1 : 0);
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box))
        line->selectAll();
}

bool CompanyInfoWindow::save()
{
    CompanyInfo info = typed();
    for (QString& v : info.values)
        v = v.trimmed();
    Prompter& prompter = m_database.prompter();
    // Checks run on the trimmed values. The reported field gets the focus on its own page.
    if (const CompanyInfoProblem problem = checkCompanyInfo(info); !problem.ok()) {
        prompter.showMessage(problem.message, MessKind::Warning);
        focusField(problem.field);
        return false;
    }
    if (!ensureBackupFolder(info[CompanyInfo::BackupFolder]))
        return false;
    QString why;
    if (!saveCompanyInfo(m_database, info, &why)) {
        prompter.showMessage(DbMessages::saveFailed(), MessKind::Error);
        return false;
    }
    // The copy becomes m_loaded only after a successful store, which clears isModified. showInfo
    // puts the trimmed values back in the boxes.
    m_loaded = info;
    showInfo(info);
    return true;
}

// An empty folder is not chosen yet and is stored so; a named one must exist or be created.
bool CompanyInfoWindow::ensureBackupFolder(const QString& folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return true;
    Prompter& prompter = m_database.prompter();
    if (prompter.showMessage(u"当前目录"_s + folder + u" 不存在，是否创建！"_s, MessKind::Question) != 1) {
        focusField(CompanyInfo::BackupFolder);
        return false;
    }
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        prompter.showMessage(u"目录"_s + folder + u"创建失败,请检测路径是否合法!"_s, MessKind::Error);
        focusField(CompanyInfo::BackupFolder);
        return false;
    }
    return true;
}

void CompanyInfoWindow::reload()
{
    // Answer 1 confirms discarding the edits. With nothing modified, it reloads without asking.
    if (isModified()
        && m_database.prompter().showMessage(
               u"公司信息已修改，放弃修改并重新读取吗？"_s, MessKind::RiskyQuestion)
            != 1)
        return;
    CompanyInfo stored;
    // On a failed load, the boxes and m_loaded keep what they had.
    if (!loadCompanyInfo(m_database, stored))
        return;
    m_loaded = stored;
    showInfo(stored);
}

void CompanyInfoWindow::clearAll()
{
    // Clears only the boxes. m_loaded is unchanged, so clearing saved data counts as a
    // modification.
    showInfo(CompanyInfo());
}

void CompanyInfoWindow::reject()
{
    if (isModified()) {
        // Answer 1 saves, and a failed save keeps the window open. Answer 2 closes without saving,
        // and any other answer keeps the window open.
        switch (m_database.prompter().questionWithCancel(u"公司信息已修改，是否保存？"_s)) {
        case 1:
            if (!save())
                return;
            break;
        case 2:
            break;
        default:
            return;
        }
    }
    QDialog::reject();
}

void CompanyInfoWindow::chooseBackupFolder()
{
    // addLine created this field as a QLineEdit, so the static cast holds.
    auto* box = static_cast<QLineEdit*>(m_fields[CompanyInfo::BackupFolder]);
    const QString chosen = m_database.prompter().chooseFolder(u"选择数据备份路径"_s, box->text().trimmed());
    // An empty result keeps the text. A chosen folder is shown with native separators.
    if (!chosen.isEmpty())
        box->setText(QDir::toNativeSeparators(chosen));
}

void CompanyInfoWindow::openHomepage()
{
    const QString text = textOf(m_fields[CompanyInfo::Homepage]).trimmed();
    if (text.isEmpty())
        return;
    // homepageUrl gives an invalid URL for text it rejects, and the message then offers only http
    // or https pages.
    const QUrl url = homepageUrl(text);
    if (!url.isValid()) {
        m_database.prompter().showMessage(
            u"主页地址不正确，只能打开 http 或 https 网页！"_s, MessKind::Information);
        return;
    }
    m_database.prompter().openDocument(url);
}

void CompanyInfoWindow::writeEmail()
{
    // An address that fails the check opens nothing.
    const QUrl url = mailUrl(textOf(m_fields[CompanyInfo::Email]));
    if (url.isValid())
        m_database.prompter().openDocument(url);
}

bool CompanyInfoWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the double click, so the box does not also act on it.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_fields[CompanyInfo::Homepage]) {
            openHomepage();
            return true;
        }
        if (watched == m_fields[CompanyInfo::Email]) {
            writeEmail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void runCompanyInfo(Database& database)
{
    // Modal, on the stack and without a parent, so the window is destroyed when runCompanyInfo
    // returns.
    CompanyInfoWindow window(database);
    database.prompter().execDialog(window);
}
