/*
 * Drives the customer import wizard the way an operator would, by mouse or by keyboard alone,
 * against a database that already holds one customer, C001. The wizard has steps 0 to 3: the file
 * name, the source sheet, the mapping of sheet columns to fields, and the preview where rows are
 * fixed, deleted or batch-changed before the write. Each test builds its own ImportWizard and
 * walks it forward with Button4. Answers to the wizard's questions are queued on the scripted
 * prompter before the click that raises them. Tests then check both the widgets and the t_client
 * rows. The fixture's helpers find preview columns and mapping rows by caption, so the tests do
 * not depend on column order.
 */
#include "core/clientimport.h"
#include "grids/sqlpagedmodel.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"
#include "support/xlsxreader.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/transfer/importmappingmodel.h"
#include "ui/transfer/importpreviewmodel.h"
#include "ui/transfer/importpreviewpage.h"
#include "ui/transfer/importwizard.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

class ImportWizardTest : public EngineTest
{
protected:
    // SetUp returns early when the engine is skipped or has failed, which leaves env null.
    // Pointing QUIMBREL_HOME at the test's home is what lets the sample test find sample.xlsx
    // there. C001, with total 5, is the customer the CSV's third row duplicates.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        env = std::make_unique<ScopedEnv>("QUIMBREL_HOME", home->path());
        ASSERT_TRUE(database->execSql(u"insert into t_client (F_code, F_name, F_handphone, F_totalprice) "
                                      "values ('C001', '老客户', '13900000000', 5)"_s));
    }
    // Restores QUIMBREL_HOME before the base fixture tears down. When SetUp returned early, env is
    // null and reset does nothing.
    void TearDown() override
    {
        env.reset();
        EngineTest::TearDown();
    }

    // The EXPECT only records a failed open, so the path is returned either way. The QFile closes
    // when it leaves scope, so the bytes are on disk before the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = home->filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Customers as an operator's old list has them: one good, two with a fault, one already known.
    QString customersCsv()
    {
        // Traced through the preview: N1 is importable, because its quoted "1,200" stays one cell
        // and later imports as 1200. N2 (month 13) and N3 (下周 and abc) are errors, and C001 is the
        // duplicate, so the counts are 1, 2 and 1.
        return writeFile(u"客户.csv"_s,
            u"合同编号,用户名称,手机,购买日期,成交金额\n"
            "N1,新客户甲,13800000001,2024/7/9,\"1,200\"\n"
            "N2,新客户乙,13800000002,2024-13-01,500\n"
            "C001,老客户改名,,,9\n"
            "N3,新客户丙,,下周,abc\n"_s.toUtf8());
    }

    // Opens the file and walks forward to the page given.
    void walkTo(ImportWizard& wizard, const QString& file, int step)
    {
        // Cell editors commit and close when their window loses the focus.
        wizard.show();
        QApplication::setActiveWindow(&wizard);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
        // The file name is set on every call, so later calls pass the field's own text back to
        // leave it unchanged.
        wizard.edtXlsFileName->setText(file);
        // Clicks Next one page at a time. Any click that does not advance by exactly one page
        // stops the test and prints the prompter's messages.
        while (wizard.step() < step) {
            const int before = wizard.step();
            QTest::mouseClick(wizard.Button4, Qt::LeftButton);
            ASSERT_EQ(wizard.step(), before + 1) << prompter.messages().join(u" | "_s).toStdString();
        }
    }

    // Finds the column by header caption. If no column has that caption, it records a failure and
    // returns an invalid index, whose data() is then invalid for the caller.
    QModelIndex previewCell(ImportWizard& wizard, int row, const QString& caption)
    {
        const QAbstractItemModel* model = wizard.previewPage->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == caption)
                return model->index(row, c);
        }
        ADD_FAILURE() << "no preview column " << caption.toStdString();
        return {};
    }

    // Types a text into a preview cell through its editor, as the operator does.
    void typeInto(QTableView* view, const QModelIndex& index, const QString& text)
    {
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        // Selecting all makes the typed text replace the cell's old value instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the view commits the editor's text from its event queue
    }

    // Column 0 holds the field caption and column 1 the chosen sheet column. An empty string means
    // no column was chosen, while "(no field)" means the caption is not a row at all, so EXPECT_EQ
    // cannot mix the two up.
    QString mappedTitle(ImportWizard& wizard, const QString& caption)
    {
        const QAbstractItemModel* model = wizard.DBGrid2->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() == caption)
                return model->index(r, 1).data().toString();
        }
        return u"(no field)"_s;
    }

    // Ordering by F_code lets whole lists be compared, always in the order C001, N1, N2, and so
    // on. A customer with no buy date is expected as QString().
    QList<QStringList> clients()
    {
        // Dates as the archive stores them, the same as the client editor writes them.
        return rows(u"select F_code, F_name, F_totalprice, F_buyDate from t_client order by F_code"_s);
    }

    // Holds QUIMBREL_HOME for the life of the test. It stays null until SetUp passes the skip
    // check.
    std::unique_ptr<ScopedEnv> env;
};

TEST_P(ImportWizardTest, ImportsASpreadsheetAfterTheOperatorFixedItInThePreview)
{
    ImportWizard wizard(*database);
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), u"Excel 数据导入"_s);
    // On step 0 there is no page to go back to, so Button3 starts disabled.
    EXPECT_FALSE(wizard.Button3->isEnabled());
    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, customersCsv(), 1));
    EXPECT_EQ(wizard.PageControl1->tabText(wizard.PageControl1->currentIndex()), u"源文件"_s);
    // A CSV gives one sheet. Its four data rows are listed, and the header line is not counted as
    // a row.
    EXPECT_EQ(wizard.ComboBox1->count(), 1);
    QAbstractItemModelTester sheetTester(wizard.DBGridEh1->model());
    EXPECT_EQ(wizard.DBGridEh1->model()->rowCount(), 4);

    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, wizard.edtXlsFileName->text(), 2));
    // Proposed from the captions the sheet shares with the fields.
    EXPECT_EQ(mappedTitle(wizard, u"用户名称"_s), u"用户名称"_s);
    EXPECT_EQ(mappedTitle(wizard, u"成交金额"_s), u"成交金额"_s);
    // No sheet column is captioned 地址, so that field is left with an empty mapping.
    EXPECT_EQ(mappedTitle(wizard, u"地址"_s), QString());

    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, wizard.edtXlsFileName->text(), 3));
    // On the last step, the next button turns into the finish button.
    EXPECT_EQ(wizard.Button4->text(), u"完成"_s);
    ImportPreviewPage& page = *wizard.previewPage;
    QAbstractItemModelTester previewTester(page.model());
    EXPECT_EQ(page.lblCounts->text(), u"可导入 1 行，有错误 2 行，重复 1 行"_s);
    // Column 0 of the preview holds each row's status. Row 2 is C001, which already exists in
    // t_client.
    EXPECT_EQ(page.model()->index(2, 0).data().toString(), u"已存在：合同编号 C001 已存在"_s);
    // Preview row 1 is N2. The status label reports it as row 3 because the file's header is row 1
    // and preview rows count from 0, so 1 + 2 = 3.
    const QModelIndex badDate = previewCell(wizard, 1, u"购买日期"_s);
    EXPECT_TRUE(badDate.data(Qt::BackgroundRole).isValid());
    EXPECT_TRUE(badDate.data(Qt::ToolTipRole).toString().contains(u"2024-13-01"_s));
    page.DBGridEh3->setCurrentIndex(badDate);
    EXPECT_TRUE(page.lblStatus->text().startsWith(u"第 3 行 购买日期："_s))
        << page.lblStatus->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(typeInto(page.DBGridEh3, badDate, u"2024-12-01"_s));
    EXPECT_FALSE(badDate.data(Qt::BackgroundRole).isValid());
    // With its date fixed, N2's status reads 新客户. It joins N1, moving the counts from 1, 2, 1 to
    // 2, 1, 1.
    EXPECT_EQ(page.model()->index(1, 0).data().toString(), u"新客户"_s);
    EXPECT_EQ(page.lblCounts->text(), u"可导入 2 行，有错误 1 行，重复 1 行"_s);
    // What each duplicate choice would do.
    EXPECT_EQ(page.lblSkip->text(), u"增加 2，跳过 1"_s);
    // Each duplicate choice traced: skip adds N1 and N2 and skips C001; update adds the same two
    // and updates C001; add writes all three, C001 included, as new rows.
    EXPECT_EQ(page.lblUpdate->text(), u"增加 2，更新 1"_s);
    EXPECT_EQ(page.lblAdd->text(), u"增加 3"_s);

    // The row still faulty is refused and can be saved for the operator with its reason.
    page.rbUpdate->click();
    // Both answers are queued before the finish click: a button answer, then the path that the
    // text prompt receives. The refused row N3 ends up in that file.
    const QString refusedFile = home->filePath(u"未导入.csv"_s);
    prompter.answerButton();
    prompter.answerText(refusedFile);
    QTest::mouseClick(wizard.Button4, Qt::LeftButton);
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(wizard.archiveChanged());
    ASSERT_FALSE(prompter.shown().isEmpty());
    // The summary is the first prompt of kind button, searched from the start rather than taken as
    // the last shown.
    const auto summary = std::find_if(prompter.shown().begin(), prompter.shown().end(),
        [](const ScriptedPrompter::Shown& s) { return s.what == u"button"_s; });
    ASSERT_NE(summary, prompter.shown().end()) << prompter.messages().join(u" | "_s).toStdString();
    // Summary trace: 2 added (N1, N2), 1 updated (C001), 0 skipped because update was chosen, and
    // 1 refused (N3).
    EXPECT_TRUE(summary->text.contains(u"增加 2 位客户，更新 1 位，跳过 0 行，未导入 1 行"_s));
    QFile refused(refusedFile);
    ASSERT_TRUE(refused.open(QIODevice::ReadOnly));
    const QString refusedText = QString::fromUtf8(refused.readAll());
    EXPECT_TRUE(refusedText.contains(u"5,"_s) && refusedText.contains(u"下周"_s))
        << refusedText.toStdString();

    // Update wrote C001's new name and its amount 9. C001 still has no buy date. N1's quoted
    // amount arrived as 1200.
    EXPECT_EQ(clients(),
        (QList<QStringList> {{u"C001"_s, u"老客户改名"_s, u"9"_s, QString()},
            {u"N1"_s, u"新客户甲"_s, u"1200"_s, u"2024-07-09 00:00:00"_s},
            {u"N2"_s, u"新客户乙"_s, u"500"_s, u"2024-12-01 00:00:00"_s}}));
}

// The whole import by keyboard alone: every key goes to the widget that has the focus.
TEST_P(ImportWizardTest, WorkedByKeyboardAlone)
{
    // The file is written before the wizard opens, so focus changes come only from the keys below.
    const QString file = customersCsv();
    ImportWizard wizard(*database);
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    // An ASSERT inside the lambda only returns from the lambda, so every call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to stop the test. processEvents lets the focused widget act on the
    // key first.
    auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k, modifiers);
        QCoreApplication::processEvents();
    };
    // Each character as typed, a Chinese one too (as an input method gives it).
    // A button's Alt+letter clicks it the way a mouse does, after showing it pressed for a moment.
    auto stepAfter = [&](Qt::Key k, int step) {
        ASSERT_NO_FATAL_FAILURE(key(k, Qt::AltModifier));
        // Polls, because the page changes only after the shortcut's click lands.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.step() == step; }))
            << "still on page " << wizard.step() << ": " << prompter.messages().join(u" | "_s).toStdString();
    };
    // An ASCII character is sent with the key code of its upper-case form, since Qt::Key values
    // for letters and digits equal those codes. Any other character is sent as Key_unknown
    // carrying just its text, so the line edit inserts exactly that character.
    auto type = [](const QString& text) {
        for (const QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(),
                c.unicode() < 0x80 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown, QString(c),
                Qt::NoModifier);
            QCoreApplication::processEvents();
        }
    };
    // Focus starts in the file name field, so typing goes straight into it.
    ASSERT_EQ(QApplication::focusWidget(), wizard.edtXlsFileName);
    type(file);
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
    ASSERT_EQ(wizard.step(), 1) << prompter.messages().join(u" | "_s).toStdString();
    // Alt+B returns to step 0, and Return there advances again. This shows that back and forward
    // both work by key.
    ASSERT_NO_FATAL_FAILURE(stepAfter(Qt::Key_B, 0));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
    ASSERT_EQ(wizard.step(), 1);
    ASSERT_NO_FATAL_FAILURE(stepAfter(Qt::Key_N, 2));

    // 成交金额 filled by no column: its drop-down opened with F2, the empty entry chosen, Enter.
    QTableView* mapping = wizard.DBGrid2;
    // Entering step 2 gives the mapping grid the focus.
    ASSERT_EQ(QApplication::focusWidget(), mapping);
    // Moves down until the current row's caption reads 成交金额. ASSERT_GT stops the test once Down no
    // longer moves, meaning the last row was passed without finding it.
    while (mapping->currentIndex().siblingAtColumn(0).data().toString() != u"成交金额"_s) {
        const int row = mapping->currentIndex().row();
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
        ASSERT_GT(mapping->currentIndex().row(), row) << "no 成交金额 row";
    }
    // F2 opens the row's combo editor, Home picks its first, empty entry, and Return commits it.
    // That leaves 成交金额 unmapped, so it later imports as 0.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_F2));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Home));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
    EXPECT_EQ(mappedTitle(wizard, u"成交金额"_s), QString());
    ASSERT_NO_FATAL_FAILURE(stepAfter(Qt::Key_N, 3));

    // In the preview: the bad date of row 2 typed over (Enter there never finishes the import), the
    // faulty row 4 deleted (Ctrl+Delete).
    ImportPreviewPage& page = *wizard.previewPage;
    QTableView* grid = page.DBGridEh3;
    // Entering step 3 gives the preview grid the focus.
    ASSERT_EQ(QApplication::focusWidget(), grid);
    const QModelIndex badDate = previewCell(wizard, 1, u"购买日期"_s);
    // Down reaches preview row 1, N2, and Right moves along until the date column is current.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
    while (grid->currentIndex().column() < badDate.column())
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Right));
    ASSERT_EQ(grid->currentIndex(), badDate);
    // Typing on a current cell opens an editor that starts with the typed text. Return then
    // commits it without leaving step 3.
    type(u"2024-12-01"_s);
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
    EXPECT_EQ(badDate.data().toString(), u"2024-12-01"_s);
    EXPECT_EQ(wizard.step(), 3);
    // Two Downs reach row 3, N3. The yes answer is queued for the delete confirmation.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
    prompter.answerYes();
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_EQ(prompter.messages().last(), u"真的要删除当前行吗？"_s);
    // With N3 gone, N1 and N2 are importable and C001 is still the duplicate.
    EXPECT_EQ(page.lblCounts->text(), u"可导入 2 行，有错误 0 行，重复 1 行"_s);

    // Rows 1 and 2 selected whole (Home, Shift+End, Shift+Down), the cursor moved to 手机 without
    // changing the selection (Ctrl+arrows), and that column set in both rows (Ctrl+E).
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Home, Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Home));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_End, Qt::ShiftModifier));
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down, Qt::ShiftModifier));
    // The phone column is found by caption. The loop below moves the cursor left until it reaches
    // that column.
    const int phone = previewCell(wizard, 0, u"手机"_s).column();
    while (grid->currentIndex().column() > phone)
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Left, Qt::ControlModifier));
    // The batch change dialog is filled in through its edtValue field and accepted.
    prompter.answerDialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(u"edtValue"_s)->setText(u"13700000000"_s);
        return int(QDialog::Accepted);
    });
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_E, Qt::ControlModifier));
    // Preview rows 0 and 1, N1 and N2, were selected and take the number. Row 2, C001, was not
    // selected and keeps its empty phone.
    EXPECT_EQ(previewCell(wizard, 1, u"手机"_s).data().toString(), u"13700000000"_s);
    EXPECT_EQ(previewCell(wizard, 2, u"手机"_s).data().toString(), QString());

    // "更新已有客户" by Alt+U, then Tab on to 完成 and Enter.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_U, Qt::AltModifier));
    // Polls, because the Alt shortcut clicks the radio button only after its pressed moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.rbUpdate->isChecked(); }));
    // At most ten Tabs, so a focus chain that never reaches the finish button ends the loop
    // instead of running forever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != wizard.Button4; ++i)
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
    ASSERT_EQ(QApplication::focusWidget(), wizard.Button4);
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
    EXPECT_EQ(wizard.result(), QDialog::Accepted) << prompter.messages().join(u" | "_s).toStdString();
    // No sheet column fills 成交金额, so N1 and N2 get 0 and C001 keeps 5. The update still writes
    // C001's new name.
    EXPECT_EQ(clients(),
        (QList<QStringList> {{u"C001"_s, u"老客户改名"_s, u"5"_s, QString()},
            {u"N1"_s, u"新客户甲"_s, u"0"_s, u"2024-07-09 00:00:00"_s},
            {u"N2"_s, u"新客户乙"_s, u"0"_s, u"2024-12-01 00:00:00"_s}}));
    // Only N1 and N2 got the number. C001's row was not in the selection.
    EXPECT_EQ(
        rows(u"select count(*) from t_client where F_handphone = '13700000000'"_s).value(0).value(0), u"2"_s);

    // Esc closes a wizard on its first page.
    ImportWizard other(*database);
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // A fresh wizard sits on step 0, where Esc rejects and hides it.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Escape));
    EXPECT_EQ(other.result(), QDialog::Rejected);
    EXPECT_FALSE(other.isVisible());
}

TEST_P(ImportWizardTest, BatchChangeAndDeleteActOnTheSelectedRows)
{
    ImportWizard wizard(*database);
    wizard.show();
    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, customersCsv(), 3));
    ImportPreviewPage& page = *wizard.previewPage;
    QTableView* grid = page.DBGridEh3;

    // Without a selected row nothing is asked for.
    grid->clearSelection();
    // N1 is the batch change action. With no row selected, it only shows the message and opens no
    // dialog.
    page.N1->trigger();
    EXPECT_EQ(prompter.messages().last(), u"请选中要更新的行，前面的固定行显示为箭头，\n表示选中行！"_s);

    // The current column decides which field is changed. Moving the current row to 3 with NoUpdate
    // keeps the selection at rows 1 and 3.
    const QModelIndex amount = previewCell(wizard, 0, u"成交金额"_s);
    grid->setCurrentIndex(amount);
    grid->selectRow(1);
    grid->selectionModel()->select(
        grid->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->setCurrentIndex(amount.siblingAtRow(3), QItemSelectionModel::NoUpdate);
    prompter.answerDialog([](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(u"edtValue"_s)->setText(u"800"_s);
        return int(QDialog::Accepted);
    });
    page.N1->trigger();
    EXPECT_EQ(amount.siblingAtRow(1).data().toString(), u"800"_s);
    EXPECT_EQ(amount.siblingAtRow(3).data().toString(), u"800"_s);
    // Row 0 is not selected, so it keeps its original text.
    EXPECT_EQ(amount.siblingAtRow(0).data().toString(), u"1,200"_s);

    // Declined, nothing goes; accepted, the two selected rows go.
    prompter.answerNo();
    // N2 deletes the selected rows. The no answer leaves all four rows in place.
    page.N2->trigger();
    EXPECT_EQ(page.model()->rowCount(), 4);
    prompter.answerYes();
    page.N2->trigger();
    EXPECT_EQ(prompter.messages().last(), u"真的要删除当前选中的多行数据吗？"_s);
    // Rows 1 and 3, N2 and N3, are removed. That leaves N1 and C001, so the counts become 1, 0, 1.
    ASSERT_EQ(page.model()->rowCount(), 2);
    EXPECT_EQ(page.lblCounts->text(), u"可导入 1 行，有错误 0 行，重复 1 行"_s);

    // Going back would lose these changes: the operator is asked first.
    prompter.answerNo();
    // Button3 goes back. Declining the question keeps step 3, and nothing has been written, so
    // t_client still holds only C001.
    QTest::mouseClick(wizard.Button3, Qt::LeftButton);
    EXPECT_EQ(wizard.step(), 3);
    EXPECT_EQ(clients().size(), 1);
}

TEST_P(ImportWizardTest, CancellingTheWriteLeavesTheArchiveAsItWas)
{
    ImportWizard wizard(*database);
    wizard.show();
    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, customersCsv(), 3));
    // Add is chosen so that every good row is written as a new customer.
    wizard.previewPage->rbAdd->click();
    // 取消 pressed once the first row is written.
    QObject::connect(&wizard, &ImportWizard::progressed, &wizard, [&wizard] {
        if (auto* progress = wizard.findChild<QProgressDialog*>(u"ImportProgress"_s))
            if (auto* cancel = progress->findChild<QPushButton*>())
                cancel->click();
    });
    QTest::mouseClick(wizard.Button4, Qt::LeftButton);
    // The archive afterwards holds only C001, unchanged, so rows written before the cancel are
    // undone too.
    EXPECT_EQ(prompter.messages().last(), u"已取消导入，没有导入任何客户。"_s);
    EXPECT_EQ(wizard.step(), 3);
    EXPECT_FALSE(wizard.archiveChanged());
    EXPECT_EQ(clients(), (QList<QStringList> {{u"C001"_s, u"老客户"_s, u"5"_s, QString()}}));
}

TEST_P(ImportWizardTest, AFileThatCannotBeReadKeepsTheFirstPage)
{
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"no file named", QString()},
        {"a missing file", home->filePath(u"没有.xlsx"_s)},
        {"an empty file", writeFile(u"空.xlsx"_s, {})},
        {"a damaged workbook", writeFile(u"坏.xlsx"_s, QByteArray("PK\x03\x04 not really a zip", 24))},
    };
    // Each case gets a new wizard and a cleared prompter, so exactly one message is counted per
    // case.
    for (const auto& c : cases) {
        prompter.clear();
        ImportWizard wizard(*database);
        wizard.show();
        wizard.edtXlsFileName->setText(c.path);
        QTest::mouseClick(wizard.Button4, Qt::LeftButton);
        EXPECT_EQ(wizard.step(), 0) << c.what;
        ASSERT_EQ(prompter.messages().size(), 1) << c.what;
        EXPECT_TRUE(prompter.messages().first().startsWith(u"请选择要导入的excel源文件！"_s)) << c.what;
    }
}

TEST_P(ImportWizardTest, AMappingTheOperatorChoseIsOfferedAgain)
{
    // None of these captions matches a field caption, so 用户名称 starts with no column proposed.
    const QString file
        = writeFile(u"旧表.csv"_s, u"编号,客户姓名,联系手机\nK1,周敏,13700000001\n"_s.toUtf8());
    // Opens the cbbExcelField editor on the 用户名称 row, picks 客户姓名, and commits the choice with
    // Return.
    auto chooseName = [&](ImportWizard& wizard) {
        const QAbstractItemModel* model = wizard.DBGrid2->model();
        QModelIndex name;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, 0).data().toString() == u"用户名称"_s)
                name = model->index(r, 1);
        }
        wizard.DBGrid2->setCurrentIndex(name);
        wizard.DBGrid2->edit(name);
        auto* box = wizard.DBGrid2->viewport()->findChild<QComboBox*>(u"cbbExcelField"_s);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(box->findText(u"客户姓名"_s));
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(name.data().toString(), u"客户姓名"_s);
    };
    {
        ImportWizard wizard(*database);
        wizard.show();
        ASSERT_NO_FATAL_FAILURE(walkTo(wizard, file, 2));
        EXPECT_EQ(mappedTitle(wizard, u"用户名称"_s), QString());
        ASSERT_NO_FATAL_FAILURE(chooseName(wizard));
        ASSERT_NO_FATAL_FAILURE(walkTo(wizard, file, 3));
        // Back on the mapping page, the stored mapping is read again.
        QTest::mouseClick(wizard.Button3, Qt::LeftButton);
        // Going back shows the choice is not kept yet. It is stored only once the import finishes.
        EXPECT_EQ(mappedTitle(wizard, u"用户名称"_s), QString());
        ASSERT_NO_FATAL_FAILURE(chooseName(wizard));
        ASSERT_NO_FATAL_FAILURE(walkTo(wizard, file, 3));
        QTest::mouseClick(wizard.Button4, Qt::LeftButton);
        EXPECT_EQ(prompter.messages().last(),
            u"导入非常成功，请检查资料表核对！\n增加 1 位客户，更新 0 位，跳过 0 行，未导入 0 行。"_s);
    }
    ImportWizard again(*database);
    again.show();
    ASSERT_NO_FATAL_FAILURE(walkTo(again, file, 2));
    // A new wizard on the same file now proposes 客户姓名, because the finished import stored the
    // choice.
    EXPECT_EQ(mappedTitle(again, u"用户名称"_s), u"客户姓名"_s);
}

TEST_P(ImportWizardTest, TheSampleIsWrittenOpenedAndImportsCleanly)
{
    ImportWizard wizard(*database);
    wizard.show();
    // Button1 writes sample.xlsx into the home directory and hands its file URL to the prompter as
    // a document to open.
    QTest::mouseClick(wizard.Button1, Qt::LeftButton);
    const QString sample = home->filePath(u"sample.xlsx"_s);
    ASSERT_FALSE(prompter.shown().isEmpty());
    EXPECT_EQ(prompter.shown().last().what, u"document"_s);
    EXPECT_EQ(QUrl(prompter.shown().last().text).toLocalFile(), sample);

    QList<ImportField> fields;
    ASSERT_TRUE(loadImportFields(*database, fields));
    XlsxReader written(sample);
    ASSERT_TRUE(written.error().isEmpty()) << written.error().toStdString();
    const QList<QStringList> texts = written.texts();
    // Three rows: the captions, then two example customers.
    ASSERT_EQ(texts.size(), 3);
    // The captions follow the order that loadImportFields returns.
    for (qsizetype i = 0; i < fields.size(); ++i)
        EXPECT_EQ(texts[0].value(i), fields[i].caption);

    // Every caption finds its field, and both example customers are good new ones.
    ASSERT_NO_FATAL_FAILURE(walkTo(wizard, sample, 3));
    EXPECT_EQ(wizard.previewPage->lblCounts->text(), u"可导入 2 行，有错误 0 行，重复 0 行"_s);
}

TEST_P(ImportWizardTest, TheMainWindowListShowsTheImportedCustomers)
{
    const QString file = customersCsv();
    MainWindow main(*database);
    main.prepareShow();
    main.show();
    ClientListView& list = main.clientList();
    // The list's model must finish loading before its count is read. Before the import, only C001
    // is listed.
    list.model()->waitForLoaded();
    ASSERT_EQ(list.count(), 1);
    // The dialog that command 501 opens is the import wizard. It is walked to the preview and
    // finished inside the prompter's answer.
    prompter.answerDialog([&](QDialog& dialog) {
        auto& wizard = static_cast<ImportWizard&>(dialog);
        walkTo(wizard, file, 3);
        QTest::mouseClick(wizard.Button4, Qt::LeftButton);
        return wizard.result();
    });
    EXPECT_TRUE(main.runCommand(501));
    list.model()->waitForLoaded();
    // C001 plus N1, the one error-free new row from the CSV.
    EXPECT_EQ(list.count(), 2);
}

// The import wizard tests run on SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, ImportWizardTest, ::testing::Values(TestEngine::Sqlite), engineName);

} // namespace
