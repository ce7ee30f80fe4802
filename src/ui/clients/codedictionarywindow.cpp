/*
 * Edits the code dictionary table t_code, one page per F_type key listed in pages(), and backs the
 * pick lists of the other forms. A button on the page strip stores its key in Private::key, and
 * openList reads that key's rows into a CodeListModel shown in the grid. The window either browses
 * or edits: setEditing switches the toolbar, the page strip, the model and the grid's edit
 * triggers together, and only save or cancel returns to browsing. Saving posts the open cell
 * editor, writes through the model and settles conflicts with the operator. An application-wide
 * event filter sends the window's keys to Private::handleKey before the focused widget sees them.
 */
#include "ui/clients/codedictionarywindow.h"

#include "core/database.h"
#include "core/prompts.h"
#include "core/startup.h"
#include "grids/columnchooserdialog.h"
#include "grids/datagrid.h"
#include "grids/gridservices.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/codelistmodel.h"
#include "ui/shared/forms.h"
#include "ui/shared/typedinputwindow.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSqlQuery>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

bool isBlank(const QVariant& v)
{
    // A null value gives an empty string, so it also counts as blank.
    return v.toString().trimmed().isEmpty();
}

// Knows the cell editor that is open, so that 保存 can post it first.
class CodeCellDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(
        QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Names are Chinese; mnemonic codes are letters.
        editor->setAttribute(Qt::WA_InputMethodEnabled, index.column() == 0);
        // Only the most recent editor is remembered; QPointer clears itself if that editor is
        // destroyed first.
        m_open = editor;
        return editor;
    }

    // Writes the open editor's text into the list and closes it.
    void post()
    {
        if (QWidget* editor = m_open.data()) {
            // Cleared before the signals, so a second call while they run finds no editor and does
            // not commit it twice.
            m_open.clear();
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

private:
    mutable QPointer<QWidget> m_open;
};

} // namespace

const QList<CodeDictionaryWindow::Page>& CodeDictionaryWindow::pages()
{
    // Each key becomes a page button's object name after a 't', and pageChosen strips that letter
    // back off. A key therefore has to match F_type in t_code exactly, and its position here is
    // the button's id.
    static const QList<Page> list {
        {u"type"_s, u"  类    型  "_s},
        {u"kdcode"_s, u"  开单批号  "_s},
        {u"xinghao"_s, u"  主机机型  "_s},
        {u"addgood"_s, u"  赠    品  "_s},
        {u"setupdept"_s, u"  技术支持  "_s},
        {u"reason"_s, u"  故障原因  "_s},
        {u"maker"_s, u"  业 务 员  "_s},
        {u"fwname"_s, u"  工 程 师  "_s},
        {u"XMjingLi"_s, u"  项目经理  "_s},
        {u"tsjibie"_s, u"  投诉级别  "_s},
        {u"opername"_s, u"  操 作 员  "_s},
        {u"YQSGemp"_s, u"一期施工人员"_s},
        {u"ERSGemp"_s, u"二期安装人员"_s},
        {u"SQTSemp"_s, u"三期调试人员"_s},
        {u"ZJemp"_s, u"  质检人员  "_s},
    };
    return list;
}

struct CodeDictionaryWindow::Private {
    CodeDictionaryWindow* q;
    Database& database;
    QAction* tbNew = nullptr;
    QAction* tbEdit = nullptr;
    QAction* tbDel = nullptr;
    QAction* tbSave = nullptr;
    QAction* tbCancel = nullptr;
    QAction* tbPrint = nullptr;
    QAction* tbRefresh = nullptr;
    QAction* tbExit = nullptr;
    QWidget* pageControl = nullptr;
    QButtonGroup* pageGroup = nullptr;
    QTableView* grid = nullptr;
    CodeListModel* model = nullptr;
    CodeCellDelegate* delegate = nullptr;
    // Mirrors the mode last set by setEditing; handleKey reads it to decide whether Down appends a
    // row.
    bool editing = false;
    QString key {};

    // Shared by openList and print, so a printout lists the same rows in the same order as the
    // grid shows while browsing.
    static QString listStatement()
    {
        // Rows in the order they were written, so that the list keeps its order between openings.
        return u"select F_ID, F_type, F_name, F_code, F_version from t_code where F_type = :key order by F_ID"_s;
    }

    QAbstractButton* currentPage() const { return pageGroup->checkedButton(); }

    // Reads the current page's list; a failure is reported and leaves the list empty.
    void openList()
    {
        QList<CodeRow> rows;
        QSqlQuery query;
        if (database.openQuery(query, listStatement(), {{u"key"_s, key}})) {
            while (query.next()) {
                CodeRow r;
                r.id = query.value(0).toLongLong();
                r.type = query.value(1);
                r.name = query.value(2);
                r.code = query.value(3);
                r.version = query.value(4).toInt();
                rows << r;
            }
        }
        // The current row is kept by position, not by record, and is clamped after the reread.
        // With row 7 current and 5 rows read, row 4 becomes current.
        const int row = grid->currentIndex().row();
        model->setRows(std::move(rows));
        selectRow(row);
    }

    void selectRow(int row)
    {
        const int count = model->rowCount();
        if (count == 0)
            return;
        // With no valid current index, row is -1, which qBound turns into the first row.
        grid->setCurrentIndex(model->index(qBound(0, row, count - 1), 0));
    }

    void pageChosen(QAbstractButton* page)
    {
        key = page->objectName().mid(1);
        model->setNameTitle(page->text());
        // Clearing the current index first makes the new page open on its first row instead of the
        // previous page's row number.
        grid->setCurrentIndex({});
        openList();
    }

    void setEditing(bool on)
    {
        editing = on;
        for (QAction* a : {tbNew, tbEdit, tbDel, tbPrint, tbRefresh, tbExit})
            a->setEnabled(!on);
        tbSave->setEnabled(on);
        tbCancel->setEnabled(on);
        // The page strip is off while editing, so the key that save() writes into every row cannot
        // change halfway through an edit.
        pageControl->setEnabled(!on);
        model->setEditable(on);
        grid->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                    | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                 : QAbstractItemView::NoEditTriggers);
        // Editing selects single cells so that each cell can be typed into; browsing selects whole
        // rows.
        grid->setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
        const QModelIndex current = grid->currentIndex();
        if (current.isValid()) {
            // The current cell is selected again so that the highlight follows the new selection
            // behaviour right away.
            grid->selectionModel()->setCurrentIndex(current,
                on ? QItemSelectionModel::ClearAndSelect
                   : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }

    void appendRow()
    {
        const int row = model->appendRow();
        grid->setCurrentIndex(model->index(row, 0));
        grid->scrollTo(model->index(row, 0));
    }

    void addRows()
    {
        setEditing(true);
        appendRow();
        grid->setFocus();
    }

    void editRows()
    {
        if (model->rowCount() == 0) {
            database.prompter().showMessage(u"此表为空，没有记录需要修改！"_s, MessKind::Error);
            return;
        }
        setEditing(true);
        grid->setFocus();
    }

    // Writes the page's edits in one transaction; on failure nothing is written, the operator is
    // told, and the window stays in editing with the edits as they are. Rows changed or deleted
    // elsewhere since they were read are listed and the operator chooses what to do.
    void save()
    {
        // The cell still being typed in is committed first, or its text would be missing from the
        // save.
        delegate->post();
        // Every row, including ones added on this page, is given the page's key as its type before
        // writing.
        model->setAllTypes(key);
        for (;;) {
            QList<CodeConflict> conflicts;
            QString error;
            // The three outcomes decide the path. Saved leaves the loop, Failed reports and stays
            // in editing, and a conflict asks the operator.
            const CodeListModel::SaveOutcome outcome = model->save(database, conflicts, error);
            if (outcome == CodeListModel::SaveOutcome::Saved)
                break;
            if (outcome == CodeListModel::SaveOutcome::Failed) {
                qWarning("Saving the dictionary failed: %s", qPrintable(error));
                database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
                return;
            }
            QStringList changes;
            for (const CodeConflict& c : conflicts)
                changes << describeChange(u'“' % c.row.name.toString() % u'”', c.change);
            switch (askAboutChange(database.prompter(), changes)) {
            case ChangeAnswer::Overwrite:
                // Overwrite marks the listed conflicts to be written over, and the loop tries the
                // whole save again.
                model->overrideConflicts(conflicts);
                continue;
            case ChangeAnswer::Reload:
                reloadPage();
                return;
            case ChangeAnswer::Keep:
                return;
            }
        }
        // Editing ends only after a save that succeeds, and the list is then reread so it shows
        // the rows as stored.
        setEditing(false);
        openList();
    }

    // The page as it is now, the edits dropped but kept in sight.
    void reloadPage()
    {
        // The edited texts are taken before openList replaces the model's rows; afterwards they
        // would be gone.
        const QStringList typed = model->editedRowTexts();
        setEditing(false);
        openList();
        if (!typed.isEmpty())
            TypedInputWindow::showLines(*q, typed);
    }

    void cancel()
    {
        // The row is taken before the edits are dropped, because dropping can remove added rows
        // and move the current index.
        const int row = grid->currentIndex().row();
        delegate->post();
        model->dropChanges();
        setEditing(false);
        selectRow(row);
    }

    void deleteRow()
    {
        const int row = grid->currentIndex().row();
        // row is -1 when no cell is current, even in a list that has rows.
        if (model->rowCount() == 0 || row < 0) {
            database.prompter().showMessage(u"此表是空表，不需要删除！"_s, MessKind::Information);
            return;
        }
        // tbDel is off while editing, so this row comes from the list as read from the table.
        const CodeRow& r = model->rows().at(row);
        // An answer of 2 from the risky question stops the deletion.
        if (database.prompter().showMessage(
                u"真的要删除 \""_s % model->nameTitle() % u'"' % r.name.toString() % u"吗？"_s,
                MessKind::RiskyQuestion)
            == 2)
            return;
        // The row is deleted from the table at once, outside any editing, and the list is reread
        // only if that succeeds.
        if (database.deleteById(u"t_code"_s, r.id))
            openList();
    }

    void print()
    {
        // The printout reads the list as saved, which is the list shown while browsing.
        SqlPagedModel list(database);
        // The print grid is hidden and exists only for printGrid, with its columns copied from the
        // visible grid's captions, widths and hidden state.
        DataGrid printed(q);
        printed.hide();
        GridColumns columns;
        for (int c = 0; c < 2; ++c) {
            GridColumn column;
            column.fieldName = c == 0 ? u"F_Name"_s : u"F_code"_s;
            column.caption = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            column.width = grid->columnWidth(c);
            column.visible = !grid->isColumnHidden(c);
            columns << column;
        }
        printed.setColumns(columns);
        printed.setModel(&list);
        list.setQuery(listStatement(), {{u"key"_s, key}});
        printGrid(database, printed, model->nameTitle() % u"设置"_s, 1, QString(), u"date"_s);
    }

    void chooseColumns()
    {
        GridColumns columns;
        for (int c = 0; c < 2; ++c) {
            GridColumn column;
            column.caption = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            column.visible = !grid->isColumnHidden(c);
            columns << column;
        }
        ColumnChooserDialog dlg(columns, q);
        if (database.prompter().execDialog(dlg) != QDialog::Accepted)
            return;
        const QList<bool> ticks = dlg.visibility();
        // Only the two dictionary columns are handled; ticks beyond them are ignored, and a
        // shorter list leaves the remaining columns as they are.
        for (int c = 0; c < 2 && c < ticks.size(); ++c)
            grid->setColumnHidden(c, !ticks.at(c));
    }

    // The window's keys come first, wherever the focus is inside it.
    bool handleKey(QWidget* receiver, QKeyEvent* e)
    {
        // Only Ctrl, Alt and Shift count, so a keypad Enter or Meta held down does not stop a key
        // from matching.
        const Qt::KeyboardModifiers mods
            = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        // A disabled action does not take the key, so it passes on; Ctrl+S while browsing reaches
        // the focused widget.
        auto press = [](QAction* a) {
            if (!a->isEnabled())
                return false;
            a->trigger();
            return true;
        };
        if (mods == Qt::ControlModifier) {
            switch (e->key()) {
            case Qt::Key_A:
                return press(tbNew);
            case Qt::Key_E:
                return press(tbEdit);
            case Qt::Key_S:
                return press(tbSave);
            default:
                return false;
            }
        }
        if (mods != Qt::NoModifier)
            return false;
        switch (e->key()) {
        case Qt::Key_Escape:
            // While editing, Escape cancels; while browsing, tbCancel is off, so Escape exits
            // instead.
            return press(tbCancel) || press(tbExit);
        case Qt::Key_Delete:
            return press(tbDel);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The grid keeps Enter for its cells; elsewhere it moves on as Tab does.
            if (receiver == grid || grid->isAncestorOf(receiver) || receiver->isAncestorOf(grid))
                return false;
            q->focusNextChild();
            return true;
        case Qt::Key_Down:
            // Down from the last row while editing appends a row, as in the other data grids.
            if (receiver == grid && editing && grid->currentIndex().row() == model->rowCount() - 1) {
                const CodeRow& last = model->rows().constLast();
                // A row with a negative id and a blank name and code is taken as a new row that
                // has not been filled in. Down on it adds no further row but is still consumed.
                if (last.id >= 0 || !isBlank(last.name) || !isBlank(last.code)) {
                    delegate->post();
                    appendRow();
                }
                return true;
            }
            return false;
        default:
            return false;
        }
    }
};

CodeDictionaryWindow::CodeDictionaryWindow(Database& database, QWidget* parent)
    : QDialog(parent)
    , d(new Private {this, database})
{
    setObjectName(u"CodeDictionaryWindow"_s);
    setWindowTitle(u"选项设置.."_s);
    setSizeGripEnabled(true);
    resize(820, 560);

    QToolBar* toolbar = buildToolbar();
    buildPages();
    buildGrid();
    QStatusBar* status = buildStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(d->pageControl);
    layout->addWidget(d->grid, 1);
    layout->addWidget(status);

    bindActions();

    // The actions are put into browse state before the first page loads, since each one starts
    // enabled.
    d->setEditing(false);
    QAbstractButton* first = d->pageGroup->button(0);
    // setChecked does not emit buttonClicked, so the first page is loaded by calling pageChosen
    // directly.
    first->setChecked(true);
    d->pageChosen(first);
    d->grid->setFocus();
    // The filter is installed on the whole application, so keys reach handleKey before the focused
    // child handles them. eventFilter limits it to this window's own widgets.
    qApp->installEventFilter(this);
}

QToolBar* CodeDictionaryWindow::buildToolbar()
{
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(u"ToolBar1"_s);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto tool = [&](const QString& name, const QString& text) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        toolbar->addAction(a);
        // The tool button gets the same object name as its action, so both can be found by that
        // name.
        toolbar->widgetForAction(a)->setObjectName(name);
        return a;
    };
    d->tbNew = tool(u"tbNew"_s, u"新增"_s);
    d->tbEdit = tool(u"tbEdit"_s, u"修改"_s);
    d->tbDel = tool(u"tbDel"_s, u"删除"_s);
    toolbar->addSeparator();
    d->tbSave = tool(u"tbSave"_s, u"保存"_s);
    d->tbCancel = tool(u"tbCancel"_s, u"取消"_s);
    toolbar->addSeparator();
    d->tbPrint = tool(u"tbPrint"_s, u"打印"_s);
    d->tbRefresh = tool(u"tbRefresh"_s, u"刷新"_s);
    toolbar->addSeparator();
    d->tbExit = tool(u"tbExit"_s, u"退出"_s);
    return toolbar;
}

void CodeDictionaryWindow::buildPages()
{
    // The pages: one button-style tab per list key, in two rows so that every one shows.
    d->pageControl = new QWidget(this);
    d->pageControl->setObjectName(u"PageControl1"_s);
    d->pageGroup = new QButtonGroup(this);
    d->pageGroup->setExclusive(true);
    auto* pageGrid = new QGridLayout(d->pageControl);
    pageGrid->setContentsMargins(6, 2, 6, 2);
    pageGrid->setSpacing(2);
    const QList<Page>& all = pages();
    // Fifteen pages give eight per row. Page i = 9 goes to row 1, column 1, so the first row holds
    // eight buttons and the second seven.
    const int perRow = int(all.size() + 1) / 2;
    for (int i = 0; i < all.size(); ++i) {
        auto* page = new QToolButton(d->pageControl);
        page->setObjectName(u't' % all.at(i).key);
        page->setText(all.at(i).caption);
        page->setCheckable(true);
        page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        d->pageGroup->addButton(page, i);
        pageGrid->addWidget(page, i / perRow, i % perRow);
    }
}

void CodeDictionaryWindow::buildGrid()
{
    d->model = new CodeListModel(this);
    d->grid = new QTableView(this);
    d->grid->setObjectName(u"DBGridEh1"_s);
    d->grid->setModel(d->model);
    d->delegate = new CodeCellDelegate(d->grid);
    d->grid->setItemDelegate(d->delegate);
    // The look of the other data grids.
    QHeaderView* titles = d->grid->horizontalHeader();
    titles->setDefaultAlignment(Qt::AlignCenter);
    titles->setHighlightSections(false);
    titles->setSectionsMovable(true);
    titles->setStretchLastSection(false);
    QHeaderView* rows = d->grid->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row heights of the font's height plus six pixels, with the row numbers hidden.
    rows->setDefaultSectionSize(d->grid->fontMetrics().height() + 6);
    rows->hide();
    d->grid->setWordWrap(false);
    d->grid->setSelectionMode(QAbstractItemView::SingleSelection);
    d->grid->setColumnWidth(0, 260);
    d->grid->setColumnWidth(1, 160);
    d->grid->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = new QMenu(this);
    QAction* chooser = popup->addAction(u"显示字段选择"_s);
    chooser->setObjectName(u"actChooseColumns"_s);
    connect(chooser, &QAction::triggered, this, [this] { d->chooseColumns(); });
    // The menu position arrives in viewport coordinates and is mapped to the screen before the
    // menu opens there.
    connect(d->grid, &QWidget::customContextMenuRequested, this,
        [this, popup](const QPoint& pos) { popup->popup(d->grid->viewport()->mapToGlobal(pos)); });
}

QStatusBar* CodeDictionaryWindow::buildStatusBar()
{
    auto* status = new QStatusBar(this);
    status->setObjectName(u"StatusBar1"_s);
    status->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(status);
        panel->setObjectName(u"StatusPanel%1"_s.arg(i));
        // Panels 0 to 2 are left empty at a minimum width of 100; the last one stretches and shows
        // the product title on the right.
        if (i < 3) {
            panel->setMinimumWidth(100);
            status->addWidget(panel);
        } else {
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            panel->setText(Product::title() % u"  "_s);
            status->addWidget(panel, 1);
        }
    }
    return status;
}

void CodeDictionaryWindow::bindActions()
{
    connect(d->tbNew, &QAction::triggered, this, [this] { d->addRows(); });
    connect(d->tbEdit, &QAction::triggered, this, [this] { d->editRows(); });
    connect(d->tbDel, &QAction::triggered, this, [this] { d->deleteRow(); });
    connect(d->tbSave, &QAction::triggered, this, [this] { d->save(); });
    connect(d->tbCancel, &QAction::triggered, this, [this] { d->cancel(); });
    connect(d->tbPrint, &QAction::triggered, this, [this] { d->print(); });
    connect(d->tbRefresh, &QAction::triggered, this, [this] { d->openList(); });
    connect(d->tbExit, &QAction::triggered, this, &QDialog::reject);
    connect(d->pageGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* page) {
        // Clicking the page that is already open does nothing, so the current row is not reset and
        // the list is not read again.
        if (page->objectName().mid(1) != d->key)
            d->pageChosen(page);
    });
}

CodeDictionaryWindow::~CodeDictionaryWindow() = default;

QString CodeDictionaryWindow::currentKey() const
{
    return d->key;
}

bool CodeDictionaryWindow::isEditing() const
{
    return d->editing;
}

bool CodeDictionaryWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* receiver = static_cast<QWidget*>(watched);
        // Only key presses for this window or its children are handled; a key that handleKey takes
        // is consumed.
        if ((receiver == this || isAncestorOf(receiver))
            && d->handleKey(receiver, static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void runCodeDictionary(Database& database)
{
    // The window is modal and lives on the stack, so it and its application-wide event filter are
    // gone once the dialog closes.
    CodeDictionaryWindow window(database);
    placeWindow(&window, 0);
    database.prompter().execDialog(window);
}
