/*
 * Tests the login dialog and showLogin against operators stored in OperList. Each test checks who
 * ends up logged in, the last operator name kept in the ini, which menu actions are visible, and
 * what is written to LogRec. The fixture clears the login state and builds a main window whose
 * MainCommands menus the dialog updates. Tests add operators with hashed, empty or damaged
 * passwords and grant permissions by code through Limits. attempt types a name and password and
 * clicks OK, so a run of attempts exercises the dialog's failure counting. A scripted prompter
 * records every message and answers dialogs opened through showLogin.
 */
#include "core/passwords.h"
#include "support/testdatabase.h"
#include "ui/main/maincommands.h"
#include "ui/operators/logindialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace
{

// Exact texts the dialog is expected to show; the two refusals end the window and are checked as
// errors, the other four as information.
const QString wrongPassword = u"用户名或密码不正确，请重新输入！"_s;
const QString unknownOperator = u"此操作员并不存在，请重新选择操作员！"_s;
const QString noName = u"请选择用户！"_s;
const QString disabledOperator = u"此操作员已被禁用，请与系统管理员联系！"_s;
const QString refusedAtStart = u"非法操作员!"_s;
const QString refusedChange = u"更换操作员失败!"_s;

// Pointers come from findChild by object name, so a renamed widget gives null here.
struct Widgets {
    QComboBox* name;
    QLineEdit* password;
    QPushButton* ok;
    QPushButton* cancel;
};

Widgets widgetsOf(QDialog& dlg)
{
    // The object names must match the dialog's widgets exactly; every test reaches the name box,
    // password box and buttons through this lookup.
    return {dlg.findChild<QComboBox*>(u"cbbOperName"_s), dlg.findChild<QLineEdit*>(u"edtPassWord"_s),
        dlg.findChild<QPushButton*>(u"btnOk"_s), dlg.findChild<QPushButton*>(u"btnCancel"_s)};
}

void attempt(QDialog& dlg, const QString& name, const QString& password)
{
    // Looked up again on each call, so the helper also works on dialogs handed over by the
    // prompter.
    const Widgets w = widgetsOf(dlg);
    // setEditText puts text in the editable combo without choosing a list item, so unlisted names
    // and names with blanks can be tried.
    w.name->setEditText(name);
    w.password->setText(password);
    // Each call is one press of OK, which is what the dialog counts as an attempt.
    QTest::mouseClick(w.ok, Qt::LeftButton);
}

class Login : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // A run starts with nobody logged in.
        database->login() = LoginState {};
        // The menu owner is recreated per test so visibility set by one test cannot leak into the
        // next.
        owner = std::make_unique<QMainWindow>();
        // Parented to the main window, so resetting owner in TearDown also deletes it; the raw
        // pointer is never freed separately.
        commands = new MainCommands(owner.get());
        // The menus must exist before a test can read action visibility or apply permissions.
        commands->buildMenus(owner->menuBar());
    }
    void TearDown() override
    {
        owner.reset();
        EngineTest::TearDown();
    }

    // The stored value goes in unchanged, so a test can store a hash, an empty string, junk or a
    // null; ownOnly is written to F_xtFlag.
    void addOperator(const QString& name, const QVariant& stored, bool disabled = false, bool ownOnly = false)
    {
        ASSERT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                      "values (:name, :pass, '', :flag, :own)"_s,
            {{u"name"_s, name}, {u"pass"_s, stored}, {u"flag"_s, disabled}, {u"own"_s, ownOnly}}));
    }

    void grant(const QString& oper, int code)
    {
        // Permissions are granted by name, so the numeric code is first turned into its Limits
        // name.
        const auto found
            = rows(u"select F_name from Limits where F_code = :c"_s, {{u"c"_s, QString::number(code)}});
        // Exactly one Limits row per code is required; none or several would make the grant
        // ambiguous.
        ASSERT_EQ(found.size(), 1);
        ASSERT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) values (:o, :n)"_s,
            {{u"o"_s, oper}, {u"n"_s, found.first().first()}}));
    }

    // Ordered by F_ID so entries come back in the order they were written.
    QList<QStringList> log() { return rows(u"select F_EmpName, F_OperType from LogRec order by F_ID"_s); }

    // Returns codes in permission-table order whose actions are visible, e.g. after
    // applyPermissions({201}) with no login it gives {201}.
    QList<int> visibleCodes() const
    {
        QList<int> codes;
        for (const MainCommands::Def& def : MainCommands::permissionTable()) {
            if (commands->action(def.code)->isVisible())
                codes << def.code;
        }
        return codes;
    }

    std::unique_ptr<QMainWindow> owner;
    MainCommands* commands = nullptr;
};

TEST_P(Login, AdministratorInAnyCaseWithATrailingBlankGetsEverything)
{
    // Starting with nothing visible, so the 36 visible actions checked below can only come from
    // the login.
    commands->applyPermissions({});
    prompter.answerDialog([](QDialog& d) {
        d.show();
        // A mixed-case name with a trailing blank and an empty password; the login is expected
        // under the trimmed Admin.
        attempt(d, u"Admin "_s, QString());
        return d.result();
    });
    // Mode 0 is a first login, as opposed to the change-operator mode 1 used elsewhere.
    EXPECT_TRUE(showLogin(*database, commands, 0));

    EXPECT_EQ(database->login().currentOperator, u"Admin"_s);
    EXPECT_EQ(ini->lastOperatorName(), u"Admin"_s);
    EXPECT_TRUE(database->login().seeAllClients);
    // The administrator is expected to see 36 actions, and their group menu is shown too.
    EXPECT_EQ(visibleCodes().size(), 36);
    EXPECT_TRUE(commands->groupMenu(MainCommands::Group::File)->menuAction()->isVisible());
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType, F_OperDate, F_OperTime from LogRec"_s),
        (QList<QStringList> {{u"Admin"_s, u"登录成功！"_s, u"2024-03-05"_s, u"09:30:15"_s}}));
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(Login, CancelLeavesEverythingAsItWas)
{
    database->login().currentOperator = u"张三"_s;
    database->login().companyName = u"旧公司"_s;
    ini->setLastOperatorName(u"张三"_s);
    commands->applyPermissions({201});
    // Mode 0 opens a first login and mode 1 a change of operator; changeMode reports which, and
    // cancel must leave everything untouched in both.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // mode is copied into the callback because it runs later, inside showLogin.
        prompter.answerDialog([mode](QDialog& d) {
            EXPECT_EQ(static_cast<LoginDialog&>(d).changeMode(), mode != 0);
            d.show();
            widgetsOf(d).name->setEditText(u"admin"_s);
            QTest::mouseClick(widgetsOf(d).cancel, Qt::LeftButton);
            return d.result();
        });
        // A cancelled dialog makes showLogin return false.
        EXPECT_FALSE(showLogin(*database, commands, mode));
    }
    EXPECT_EQ(database->login().currentOperator, u"张三"_s);
    EXPECT_EQ(database->login().companyName, u"旧公司"_s);
    EXPECT_EQ(ini->lastOperatorName(), u"张三"_s);
    EXPECT_EQ(visibleCodes(), QList<int> {201});
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// Wrong passwords count across names within one showing of the window; unknown and empty names do
// not count; a disabled operator counts like a wrong password; the fourth wrong one ends the window.
TEST_P(Login, WrongPasswordsAreCountedToFour)
{
    // One try: the name typed into the combo and the password typed into the box.
    struct Attempt {
        QString name;
        QString password;
    };
    // One scenario: its attempts in order, the messages they must produce, and how the window is
    // expected to end.
    struct Case {
        const char* title;
        bool changeMode;
        QList<Attempt> attempts;
        QStringList messages;
        int result; // -1: the window is still open; otherwise its result code
        QString logged; // the failure entry written, if any
    };
    // Traces: in the third case admin fails at attempts 1, 4 and 7, so three failures and the
    // window stays open. In the fourth, the disabled Wang with his right password counts as 1,
    // Wang bad 2, admin x 3, and wang w in lower case reaches 4 and is refused. The fifth shows
    // that leading or trailing blanks in a password make it wrong.
    const QList<Case> cases {
        {"first login refused at the fourth", false,
            {{u"admin"_s, u"x"_s}, {u"admin"_s, u"y"_s}, {u"admin"_s, u"z"_s}, {u"admin"_s, u"w"_s}},
            {wrongPassword, wrongPassword, wrongPassword, refusedAtStart}, LoginDialog::Refused,
            u"登录失败！"_s},
        {"different names add up when changing", true,
            {{u"admin"_s, u"x"_s}, {u"Li"_s, u"y"_s}, {u"LI"_s, u"秘"_s}, {u"admin"_s, u" "_s}},
            {wrongPassword, wrongPassword, wrongPassword, refusedChange}, QDialog::Rejected,
            u"更换操作员失败！"_s},
        {"unknown and empty names do not count", false,
            {{u"admin"_s, u"x"_s}, {u"Nobody"_s, u"x"_s}, {u"  "_s, u"x"_s}, {u"admin"_s, u"x"_s},
                {u"Nobody"_s, QString()}, {QString(), QString()}, {u"admin"_s, u"x"_s}},
            {wrongPassword, unknownOperator, noName, wrongPassword, unknownOperator, noName, wrongPassword},
            -1, QString()},
        {"a disabled operator counts even with the right password", false,
            {{u"Wang"_s, u"w"_s}, {u"Wang"_s, u"bad"_s}, {u"admin"_s, u"x"_s}, {u"wang"_s, u"w"_s}},
            {disabledOperator, wrongPassword, wrongPassword, refusedAtStart}, LoginDialog::Refused,
            u"登录失败！"_s},
        {"the password is compared exactly as typed", false,
            {{u"Li"_s, u"秘密 "_s}, {u"Li"_s, u" 秘密"_s}, {u"Li"_s, QString()}},
            {wrongPassword, wrongPassword, wrongPassword}, -1, QString()},
    };

    addOperator(u"Li"_s, hashPassword(u"秘密"_s));
    addOperator(u"Wang"_s, hashPassword(u"w"_s), true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // LogRec is emptied per case so each case's log can be compared whole.
        ASSERT_TRUE(database->execSql(u"delete from LogRec"_s));
        prompter.clear();
        // Change-mode cases start with an operator already logged in and remembered; first-login
        // cases start with none.
        const QString before = c.changeMode ? u"张三"_s : QString();
        database->login() = LoginState {};
        database->login().currentOperator = before;
        ini->setLastOperatorName(before);
        // Resets to {201} so the final check can show a refusal left the menus alone.
        commands->applyPermissions({201});

        LoginDialog dlg(*database, commands, c.changeMode);
        dlg.show();
        // Counts finished emissions to tell whether the window ended, and when.
        QSignalSpy finished(&dlg, &QDialog::finished);
        for (int i = 0; i < c.attempts.size(); ++i) {
            // Stops a case early if the window closed sooner than its list of attempts expects.
            ASSERT_EQ(finished.count(), 0) << "closed before attempt " << i + 1;
            attempt(dlg, c.attempts[i].name, c.attempts[i].password);
        }

        EXPECT_EQ(prompter.messages(), c.messages);
        for (const ScriptedPrompter::Shown& s : prompter.shown()) {
            // Only the two refusal texts are errors; every other message is informational.
            const bool final = s.text == refusedAtStart || s.text == refusedChange;
            EXPECT_EQ(s.kind, static_cast<int>(final ? MessKind::Error : MessKind::Information))
                << s.text.toStdString();
        }
        // A result of -1 means the window must still be open after the last attempt.
        if (c.result < 0) {
            EXPECT_EQ(finished.count(), 0);
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_EQ(finished.count(), 1);
            EXPECT_EQ(dlg.result(), c.result);
            EXPECT_FALSE(dlg.isVisible());
        }
        // A refusal is logged under the name that was tried last.
        const QList<QStringList> expectedLog = c.logged.isEmpty()
            ? QList<QStringList> {}
            : QList<QStringList> {{c.attempts.last().name.trimmed(), c.logged}};
        EXPECT_EQ(log(), expectedLog);
        // A refused login changes nothing.
        EXPECT_EQ(database->login().currentOperator, before);
        EXPECT_EQ(ini->lastOperatorName(), before);
        EXPECT_EQ(visibleCodes(), QList<int> {201});
    }
}

TEST_P(Login, AnEmptyOrDamagedStoredPasswordNeverOpens)
{
    // Stored values: an empty string, blanks, text that is not a hash, an argon2id-prefixed string
    // with a broken tail, and a null QString.
    const QList<QVariant> stored {QString(u""_s), u"   "_s, u"abc"_s, u"$argon2id$v=19$m=8,t=1,p=1$broken"_s,
        QVariant(QMetaType(QMetaType::QString))};
    for (int i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].toString().toStdString());
        // Each value gets its own operator, since the operators added in earlier iterations stay
        // in the table.
        const QString name = u"Zhao"_s + QString::number(i);
        addOperator(name, stored[i]);
        prompter.clear();
        LoginDialog dlg(*database, commands, false);
        dlg.show();
        // Three wrong attempts stay under the limit of four, so each one yields one wrong-password
        // message.
        for (const QString& typed : {QString(), u"abc"_s, u"   "_s})
            attempt(dlg, name, typed);
        EXPECT_EQ(prompter.messages(), QStringList(3, wrongPassword));
        EXPECT_TRUE(database->login().currentOperator.isEmpty());
    }
}

TEST_P(Login, AnOperatorWithAPasswordGetsHisOwnState)
{
    // ownOnly true stores F_xtFlag, after which seeAllClients is expected to be false.
    addOperator(u"Li"_s, hashPassword(u"秘密"_s), false, true);
    grant(u"Li"_s, 201);
    LoginDialog dlg(*database, commands, true);
    dlg.show();
    // The name is looked up without regard to letter case and kept as typed.
    attempt(dlg, u" LI"_s, u"秘密"_s);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The leading blank of " LI" is dropped but the case is kept.
    EXPECT_EQ(database->login().currentOperator, u"LI"_s);
    EXPECT_FALSE(database->login().seeAllClients);
    EXPECT_EQ(visibleCodes(), QList<int> {201});
    EXPECT_EQ(log(), (QList<QStringList> {{u"LI"_s, u"登录成功！"_s}}));
}

TEST_P(Login, TheLastOperatorIsOfferedNextTime)
{
    addOperator(u"Li"_s, hashPassword(u"秘密"_s));
    // An operator whose name is a single blank, stored with a null password.
    addOperator(u" "_s, QString());
    {
        LoginDialog first(*database, nullptr, false);
        const Widgets w = widgetsOf(first);
        QStringList items;
        for (int i = 0; i < w.name->count(); ++i)
            items << w.name->itemText(i);
        // The expected list: an empty first item, then admin and Li.
        EXPECT_EQ(items, (QStringList {QString(), u"admin"_s, u"Li"_s}));
        EXPECT_EQ(w.name->currentText(), QString());
        first.show();
        attempt(first, u"Li "_s, u"秘密"_s);
        ASSERT_EQ(first.result(), QDialog::Accepted);
    }
    // The ini file on disk must hold the name, so it is written out and not only kept in memory.
    QFile file(ini->path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(u"CurOperName=Li\n"_s));

    // A separate AppIni on the same path proves the name survives a reread.
    AppIni reread(ini->path());
    EXPECT_EQ(reread.lastOperatorName(), u"Li"_s);
    LoginDialog next(*database, nullptr, true);
    const Widgets w = widgetsOf(next);
    EXPECT_EQ(w.name->currentText(), u"Li"_s);
    // Index 2 is Li's place in the list checked above, so the remembered name selects the matching
    // item.
    EXPECT_EQ(w.name->currentIndex(), 2);
    // With the name offered, the operator starts in the password box.
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&next));
    EXPECT_EQ(QApplication::focusWidget(), w.password);

    // A remembered name that is no longer listed is still shown as typed.
    ini->setLastOperatorName(u"Ghost"_s);
    LoginDialog ghost(*database, nullptr, true);
    EXPECT_EQ(widgetsOf(ghost).name->currentText(), u"Ghost"_s);
}

TEST_P(Login, TheWindowIsLeftOnlyThroughItsButtons)
{
    LoginDialog dlg(*database, nullptr, false);
    EXPECT_EQ(dlg.windowTitle(), u"登录窗口"_s);
    // No close button and no system menu, so the title bar offers no way out.
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QStringList labels;
    for (const QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    for (const QString& text : {u"请输入正确的操作员编号及密码，系统管理员“admin”，系统初始密码为空："_s,
             u"姓  名："_s, u"密  码："_s})
        EXPECT_TRUE(labels.contains(text)) << text.toStdString();
    const Widgets w = widgetsOf(dlg);
    EXPECT_TRUE(w.name->isEditable());
    EXPECT_EQ(w.password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.ok->text(), u"确定"_s);
    EXPECT_EQ(w.cancel->text(), u"取消"_s);

    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QSignalSpy finished(&dlg, &QDialog::finished);
    // Neither Escape nor close() ends the window: close returns false and no finished signal is
    // sent.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(finished.count(), 0);

    // Only Cancel closes it, with Rejected and no message.
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(Login, EnterMovesOnLikeTabAndPressesButtons)
{
    LoginDialog dlg(*database, commands, false);
    const Widgets w = widgetsOf(dlg);
    const int listed = w.name->count();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Nothing remembered yet: the operator starts in the name box.
    EXPECT_EQ(QApplication::focusWidget(), w.name);

    // Tab order: 确定, 取消, password, name.
    w.ok->setFocus();
    // Starting from OK, each Tab moves to the next entry, and the last wraps back to OK.
    const QList<QWidget*> order {w.cancel, w.password, w.name, w.ok};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected) << expected->objectName().toStdString();
    }

    // Enter in the password box moves to the name box, there to 确定, which Enter presses.
    w.password->setFocus();
    // With no name given, Return in the password box moves focus to the name box instead of
    // logging in.
    QTest::keyClick(w.password, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.name);
    QTest::keyClicks(QApplication::focusWidget(), u"admin"_s);
    // Key_Enter in the name box moves focus to OK without adding the typed name to the combo or
    // showing a message.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), w.ok);
    EXPECT_EQ(w.name->count(), listed);
    EXPECT_TRUE(prompter.messages().isEmpty());
    // Return on the focused OK presses it; admin with an empty password is accepted.
    QTest::keyClick(w.ok, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(database->login().currentOperator, u"admin"_s);
}

TEST_P(Login, AWeakHashIsReplacedAtTheNextLogin)
{
    // The hash is stored under the weak setting, and the login runs with full settings, so the
    // login sees an outdated hash.
    useWeakPasswordHashingForTests(true);
    addOperator(u"Li"_s, hashPassword(u"秘密"_s));
    useWeakPasswordHashingForTests(false); // today's limits are the full ones
    LoginDialog dlg(*database, commands, false);
    dlg.show();
    attempt(dlg, u"Li"_s, u"秘密"_s);
    // Restores the hashing mode the environment asks for, before any assertion can end the test
    // early.
    useWeakPasswordHashingForTests(qEnvironmentVariableIntValue("QUIMBREL_FAST_HASH") == 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QString stored = database->queryText(u"select F_PassWord from OperList where F_Name = 'Li'"_s);
    // The rehashed value must carry the full memory and time settings, and still verify against
    // the same password.
    EXPECT_TRUE(stored.contains(u"$m=65536,t=2,"_s)) << stored.toStdString();
    EXPECT_TRUE(verifyPassword(u"秘密"_s, stored));
}

TEST_P(Login, EnterInThePasswordBoxLogsInOnceANameIsGiven)
{
    LoginDialog dlg(*database, commands, false);
    const Widgets w = widgetsOf(dlg);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    w.name->setEditText(u"admin"_s);
    w.password->setFocus();
    // Once a name is in the box, Return in the password box logs in straight away.
    QTest::keyClick(w.password, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(database->login().currentOperator, u"admin"_s);
}

// Runs the suite once for each configured database engine.
INSTANTIATE_FOR_ENGINES(Login);

} // namespace
