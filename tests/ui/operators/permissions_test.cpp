/*
 * Tests that a login fills the shared login state, the display formats and the settings, and that
 * the permission pass shows exactly the commands an operator holds. The fixture builds a main
 * window and its command menus for each test. Each test seeds OperList, Limits, OperLimit or
 * KeyValue rows, then calls runLoginStartup or sets the current operator and calls setLimits.
 * expectShown then compares every permission command, each dependant action and each group menu
 * against the list of codes that should show.
 */
#include "support/testdatabase.h"
#include "ui/main/maincommands.h"
#include "ui/operators/permissions.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using namespace Qt::StringLiterals;

namespace
{

using Group = MainCommands::Group;

// The fixture creates commands with the window as its constructor argument and never deletes the
// raw pointer itself. menuVisible and visible reach actions and menus only through commands.
class Permissions : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // If the engine is unavailable or the base setup failed, no window is built and commands
        // stays null, so the test body must not run.
        if (IsSkipped() || HasFatalFailure())
            return;
        owner = std::make_unique<QMainWindow>();
        commands = new MainCommands(owner.get());
        // buildMenus fills the window's menu bar, and this is where the group menus that
        // menuVisible reads come from.
        commands->buildMenus(owner->menuBar());
    }
    void TearDown() override
    {
        // The window is reset before the engine fixture's own teardown runs.
        owner.reset();
        EngineTest::TearDown();
    }

    // Adds an operator with an empty password and memo. ownOnly goes into F_xtFlag, and in the
    // login test an operator added with true logs in with seeAllClients false.
    void addOperator(const QString& name, bool ownOnly)
    {
        ASSERT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                      "values (:name, '', '', :flag, :own)"_s,
            {{u"name"_s, name}, {u"flag"_s, false}, {u"own"_s, ownOnly}}));
    }

    // Grants by code. It looks up the Limits row with that F_code and requires exactly one, so a
    // missing or duplicated code stops the test. It then links that row's F_name, not the code, to
    // the operator in OperLimit.
    void grant(const QString& oper, const QString& code)
    {
        const auto found = rows(u"select F_name from Limits where F_code = :c"_s, {{u"c"_s, code}});
        ASSERT_EQ(found.size(), 1) << code.toStdString();
        ASSERT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) values (:o, :n)"_s,
            {{u"o"_s, oper}, {u"n"_s, found.first().first()}}));
    }

    // Both helpers look up the action or menu and use it directly, so the name or group must exist
    // in the built commands.
    bool visible(const QString& name) const { return commands->byName(name)->isVisible(); }
    bool menuVisible(Group g) const { return commands->groupMenu(g)->menuAction()->isVisible(); }

    // What every command, dependant and group menu must show for an operator holding these codes.
    void expectShown(const QList<int>& held)
    {
        // Each table entry must be visible exactly when its code is held, so both a missing grant
        // and an extra one fail.
        for (const MainCommands::Def& def : MainCommands::permissionTable())
            EXPECT_EQ(commands->action(def.code)->isVisible(), held.contains(def.code)) << def.code;
        // The dependants Action901 to Action906 follow codes 201 to 206. For example, i = 3 checks
        // Action903 against 203, and the streamed 900 + i labels a failure.
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(visible(u"Action90"_s + QString::number(i)), held.contains(200 + i)) << 900 + i;
        EXPECT_EQ(visible(u"Action31"_s), held.contains(301));
        EXPECT_EQ(visible(u"actClearEmpty"_s), held.contains(501));
        // anyIn tells whether any held code lies in the inclusive range. A group menu shows when
        // at least one of its codes is held, so {105} alone shows File.
        const auto anyIn = [&](int from, int to) {
            return std::any_of(held.cbegin(), held.cend(), [&](int c) { return c >= from && c <= to; });
        };
        EXPECT_EQ(menuVisible(Group::File), anyIn(101, 106));
        EXPECT_EQ(menuVisible(Group::Edit), anyIn(201, 210));
        EXPECT_EQ(menuVisible(Group::Output), anyIn(301, 308));
        EXPECT_EQ(menuVisible(Group::Statistics), anyIn(401, 408));
        EXPECT_EQ(menuVisible(Group::Data), anyIn(501, 504));
        // The toolbar's own 重新登录 is never a permission.
        EXPECT_TRUE(visible(u"actReloginTool"_s));
    }

    std::unique_ptr<QMainWindow> owner;
    MainCommands* commands = nullptr;
};

TEST_P(Permissions, LoginFillsTheStateTheFormatsAndTheSettings)
{
    addOperator(u"Li"_s, true);
    ASSERT_TRUE(database->execSql(u"update SysInfo set F_Code = :c"_s, {{u"c"_s, u"星河公司"_s}}));
    const QStringList decimals {u"3"_s, u"1"_s, u"0"_s};
    // The KeyValue rows in F_ID order are the fifteen custom values. Indexes 11 to 13 hold decimal
    // places, which are set here to 3, 1 and 0.
    const auto ids = rows(u"select F_ID from KeyValue order by F_ID"_s);
    ASSERT_EQ(ids.size(), 15);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(database->execSql(u"update KeyValue set F_Value = :v where F_ID = :id"_s,
            {{u"v"_s, decimals[i]}, {u"id"_s, ids[11 + i].first().toInt()}}));
    ini->setAutoNumbering(true);

    // The name with spaces around it logs in as Li and is remembered in the ini, so the login
    // trims it.
    runLoginStartup(*database, u" Li "_s, nullptr);

    const LoginState& login = database->login();
    EXPECT_EQ(login.currentOperator, u"Li"_s);
    EXPECT_EQ(ini->lastOperatorName(), u"Li"_s);
    EXPECT_FALSE(login.seeAllClients);
    EXPECT_EQ(login.companyName, u"星河公司"_s);
    ASSERT_EQ(login.customValues.size(), 15);
    EXPECT_EQ(login.customValues[0], u"字符项一"_s);
    EXPECT_EQ(login.customValues[10], u"日期项三"_s);
    EXPECT_EQ(login.customValues.mid(11, 3), decimals);
    // The decimal places become the formats: 3 gives amount 0.###, 1 gives price ￥,0.0, and 0
    // gives money ￥,0. with no digits after the point.
    EXPECT_EQ(database->display().amountFormat, u"0.###"_s);
    EXPECT_EQ(database->display().priceFormat, u"￥,0.0"_s);
    EXPECT_EQ(database->display().moneyFormat, u"￥,0."_s);
    EXPECT_TRUE(login.autoNumbering);
    EXPECT_EQ(rows(u"select F_EmpName, F_OperType from LogRec"_s),
        (QList<QStringList> {{u"Li"_s, u"登录成功！"_s}}));

    // The next login replaces all of it.
    ini->setAutoNumbering(false);
    // The second login reads the settings again, so the changed autoNumbering shows and admin sees
    // all clients.
    runLoginStartup(*database, u"admin"_s, nullptr);
    EXPECT_EQ(database->login().currentOperator, u"admin"_s);
    EXPECT_TRUE(database->login().seeAllClients);
    EXPECT_FALSE(database->login().autoNumbering);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

// Whole numbers, with spaces trimmed, are clamped to 0..8, so 9 gives 8 and -1 gives 0. Empty
// text, letters, fractions and full-width digits all give 2.
TEST(decimalPlacesSetting, WholeNumbersAreKeptInRangeAndAnythingElseGivesTwo)
{
    const QList<std::pair<QString, int>> cases {{u"3"_s, 3}, {u" 4 "_s, 4}, {u"0"_s, 0}, {u"8"_s, 8},
        {u"9"_s, 8}, {u"-1"_s, 0}, {QString(), 2}, {u"abc"_s, 2}, {u"2.5"_s, 2}, {u"３"_s, 2}};
    for (const auto& [text, places] : cases)
        EXPECT_EQ(decimalPlacesSetting(text), places) << text.toStdString();
}

TEST_P(Permissions, CustomValuesAreAlwaysFifteenAndDamagedDecimalsDoNotStopALogin)
{
    // Only twelve rows left, the twelfth not a number; then a row beyond the fifteenth.
    const auto ids = rows(u"select F_ID from KeyValue order by F_ID"_s);
    ASSERT_TRUE(
        database->execSql(u"delete from KeyValue where F_ID > :id"_s, {{u"id"_s, ids[11].first().toInt()}}));
    ASSERT_TRUE(database->execSql(
        u"update KeyValue set F_Value = 'abc' where F_ID = :id"_s, {{u"id"_s, ids[11].first().toInt()}}));
    // Missing rows are padded with empty strings up to fifteen, and the damaged twelfth value is
    // kept as the text abc.
    runLoginStartup(*database, u"admin"_s, nullptr);
    ASSERT_EQ(database->login().customValues.size(), 15);
    EXPECT_EQ(database->login().customValues[11], u"abc"_s);
    EXPECT_EQ(database->login().customValues[14], QString());
    // The non-number decimal setting and the missing ones all fall back to two places, giving 0.##
    // and ￥,0.00.
    EXPECT_EQ(database->display().amountFormat, u"0.##"_s);
    EXPECT_EQ(database->display().priceFormat, u"￥,0.00"_s);
    EXPECT_EQ(database->display().moneyFormat, u"￥,0.00"_s);

    // Four new rows bring the table to sixteen. Values 0 to 3 land at indexes 12 to 15, so index
    // 14 reads 2 and the sixteenth row is dropped.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(database->execSql(
            u"insert into KeyValue (F_Value) values (:v)"_s, {{u"v"_s, QString::number(i)}}));
    runLoginStartup(*database, u"admin"_s, nullptr);
    EXPECT_EQ(database->login().customValues.size(), 15);
    EXPECT_EQ(database->login().customValues[14], u"2"_s);
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(Permissions, OperatorsSeeExactlyTheCommandsTheyHold)
{
    struct Case {
        const char* title;
        QStringList granted; // Limits codes granted to the operator
        QList<int> held; // the commands that must show
    };
    QStringList everyCode;
    QList<int> everything;
    for (const MainCommands::Def& def : MainCommands::permissionTable()) {
        everyCode << QString::number(def.code);
        everything << def.code;
    }
    // Code 999 has a Limits row, so grant succeeds, but it is not in the permission table.
    ASSERT_TRUE(database->execSql(
        u"insert into Limits (F_code, F_name, F_flag) values ('999', '其他', :f)"_s, {{u"f"_s, true}}));
    const QList<Case> cases {
        {"nothing", {}, {}},
        {"new but not edit", {u"201"_s}, {201}},
        {"the hidden 区域 command still shows the 文件 menu", {u"105"_s}, {105}},
        {"one of each of three groups", {u"102"_s, u"301"_s, u"501"_s}, {102, 301, 501}},
        {"a code outside the table does nothing", {u"999"_s, u"206"_s, u"408"_s}, {206, 408}},
        {"everything", everyCode, everything},
    };
    int n = 0;
    // Each case uses a fresh operator, Op1, Op2 and so on, so earlier grants do not carry over.
    // Before setLimits the commands are set to the opposite state: everything shown when the case
    // expects nothing, nothing shown otherwise. A setLimits that left visibility untouched would
    // therefore fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const QString name = u"Op"_s + QString::number(++n);
        addOperator(name, false);
        for (const QString& code : c.granted)
            grant(name, code);
        // What an earlier login showed must not linger.
        commands->applyPermissions(c.held.isEmpty() ? everything : QList<int> {});
        // Permission rows refer to the operator without regard to letter case.
        database->login().currentOperator = name.toUpper();
        setLimits(*database, *commands);
        expectShown(c.held);
    }
    EXPECT_TRUE(prompter.messages().isEmpty());
}

TEST_P(Permissions, TheAdministratorGetsEverythingWithoutAskingTheDatabase)
{
    // With OperLimit dropped, any question about permissions fails, which shows the administrator
    // path never reads it.
    ASSERT_TRUE(database->execSql(u"drop table OperLimit"_s));
    QList<int> everything;
    for (const MainCommands::Def& def : MainCommands::permissionTable())
        everything << def.code;

    commands->applyPermissions({});
    // A leading space and capitals still count as the administrator.
    database->login().currentOperator = u" ADMIN"_s;
    setLimits(*database, *commands);
    expectShown(everything);
    EXPECT_TRUE(prompter.messages().isEmpty());

    // Anybody else is asked about, and a failed question hides the command.
    database->login().currentOperator = u"Li"_s;
    // For Li the query fails on the missing table, every command stays hidden and the
    // operation-failed message is shown.
    setLimits(*database, *commands);
    expectShown({});
    EXPECT_TRUE(prompter.wasShown(DbMessages::operationFailed()));
}

// Instantiates the Permissions tests for the engine parameters.
INSTANTIATE_FOR_ENGINES(Permissions);

} // namespace
