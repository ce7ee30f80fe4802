/*
 * Drives CodeDictionaryWindow, a paged editor of t_code rows grouped by an F_type key, through its
 * page buttons, toolbar, grid and keys, for every engine the suite runs on. SetUp seeds rows under
 * type, xinghao, XINGHAO and maker, then opens the window and finds its grid DBGridEh1. listed
 * reads what the grid shows and stored reads what the table holds, so tests compare both. Editing
 * starts with tbNew or tbEdit and ends with tbSave or tbCancel, with the page control disabled
 * meanwhile. Conflicts are staged through changeElsewhere, a second Database on the same target
 * with its own prompter and clock, and the scripted prompter answers the window's questions.
 */
#include "core/startup.h"
#include "support/testdatabase.h"
#include "ui/clients/codedictionarywindow.h"
#include "ui/shared/typedinputwindow.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStringBuilder>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace
{

class CodeDictionary : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Nothing is seeded or opened when the base setup skipped this engine or failed fatally.
        if (IsSkipped() || HasFatalFailure())
            return;
        insert(u"type"_s, u"商用"_s, u"SY"_s);
        insert(u"type"_s, u"家用"_s, u"JY"_s);
        insert(u"xinghao"_s, u"A100"_s, u"A"_s);
        insert(u"XINGHAO"_s, u"B200"_s, QString()); // another spelling of the key
        insert(u"maker"_s, u"张三"_s, u"ZS"_s);
        // The window reads the seeded rows, so it is created only after they are written.
        window = std::make_unique<CodeDictionaryWindow>(*database);
        window->show();
        grid = window->findChild<QTableView*>(u"DBGridEh1"_s);
        ASSERT_TRUE(grid);
    }

    void TearDown() override
    {
        // The window and the second connection are destroyed before the base teardown runs.
        window.reset();
        other.reset();
        EngineTest::TearDown();
    }

    void insert(const QString& type, const QString& name, const QString& code)
    {
        // A null code is bound as SQL NULL rather than an empty string, as the XINGHAO row uses.
        ASSERT_TRUE(database->execSql(u"insert into t_code (F_type, F_name, F_code) values (:t, :n, :c)"_s,
            {{u"t"_s, type}, {u"n"_s, name}, {u"c"_s, code.isNull() ? QVariant() : QVariant(code)}}));
    }

    QToolButton* button(const QString& name) { return window->findChild<QToolButton*>(name); }
    // click does nothing on a disabled button, so pressing a button the current mode disables
    // leaves the window as it was.
    void press(const QString& name) { button(name)->click(); }

    // The grid's rows as "name|code".
    QStringList listed() const
    {
        QStringList out;
        const QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, 0).data().toString() % u'|' % m->index(r, 1).data().toString();
        return out;
    }

    // Every dictionary row as "type|name|code", in the order written.
    QStringList stored()
    {
        QStringList out;
        // Ordering by F_ID puts rows a save inserts, appended or re-created, at the end.
        for (const QStringList& r : rows(u"select F_type, F_name, F_code from t_code order by F_ID"_s))
            out << r.join(u'|');
        return out;
    }

    void setCell(int row, int column, const QString& text)
    {
        ASSERT_TRUE(grid->model()->setData(grid->model()->index(row, column), text));
    }

    QStringList enabledButtons()
    {
        QStringList on;
        // Names come out in this fixed order, so they compare directly with browsingButtons and
        // editingButtons.
        for (const char* name :
            {"tbNew", "tbEdit", "tbDel", "tbSave", "tbCancel", "tbPrint", "tbRefresh", "tbExit"}) {
            if (button(QString::fromLatin1(name))->isEnabled())
                on << QString::fromLatin1(name);
        }
        return on;
    }

    // Another workstation's statement on the same database, run as 李四 would at 10:00.
    void changeElsewhere(const QString& sql)
    {
        // The second connection is opened on the first change of a test, with its clock at
        // 2024-03-05 10:00, which the conflict message then reports.
        if (!other) {
            otherClock.setNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
            other = std::make_unique<Database>(*ini, otherPrompter, otherClock);
            QString why;
            ASSERT_TRUE(other->open(scratch->target(), &why)) << why.toStdString();
        }
        // :t is bound to that clock's time for each statement.
        ASSERT_TRUE(other->execSql(sql, {{u"t"_s, otherClock.now()}}));
    }
    static QString renamed(const QString& from, const QString& to)
    {
        // Renames the row named from, raises F_version and records 李四 and the time bound to :t;
        // the changer and time appear in the conflict message.
        return u"update t_code set F_name = '"_s % to
            % u"', F_version = F_version + 1, F_changedBy = '李四', F_changedAt = :t where F_name = '"_s
            % from % u'\'';
    }
    int logRows()
    {
        // Each save that writes the dictionary adds one row with this operation type, and a
        // held-back or reloaded save adds none.
        return database->queryInt(u"select count(*) from LogRec where F_OperType = '修改选项设置！'"_s);
    }

    std::unique_ptr<CodeDictionaryWindow> window;
    QTableView* grid = nullptr;
    ScriptedPrompter otherPrompter;
    Clock otherClock;
    std::unique_ptr<Database> other;
};

// The buttons enabled while browsing, and the only ones enabled while editing.
const QStringList browsingButtons {
    u"tbNew"_s, u"tbEdit"_s, u"tbDel"_s, u"tbPrint"_s, u"tbRefresh"_s, u"tbExit"_s};
const QStringList editingButtons {u"tbSave"_s, u"tbCancel"_s};

TEST_P(CodeDictionary, ShowsTheFirstPageAndFollowsThePages)
{
    QStringList names;
    // The page control's tool buttons are its pages, expected in this order with the first checked
    // on opening.
    QList<QToolButton*> pages = window->findChild<QWidget*>(u"PageControl1"_s)->findChildren<QToolButton*>();
    for (QToolButton* p : pages)
        names << p->objectName();
    EXPECT_EQ(names,
        (QStringList {u"ttype"_s, u"tkdcode"_s, u"txinghao"_s, u"taddgood"_s, u"tsetupdept"_s, u"treason"_s,
            u"tmaker"_s, u"tfwname"_s, u"tXMjingLi"_s, u"ttsjibie"_s, u"topername"_s, u"tYQSGemp"_s,
            u"tERSGemp"_s, u"tSQTSemp"_s, u"tZJemp"_s}));
    EXPECT_TRUE(pages.first()->isChecked());
    EXPECT_EQ(window->windowTitle(), u"选项设置.."_s);
    EXPECT_EQ(window->findChild<QLabel*>(u"StatusPanel3"_s)->text(), Product::title() % u"  "_s);

    EXPECT_EQ(window->currentKey(), u"type"_s);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), u"  类    型  "_s);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), u"助记码"_s);
    EXPECT_EQ(listed(), (QStringList {u"商用|SY"_s, u"家用|JY"_s}));
    EXPECT_EQ(enabledButtons(), browsingButtons);

    press(u"txinghao"_s);
    EXPECT_EQ(window->currentKey(), u"xinghao"_s);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), u"  主机机型  "_s);
    // The xinghao page also lists the XINGHAO row, so the page key matches regardless of case, and
    // its null code shows empty.
    EXPECT_EQ(listed(), (QStringList {u"A100|A"_s, u"B200|"_s}));
    press(u"tYQSGemp"_s);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), u"一期施工人员"_s);
    // A page whose key has no rows lists nothing.
    EXPECT_TRUE(listed().isEmpty());
}

TEST_P(CodeDictionary, CancelDropsAppendedAndChangedRows)
{
    const QStringList before = stored();
    press(u"tbNew"_s);
    // tbNew enters editing and appends a blank row after the existing two.
    EXPECT_TRUE(window->isEditing());
    EXPECT_EQ(enabledButtons(), editingButtons);
    EXPECT_FALSE(window->findChild<QWidget*>(u"PageControl1"_s)->isEnabled());
    EXPECT_EQ(grid->currentIndex().row(), 2); // on the appended row
    setCell(2, 0, u"工业用"_s);
    QTest::keyClick(grid, Qt::Key_Down); // down from the last row appends another
    EXPECT_EQ(grid->model()->rowCount(), 4);
    setCell(3, 0, u"军用"_s);
    // Existing rows can be changed in the same session as appended ones.
    setCell(0, 0, u"商业用"_s);
    setCell(1, 1, u"JIA"_s);
    EXPECT_EQ(listed(), (QStringList {u"商业用|SY"_s, u"家用|JIA"_s, u"工业用|"_s, u"军用|"_s}));

    // Cancel drops both appended rows and both changes, writes nothing, and returns to browsing.
    press(u"tbCancel"_s);
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(listed(), (QStringList {u"商用|SY"_s, u"家用|JY"_s}));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(enabledButtons(), browsingButtons);
    EXPECT_TRUE(window->findChild<QWidget*>(u"PageControl1"_s)->isEnabled());
    EXPECT_FALSE(grid->model()->setData(grid->model()->index(0, 0), u"x"_s)); // read-only again
}

TEST_P(CodeDictionary, SaveWritesThePageKeyIntoEveryRowAndPostsTheOpenCell)
{
    press(u"txinghao"_s);
    press(u"tbEdit"_s);
    setCell(0, 1, u"A1"_s);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // Down from the last row appends row 2.
    QTest::keyClick(grid, Qt::Key_Down);
    // The new name is still in its cell editor when Ctrl+S is pressed.
    const QModelIndex fresh = grid->model()->index(2, 0);
    grid->setCurrentIndex(fresh);
    grid->edit(fresh);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    QInputMethodEvent typed;
    typed.setCommitString(u"新机型"_s);
    QApplication::sendEvent(editor, &typed);
    // Ctrl+S pressed inside the editor posts its text before saving, so 新机型 is written.
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);

    EXPECT_FALSE(window->isEditing());
    EXPECT_TRUE(prompter.messages().isEmpty()) << prompter.messages().join(u' ').toStdString();
    // The new row is appended with the page key and a null code, and B200's key is rewritten from
    // XINGHAO to xinghao because the save writes the page key into every row it holds.
    EXPECT_EQ(stored(),
        (QStringList {u"type|商用|SY"_s, u"type|家用|JY"_s, u"xinghao|A100|A1"_s, u"xinghao|B200|"_s,
            u"maker|张三|ZS"_s, u"xinghao|新机型|"_s}));
    EXPECT_EQ(listed(), (QStringList {u"A100|A1"_s, u"B200|"_s, u"新机型|"_s}));
}

TEST_P(CodeDictionary, BlankAppendedRowsAreNotWritten)
{
    press(u"tbNew"_s);
    QTest::keyClick(grid, Qt::Key_Down); // the blank row is the last: no second one
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // The blank appended row is dropped on save, so only the two stored rows remain.
    press(u"tbSave"_s);
    EXPECT_EQ(listed(), (QStringList {u"商用|SY"_s, u"家用|JY"_s}));
}

TEST_P(CodeDictionary, FailedSaveRollsBackAndKeepsTheEdits)
{
    // A trigger refuses any insert named bad; SQLite raises from the trigger itself, while
    // PostgreSQL needs a trigger function first.
    if (GetParam() == TestEngine::Sqlite) {
        ASSERT_TRUE(
            database->execSql(u"create trigger refuse_bad before insert on t_code when new.F_name = 'bad' "
                              "begin select raise(abort, 'refused'); end"_s));
    } else {
        ASSERT_TRUE(database->execSql(
            u"create function refuse_bad() returns trigger language plpgsql as $$ begin "
            "if new.F_name = 'bad' then raise exception 'refused'; end if; return new; end $$"_s));
        ASSERT_TRUE(database->execSql(u"create trigger refuse_bad before insert on t_code for each row "
                                      "execute function refuse_bad()"_s));
    }
    const QStringList before = stored();
    press(u"tbEdit"_s);
    setCell(0, 0, u"商业用"_s); // an update that runs before the failing insert
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    setCell(2, 0, u"bad"_s);
    // The update of 商用 runs before the refused insert, so an unchanged table shows the whole save
    // was rolled back.
    press(u"tbSave"_s);

    EXPECT_TRUE(prompter.wasShown(u"保存失败，请检测数据库连接！"_s));
    EXPECT_EQ(stored(), before);
    // The window stays in editing with every edit kept, so the operator can correct and save
    // again.
    EXPECT_TRUE(window->isEditing());
    EXPECT_EQ(listed(), (QStringList {u"商业用|SY"_s, u"家用|JY"_s, u"bad|"_s}));

    // Renaming the refused row lets the next save write both the update and the insert.
    setCell(2, 0, u"good"_s);
    press(u"tbSave"_s);
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(listed(), (QStringList {u"商业用|SY"_s, u"家用|JY"_s, u"good|"_s}));
}

// Rows changed or deleted elsewhere since the page was read are listed with who and when; nothing of
// the page is written until the operator chooses to overwrite.
TEST_P(CodeDictionary, RowsChangedElsewhereHoldBackThePageUntilOverwritten)
{
    press(u"tbEdit"_s);
    setCell(0, 1, u"SY1"_s);
    setCell(1, 1, u"JY1"_s);
    grid->setCurrentIndex(grid->model()->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Down);
    setCell(2, 0, u"办公"_s);
    // Another user renames 商用 and deletes 家用 after the page was read.
    changeElsewhere(renamed(u"商用"_s, u"商业"_s));
    changeElsewhere(u"delete from t_code where F_name = '家用'"_s);
    const QStringList before = stored();

    // Choosing 取消 keeps the window editing and writes nothing, not even a log row.
    prompter.answerChoice(u"取消"_s);
    press(u"tbSave"_s);
    ASSERT_EQ(prompter.messages().size(), 1);
    // Conflicts are listed one per line by original name: a change with who and when, a deletion
    // without either.
    EXPECT_TRUE(prompter.messages().first().startsWith(
        u"“商用”已被 李四 于 2024-03-05 10:00:00 修改；\n“家用”已被其他用户删除。"_s))
        << prompter.messages().first().toStdString();
    EXPECT_TRUE(window->isEditing());
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(logRows(), 0);

    // Overwriting writes the edited row over the other's change and the deleted one anew.
    prompter.answerChoice(u"覆盖"_s);
    // 覆盖 writes the page anyway: 商用 returns with SY1 over the rename, 家用 is inserted anew and so
    // comes after maker in F_ID order, and 办公 follows it.
    press(u"tbSave"_s);
    EXPECT_EQ(prompter.messages().size(), 2);
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(listed(), (QStringList {u"商用|SY1"_s, u"家用|JY1"_s, u"办公|"_s}));
    EXPECT_EQ(stored(),
        (QStringList {u"type|商用|SY1"_s, u"xinghao|A100|A"_s, u"XINGHAO|B200|"_s, u"maker|张三|ZS"_s,
            u"type|家用|JY1"_s, u"type|办公|"_s}));
    EXPECT_EQ(logRows(), 1);
    // Every scripted answer has been used.
    EXPECT_EQ(prompter.unanswered(), 0);
}

TEST_P(CodeDictionary, ReloadShowsTheOtherRowsAndKeepsTheEditsInSight)
{
    press(u"tbEdit"_s);
    setCell(0, 1, u"SY1"_s);
    changeElsewhere(renamed(u"商用"_s, u"商业"_s));
    // 重新载入 ends editing without writing and rereads the page, showing the other user's 商业.
    prompter.answerChoice(u"重新载入"_s);
    press(u"tbSave"_s);
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(listed(), (QStringList {u"商业|SY"_s, u"家用|JY"_s}));
    // The operator's discarded values stay visible in a TypedInputWindow child, with the name and
    // code as they were left.
    auto* typed = window->findChild<TypedInputWindow*>();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->text(), u"类型：商用　助记码：SY1"_s);
    EXPECT_EQ(logRows(), 0);

    // The row as reloaded saves over its current version.
    press(u"tbEdit"_s);
    setCell(0, 1, u"SY2"_s);
    press(u"tbSave"_s);
    // No second conflict message appears, because the reloaded row is the current version, and the
    // save adds the one log row.
    EXPECT_EQ(prompter.messages().size(), 1);
    EXPECT_EQ(listed(), (QStringList {u"商业|SY2"_s, u"家用|JY"_s}));
    EXPECT_EQ(logRows(), 1);
}

TEST_P(CodeDictionary, DeleteAsksAndDeletesOnlyOnYes)
{
    grid->setCurrentIndex(grid->model()->index(1, 0));
    // With No answered the row stays in both the grid and the table.
    prompter.answerNo();
    press(u"tbDel"_s);
    ASSERT_EQ(prompter.shown().size(), 1);
    // The risky question names the page header and the current row's name.
    EXPECT_EQ(prompter.shown().first().text, u"真的要删除 \"  类    型  \"家用吗？"_s);
    EXPECT_EQ(prompter.shown().first().kind, int(MessKind::RiskyQuestion));
    EXPECT_EQ(listed(), (QStringList {u"商用|SY"_s, u"家用|JY"_s}));
    EXPECT_EQ(stored().size(), 5);

    prompter.answerYes();
    // The Delete key asks the same question, and with Yes only 家用 is deleted.
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(listed(), QStringList {u"商用|SY"_s});
    EXPECT_FALSE(stored().contains(u"type|家用|JY"_s));
    EXPECT_EQ(stored().size(), 4);
}

TEST_P(CodeDictionary, EmptyListRefusesChangeAndDelete)
{
    struct Case {
        QString button;
        QString message;
        MessKind kind;
    };
    const QList<Case> cases {
        {u"tbEdit"_s, u"此表为空，没有记录需要修改！"_s, MessKind::Error},
        {u"tbDel"_s, u"此表是空表，不需要删除！"_s, MessKind::Information},
    };
    // The kdcode page has no rows.
    press(u"tkdcode"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        // Clearing the prompter keeps each button's messages separate.
        prompter.clear();
        press(c.button);
        ASSERT_EQ(prompter.shown().size(), 1);
        EXPECT_EQ(prompter.shown().first().text, c.message);
        EXPECT_EQ(prompter.shown().first().kind, int(c.kind));
        EXPECT_FALSE(window->isEditing());
    }
}

TEST_P(CodeDictionary, KeysPressTheEnabledButtons)
{
    // Ctrl+A acts as tbNew and appends a row.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(window->isEditing());
    EXPECT_EQ(grid->model()->rowCount(), 3);
    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier); // 修改 is disabled while editing
    // Escape while editing acts as tbCancel and removes the appended row.
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_FALSE(window->isEditing());
    EXPECT_EQ(grid->model()->rowCount(), 2);

    QTest::keyClick(grid, Qt::Key_E, Qt::ControlModifier);
    EXPECT_TRUE(window->isEditing());
    // Ctrl+S saves and leaves the window open.
    QTest::keyClick(grid, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window->isEditing());
    EXPECT_TRUE(window->isVisible());

    QTest::keyClick(grid, Qt::Key_Escape); // 取消 is disabled: 退出
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(CodeDictionary, PrintsThePageUnderItsTitle)
{
    QString title;
    prompter.answerDialog([&](QDialog& d) {
        // Only the print preview dialog is inspected; its printer's document name carries the
        // title.
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(&d))
            title = preview->printer()->docName();
        return 0;
    });
    press(u"tbPrint"_s);
    // The title is the page header followed by 设置.
    EXPECT_EQ(title, u"  类    型  设置"_s);
}

TEST_P(CodeDictionary, ColumnChooserHidesTheMnemonicCode)
{
    prompter.answerDialog([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>(u"lstFields"_s);
        EXPECT_TRUE(list && list->count() == 2);
        // Returning early avoids touching a missing or short list once the failure is recorded.
        if (!list || list->count() != 2)
            return 0;
        EXPECT_EQ(list->item(1)->text(), u"助记码"_s);
        // Unchecking the second field, 助记码, and accepting hides column 1 while column 0 stays
        // visible.
        list->item(1)->setCheckState(Qt::Unchecked);
        d.accept();
        return d.result();
    });
    window->findChild<QAction*>(u"actChooseColumns"_s)->trigger();
    EXPECT_FALSE(grid->isColumnHidden(0));
    EXPECT_TRUE(grid->isColumnHidden(1));
}

TEST_P(CodeDictionary, RunsThroughThePrompter)
{
    // The fixture's window is dropped so the only one shown is the window runCodeDictionary opens,
    // which reaches the prompter as a dialog.
    window.reset();
    QString title;
    prompter.answerDialog([&](QDialog& d) {
        EXPECT_EQ(d.objectName(), u"CodeDictionaryWindow"_s);
        title = d.windowTitle();
        return 0;
    });
    runCodeDictionary(*database);
    EXPECT_EQ(title, u"选项设置.."_s);
    EXPECT_EQ(prompter.unanswered(), 0);
}

INSTANTIATE_FOR_ENGINES(CodeDictionary);

} // namespace
