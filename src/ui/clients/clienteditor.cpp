/*
 * Runs the customer editor dialog around a ClientForm. prepare fills the pick lists, picks the
 * mode and loads either the list's current customer or an empty record, then snapshots the form in
 * m_unchanged so isChanged can tell edits from loaded values. 确定 goes through save and store,
 * which hand the record and row version to saveClient, turn each refusal into focus on the box
 * concerned, and on success refresh the main list and select the saved row. The navigator and the
 * cancel path both pass through confirmLeavingInput, which may store first.
 */
#include "ui/clients/clienteditor.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/clientform.h"
#include "ui/main/clientlistview.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"
#include "ui/shared/typedinputwindow.h"
#include "ui/shared/unsavedinput.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The code box's colour while automatic numbering fills it: the colour value 15898019.
const QColor autoNumberColour(163, 149, 242);
// The operator box's colour (aqua).
const QColor operatorBoxColour(0, 255, 255);

// Sets the Base role, the background of a text entry, on the box's own palette, so only that box
// changes colour.
void paintBase(QLineEdit* edit, const QColor& colour)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, colour);
    edit->setPalette(pal);
}

} // namespace

ClientEditor::ClientEditor(Database& database, ClientListView& list, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_list(list)
{
    setObjectName(u"ClientEditor"_s);
    setWindowTitle(u"用户资料编辑"_s);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_form = new ClientForm(database, this);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->addWidget(m_form);
    layout->addLayout(buildBottomRow());

    connect(m_okButton, &QPushButton::clicked, this, &ClientEditor::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    followPrintCommand();

    QPlainTextEdit* memo = m_form->memo();
    // The predicate singles out the memo and any widget inside it, such as its viewport, for the
    // key handling; the last callback moves on as Tab does.
    EditorKeys {m_okButton, m_cancelButton, true,
        [memo](QWidget* w) { return w == memo || memo->isAncestorOf(w); }, [this] { focusNextChild(); }}
        .installOn(this);
    // No button may be default or auto-default, so Enter is never taken by whichever push button
    // has focus and stays with the key handling installed above.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setEditMode(false);
    adjustSize();
    setFixedSize(sizeHint());
}

ClientEditor::~ClientEditor() = default;

QHBoxLayout* ClientEditor::buildBottomRow()
{
    m_keepAdding = new QCheckBox(u"连续新增"_s);
    m_keepAdding->setObjectName(u"CheckBox1"_s);
    m_navigator = buildNavigator();
    m_edtEmpName = new QLineEdit;
    m_edtEmpName->setObjectName(u"edtEmpName"_s);
    m_edtEmpName->setReadOnly(true);
    m_edtEmpName->setFocusPolicy(Qt::ClickFocus);
    m_edtEmpName->setMaximumWidth(120);
    paintBase(m_edtEmpName, operatorBoxColour);
    m_printButton = new QPushButton;
    m_printButton->setObjectName(u"btnPrint"_s);
    m_okButton = new QPushButton(u"确定"_s);
    m_okButton->setObjectName(u"Button1"_s);
    m_cancelButton = new QPushButton(u"取消"_s);
    m_cancelButton->setObjectName(u"Button2"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_keepAdding);
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    auto* operLabel = new QLabel(u"制 单 人："_s);
    operLabel->setBuddy(m_edtEmpName);
    bottom->addWidget(operLabel);
    bottom->addWidget(m_edtEmpName);
    bottom->addSpacing(12);
    bottom->addWidget(m_printButton);
    bottom->addWidget(m_okButton);
    bottom->addWidget(m_cancelButton);
    return bottom;
}

QWidget* ClientEditor::buildNavigator()
{
    auto* navigator = new QWidget;
    navigator->setObjectName(u"DBNavigator1"_s);
    auto* row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        const char16_t* name;
        QStyle::StandardPixmap icon;
        const char16_t* hint;
    } buttons[] = {
        {u"nbFirst", QStyle::SP_MediaSkipBackward, u"第一条"},
        {u"nbPrior", QStyle::SP_MediaSeekBackward, u"上一条"},
        {u"nbNext", QStyle::SP_MediaSeekForward, u"下一条"},
        {u"nbLast", QStyle::SP_MediaSkipForward, u"最后一条"},
    };
    // The index i is what navigate receives as its step, so the table's order fixes the step
    // numbers: 0 for nbFirst up to 3 for nbLast.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromUtf16(buttons[i].name));
        b->setIcon(style()->standardIcon(buttons[i].icon));
        b->setToolTip(QString::fromUtf16(buttons[i].hint));
        connect(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
        row->addWidget(b);
    }
    return navigator;
}

void ClientEditor::followPrintCommand()
{
    // 打印当前销售单据 is the main window's command: the button shows while the command does.
    QAction* print = m_list.window() ? m_list.window()->findChild<QAction*>(u"Action308"_s) : nullptr;
    if (!print) {
        m_printButton->setVisible(false);
        return;
    }
    m_printButton->setText(print->text());
    auto follow = [this, print] { m_printButton->setVisible(print->isVisible()); };
    follow();
    connect(print, &QAction::changed, m_printButton, follow);
    connect(m_printButton, &QPushButton::clicked, print, &QAction::trigger);
}

bool ClientEditor::prepare(int mode)
{
    m_form->fillPickLists();
    applyShowSettings();
    // Mode 2 loads the current customer like mode 1 but leaves edit mode off, so store saves it
    // with id 0 as a new customer; any other number opens an empty form.
    switch (mode) {
    case 1:
        setEditMode(true);
        return loadFields(true);
    case 2:
        setEditMode(false);
        return loadFields(true);
    default:
        setEditMode(false);
        return loadFields(false);
    }
}

void ClientEditor::openEditor(int mode)
{
    if (prepare(mode))
        m_database.prompter().execDialog(*this);
}

void ClientEditor::applyShowSettings()
{
    applyImeToControls(this, m_database.display().imeName);
    m_form->applyShowSettings();
}

void ClientEditor::setEditMode(bool editing)
{
    m_editMode = editing;
    m_keepAdding->setVisible(!editing);
    m_navigator->setVisible(editing);
    setWindowTitle(editing ? u"用户档案 - 修改"_s : u"用户档案 - 新增"_s);
}

bool ClientEditor::loadFields(bool fromCurrent)
{
    // The snapshot is taken after the load, even a failed one, so whatever the form then shows
    // counts as unchanged.
    const bool loaded = fromCurrent ? loadCurrent() : loadEmpty();
    m_unchanged = readForm();
    return loaded;
}

bool ClientEditor::loadCurrent()
{
    const qint64 id = m_list.currentClientId();
    ClientRecord record;
    if (id < 0 || !loadClient(m_database, id, record))
        return false;
    fillForm(record);
    return true;
}

bool ClientEditor::loadEmpty()
{
    ClientRecord empty;
    empty.WHbeginDate = m_database.clock().today();
    empty.WHendDate = empty.WHbeginDate;
    empty.buyDate = empty.WHbeginDate; // a new customer buys today unless the operator says otherwise
    fillForm(empty);
    // The next code goes in before loadFields takes its snapshot, so the generated code alone does
    // not count as a change.
    if (m_database.login().autoNumbering) {
        setAutoNumberLook();
        return setNextCode();
    }
    return true;
}

bool ClientEditor::isChanged() const
{
    return readForm() != m_unchanged;
}

void ClientEditor::reject()
{
    // The store callback lets the operator save on the way out; the dialog closes only when
    // confirmLeavingInput gives true.
    if (confirmLeavingInput(m_database.prompter(), isChanged(), [this] { return store(); }))
        QDialog::reject();
}

void ClientEditor::fillForm(const ClientRecord& record)
{
    m_form->fill(record);
    m_edtEmpName->setText(record.empName);
    // areaID and version have no box on the form, so they are kept here and put back by readForm;
    // without that every read would lose them.
    m_areaID = record.areaID;
    m_version = record.version;
}

ClientRecord ClientEditor::readForm() const
{
    ClientRecord record = m_form->read();
    record.empName = m_edtEmpName->text();
    record.areaID = m_areaID;
    record.version = m_version;
    return record;
}

void ClientEditor::setAutoNumberLook()
{
    QLineEdit* code = m_form->codeBox();
    code->setReadOnly(true);
    code->setFocusPolicy(Qt::ClickFocus);
    paintBase(code, autoNumberColour);
}

bool ClientEditor::setNextCode()
{
    const NextClientCode next = nextClientCodeFor(m_database);
    if (!next.ok) {
        m_database.prompter().showMessage(next.error, MessKind::Error);
        return false;
    }
    m_form->codeBox()->setText(next.code);
    return true;
}

bool ClientEditor::store()
{
    // A change saves over the list's current customer id, while a new customer or a copy passes 0;
    // a change with no positive current id is refused before anything is written.
    const qint64 editId = m_editMode ? m_list.currentClientId() : 0;
    if (m_editMode && editId <= 0) {
        m_database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
        return false;
    }
    const ClientRecord record = readForm();
    const ClientSaveResult result = saveClient(m_database, record, editId);
    // The code saveClient settled on is shown even when the save then fails, so the box matches
    // what it chose.
    if (result.codeReplaced)
        m_form->codeBox()->setText(result.code);
    switch (result.outcome) {
    case ClientSaveOutcome::Saved:
        break;
    case ClientSaveOutcome::DuplicateCode:
        m_form->codeBox()->setFocus();
        return false;
    case ClientSaveOutcome::ReceiptDeclined:
        m_form->receiptBox()->setFocus();
        return false;
    case ClientSaveOutcome::PhoneDeclined:
        m_form->phoneBox()->setFocus();
        return false;
    case ClientSaveOutcome::MobileDeclined:
        m_form->mobileBox()->setFocus();
        return false;
    // Refills the form from the stored customer instead of saving, which also replaces m_version
    // with the stored one.
    case ClientSaveOutcome::ReloadWanted:
        reloadChanged();
        return false;
    case ClientSaveOutcome::NoNextCode:
    case ClientSaveOutcome::Failed:
    case ClientSaveOutcome::ChangedElsewhere:
        return false;
    }
    // The new version becomes the base of the next save, and the fresh snapshot makes isChanged
    // false until the next edit.
    m_version = result.version;
    m_unchanged = readForm();

    // The list reads on a connection of its own, so it is reopened after the commit.
    m_list.refresh();
    m_list.model()->waitForLoaded();
    // The row is looked up by the trimmed name once the model has finished loading; a customer
    // left out by the current search is reported instead of selected.
    const int row = m_list.model()->findRow(u"F_name"_s, record.name.trimmed());
    if (row >= 0)
        m_list.grid()->setCurrentRow(row);
    else
        m_list.showHint(u"已保存的客户“%1”不在当前的查找结果中。"_s.arg(record.name.trimmed()));
    return true;
}

void ClientEditor::reloadChanged()
{
    // The typed texts are captured before loadFields overwrites them, so the window can show both
    // what was typed and what replaced it.
    const TypedInputWindow::FieldTexts typed = TypedInputWindow::formTexts(*m_form);
    if (loadFields(true))
        TypedInputWindow::showReplaced(*this, typed, TypedInputWindow::formTexts(*m_form));
}

void ClientEditor::save()
{
    if (!store())
        return;
    // A change, or a new customer without 连续新增, closes the dialog; otherwise the form is emptied
    // for the next customer and focus returns to the name.
    if (m_editMode || !m_keepAdding->isChecked()) {
        accept();
    } else {
        if (loadFields(false) && !m_database.login().autoNumbering)
            suggestNextCode();
        m_form->nameBox()->setFocus();
    }
    setEditMode(false);
}

void ClientEditor::suggestNextCode()
{
    // With numbering off the next code is only a suggestion; when none can be formed the operator is
    // told why in the empty code box.
    const NextClientCode next = nextClientCodeFor(m_database);
    QLineEdit* code = m_form->codeBox();
    if (next.ok)
        code->setText(next.code);
    code->setPlaceholderText(next.ok ? QString() : next.error);
    code->setToolTip(next.ok ? QString() : next.error);
    // The suggested code is taken into the snapshot, so closing right away does not ask about
    // unsaved input.
    m_unchanged = readForm();
}

void ClientEditor::navigate(int step)
{
    if (!m_editMode || m_list.count() <= 0)
        return;
    if (!confirmLeavingInput(m_database.prompter(), isChanged(), [this] { return store(); }))
        return;
    // The count is read again because a store inside confirmLeavingInput refreshes the list, which
    // can change its length.
    const int count = m_list.count();
    if (count <= 0)
        return;
    m_list.grid()->setCurrentRow(navigatorTarget(step, m_list.grid()->currentRow(), count));
    loadFields(true);
}

void openClientEditor(Database& database, ClientListView& list, int mode)
{
    ClientEditor editor(database, list, list.window());
    placeWindow(&editor, 1);
    editor.openEditor(mode);
}
