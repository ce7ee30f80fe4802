/*
 * A dialog for adding one operator or editing an existing one: name, password and its
 * confirmation, a description, two flags, and a two-column checklist of permissions. The
 * constructor builds both columns, fills the checklist from offeredPermissions, loads the row
 * being edited, and records the boxes' contents as m_unchanged. 保存 passes everything to
 * saveOperator and emits saved with the trimmed name. It then closes when editing, or empties the
 * form for the next operator when adding. 关闭 and other ways of leaving compare inputState against
 * m_unchanged and ask before typed input is lost.
 */
#include "ui/operators/operatoreditor.h"

#include "core/database.h"
#include "core/prompts.h"
#include "ui/operators/passwordbox.h"
#include "ui/operators/permissionsourcedialog.h"
#include "ui/shared/editorkeys.h"
#include "ui/shared/forms.h"
#include "ui/shared/unsavedinput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

// OperList.F_Name holds at most this many characters.
constexpr int NameWidth = 50;

} // namespace

// A null editing adds a new operator. Otherwise the row is loaded, and the note about empty
// password boxes is shown only when isEditing() holds.
OperatorEditor::OperatorEditor(Database& database, const OperatorRow* editing, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"OperatorEditor"_s);
    setWindowTitle(u"操作员"_s);

    auto* columns = new QHBoxLayout;
    columns->addWidget(buildLeft());
    columns->addWidget(buildRight(), 1);

    m_disabled = new QCheckBox(u"用户禁用"_s, this);
    m_disabled->setObjectName(u"CheckBox1"_s);
    m_tickAll = new QPushButton(u"全选"_s, this);
    m_tickAll->setObjectName(u"Button1"_s);
    m_untickAll = new QPushButton(u"清除"_s, this);
    m_untickAll->setObjectName(u"Button2"_s);
    m_copyFrom = new QPushButton(u"复制权限自…"_s, this);
    m_copyFrom->setObjectName(u"btnCopyLimits"_s);
    m_save = new QPushButton(u"保存"_s, this);
    m_save->setObjectName(u"BitBtn1"_s);
    m_close = new QPushButton(u"关闭"_s, this);
    m_close->setObjectName(u"BitBtn2"_s);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_disabled);
    bottom->addStretch();
    for (QPushButton* b : {m_tickAll, m_untickAll, m_copyFrom, m_save, m_close}) {
        // Enter in a box moves on; on a button it presses that button.
        b->setAutoDefault(false);
        b->setDefault(false);
        bottom->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // 全选 reads the offered permissions again rather than ticking list rows, so it goes through the
    // same case-insensitive matching as loading does.
    connect(
        m_tickAll, &QPushButton::clicked, this, [this] { tickPermissions(offeredPermissions(m_database)); });
    connect(m_untickAll, &QPushButton::clicked, this, [this] { tickPermissions({}); });
    connect(m_copyFrom, &QPushButton::clicked, this, &OperatorEditor::copyPermissions);
    connect(m_save, &QPushButton::clicked, this, &OperatorEditor::save);
    connect(m_close, &QPushButton::clicked, this, &OperatorEditor::reject);

    // The predicate matches the memo and any widget whose parent is the memo, so EditorKeys can
    // tell keys typed in the description apart from keys in the other boxes.
    EditorKeys {m_save, m_close, true,
        [this](QWidget* w) { return w == m_memo || w->parentWidget() == m_memo; },
        [this] { focusNextChild(); }}
        .installOn(this);
    // Watched so that each time focus enters the name box, eventFilter refreshes its pick list.
    m_name->lineEdit()->installEventFilter(this);
    applyImeToControls(this, m_database.display().imeName);

    // Every offered permission becomes a user-checkable row that starts unticked; loadOperator
    // ticks the granted ones afterwards.
    const QStringList offered = offeredPermissions(m_database);
    for (const QString& name : offered) {
        auto* item = new QListWidgetItem(name, m_permissions);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Two columns, each as wide as the longest permission name, every name in full.
    int widest = 0;
    for (const QString& name : offered)
        widest = std::max(widest, m_permissions->fontMetrics().horizontalAdvance(name));
    // sizeHintForRow gives -1 when there is no row 0, so the floor of 1 keeps the sizes below
    // sensible when no permissions are offered.
    const int rowHeight = std::max(m_permissions->sizeHintForRow(0), 1);
    // Rows per column round up. For example, 7 names give 4 rows, and the fixed height is (4 + 1)
    // rows plus the frame, one spare row. The width is two cells of widest + 40 plus the frame and
    // 4 pixels.
    const int rows = int(offered.size() + 1) / 2;
    m_permissions->setGridSize(QSize(widest + 40, rowHeight));
    m_permissions->setFixedSize(2 * (widest + 40) + 2 * m_permissions->frameWidth() + 4,
        (rows + 1) * rowHeight + 2 * m_permissions->frameWidth());

    if (editing)
        loadOperator(*editing);
    m_passwordNote->setVisible(isEditing());
    // The snapshot is taken after loading, so only the operator's own changes make reject ask.
    m_unchanged = inputState();
    m_name->setFocus();
}

QWidget* OperatorEditor::buildLeft()
{
    auto* left = new QWidget(this);
    m_name = new QComboBox(left);
    m_name->setObjectName(u"cbbName"_s);
    m_name->setEditable(true);
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->lineEdit()->setMaxLength(NameWidth);
    m_name->setProperty("imeChinese", true);
    m_password = makePasswordBox(u"edtPassWord"_s, left);
    m_confirmation = makePasswordBox(u"edtRepPass"_s, left);
    m_passwordNote = new QLabel(u"两个密码框都留空时，保留原密码不变。"_s, left);
    m_passwordNote->setObjectName(u"lblPasswordNote"_s);
    QPalette grey = m_passwordNote->palette();
    grey.setColor(QPalette::WindowText, Qt::darkGray);
    m_passwordNote->setPalette(grey);
    m_memo = new QPlainTextEdit(left);
    m_memo->setObjectName(u"Mem1"_s);
    m_memo->setTabChangesFocus(true);
    m_memo->setProperty("imeChinese", true);
    m_ownClientsOnly = new QCheckBox(u"只看到自己的客户"_s, left);
    m_ownClientsOnly->setObjectName(u"cbXtFlag"_s);

    auto* grid = new QGridLayout(left);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(u"用户名称："_s, left), 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"初始密码："_s, left), 1, 0);
    grid->addWidget(m_password, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"密码确认："_s, left), 2, 0);
    grid->addWidget(m_confirmation, 2, 1, 1, 2);
    grid->addWidget(m_passwordNote, 3, 1, 1, 2);
    grid->addWidget(new QLabel(u"详细描述："_s, left), 4, 0);
    grid->addWidget(m_ownClientsOnly, 4, 2, Qt::AlignRight);
    grid->addWidget(m_memo, 5, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnMinimumWidth(1, 120);
    left->setMinimumWidth(280);
    return left;
}

QWidget* OperatorEditor::buildRight()
{
    auto* right = new QWidget(this);
    m_permissions = new QListWidget(right);
    m_permissions->setObjectName(u"clbOperLimt"_s);
    m_permissions->setFlow(QListView::TopToBottom);
    m_permissions->setWrapping(true);
    m_permissions->setResizeMode(QListView::Adjust);
    auto* box = new QVBoxLayout(right);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new QLabel(u"权限属性："_s, right));
    box->addWidget(m_permissions, 1);
    return right;
}

// The password boxes stay empty; as the note says, two empty boxes keep the stored password.
void OperatorEditor::loadOperator(const OperatorRow& row)
{
    m_id = row.id;
    m_loadedName = row.name;
    m_name->setEditText(row.name);
    m_memo->setPlainText(row.memo);
    m_ownClientsOnly->setChecked(row.ownClientsOnly);
    m_disabled->setChecked(row.disabled);
    tickPermissions(grantedPermissions(m_database, row.name));
}

// The snapshot is taken again, so an empty form after an addition counts as unchanged when the
// window is closed.
void OperatorEditor::clearForNext()
{
    m_name->setEditText(QString());
    m_password->clear();
    m_confirmation->clear();
    m_memo->clear();
    m_ownClientsOnly->setChecked(false);
    m_disabled->setChecked(false);
    tickPermissions({});
    m_unchanged = inputState();
    m_name->setFocus();
}

// Ticks are replaced, not merged. Names are matched without regard to letter case, names that are
// not offered are ignored, and an empty list unticks every row.
void OperatorEditor::tickPermissions(const QStringList& names)
{
    for (int i = 0; i < m_permissions->count(); ++i) {
        QListWidgetItem* item = m_permissions->item(i);
        item->setCheckState(names.contains(item->text(), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList OperatorEditor::tickedPermissions() const
{
    QStringList names;
    for (int i = 0; i < m_permissions->count(); ++i) {
        if (m_permissions->item(i)->checkState() == Qt::Checked)
            names << m_permissions->item(i)->text();
    }
    return names;
}

// reject compares the whole list with m_unchanged, so a control that is not included here is never
// noticed as changed.
QVariantList OperatorEditor::inputState() const
{
    return {m_name->currentText(), m_password->text(), m_confirmation->text(), m_memo->toPlainText(),
        m_ownClientsOnly->isChecked(), m_disabled->isChecked(), tickedPermissions()};
}

// The name is passed untrimmed; saveOperator does the checking and reports an outcome and a
// message.
bool OperatorEditor::save()
{
    OperatorInput input;
    input.id = m_id;
    input.name = m_name->currentText();
    input.password = m_password->text();
    input.confirmation = m_confirmation->text();
    input.memo = m_memo->toPlainText();
    input.disabled = m_disabled->isChecked();
    input.ownClientsOnly = m_ownClientsOnly->isChecked();
    input.permissions = tickedPermissions();

    const OperatorResult result = saveOperator(m_database, input);
    if (!result.ok()) {
        // Only Failed and BuiltIn are shown as errors; input mistakes are shown as information,
        // and focus moves to the box to correct.
        const bool fault
            = result.outcome == OperatorOutcome::Failed || result.outcome == OperatorOutcome::BuiltIn;
        m_database.prompter().showMessage(result.message, fault ? MessKind::Error : MessKind::Information);
        switch (result.outcome) {
        case OperatorOutcome::EmptyName:
        case OperatorOutcome::NameTooLong:
        case OperatorOutcome::Duplicate:
            m_name->setFocus();
            break;
        case OperatorOutcome::PasswordMismatch:
            m_confirmation->setFocus();
            break;
        default:
            break;
        }
        return false;
    }

    // The same trimmed name goes to listeners of saved.
    const QString name = input.name.trimmed();
    // The snapshot is taken again before closing or clearing, so nothing counts as unsaved
    // afterwards.
    m_unchanged = inputState();
    Q_EMIT saved(name);
    if (isEditing())
        accept();
    else
        clearForNext();
    return true;
}

// Permissions are copied from another operator into the form only; nothing is written until 保存.
void OperatorEditor::copyPermissions()
{
    QList<OperatorRow> operators;
    if (!readOperators(m_database, true, operators))
        return;
    QStringList names;
    for (const OperatorRow& row : operators) {
        // The administrator's permissions are not stored: he has them all.
        if (row.id != m_id && !isAdminOperator(row.name))
            names << row.name;
    }
    if (names.isEmpty()) {
        m_database.prompter().showMessage(u"没有其他操作员可供复制权限！"_s, MessKind::Information);
        return;
    }
    PermissionSourceDialog dialog(names, this);
    // Cancelling, or confirming without a choice, leaves the ticks as they were.
    if (m_database.prompter().execDialog(dialog) != QDialog::Accepted || dialog.chosenName().isEmpty())
        return;
    // The chosen operator's stored permissions replace every tick now in the list.
    tickPermissions(grantedPermissions(m_database, dialog.chosenName()));
}

void OperatorEditor::reject()
{
    // 是 saves; an existing operator's editor has then closed already.
    if (confirmLeavingInput(m_database.prompter(), inputState() != m_unchanged, [this] { return save(); })
        && result() != QDialog::Accepted)
        QDialog::reject();
}

bool OperatorEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The list of names kept under the dictionary's operator page, read afresh on every entry.
    if (watched == m_name->lineEdit() && event->type() == QEvent::FocusIn) {
        // Refilling the combo can replace the text in its box, so what was typed is kept here and
        // put back after the refill.
        const QString typed = m_name->currentText();
        fillPickList(m_database,
            u"select distinct F_name from t_code where F_name <> '' and F_type = 'opername'"_s, {}, m_name);
        m_name->setEditText(typed);
    }
    return QDialog::eventFilter(watched, event);
}
