/*
 * Lists operators in a one-column grid backed by m_rows, a copy of what readOperators returned, so
 * grid row r always shows m_rows[r]. reload rebuilds both together and chooses the current row by
 * name, and showCurrent copies that row's flag and memo into the read-only widgets below. 新增 and
 * 修改 run OperatorEditor modally, and each saved signal from it calls reload with the saved name so
 * the list follows the editor. 删除 asks first, deletes through the core function, then reloads onto
 * a neighbouring row. Both 修改 and 删除 refuse the administrator's row.
 */
#include "ui/operators/operatorlistwindow.h"

#include "core/database.h"
#include "core/prompts.h"
#include "ui/operators/operatoreditor.h"
#include "ui/shared/forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringBuilder>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OperatorListWindow::OperatorListWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , m_database(database)
{
    setObjectName(u"OperatorListWindow"_s);
    setWindowTitle(u"操作员权限管理"_s);

    m_grid = new QTableWidget(0, 1, this);
    m_grid->setObjectName(u"DBGridEh1"_s);
    m_grid->setHorizontalHeaderLabels({u"操作员"_s});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; activating a row opens the editor instead.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setMinimumSize(220, 260);

    m_showDisabled = new QCheckBox(u"显示禁用操作员"_s, this);
    m_showDisabled->setObjectName(u"CheckBox1"_s);
    m_ownClientsOnly = new QCheckBox(u"只看到自己的客户"_s, this);
    m_ownClientsOnly->setObjectName(u"DBCheckBox1"_s);
    // Shows the current operator's flag; changed only in the editor.
    m_ownClientsOnly->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Together with the mouse transparency above, this keeps the box from being toggled from the
    // keyboard too.
    m_ownClientsOnly->setFocusPolicy(Qt::NoFocus);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(u"DBMemo1"_s);
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(90);

    m_add = new QPushButton(u"新增"_s, this);
    m_add->setObjectName(u"Button1"_s);
    m_edit = new QPushButton(u"修改"_s, this);
    m_edit->setObjectName(u"Button2"_s);
    m_delete = new QPushButton(u"删除"_s, this);
    m_delete->setObjectName(u"Button3"_s);
    m_close = new QPushButton(u"关闭"_s, this);
    m_close->setObjectName(u"Button4"_s);

    auto* buttons = new QVBoxLayout;
    // With auto-default off, none of these buttons becomes the dialog's default button that Enter
    // would press.
    for (QPushButton* b : {m_add, m_edit, m_delete}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(m_close);
    m_close->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_grid, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(m_showDisabled, 1, 0, 1, 2);
    grid->addWidget(m_ownClientsOnly, 2, 0, 1, 2);
    grid->addWidget(new QLabel(u"其他描述"_s, this), 3, 0, 1, 2);
    grid->addWidget(m_memo, 4, 0, 1, 2);
    // The window takes its layout's size hint and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_add, &QPushButton::clicked, this, &OperatorListWindow::addOperator);
    connect(m_edit, &QPushButton::clicked, this, &OperatorListWindow::editOperator);
    connect(m_delete, &QPushButton::clicked, this, &OperatorListWindow::deleteOperator);
    // 关闭 accepts rather than rejects; runOperatorAdmin does not use the dialog's result either
    // way.
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    // A double-click or Enter on a row.
    connect(m_grid, &QTableWidget::itemActivated, this, &OperatorListWindow::editOperator);
    // showCurrent reads the current row itself, so the signal's row arguments are dropped.
    connect(m_grid, &QTableWidget::currentCellChanged, this, &OperatorListWindow::showCurrent);
    // Reloads with the same operator kept current; if that operator is disabled and now hidden,
    // the first row is taken instead.
    connect(m_showDisabled, &QCheckBox::clicked, this, [this] { reload(currentName()); });

    // No name to keep yet, so the first row becomes current.
    reload(QString());
    m_grid->setFocus();
}

QString OperatorListWindow::currentName() const
{
    const int row = m_grid->currentRow();
    // Guards against a current row outside m_rows, such as -1 when nothing is listed.
    return row >= 0 && row < m_rows.size() ? m_rows[row].name : QString();
}

void OperatorListWindow::reload(const QString& name)
{
    QList<OperatorRow> rows;
    // A failed read shows an empty list rather than whatever was read before the failure.
    if (!readOperators(m_database, m_showDisabled->isChecked(), rows))
        rows.clear();
    m_rows = rows;
    // Grid signals are blocked while rows are rebuilt, so currentCellChanged cannot call
    // showCurrent on half-filled rows; showCurrent runs once at the end instead.
    const QSignalBlocker block(m_grid);
    m_grid->setRowCount(int(m_rows.size()));
    // The default current row is the first, or -1 on an empty list.
    int current = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        auto* item = new QTableWidgetItem(m_rows[r].name);
        if (m_rows[r].disabled) {
            item->setForeground(Qt::gray);
            item->setToolTip(u"用户禁用"_s);
        }
        m_grid->setItem(r, 0, item);
        // Names match without regard to case, so a name differing only in case still selects the
        // row; if several rows match, the last one wins.
        if (m_rows[r].name.compare(name, Qt::CaseInsensitive) == 0)
            current = r;
    }
    m_grid->setCurrentCell(current, 0);
    showCurrent();
}

void OperatorListWindow::showCurrent()
{
    const int row = m_grid->currentRow();
    const bool any = row >= 0 && row < m_rows.size();
    m_ownClientsOnly->setChecked(any && m_rows[row].ownClientsOnly);
    // With no current row, the flag is unticked and the memo emptied.
    m_memo->setPlainText(any ? m_rows[row].memo : QString());
}

void OperatorListWindow::addOperator()
{
    runEditor(nullptr);
}

void OperatorListWindow::editOperator()
{
    const int row = m_grid->currentRow();
    // Also reached with nothing current, for example by 修改 or Enter on an empty list.
    if (row < 0 || row >= m_rows.size()) {
        m_database.prompter().showMessage(u"此表为空，没有记录需要修改！"_s, MessKind::Error);
        return;
    }
    if (isAdminOperator(m_rows[row].name)) {
        m_database.prompter().showMessage(u"此用户为系统默认用户，不能修改和编辑！"_s, MessKind::Error);
        return;
    }
    // Copied so the editor keeps its own row: each save calls reload, which replaces m_rows while
    // the editor is still open.
    const OperatorRow editing = m_rows[row];
    runEditor(&editing);
}

void OperatorListWindow::deleteOperator()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= m_rows.size()) {
        m_database.prompter().showMessage(u"此表为空，没有记录需要删除！"_s, MessKind::Error);
        return;
    }
    // A copy, because reload below replaces m_rows while current.name is still passed to it.
    const OperatorRow current = m_rows[row];
    if (isAdminOperator(current.name)) {
        m_database.prompter().showMessage(u"此用户为系统默认用户，不能删除！"_s, MessKind::Error);
        return;
    }
    // Only an answer of 1 from the prompter goes on; any other answer leaves the operator in
    // place.
    if (m_database.prompter().showMessage(
            u"真的要删除当前操作员 \""_s % current.name % u"\" 吗？"_s, MessKind::RiskyQuestion)
        != 1)
        return;
    // The :: calls the free core function, not this member of the same name.
    const OperatorResult result = ::deleteOperator(m_database, current.id);
    // Only a Failed outcome is shown as an error; any other refusal is shown as information.
    if (!result.ok())
        m_database.prompter().showMessage(result.message,
            result.outcome == OperatorOutcome::Failed ? MessKind::Error : MessKind::Information);
    // The row after the deleted one takes its place.
    const QString next = row + 1 < m_rows.size() ? m_rows[row + 1].name
        : row > 0                                ? m_rows[row - 1].name
                                                 : QString();
    // On success a neighbour becomes current: deleting 0-based row 2 of 5 selects the old row 3,
    // deleting row 4 of 5 selects the old row 3, and deleting the only row leaves the list on its
    // first row. On failure the same operator stays current.
    reload(result.ok() ? next : current.name);
}

void OperatorListWindow::runEditor(const OperatorRow* editing)
{
    // Lives on the stack for the modal run; the connection below goes away with it.
    OperatorEditor editor(m_database, editing, this);
    placeWindow(&editor, 1);
    // Each saved(name) reloads the list with that name current while the editor is still open.
    connect(&editor, &OperatorEditor::saved, this, &OperatorListWindow::reload);
    m_database.prompter().execDialog(editor);
}

void runOperatorAdmin(Database& database)
{
    OperatorListWindow window(database);
    placeWindow(&window, 0);
    database.prompter().execDialog(window);
}
