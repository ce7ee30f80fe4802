/*
 * Shows the custom settings dialog. One page holds decimal places, the default input method and
 * automatic numbering; the other holds the custom field captions, under a note and above OK and
 * Close. The constructor reads the settings afresh into m_read and shows them. currentInput starts
 * from m_read and overlays the widgets, so the unsaved-changes check and the save both work on
 * whole CustomSettings values. OK closes only after a successful save, and Close asks about
 * unsaved changes. Renumbering runs with a cancellable progress dialog and emits
 * clientsRenumbered, which runCustomSettings connects to the client list's refresh.
 */
#include "ui/settings/customsettingswindow.h"

#include "core/appini.h"
#include "core/clientrenumbering.h"
#include "core/database.h"
#include "core/prompts.h"
#include "ui/main/clientlistview.h"
#include "ui/shared/forms.h"
#include "ui/shared/unsavedinput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStringBuilder>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// Pairs each caption box's object name with its label. The order follows the captions indexes:
// text fields first, then number fields, then date fields.
struct CaptionBox {
    const char16_t* name;
    const char16_t* label;
};
constexpr CaptionBox captionBoxes[CustomSettings::CaptionCount] = {
    {u"edtZF1", u"字符项一："},
    {u"edtZF2", u"字符项二："},
    {u"edtZF3", u"字符项三："},
    {u"edtZF4", u"字符项四："},
    {u"edtZF5", u"字符项五："},
    {u"edtSZ1", u"数值项一："},
    {u"edtSZ2", u"数值项二："},
    {u"edtSZ3", u"数值项三："},
    {u"edtRQ1", u"日期项一："},
    {u"edtRQ2", u"日期项二："},
    {u"edtRQ3", u"日期项三："},
};

// The input methods this desktop has: the frameworks installed and the one the session names.
QStringList installedInputMethods()
{
    // Builds the list in this order: the module variables, the XMODIFIERS value, then each
    // framework whose program is found on the path. Each name appears once.
    QStringList names;
    for (const char* variable : {"QT_IM_MODULE", "GTK_IM_MODULE"}) {
        const QString value = qEnvironmentVariable(variable).trimmed();
        if (!value.isEmpty() && !names.contains(value))
            names << value;
    }
    const QString modifiers = qEnvironmentVariable("XMODIFIERS");
    // Example: XMODIFIERS=@im=fcitx adds fcitx; mid(4) drops the four characters of "@im=".
    if (modifiers.startsWith(u"@im="_s) && !names.contains(modifiers.mid(4)))
        names << modifiers.mid(4);
    const struct {
        const char16_t* program;
        const char16_t* name;
    } frameworks[] = {{u"fcitx5", u"fcitx5"}, {u"fcitx", u"fcitx"}, {u"ibus-daemon", u"ibus"}};
    for (const auto& f : frameworks) {
        const QString name = QString::fromUtf16(f.name);
        // ibus is detected through its daemon program but listed under the name ibus.
        if (!names.contains(name) && !QStandardPaths::findExecutable(QString::fromUtf16(f.program)).isEmpty())
            names << name;
    }
    return names;
}

QSpinBox* placesBox(const QString& name, QWidget* parent)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // The spin box clamps any value shown from outside 0..MaxDecimals.
    box->setRange(0, CustomSettings::MaxDecimals);
    return box;
}

} // namespace

CustomSettingsWindow::CustomSettingsWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"frmZDYset"_s);
    setWindowTitle(u"自定义设置"_s);

    auto* pages = new QTabWidget(this);
    pages->setObjectName(u"PageControl1"_s);
    pages->addTab(buildDecimalsPage(), u"小数位数"_s);
    pages->addTab(buildCaptionsPage(), u"自定义项目"_s);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"Button2"_s);
    ok->setDefault(true);
    auto* close = buttons->addButton(u"关闭"_s, QDialogButtonBox::RejectRole);
    close->setObjectName(u"Button3"_s);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });
    connect(close, &QPushButton::clicked, this, &CustomSettingsWindow::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildNote());
    layout->addWidget(pages, 1);
    layout->addWidget(buttons);

    // Shown as they stand now: another workstation may have renamed the fields since the login.
    CustomSettings settings = CustomSettings::fromValues(database.login().customValues);
    // The input method comes from the display settings and numbering from config.ini.
    // readCustomSettings is then given the database and the whole struct.
    settings.imeName = database.display().imeName;
    settings.autoNumbering = database.ini().autoNumbering();
    readCustomSettings(database, settings);
    // m_read is the baseline for both currentInput and the unsaved-input check in reject.
    m_read = settings;
    showSettings(settings);
    applyImeToControls(this, database.display().imeName);
    placeWindow(this, 1);
}

QWidget* CustomSettingsWindow::buildNote()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(u"Panel1"_s);
    auto* picture = new QLabel(panel);
    picture->setObjectName(u"Image1"_s);
    picture->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(48, 48));
    auto* note = new QLabel(u"客服信息中的自定义项目，根据你的需要，可以自定义字段名称 \n"
                            "字符项1--字符项5为文本型;  数值项1--数值项3为数值型;  \n"
                            "日期项1--日期项3为日期型"_s,
        panel);
    note->setObjectName(u"Label1"_s);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addWidget(note, 1);
    return panel;
}

QWidget* CustomSettingsWindow::buildDecimalsPage()
{
    auto* page = new QWidget(this);
    m_quantityPlaces = placesBox(u"rsAmount"_s, page);
    m_pricePlaces = placesBox(u"rsPrice"_s, page);
    m_moneyPlaces = placesBox(u"rsTotal"_s, page);
    m_imeName = new QComboBox(page);
    m_imeName->setObjectName(u"cbbImeName"_s);
    m_imeName->setEditable(true);
    m_imeName->setMinimumWidth(180);
    // The filter goes on the combo and on its line edit, since focus can land on either;
    // eventFilter refills the list on focus-in.
    m_imeName->installEventFilter(this);
    m_imeName->lineEdit()->installEventFilter(this);
    m_autoNumbering = new QCheckBox(u"自动生成编号"_s, page);
    m_autoNumbering->setObjectName(u"cbZDcode"_s);
    m_renumber = new QPushButton(u"重新生成合同编号"_s, page);
    m_renumber->setObjectName(u"btnHKcode"_s);
    // The renumber button is visible only while automatic numbering is checked. showSettings sets
    // the starting visibility, since toggled does not fire when the state stays the same.
    connect(m_autoNumbering, &QCheckBox::toggled, m_renumber, &QWidget::setVisible);
    connect(m_renumber, &QPushButton::clicked, this, &CustomSettingsWindow::renumber);

    auto* form = new QFormLayout;
    form->addRow(u"数    量："_s, m_quantityPlaces);
    form->addRow(u"单    价："_s, m_pricePlaces);
    form->addRow(u"金    额："_s, m_moneyPlaces);
    form->addRow(u"默认中文输入法"_s, m_imeName);
    auto* numbering = new QHBoxLayout;
    numbering->addWidget(m_autoNumbering);
    numbering->addWidget(m_renumber);
    numbering->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addLayout(numbering);
    layout->addStretch(1);
    return page;
}

QWidget* CustomSettingsWindow::buildCaptionsPage()
{
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    const int width = customCaptionWidth();
    // Text names in the first column, number and date names in the second.
    for (int i = 0; i < CustomSettings::CaptionCount; ++i) {
        auto* box = new QLineEdit(page);
        box->setObjectName(QString::fromUtf16(captionBoxes[i].name));
        // Limits each caption to customCaptionWidth characters.
        box->setMaxLength(width);
        // The imeChinese property marks these boxes for applyImeToControls in the constructor.
        box->setProperty("imeChinese", true);
        auto* label = new QLabel(QString::fromUtf16(captionBoxes[i].label), page);
        label->setBuddy(box);
        // Example: i 3 goes to row 3 in columns 0 and 1; i 7 goes to row 2 in columns 2 and 3. Row
        // 6, below the rows in use, takes the stretch.
        const int column = i < 5 ? 0 : 2;
        const int row = i < 5 ? i : i - 5;
        grid->addWidget(label, row, column);
        grid->addWidget(box, row, column + 1);
        m_captions[i] = box;
    }
    grid->setRowStretch(6, 1);
    return page;
}

void CustomSettingsWindow::showSettings(const CustomSettings& settings)
{
    for (int i = 0; i < CustomSettings::CaptionCount; ++i)
        m_captions[i]->setText(settings.captions[i]);
    m_quantityPlaces->setValue(settings.quantityDecimals);
    m_pricePlaces->setValue(settings.priceDecimals);
    m_moneyPlaces->setValue(settings.moneyDecimals);
    m_imeName->setEditText(settings.imeName);
    m_autoNumbering->setChecked(settings.autoNumbering);
    m_renumber->setVisible(settings.autoNumbering);
}

CustomSettings CustomSettingsWindow::currentInput() const
{
    // Starting from m_read carries over unchanged every field without a widget.
    CustomSettings s = m_read;
    for (int i = 0; i < CustomSettings::CaptionCount; ++i)
        s.captions[i] = m_captions[i]->text();
    s.quantityDecimals = m_quantityPlaces->value();
    s.priceDecimals = m_pricePlaces->value();
    s.moneyDecimals = m_moneyPlaces->value();
    // In an editable combo, currentText is the typed text, so a name not in the list is kept.
    s.imeName = m_imeName->currentText();
    s.autoNumbering = m_autoNumbering->isChecked();
    return s;
}

bool CustomSettingsWindow::save()
{
    const CustomSettings input = currentInput();
    switch (saveCustomSettings(m_database, input)) {
    case CustomSaveOutcome::Saved:
        // m_read follows the save, so a later Close finds nothing unsaved.
        m_read = input;
        m_database.prompter().showMessage(u"当前软件设置更改成功！"_s, MessKind::Information);
        return true;
    case CustomSaveOutcome::SettingsFileFailed:
        m_read = input; // the names are saved; the switches stay in sight to try again
        return false;
    case CustomSaveOutcome::Refused:
    // Refused and Failed leave m_read as it was, so the window stays open and the input still
    // counts as unsaved.
    case CustomSaveOutcome::Failed:
        break;
    }
    return false;
}

void CustomSettingsWindow::reject()
{
    // With changes, confirmLeavingInput is given save() as its save action. The dialog closes only
    // when it returns true.
    if (confirmLeavingInput(m_database.prompter(), currentInput() != m_read, [this] { return save(); }))
        QDialog::reject();
}

void CustomSettingsWindow::renumber()
{
    // The button is hidden when automatic numbering is off; this also refuses a call in that
    // state.
    if (!m_autoNumbering->isChecked())
        return;
    Prompter& prompter = m_database.prompter();
    if (!prompter.confirmOkCancel(u"系统提示"_s,
            u"    户用自动编号，将重新分配原有系统中户口编号，以便以符合 \n"
            "自动编号的规则，启用之前见意做好备份，以便有问题后，能及时\n"
            "还原，真的要重新生成启用吗？"_s))
        return;

    // The progress range runs 0..1000, so any client count maps to steps of one per thousand. With
    // autoClose and autoReset off, reaching the maximum neither closes nor resets the dialog, and
    // minimumDuration 0 shows it at once.
    QProgressDialog progress(u"正在重新生成客户编号，请稍候……"_s, u"取消"_s, 0, 1000, this);
    progress.setObjectName(u"RenumberProgress"_s);
    progress.setWindowTitle(u"重新生成合同编号"_s);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    const RenumberResult result = renumberClients(m_database, [&](qint64 done, qint64 total) {
        // Example: 250 of 1000 clients done gives 250. done * 1000 is computed in qint64, and a
        // total of 0 shows 0.
        progress.setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        Q_EMIT renumberingProgressed(done, total);
        // processEvents lets the Cancel click register. Returning false then asks renumberClients
        // to stop.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    });
    progress.close();

    switch (result.outcome) {
    case RenumberResult::Outcome::Done:
        // Only a finished run tells the client list to refresh.
        Q_EMIT clientsRenumbered();
        prompter.showMessage(u"生成户口流水编号成功！"_s, MessKind::Information);
        break;
    case RenumberResult::Outcome::Cancelled:
        prompter.showMessage(u"已取消重新生成编号，客户编号和售后记录都没有改变。"_s, MessKind::Information);
        break;
    case RenumberResult::Outcome::Failed:
        qWarning("renumbering failed: %s", qPrintable(result.error));
        prompter.showMessage(
            u"重新生成编号失败，客户编号和售后记录都没有改变。\n"_s % result.error, MessKind::Error);
        break;
    }
}

void CustomSettingsWindow::refillInputMethods()
{
    const QString typed = m_imeName->currentText();
    // Signals are blocked while the items are rebuilt, and the typed text is put back afterwards
    // so focusing the box never changes it.
    const QSignalBlocker block(m_imeName);
    m_imeName->clear();
    // The empty first item lets the operator choose no input method.
    m_imeName->addItem(QString());
    m_imeName->addItems(installedInputMethods());
    m_imeName->setEditText(typed);
}

bool CustomSettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The list is read again every time the box is entered: a framework may have been installed since.
    if (event->type() == QEvent::FocusIn && (watched == m_imeName || watched == m_imeName->lineEdit()))
        refillInputMethods();
    return QDialog::eventFilter(watched, event);
}

void runCustomSettings(Database& database, ClientListView& clientList)
{
    CustomSettingsWindow window(database, clientList.window());
    QObject::connect(
        &window, &CustomSettingsWindow::clientsRenumbered, &clientList, &ClientListView::refresh);
    // Column captions are reapplied only when the dialog was accepted, which happens after a
    // successful save.
    if (database.prompter().execDialog(window) == QDialog::Accepted)
        clientList.applyClientColumnCaptions();
}
