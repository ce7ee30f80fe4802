/*
 * Tests the custom settings window. SetUp stores a known name in the first KeyValue row and '3' in
 * the row 12 ids later, turns auto-numbering on, and adds customers with ids 3 and 9 coded A-9 and
 * 00000003, each with one repair carrying that code. open() builds and shows a fresh window.
 * keyValues, clientCodes and recordCodes read the stored values in id order for comparison. The
 * tests cover saving, closing with and without changes, renumbering with its question, cancelling
 * renumbering from the progress dialog, and the main window list following both.
 */
#include "grids/datagrid.h"
#include "grids/sqlpagedmodel.h"
#include "support/testdatabase.h"
#include "ui/main/clientlistview.h"
#include "ui/main/mainwindow.h"
#include "ui/settings/customsettingswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStringBuilder>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// These are the exact messages expected after a save and after a renumbering.
const QString saved = u"当前软件设置更改成功！"_s;
const QString renumbered = u"生成户口流水编号成功！"_s;

class CustomSettingsWindowTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The first KeyValue row feeds edtZF1, and the row 12 ids later feeds rsPrice, as the
        // first test reads back.
        ASSERT_TRUE(database->execSql(
            u"update KeyValue set F_Value = '型号甲' where F_ID = (select min(F_ID) from KeyValue)"_s));
        ASSERT_TRUE(database->execSql(
            u"update KeyValue set F_Value = '3' where F_ID = (select min(F_ID) + 12 from KeyValue)"_s));
        ASSERT_TRUE(ini->setAutoNumbering(true));
        // Renumbering derives codes from F_ID: id 3 becomes 00000003 and id 9 becomes 00000009.
        // The first customer starts with a non-numeric code, and the second starts with the code
        // the first will receive.
        for (const auto& [id, code] : {std::pair {3, u"A-9"_s}, std::pair {9, u"00000003"_s}}) {
            ASSERT_TRUE(database->execSql(
                u"insert into t_client (F_ID, F_code, F_name) values (:id, :code, '客户')"_s,
                {{u"id"_s, id}, {u"code"_s, code}}));
            ASSERT_TRUE(database->execSql(
                u"insert into t_WXrec (F_mainID, F_cltcode, F_cltName) values (:id, :code, '客户')"_s,
                {{u"id"_s, id}, {u"code"_s, code}}));
        }
    }

    void open()
    {
        window = std::make_unique<CustomSettingsWindow>(*database);
        window->show();
    }

    // Returns nullptr when no child of that type has the name.
    template <typename W> W* child(const QString& name) const { return window->findChild<W*>(name); }
    QPushButton* renumberButton() const { return child<QPushButton>(u"btnHKcode"_s); }

    QStringList keyValues()
    {
        QStringList out;
        for (const QStringList& r : rows(u"select F_Value from KeyValue order by F_ID"_s))
            out << r.first();
        return out;
    }

    QStringList codes(const QString& sql)
    {
        QStringList out;
        for (const QStringList& r : rows(sql))
            out << r.first();
        return out;
    }
    QStringList clientCodes() { return codes(u"select F_code from t_client order by F_ID"_s); }
    QStringList recordCodes() { return codes(u"select F_cltcode from t_WXrec order by F_ID"_s); }

    std::unique_ptr<CustomSettingsWindow> window;
};

TEST_P(CustomSettingsWindowTest, ShowsTheSettingsAndOkSavesWhatWasTyped)
{
    open();
    EXPECT_EQ(child<QLineEdit>(u"edtZF1"_s)->text(), u"型号甲"_s);
    EXPECT_EQ(child<QSpinBox>(u"rsPrice"_s)->value(), 3);
    EXPECT_EQ(child<QSpinBox>(u"rsAmount"_s)->value(), 2);
    auto* numbering = child<QCheckBox>(u"cbZDcode"_s);
    EXPECT_TRUE(numbering->isChecked());
    EXPECT_TRUE(renumberButton()->isVisible());

    // Unticking hides the renumbering at once; the switch itself waits for 确定.
    numbering->setFocus();
    // A space key press toggles the box as a user would, so the window's own reaction to the
    // change runs.
    QTest::keyClick(numbering, Qt::Key_Space);
    EXPECT_FALSE(renumberButton()->isVisible());
    EXPECT_TRUE(ini->autoNumbering());

    auto* name = child<QLineEdit>(u"edtSZ2"_s);
    name->setFocus();
    // Ctrl+A selects the existing text, so the typed characters replace it.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier); // typing replaces the shipped name
    QTest::keyClicks(name, u"Area '1' "_s);
    QInputMethodEvent typed; // Chinese comes through the input method
    typed.setCommitString(u"面积 50%"_s);
    QApplication::sendEvent(name, &typed);
    auto* money = child<QSpinBox>(u"rsTotal"_s);
    money->setFocus();
    QTest::keyClick(money, Qt::Key_Up);
    // Button2 is the OK button. It must accept, show one saved message, keep quotes and the
    // percent sign as typed, and only then switch auto-numbering off in the ini.
    QTest::mouseClick(child<QPushButton>(u"Button2"_s), Qt::LeftButton);

    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(prompter.messages(), QStringList {saved});
    const QStringList stored = keyValues();
    EXPECT_EQ(stored[0], u"型号甲"_s);
    EXPECT_EQ(stored[6], u"Area '1' 面积 50%"_s);
    // Values 11 to 13 read 2, 3, 3 after the Up key on rsTotal.
    EXPECT_EQ(stored.mid(11, 3), (QStringList {u"2"_s, u"3"_s, u"3"_s}));
    EXPECT_FALSE(ini->autoNumbering());
    EXPECT_EQ(database->display().moneyFormat, u"￥,0.00#"_s);
}

TEST_P(CustomSettingsWindowTest, CloseAfterChangesAsksAndNoStoresNothing)
{
    const QStringList before = keyValues();
    open();
    child<QLineEdit>(u"edtZF1"_s)->setText(u"改过的名称"_s);
    prompter.answerNo();
    // Button3 closes the window. Changed input asks to save, and the queued no closes it rejected
    // without storing anything.
    QTest::mouseClick(child<QPushButton>(u"Button3"_s), Qt::LeftButton);
    EXPECT_EQ(prompter.messages(), QStringList {u"数据已修改，是否保存？"_s});
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(keyValues(), before);

    // Unchanged input closes without a question.
    prompter.clear();
    open();
    // A fresh window left unchanged closes on Escape without any prompt.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(prompter.shown().isEmpty());
}

TEST_P(CustomSettingsWindowTest, RenumberingAsksThenCarriesTheRecordsAlong)
{
    open();
    QSignalSpy done(window.get(), &CustomSettingsWindow::clientsRenumbered);
    // With no, the customer codes stay as seeded.
    prompter.answerNo(); // 取消 in the question: nothing happens
    renumberButton()->click();
    EXPECT_EQ(clientCodes(), (QStringList {u"A-9"_s, u"00000003"_s}));

    prompter.answerYes();
    renumberButton()->click();
    // After yes, customer codes follow their ids, the repairs' F_cltcode follows their customer,
    // and clientsRenumbered fires once.
    EXPECT_EQ(clientCodes(), (QStringList {u"00000003"_s, u"00000009"_s}));
    EXPECT_EQ(recordCodes(), (QStringList {u"00000003"_s, u"00000009"_s}));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(prompter.messages().last(), renumbered);
}

TEST_P(CustomSettingsWindowTest, CancelInTheProgressRollsEverythingBack)
{
    open();
    QSignalSpy done(window.get(), &CustomSettingsWindow::clientsRenumbered);
    // 取消 pressed once some records have their new codes.
    QObject::connect(
        window.get(), &CustomSettingsWindow::renumberingProgressed, window.get(), [this](qint64 n, qint64) {
            // Cancels only once at least one record has been given its new code, so the rollback
            // really has something to undo.
            if (n > 0)
                if (auto* progress = child<QProgressDialog>(u"RenumberProgress"_s))
                    if (auto* cancel = progress->findChild<QPushButton*>())
                        cancel->click();
        });
    prompter.answerYes();
    renumberButton()->click();
    // Every code is back to its seeded value, no renumbered signal is sent, and the last message
    // starts with 已取消.
    EXPECT_EQ(clientCodes(), (QStringList {u"A-9"_s, u"00000003"_s}));
    EXPECT_EQ(recordCodes(), (QStringList {u"A-9"_s, u"00000003"_s}));
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(prompter.messages().last().startsWith(u"已取消"_s));
}

TEST_P(CustomSettingsWindowTest, TheMainWindowListFollowsASaveAndARenumbering)
{
    MainWindow main(*database);
    main.prepareShow();
    main.show();
    ClientListView& list = main.clientList();
    list.model()->waitForLoaded();
    // Finds a column caption by field name, ignoring case. It returns an empty string when no
    // column matches.
    auto caption = [&](const QString& field) {
        for (const GridColumn& c : list.grid()->columns()) {
            if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
                return c.caption;
        }
        return QString();
    };
    // Inside command 106 the handler renames the F_ZF2 caption, queues yes, renumbers, and then
    // presses OK.
    prompter.answerDialog([&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>(u"edtZF2"_s)->setText(u"合同号"_s);
        prompter.answerYes();
        dialog.findChild<QPushButton*>(u"btnHKcode"_s)->click();
        dialog.findChild<QPushButton*>(u"Button2"_s)->click();
        return dialog.result();
    });
    ASSERT_TRUE(main.runCommand(106));
    list.model()->waitForLoaded();
    EXPECT_EQ(caption(u"F_ZF2"_s), u"合同号"_s);
    EXPECT_EQ(list.model()->value(1, u"F_code"_s).toString(), u"00000009"_s);
    // The first message is the renumber question, followed by the renumbered and saved messages in
    // that order.
    EXPECT_EQ(prompter.messages().mid(1), (QStringList {renumbered, saved})); // after the question
    main.closeWithoutAsking();
}

INSTANTIATE_FOR_ENGINES(CustomSettingsWindowTest);

} // namespace
