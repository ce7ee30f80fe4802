/*
 * Implements the shared part of the service-record editors. The constructor makes the customer
 * boxes, the continuous-add box, a four-button navigator and the OK and cancel buttons, and a
 * subclass adds its fields and then calls finishForm. prepare sets the mode and fills the pick
 * lists, then calls loadFields, which fills the form from the source grid's current row or empties
 * it, and takes a snapshot of the input. store saves through saveRecord with the record's version,
 * goes round again while the operator overwrites a concurrent change, and then re-runs and
 * repositions the source grid. reject, navigate and settleInputForPrint compare the input with the
 * snapshot before leaving it.
 */
#include "ui/records/recordeditor.h"

#include "core/clock.h"
#include "core/prompts.h"
#include "core/recordsave.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "schema/dialect.h"
#include "ui/clients/clientpickerdialog.h"
#include "ui/clients/codepickdialog.h"
#include "ui/main/clientlistview.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"
#include "ui/shared/typedinputwindow.h"
#include "ui/shared/unsavedinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringBuilder>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The code box while the customer comes from the main list: the colour value 15898019.
const QColor lockedCodeColour(163, 149, 242);
const QColor nameBoxColour(0, 255, 255);

// Changes only the Base role, the background of the text area, on a copy of the box's palette.
void paintBase(QLineEdit* edit, const QColor& colour)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, colour);
    edit->setPalette(pal);
}

} // namespace

RecordEditor::RecordEditor(Database& database, DataGrid& source, RecordEditorTraits traits, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
    , m_source(source)
    , m_traits(std::move(traits))
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_clientCode = new QLineEdit;
    m_clientCode->setObjectName(u"edtCLTcode"_s);
    m_pickClientButton = pickButton(u"sbCLTcode"_s, u"选择客户"_s);
    m_clientName = new QLineEdit;
    m_clientName->setObjectName(u"edtCLTname"_s);
    // The name is never typed, since it comes from the customer picker or the main list;
    // ClickFocus keeps it out of the Tab order.
    m_clientName->setReadOnly(true);
    m_clientName->setFocusPolicy(Qt::ClickFocus);
    paintBase(m_clientName, nameBoxColour);

    m_keepAdding = new QCheckBox(u"连续新增"_s);
    m_keepAdding->setObjectName(u"CheckBox1"_s);
    m_navigator = new QWidget;
    m_navigator->setObjectName(u"DBNavigator1"_s);
    auto* navRow = new QHBoxLayout(m_navigator);
    navRow->setContentsMargins(0, 0, 0, 0);
    navRow->setSpacing(0);
    const struct {
        const char16_t* name;
        QStyle::StandardPixmap icon;
        const char16_t* hint;
    } navButtons[] = {
        {u"nbFirst", QStyle::SP_MediaSkipBackward, u"第一条"},
        {u"nbPrior", QStyle::SP_MediaSeekBackward, u"上一条"},
        {u"nbNext", QStyle::SP_MediaSeekForward, u"下一条"},
        {u"nbLast", QStyle::SP_MediaSkipForward, u"最后一条"},
    };
    // The index i passed to navigate is the button's place in navButtons: 0 first, 1 prior, 2 next
    // and 3 last.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromUtf16(navButtons[i].name));
        b->setIcon(style()->standardIcon(navButtons[i].icon));
        b->setToolTip(QString::fromUtf16(navButtons[i].hint));
        // NoFocus keeps the focus in the field being edited when a navigator button is clicked.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, [this, i] { navigate(i); });
        navRow->addWidget(b);
    }
    m_extraButtons = new QWidget;
    auto* extraRow = new QHBoxLayout(m_extraButtons);
    extraRow->setContentsMargins(0, 0, 0, 0);
    m_okButton = new QPushButton(u"确定"_s);
    m_okButton->setObjectName(u"Button1"_s);
    m_cancelButton = new QPushButton(u"取消"_s);
    m_cancelButton->setObjectName(u"Button2"_s);

    connect(m_pickClientButton, &QToolButton::clicked, this, &RecordEditor::pickClient);
    connect(m_okButton, &QPushButton::clicked, this, &RecordEditor::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

RecordEditor::~RecordEditor() = default;

void RecordEditor::finishForm(QGridLayout* fields, QWidget* below)
{
    auto* customer = new QGridLayout;
    // The customer row is one grid: the code with its picker button is group 0 and the name is
    // group 1.
    addCell(customer, 0, 0, m_traits.codeLabel, m_clientCode, m_pickClientButton);
    addCell(customer, 0, 1, m_traits.nameLabel, m_clientName);

    auto* bottom = new QHBoxLayout;
    // The continuous-add box and the navigator share one place: only one of them shows.
    bottom->addWidget(m_keepAdding);
    bottom->addWidget(m_navigator);
    bottom->addStretch();
    bottom->addWidget(m_extraButtons);
    bottom->addWidget(m_okButton);
    bottom->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(customer);
    layout->addLayout(fields);
    if (below)
        layout->addWidget(below);
    layout->addLayout(bottom);

    // The predicate tells the key handler when the focused widget lies inside a QPlainTextEdit,
    // walking up its parents as far as the dialog; the last callback moves the focus to the next
    // control.
    EditorKeys {m_okButton, m_cancelButton, false,
        [this](QWidget* w) {
            // Enter starts a new line in a memo.
            for (QWidget* p = w; p && p != this; p = p->parentWidget()) {
                if (qobject_cast<QPlainTextEdit*>(p))
                    return true;
            }
            return false;
        },
        [this] { focusNextChild(); }}
        .installOn(this);
    // With no default or auto-default push button, QDialog does not turn Enter into a click on 确定,
    // so Enter is left to the key handler installed above.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    limitToColumnWidths(this, m_traits.table);
    // A new window starts in add mode; prepare later sets the mode it is used in.
    setEditMode(0);
}

QComboBox* RecordEditor::pickBox(const QString& name, bool chinese)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setEditable(true);
    // NoInsert keeps typed text as the box's current text but never adds it to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setProperty("imeChinese", chinese);
    box->setMinimumContentsLength(10);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QToolButton* RecordEditor::pickButton(const QString& name, const QString& hint)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(u"..."_s);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Each group takes three grid columns: the label at group*3, the field at group*3+1 and the button
// at group*3+2, so group 1 fills columns 3, 4 and 5. Only the field column stretches. The button
// column keeps at least 22 pixels even when there is no button, so the groups line up from row to
// row.
void RecordEditor::addCell(
    QGridLayout* grid, int row, int group, const QString& label, QWidget* field, QToolButton* button)
{
    auto* caption = new QLabel(label);
    caption->setBuddy(field);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(caption, row, group * 3);
    grid->addWidget(field, row, group * 3 + 1);
    if (button)
        grid->addWidget(button, row, group * 3 + 2);
    grid->setColumnStretch(group * 3 + 1, 1);
    grid->setColumnMinimumWidth(group * 3 + 2, 22);
}

void RecordEditor::attachToMainWindow(ClientListView& mainList)
{
    m_mainList = &mainList;
    m_keepAdding->hide();
    m_navigator->hide();
    // The empty record loaded here already takes the main list's customer.
    loadFields(false);
}

void RecordEditor::prepare(int mode)
{
    setEditMode(mode);
    fillPickLists();
    applyDisplay();
    applyImeToControls(this, m_database.display().imeName);
    // The pick lists are filled before the fields load, so the loaded values are selected from
    // filled lists.
    loadFields(mode == 1);
}

void RecordEditor::openEditor(int mode)
{
    prepare(mode);
    m_database.prompter().execDialog(*this);
}

void RecordEditor::setEditMode(int mode)
{
    // Only 1 means change, and any other mode value is add; the title becomes the traits title
    // followed by " - 修改" or " - 新增".
    m_editMode = mode == 1;
    m_keepAdding->setVisible(!m_editMode);
    m_navigator->setVisible(m_editMode);
    setWindowTitle(m_traits.title % (m_editMode ? u" - 修改"_s : u" - 新增"_s));
    modeChanged();
}

void RecordEditor::loadFields(bool existing)
{
    // m_loading stays true while the widgets are filled, so subclasses can use loading() to tell
    // the load's own change signals from the operator's.
    m_loading = true;
    if (existing) {
        m_customerId = field(u"F_mainID"_s).toLongLong();
        m_clientCode->setText(field(u"F_CLTcode"_s).toString());
        m_clientName->setText(field(u"F_CLTname"_s).toString());
        m_version = field(u"F_version"_s).toInt();
        loadRecord();
    } else {
        if (m_mainList) {
            // A negative id from the main list is stored as 0. The customer is then locked: the
            // picker is hidden, and the code becomes read-only, out of the Tab order and painted
            // with the locked colour.
            m_customerId = qMax<qint64>(0, m_mainList->currentClientId());
            m_clientCode->setText(m_mainList->currentValue(u"F_code"_s).toString());
            m_clientName->setText(m_mainList->currentValue(u"F_name"_s).toString());
            m_pickClientButton->hide();
            m_clientCode->setReadOnly(true);
            m_clientCode->setFocusPolicy(Qt::ClickFocus);
            paintBase(m_clientCode, lockedCodeColour);
        } else {
            m_customerId = 0;
            m_clientCode->clear();
            m_clientName->clear();
        }
        clearRecord();
    }
    m_loading = false;
    // reject, navigate and settleInputForPrint compare against this post-load snapshot to tell
    // whether anything was changed.
    m_unchanged = currentInput();
}

SqlParams RecordEditor::currentInput() const
{
    SqlParams input = recordParams();
    // mainID is part of the snapshot, so picking another customer counts as a change.
    input.insert(u"mainID"_s, m_customerId);
    return input;
}

bool RecordEditor::settleInputForPrint()
{
    return confirmLeavingInput(
        m_database.prompter(), currentInput() != m_unchanged, [this] { return store(); });
}

void RecordEditor::reject()
{
    if (confirmLeavingInput(m_database.prompter(), currentInput() != m_unchanged, [this] { return store(); }))
        QDialog::reject();
}

QVariant RecordEditor::field(const QString& name) const
{
    const int row = m_source.currentRow();
    // Without a current row or a model the result is a null QVariant, which dateField turns into
    // an invalid date.
    if (row < 0 || !m_source.model())
        return {};
    return m_source.model()->value(row, name);
}

QDate RecordEditor::dateField(const QString& name) const
{
    return dateTimeField(name).date();
}

QDateTime RecordEditor::dateTimeField(const QString& name) const
{
    return SqlDialect::readDateTime(field(name));
}

void RecordEditor::fillFromDictionary(QComboBox* box, const QString& key)
{
    fillPickList(m_database, pickListStatement(), {{u"key"_s, key}}, box);
}

void RecordEditor::bindDictionary(
    QToolButton* button, QComboBox* box, const QString& key, const QString& caption)
{
    connect(button, &QToolButton::clicked, this,
        [this, box, key, caption] { pickCodeFor(m_database, key, caption, box); });
}

void RecordEditor::setCustomer(qint64 id, const QString& code, const QString& name)
{
    m_customerId = id;
    m_clientCode->setText(code);
    m_clientName->setText(name);
}

void RecordEditor::pickClient()
{
    pickClientFor(
        m_database, m_customerId, m_traits.pickerKind,
        [this](qint64 id, const QString& code, const QString& name) { setCustomer(id, code, name); }, this);
}

bool RecordEditor::store()
{
    // The key is read before any check. It is 0 when adding or when no model is attached, and
    // otherwise the row id of the source grid's current row.
    const qint64 key = m_editMode && m_source.model() ? m_source.model()->rowId(m_source.currentRow()) : 0;
    if (m_clientName->text().trimmed().isEmpty()) {
        m_database.prompter().showMessage(m_traits.noCustomer, MessKind::Information);
        m_clientName->setFocus();
        return false;
    }
    if (!confirmRecord())
        return false;

    // A change whose record was never read is a failure, not a silent no-op.
    if (m_editMode && key <= 0) {
        m_database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
        return false;
    }
    RecordSave save {m_traits.table, insertStatement(), updateStatement(), currentInput(), key, m_version,
        m_editMode ? m_traits.logChanged : m_traits.logAdded};
    const QString subject = u"该"_s % m_traits.title;
    // Each pass saves once; only a Changed outcome that the operator answers with Overwrite goes
    // round again.
    for (;;) {
        const RecordSaveResult saved = saveRecord(m_database, save);
        switch (saved.outcome) {
        case RecordSaveOutcome::Saved:
            if (m_editMode)
                ++m_version;
            // The customer's code changed elsewhere since the editor read it: the record took the new one.
            if (saved.code != m_clientCode->text().trimmed())
                m_clientCode->setText(saved.code);
            // The snapshot is taken again so that the saved input no longer counts as changed.
            m_unchanged = currentInput();
            repositionSource(saved.id, !m_editMode);
            return true;
        case RecordSaveOutcome::Failed:
            if (!saved.error.isEmpty())
                qWarning("Record save failed: %s", qPrintable(saved.error));
            m_database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
            return false;
        case RecordSaveOutcome::CustomerGone:
            m_database.prompter().showMessage(recordCustomerGoneMessage(), MessKind::Warning);
            return false;
        case RecordSaveOutcome::Gone:
            reportDeleted(m_database.prompter(), saved.change, subject);
            return false;
        case RecordSaveOutcome::Changed:
            break;
        }
        // Any answer other than Overwrite ends the save with nothing written; Reload also fills
        // the form with the stored record.
        const ChangeAnswer answer
            = askAboutChange(m_database.prompter(), {describeChange(subject, saved.change)});
        if (answer != ChangeAnswer::Overwrite) {
            if (answer == ChangeAnswer::Reload)
                reloadChanged(key);
            return false;
        }
        m_version = save.version = saved.change.version; // and once more, over the version there now
    }
}

void RecordEditor::reloadChanged(qint64 key)
{
    // The typed texts are taken before the reload overwrites them, so showReplaced can show what
    // was replaced.
    const TypedInputWindow::FieldTexts typed = TypedInputWindow::formTexts(*this);
    SqlPagedModel* model = m_source.model();
    if (!model)
        return;
    model->refresh();
    // Waits for the refreshed query to finish, so findRow searches the new rows.
    model->waitForLoaded();
    const int row = model->findRow(u"F_ID"_s, key);
    if (row < 0) {
        // The change took the record out of the list it was opened from.
        m_database.prompter().showMessage(
            u"该记录已不在当前列表中，无法重新载入。您的输入仍保留在窗口中。"_s, MessKind::Information);
        return;
    }
    m_source.setCurrentRow(row);
    loadFields(true);
    TypedInputWindow::showReplaced(*this, typed, TypedInputWindow::formTexts(*this));
}

void RecordEditor::save()
{
    // Continuous add applies only to a record that was being added.
    const bool adding = !m_editMode;
    if (!store())
        return;
    if (adding && m_keepAdding->isChecked()) {
        // For the next record the form is emptied, keeping the main list's customer when attached,
        // and the focus goes back to the customer code.
        loadFields(false);
        m_clientCode->setFocus();
    } else {
        accept();
    }
    setEditMode(0);
}

void RecordEditor::repositionSource(qint64 id, bool adding)
{
    SqlPagedModel* model = m_source.model();
    if (!model)
        return;
    model->refresh();
    model->waitForLoaded();
    int row = model->findRow(u"F_ID"_s, id);
    // A new record that the refreshed list cannot find falls back to the last row; a changed
    // record that is not found leaves the current row as it is.
    if (row < 0 && adding)
        row = model->rowCount() - 1;
    if (row >= 0)
        m_source.setCurrentRow(row);
}

void RecordEditor::navigate(int step)
{
    SqlPagedModel* model = m_source.model();
    // Navigation works only in change mode with rows to move over. Changed input first goes
    // through confirmLeavingInput, which may save it through store, and the move goes on only when
    // that returns true.
    if (!m_editMode || !model || model->rowCount() <= 0)
        return;
    if (!confirmLeavingInput(
            m_database.prompter(), currentInput() != m_unchanged, [this] { return store(); }))
        return;
    // The count is read again because a save during the confirmation re-runs the source list
    // through repositionSource and can change it.
    const int count = model->rowCount();
    if (count <= 0)
        return;
    m_source.setCurrentRow(navigatorTarget(step, m_source.currentRow(), count));
    loadFields(true);
}

void RecordEditor::showEvent(QShowEvent* event)
{
    // The input method and the display formats are applied again on every show, not only in
    // prepare.
    applyImeToControls(this, m_database.display().imeName);
    applyDisplay();
    QDialog::showEvent(event);
}
