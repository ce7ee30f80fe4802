/*
 * Lets the operator choose one value from the t_code rows of a single list key. The dialog opens
 * on every named value ordered by name, narrows the list as the operator types into the name or
 * mnemonic-code box, and writes added names at once in their own transaction. pickCode places the
 * grid on the box's current text and runs the dialog through the prompter. Afterwards it refills
 * the box's list when anything was added and selects the chosen name on OK. The private struct
 * holds the widgets, the key and an added flag that pickCode clears and addName sets.
 */
#include "ui/clients/codepickdialog.h"

#include "core/database.h"
#include "core/prompts.h"
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "ui/clients/addnamedialog.h"
#include "ui/shared/forms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace
{

// The fields the dialog lists; F_ID lets a value just added be found again.
QString listedFields()
{
    // The text ends in "where ", so each caller appends its own conditions.
    return u"select F_ID, F_name, F_code, F_type from t_code where "_s;
}

// Puts the text back into a box whose items were just replaced, exactly as it was.
void restoreBoxText(QComboBox* box, const QString& text)
{
    // An exact item wins; otherwise an editable box shows the text with no item selected, and a
    // fixed list leaves the choice to selectPickItem.
    const int exact = box->findText(text, Qt::MatchExactly);
    if (exact >= 0)
        box->setCurrentIndex(exact);
    else if (box->isEditable()) {
        box->setCurrentIndex(-1);
        box->setEditText(text);
    } else {
        selectPickItem(text, box);
    }
}

} // namespace

QString pickListStatement()
{
    // distinct collapses repeated names, and empty names are left out, so the box lists each
    // non-empty name once.
    return u"select distinct F_name from t_code where F_name <> '' and F_type = :key order by F_name"_s;
}

struct CodePickDialog::Private {
    CodePickDialog* q;
    Database& database;
    QString key;
    QLineEdit* edtcode = nullptr;
    QLineEdit* edtname = nullptr;
    QPushButton* BitBtn3 = nullptr;
    DataGrid* grid = nullptr;
    SqlPagedModel* model = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    // Set when addName writes a value; pickCode clears it before the run and reads it afterwards
    // to decide whether the box's list must be refilled.
    bool added = false;

    // Every named value of the key, by name: where the dialog starts.
    void openStart()
    {
        // Unlike search(), this leaves out empty names.
        model->setQuery(
            listedFields() % u"F_name <> '' and F_type = :key order by F_name"_s, {{u"key"_s, key}});
    }

    // Values whose name contains the name box's text and whose mnemonic code contains the code box's;
    // an empty box does not narrow the list. Empty names are listed too.
    void search()
    {
        QString sql = listedFields() % u"F_type = :key"_s;
        SqlParams params {{u"key"_s, key}};
        // A stray blank typed around the text does not count.
        const QString name = edtname->text().trimmed();
        const QString code = edtcode->text().trimmed();
        if (!name.isEmpty()) {
            sql += u" and F_name like :name escape '\\'"_s;
            // The typed text is bound as a parameter with backslash as the escape character, never
            // spliced into the statement.
            params.insert(u"name"_s, likeContains(name));
        }
        if (!code.isEmpty()) {
            sql += u" and F_code like :code escape '\\'"_s;
            params.insert(u"code"_s, likeContains(code));
        }
        model->setQuery(sql, params);
    }

    // Writes the name at once; gives its row key, or -1 after reporting a failure.
    qint64 insertName(const QString& name)
    {
        const SqlParams values {{u"type"_s, key}, {u"name"_s, name}};
        QString error;
        qint64 id = -1;
        {
            // The transaction lives in its own block, so it ends before any failure message is
            // shown below.
            DbTransaction tx(database);
            QSqlQuery query;
            // The key comes from the insert itself, never from another workstation's row.
            bool ok = tx.started()
                && database.run(query,
                    u"insert into t_code (F_type, F_name) values (:type, :name) returning F_ID"_s, values,
                    &error)
                && query.next();
            if (ok)
                id = query.value(0).toLongLong();
            // The query's result is released before the commit is attempted.
            query.finish();
            if (ok && !tx.commit()) {
                ok = false;
                error = database.connection().lastError().text();
            }
            // Any failure, including a failed commit after the key was read, gives -1.
            if (!ok)
                id = -1;
        }
        if (id < 0) {
            // The reason goes only to the log; the operator sees the general save-failed message.
            qWarning("Adding a dictionary value failed: %s", qPrintable(error));
            database.prompter().showMessage(DbMessages::saveFailed(), MessKind::Error);
        }
        return id;
    }

    void addName()
    {
        AddNameDialog ask(database.prompter(), q);
        QString name;
        if (!ask.askName(name))
            return;
        const qint64 id = insertName(name);
        if (id < 0)
            return;
        // Set before the list is read again, so the box's list is refilled even if the new row
        // cannot be found afterwards.
        added = true;
        // waitForLoaded holds until the rows are in, so findRow can see the new value.
        model->refresh();
        model->waitForLoaded();
        int row = model->findRow(u"F_ID"_s, id);
        if (row < 0) {
            // The search in force hides the new value: list the whole key again so that it is current.
            {
                // The blockers keep the two clears from sending textChanged and running search()
                // twice before openStart.
                const QSignalBlocker codeBlocker(edtcode);
                const QSignalBlocker nameBlocker(edtname);
                edtcode->clear();
                edtname->clear();
            }
            openStart();
            model->waitForLoaded();
            row = model->findRow(u"F_ID"_s, id);
        }
        grid->setCurrentRow(row);
        grid->setFocus();
    }
};

CodePickDialog::CodePickDialog(Database& database, const QString& listKey, QWidget* parent)
    : QDialog(parent)
    , d(new Private {this, database, listKey})
{
    setObjectName(u"CodePickDialog"_s);
    setWindowTitle(u"基础代码选择"_s);
    resize(480, 420);

    d->edtcode = new QLineEdit(this);
    d->edtcode->setObjectName(u"edtcode"_s);
    d->edtname = new QLineEdit(this);
    d->edtname->setObjectName(u"edtname"_s);
    d->edtname->setProperty("imeChinese", true);
    d->BitBtn3 = new QPushButton(u"查询"_s, this);
    d->BitBtn3->setObjectName(u"BitBtn3"_s);

    d->grid = new DataGrid(this);
    d->grid->setObjectName(u"DBGridEh1"_s);
    d->model = new SqlPagedModel(database, this);
    GridColumn name;
    name.fieldName = u"F_Name"_s;
    name.caption = u"名称"_s;
    name.width = 220;
    GridColumn code;
    code.fieldName = u"F_code"_s;
    code.caption = u"助记码"_s;
    code.width = 140;
    d->grid->setColumns({name, code});
    d->grid->setFooterVisible(true);
    d->grid->setTitleSortEnabled(true, false);
    d->grid->setModel(d->model);
    d->grid->view()->setSelectionMode(QAbstractItemView::SingleSelection);
    // The filter lets eventFilter take Return and Enter from the view.
    d->grid->view()->installEventFilter(this);

    d->Button1 = new QPushButton(u"新增"_s, this);
    d->Button1->setObjectName(u"Button1"_s);
    d->BitBtn1 = new QPushButton(u"确定"_s, this);
    d->BitBtn1->setObjectName(u"BitBtn1"_s);
    d->BitBtn2 = new QPushButton(u"关闭"_s, this);
    d->BitBtn2->setObjectName(u"BitBtn2"_s);
    // Enter belongs to the grid (it chooses the row); no button takes it over.
    for (QPushButton* b : {d->BitBtn3, d->Button1, d->BitBtn1, d->BitBtn2})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(u"助 记 码："_s, this));
    top->addWidget(d->edtcode, 1);
    top->addWidget(new QLabel(u"名    称："_s, this));
    top->addWidget(d->edtname, 1);
    top->addWidget(d->BitBtn3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(d->Button1);
    bottom->addStretch(1);
    bottom->addWidget(d->BitBtn1);
    bottom->addWidget(d->BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(d->grid, 1);
    layout->addLayout(bottom);

    // Each keystroke in either box runs search() at once; 查询 does the same on demand.
    connect(d->edtcode, &QLineEdit::textChanged, this, [this] { d->search(); });
    connect(d->edtname, &QLineEdit::textChanged, this, [this] { d->search(); });
    connect(d->BitBtn3, &QPushButton::clicked, this, [this] { d->search(); });
    connect(d->Button1, &QPushButton::clicked, this, [this] { d->addName(); });
    connect(d->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(d->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(d->grid, &DataGrid::rowDoubleClicked, this, &QDialog::accept);
    d->grid->setFocus();
}

CodePickDialog::~CodePickDialog() = default;

QString CodePickDialog::pickCode(QComboBox* box)
{
    // With no box the start text is empty, which normally finds no row, so the dialog starts on
    // row 0.
    const QString start = box ? box->currentText() : QString();
    d->added = false;
    d->openStart();
    d->model->waitForLoaded();
    // The box's text must match a name exactly; with no match the grid starts on row 0.
    const int row = d->model->findRow(u"F_name"_s, start);
    d->grid->setCurrentRow(row >= 0 ? row : 0);
    d->grid->setFocus();

    const bool ok = d->database.prompter().execDialog(*this) == QDialog::Accepted;
    const QString result = ok ? currentName() : QString();
    if (box) {
        // The box's text is read after the dialog and before fillPickList replaces the items, so
        // that a cancel can put it back.
        const QString shown = box->currentText();
        if (d->added) {
            // The refill uses the shared pick-list statement, bound to this dialog's key.
            fillPickList(d->database, pickListStatement(), {{u"key"_s, d->key}}, box);
            if (!ok)
                restoreBoxText(box, shown);
        }
        // On OK the chosen name is selected whether or not the list was refilled.
        if (ok)
            selectPickItem(result, box);
    }
    return result;
}

bool CodePickDialog::addedValues() const
{
    return d->added;
}

const QString& CodePickDialog::listKey() const
{
    return d->key;
}

QString CodePickDialog::currentName() const
{
    const int row = d->grid->currentRow();
    // The current row's F_name; -1 means no current row and gives an empty name.
    return row < 0 ? QString() : d->model->value(row, u"F_name"_s).toString();
}

bool CodePickDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == d->grid->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Both the main Return key and the keypad Enter accept, and the event is consumed so the
        // view does not handle it too.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CodePickDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes back to the grid each time the dialog is shown, so that keys reach it.
    d->grid->setFocus();
}

QString pickCodeFor(Database& database, const QString& listKey, const QString& caption, QComboBox* box)
{
    // The box's top-level window becomes the parent, so the dialog belongs to the form that holds
    // the box.
    CodePickDialog dlg(database, listKey, box ? box->window() : nullptr);
    dlg.setWindowTitle(caption);
    placeWindow(&dlg, 1);
    return dlg.pickCode(box);
}
