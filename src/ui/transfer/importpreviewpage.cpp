/*
 * Builds the preview page of an import: the editable grid over ImportPreviewModel, a red status
 * line for the current cell's problem, a bold count line, the choice of what to do with existing
 * or repeated customers beside the outcome of each choice, and a fixed note. setPlan hands the
 * plan to the model, whose planChanged then drives showCounts, while current-cell and data changes
 * drive showCellProblem. Two grid actions work on whole selected rows: one writes a value into the
 * current column of those rows, the other drops rows from the plan after a confirmation.
 * duplicateAction() reads back the chosen radio button.
 */
#include "ui/transfer/importpreviewpage.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/gridservices.h"
#include "ui/transfer/importpreviewmodel.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ImportPreviewPage::ImportPreviewPage(Database& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_model(new ImportPreviewModel(this))
{
    DBGridEh3 = new QTableView(this);
    DBGridEh3->setObjectName(u"DBGridEh3"_s);
    DBGridEh3->setModel(m_model);
    DBGridEh3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Editing starts on double-click, the edit key or any typed key, so a cell can be overwritten
    // by typing straight into it.
    DBGridEh3->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    DBGridEh3->horizontalHeader()->setDefaultSectionSize(90);
    DBGridEh3->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGridEh3->verticalHeader()->setDefaultSectionSize(DBGridEh3->fontMetrics().height() + 6);
    DBGridEh3->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGridEh3->setWordWrap(false);
    DBGridEh3->setTabKeyNavigation(false); // Tab goes on to the choices and the buttons
    DBGridEh3->setProperty("imeChinese", true);

    N1 = new QAction(u"批量修改当前所选列"_s, DBGridEh3);
    N1->setObjectName(u"N1"_s);
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // Ctrl+E and Ctrl+Delete act only while the grid has focus; the same two actions make up its
    // right-click menu through ActionsContextMenu below.
    N1->setShortcutContext(Qt::WidgetShortcut);
    N2 = new QAction(u"删除当前指定所选行"_s, DBGridEh3);
    N2->setObjectName(u"N2"_s);
    N2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    N2->setShortcutContext(Qt::WidgetShortcut);
    DBGridEh3->addAction(N1);
    DBGridEh3->addAction(N2);
    DBGridEh3->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(N1, &QAction::triggered, this, &ImportPreviewPage::fillSelectedColumn);
    connect(N2, &QAction::triggered, this, &ImportPreviewPage::deleteSelectedRows);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(u"lblStatus"_s);
    lblStatus->setStyleSheet(u"color: #aa0000;"_s);
    lblCounts = new QLabel(this);
    lblCounts->setObjectName(u"lblCounts"_s);
    QFont bold = lblCounts->font();
    bold.setBold(true);
    lblCounts->setFont(bold);

    auto* duplicates = new QGroupBox(u"已存在或重复的客户"_s, this);
    rbSkip = new QRadioButton(u"跳过"_s, duplicates);
    rbSkip->setObjectName(u"rbSkip"_s);
    rbUpdate = new QRadioButton(u"更新已有客户"_s, duplicates);
    rbUpdate->setObjectName(u"rbUpdate"_s);
    rbAdd = new QRadioButton(u"仍然增加"_s, duplicates);
    rbAdd->setObjectName(u"rbAdd"_s);
    // Skip is the preset choice, so duplicates are left out unless the operator picks otherwise.
    rbSkip->setChecked(true);
    const std::pair<QRadioButton*, Qt::Key> keys[]
        = {{rbSkip, Qt::Key_S}, {rbUpdate, Qt::Key_U}, {rbAdd, Qt::Key_A}};
    // Each choice gets Alt plus its letter, with that key shown as its tooltip.
    for (const auto& [button, key] : keys) {
        button->setShortcut(QKeySequence(Qt::ALT | key));
        button->setToolTip(QKeySequence(Qt::ALT | key).toString(QKeySequence::NativeText));
    }
    lblDuplicates = new QLabel(duplicates);
    lblDuplicates->setObjectName(u"lblDuplicates"_s);
    lblDuplicates->setWordWrap(true);
    auto* choice = new QGridLayout(duplicates);
    choice->addWidget(rbSkip, 0, 0);
    choice->addWidget(rbUpdate, 0, 1);
    choice->addWidget(rbAdd, 0, 2);
    int column = 0;
    // Row 1 of the box's grid puts each outcome label under its radio button; column runs 0 to 2
    // and also picks the object name.
    for (QLabel** label : {&lblSkip, &lblUpdate, &lblAdd}) {
        *label = new QLabel(duplicates);
        (*label)->setStyleSheet(u"color: #555;"_s);
        (*label)->setObjectName(QStringList {u"lblSkip"_s, u"lblUpdate"_s, u"lblAdd"_s}[column]);
        choice->addWidget(*label, 1, column++);
    }
    // lblDuplicates spans all four columns; column 3 is otherwise empty and takes the stretch,
    // keeping the three choices packed at the left.
    choice->addWidget(lblDuplicates, 2, 0, 1, 4);
    choice->setColumnStretch(3, 1);

    auto* note = new QGroupBox(u"说明"_s, this);
    auto* noteLayout = new QVBoxLayout(note);
    auto* noteText
        = new QLabel(u"以上表格处于预览状态，未正式导入数据库中\n"
                     "你可以在些表格中将各项补充完整\n"
                     "要批量修改时，请先把鼠标移动在左边的固定列上，当鼠标变为黑箭头时，"
                     "再配合CTRL或SHIFT键\n"
                     "来选择要修改的行，然后右键点击要修改的某列，在弹出的对话框中输入要修改的值即可。\n"
                     "对于不需要导入的行（系统中不允许导入空行，如果出现空行，可以选中空行），然后删除。\n"
                     "红色的单元格有错误（鼠标停在上面可看到原因），改正之前该行不会导入；"
                     "未导入的行在导入后列出，可另存为 CSV 文件。"_s,
            note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh3, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(lblCounts);
    // Side by side, so that the grid keeps most of the page.
    auto* below = new QHBoxLayout;
    below->addWidget(duplicates, 1);
    below->addWidget(note, 1);
    layout->addLayout(below);

    // planChanged comes after every edit, removal and new plan, so the counts follow the plan.
    connect(m_model, &ImportPreviewModel::planChanged, this, &ImportPreviewPage::showCounts);
    connect(DBGridEh3->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &ImportPreviewPage::showCellProblem);
    // The signal's arguments are dropped; an edit can add or remove the current cell's problem.
    connect(m_model, &QAbstractItemModel::dataChanged, this, &ImportPreviewPage::showCellProblem);
}

void ImportPreviewPage::setPlan(ImportPlan* plan)
{
    // Assigned before the model's setPlan, because that emits planChanged and showCounts reads
    // m_plan.
    m_plan = plan;
    m_model->setPlan(plan);
    DBGridEh3->setColumnWidth(0, 190);
    if (m_model->rowCount() > 0)
        DBGridEh3->setCurrentIndex(m_model->index(0, qMin(1, m_model->columnCount() - 1)));
    // Refreshes the status line even when no current-cell change fires, as with an empty plan.
    showCellProblem();
}

DuplicateAction ImportPreviewPage::duplicateAction() const
{
    if (rbUpdate->isChecked())
        return DuplicateAction::Update;
    if (rbAdd->isChecked())
        return DuplicateAction::Add;
    return DuplicateAction::Skip;
}

void ImportPreviewPage::showCounts()
{
    // With no plan every count and outcome label is emptied.
    if (!m_plan) {
        for (QLabel* label : {lblCounts, lblDuplicates, lblSkip, lblUpdate, lblAdd})
            label->clear();
        return;
    }
    const ImportPlan::Counts counts = m_plan->counts();
    lblCounts->setText(u"可导入 %1 行，有错误 %2 行，重复 %3 行"_s.arg(counts.good)
                           .arg(counts.faulty)
                           .arg(counts.duplicates));
    // Counts rows matching a customer already in the database, faulty rows left out; the other
    // duplicates are told as repeats of earlier sheet rows. Example: 7 duplicates with 4 existing
    // gives 4 行与已有客户相同 and 3 行与表中前面的行相同.
    int existing = 0;
    for (const ImportRow& row : m_plan->rows()) {
        if (!row.hasProblem() && row.existingId > 0)
            ++existing;
    }
    lblDuplicates->setText(
        u"重复的 %1 行中，%2 行与已有客户相同（合同编号相同，或没有编号时名称和电话都相同），"
        "%3 行与表中前面的行相同。"_s.arg(counts.duplicates)
            .arg(existing)
            .arg(counts.duplicates - existing));
    // What each choice would do, told by the import itself.
    const std::pair<DuplicateAction, QLabel*> outcomes[] = {{DuplicateAction::Skip, lblSkip},
        {DuplicateAction::Update, lblUpdate}, {DuplicateAction::Add, lblAdd}};
    for (const auto& [action, label] : outcomes) {
        const ImportSummary s = summarizeImport(*m_plan, action);
        // 增加 is always shown, even as 0; updates and skips only when non-zero. Example: added 5,
        // updated 0, skipped 2 gives 增加 5，跳过 2.
        QStringList parts {u"增加 %1"_s.arg(s.added)};
        if (s.updated > 0)
            parts << u"更新 %1"_s.arg(s.updated);
        if (s.skipped > 0)
            parts << u"跳过 %1"_s.arg(s.skipped);
        label->setText(parts.join(u"，"_s));
    }
}

void ImportPreviewPage::showCellProblem()
{
    // The current cell's own problem comes first; otherwise a general hint while any row is
    // faulty, or nothing.
    const QString problem = m_model->problemText(DBGridEh3->currentIndex());
    if (!problem.isEmpty())
        lblStatus->setText(problem);
    else if (m_plan && m_plan->counts().faulty > 0)
        lblStatus->setText(u"红色的单元格有错误，鼠标停在上面或选中它可看到原因"_s);
    else
        lblStatus->clear();
}

// Rows selected whole (on the row numbers at the left, or with Ctrl+A), in order.
QList<int> ImportPreviewPage::selectedRows() const
{
    QList<int> rows;
    const int last = m_model->columnCount() - 1;
    for (const QItemSelectionRange& range : DBGridEh3->selectionModel()->selection()) {
        // Only ranges covering every column, from the state column to the last, count as whole
        // rows; a partial cell selection is ignored.
        if (range.left() != 0 || range.right() != last)
            continue;
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows << r;
    }
    // Overlapping ranges can repeat a row, so the list is sorted and repeats removed.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ImportPreviewPage::fillSelectedColumn()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        m_database.prompter().showMessage(
            u"请选中要更新的行，前面的固定行显示为箭头，\n表示选中行！"_s, MessKind::Information);
        return;
    }
    // The current cell's column decides which field is set; column 0 is the state and cannot be
    // filled.
    const int column = DBGridEh3->currentIndex().column();
    if (column <= 0) {
        m_database.prompter().showMessage(u"请先点击要修改的列"_s, MessKind::Information);
        return;
    }
    // An empty answer ends here, so this action never clears a column.
    const QString value = askColumnValue(m_database);
    if (value.isEmpty())
        return;
    m_model->setTexts(rows, column, value);
}

void ImportPreviewPage::deleteSelectedRows()
{
    if (m_model->rowCount() == 0)
        return;
    Prompter& prompter = m_database.prompter();
    QList<int> rows = selectedRows();
    // Without whole rows selected only the current row is offered, and only answer 1 goes on; for
    // a selection any answer but 2 goes on.
    if (rows.isEmpty()) {
        const int current = DBGridEh3->currentIndex().row();
        if (current < 0 || prompter.showMessage(u"真的要删除当前行吗？"_s, MessKind::RiskyQuestion) != 1)
            return;
        rows << current;
    } else if (prompter.showMessage(u"真的要删除当前选中的多行数据吗？"_s, MessKind::RiskyQuestion) == 2) {
        return;
    }
    // Taken before removal: after it, the first surviving row that followed the first deleted one
    // sits at this index. Example: deleting rows 3 and 4 of 10 leaves 8 rows and puts the cursor
    // on row 3, the former row 5; deleting rows 8 and 9 clamps it to row 7.
    const int next = rows.first();
    m_model->removePlanRows(rows);
    if (m_model->rowCount() > 0)
        DBGridEh3->setCurrentIndex(m_model->index(qMin(next, m_model->rowCount() - 1), 1));
}
