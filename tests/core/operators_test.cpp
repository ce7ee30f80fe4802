/*
 * Checks operator account management against each engine: saving new and edited operators,
 * renaming, deleting, changing one's own password and resetting a password. The fixture seeds
 * operators directly into OperList and OperLimit, bypassing the code under test, and reads the
 * tables back through small query helpers. Tests assert on the outcome and message each call
 * returns. They also assert on the table contents and on LogRec: refusals must leave names, grants
 * and the log as they were. Administrator rules depend on the built-in admin row and on the 用户权限
 * permission, which marks who may administer operators.
 */
#include "core/operators.h"
#include "core/passwords.h"
#include "support/testdatabase.h"

#include <QStringBuilder>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

class Operators : public EngineTest
{
protected:
    // Inserts the row with an already hashed password and one OperLimit row per permission. It
    // writes no LogRec row, so log assertions see only what the code under test wrote. Failures
    // are non-fatal, so the test goes on and shows later mismatches too.
    qint64 addOperator(const QString& name, const QString& password, const QStringList& permissions = {},
        bool disabled = false)
    {
        EXPECT_TRUE(database->execSql(u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
                                      "values (:n, :p, '', :f, :x)"_s,
            {{u"n"_s, name}, {u"p"_s, hashPassword(password)}, {u"f"_s, disabled}, {u"x"_s, false}}));
        for (const QString& p : permissions)
            EXPECT_TRUE(database->execSql(u"insert into OperLimit (F_OperName, F_lmtName) values (:o, :l)"_s,
                {{u"o"_s, name}, {u"l"_s, p}}));
        return idOf(name);
    }

    qint64 idOf(const QString& name)
    {
        // Looks up by the stored name as given, so callers must pass the exact stored spelling.
        return database->queryInt(u"select F_ID from OperList where F_Name = :n"_s, {{u"n"_s, name}});
    }

    QString storedHash(const QString& name)
    {
        return database->queryText(u"select F_PassWord from OperList where F_Name = :n"_s, {{u"n"_s, name}});
    }

    // Every OperLimit row as "operator:permission", in the order written.
    QStringList grants()
    {
        QStringList out;
        // Ordering by F_ID keeps insertion order, which lets tests see that an edit deletes and
        // rewrites a grant after other operators' grants.
        for (const QStringList& r : rows(u"select F_OperName, F_lmtName from OperLimit order by F_ID"_s))
            out << r.join(u':');
        return out;
    }

    QStringList operatorNames()
    {
        QList<OperatorRow> list;
        // Passing true includes disabled operators, so a disabled operator still shows up in name
        // comparisons.
        EXPECT_TRUE(readOperators(*database, true, list));
        QStringList names;
        for (const OperatorRow& r : list)
            names << r.name;
        return names;
    }

    // The administrator is disabled, so that Li (用户权限) is the one who administers.
    void makeLiTheOnlyAdministrator()
    {
        // Disables the built-in admin rather than deleting it, which the code under test would
        // refuse.
        ASSERT_TRUE(
            database->execSql(u"update OperList set F_Flag = :t where F_Name = 'admin'"_s, {{u"t"_s, true}}));
        addOperator(u"Li"_s, u"li"_s, {u"用户权限"_s, u"新增"_s});
    }

    // Id 0 asks for a new operator. Password and confirmation stay empty, which on an edit keeps
    // the stored password.
    OperatorInput input(qint64 id, const QString& name, const QStringList& permissions = {})
    {
        OperatorInput in;
        in.id = id;
        in.name = name;
        in.permissions = permissions;
        return in;
    }
};

TEST_P(Operators, NewOperatorIsStoredAsTypedWithItsPermissions)
{
    // The name has outer blanks, a quote, a double quote, a percent sign and an underscore. Only
    // the outer blanks are dropped; the rest is stored as typed.
    OperatorInput in = input(0, u"  O'Brien \"50%\" _x  "_s, {u"新增"_s, u"修改"_s});
    in.password = u" 秘 密 "_s;
    in.confirmation = in.password;
    in.memo = u"第一行\n'%'"_s;
    in.ownClientsOnly = true;
    const OperatorResult r = saveOperator(*database, in);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();

    const QString name = u"O'Brien \"50%\" _x"_s;
    QList<OperatorRow> list;
    ASSERT_TRUE(readOperators(*database, false, list));
    // The built-in admin comes first, so the new operator is the second row.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].name, name);
    EXPECT_EQ(list[1].memo, in.memo);
    EXPECT_TRUE(list[1].ownClientsOnly);
    EXPECT_FALSE(list[1].disabled);
    EXPECT_TRUE(verifyPassword(u" 秘 密 "_s, storedHash(name)));
    // The password is hashed exactly as typed, blanks included, so the trimmed form does not
    // verify.
    EXPECT_FALSE(verifyPassword(u"秘 密"_s, storedHash(name)));
    EXPECT_EQ(grantedPermissions(*database, name), (QStringList {u"新增"_s, u"修改"_s}));
    // Saving a new operator writes one log row: the action text followed by the stored name.
    EXPECT_EQ(rows(u"select F_OperType from LogRec"_s), QList<QStringList> {{u"增加操作员："_s % name}});

    // A fifty-character name is the widest the column holds.
    const QString widest(50, u'名');
    // Fifty characters pass; the next test shows that fifty-one are refused.
    EXPECT_TRUE(saveOperator(*database, input(0, widest)).ok());
    EXPECT_TRUE(operatorNames().contains(widest));
}

TEST_P(Operators, RefusalsChangeNothing)
{
    addOperator(u"Li"_s, u"li"_s, {u"新增"_s});
    const qint64 wang = addOperator(u"Wang"_s, u"w"_s);
    // Each case is refused before anything is written; the checks after the loop prove it for
    // names, grants and the log.
    const qint64 admin = idOf(u"admin"_s);
    struct Case {
        const char* title;
        OperatorInput in;
        OperatorOutcome outcome;
        QString message;
    };
    OperatorInput mismatch = input(0, u"Zhao"_s);
    mismatch.password = u"abc"_s;
    // The confirmation differs only by a trailing blank, which already counts as a mismatch.
    mismatch.confirmation = u"abc "_s;
    const QList<Case> cases {
        {"empty name", input(0, u"   "_s), OperatorOutcome::EmptyName, u"操作员名称不能为空！"_s},
        {"too long", input(0, QString(51, u'x')), OperatorOutcome::NameTooLong,
            u"操作员名称不能超过 50 个字符！"_s},
        {"confirmation differs", mismatch, OperatorOutcome::PasswordMismatch,
            u"验正码不正确，请重新确认输入！"_s},
        {"new under a name in another case", input(0, u" lI "_s), OperatorOutcome::Duplicate,
            u"操作员名称重复，请重新输入！"_s},
        {"renamed to another's name", input(wang, u"LI"_s), OperatorOutcome::Duplicate,
            u"操作员名称重复，请重新输入！"_s},
        {"the administrator", input(admin, u"admin"_s), OperatorOutcome::BuiltIn,
            u"此用户为系统默认用户，不能修改和编辑！"_s},
        {"deleted elsewhere", input(9999, u"Zhao"_s), OperatorOutcome::Gone,
            u"此操作员已不存在，可能已被其他工作站删除！"_s},
    };
    // Taken before the cases run, so a row added or renamed by any one case shows up as a
    // difference.
    const QStringList before = operatorNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const OperatorResult r = saveOperator(*database, c.in);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
    }
    EXPECT_EQ(operatorNames(), before);
    // Li's grant still stands alone, so no refused case touched OperLimit.
    EXPECT_EQ(grants(), QStringList {u"Li:新增"_s});
    EXPECT_TRUE(rows(u"select * from LogRec"_s).isEmpty());
}

TEST_P(Operators, EditingKeepsThePasswordWhenBothBoxesStayEmpty)
{
    const qint64 li = addOperator(u"Li"_s, u"old"_s, {u"新增"_s, u"删除"_s});
    OperatorInput in = input(li, u"Li"_s, {u"修改"_s});
    in.disabled = true;
    // With both password boxes empty the edit keeps the old hash. The permission list replaces the
    // old one entirely, so 新增 and 删除 become just 修改.
    ASSERT_TRUE(saveOperator(*database, in).ok());
    EXPECT_TRUE(verifyPassword(u"old"_s, storedHash(u"Li"_s)));
    EXPECT_EQ(grants(), QStringList {u"Li:修改"_s});
    EXPECT_EQ(operatorNames(), (QStringList {u"admin"_s, u"Li"_s}));
    QList<OperatorRow> enabled;
    ASSERT_TRUE(readOperators(*database, false, enabled));
    EXPECT_EQ(enabled.size(), 1); // disabled operators are listed only when asked for

    in.password = u"new"_s;
    in.confirmation = u"new"_s;
    // Filling both boxes with the same text replaces the hash.
    ASSERT_TRUE(saveOperator(*database, in).ok());
    EXPECT_TRUE(verifyPassword(u"new"_s, storedHash(u"Li"_s)));
}

// A renamed operator takes his permissions and his customers along; the old name keeps nothing.
TEST_P(Operators, RenamingCarriesPermissionsAndCustomers)
{
    const qint64 li = addOperator(u"Li"_s, u"li"_s, {u"新增"_s});
    addOperator(u"Wang"_s, u"w"_s, {u"删除"_s});
    // The owner text doubles as the customer code. Both "Li" and "li" rows follow the rename, so
    // the customer owner is matched regardless of letter case.
    for (const QString& owner : {u"Li"_s, u"li"_s, u"Wang"_s})
        ASSERT_TRUE(
            database->execSql(u"insert into t_client (F_code, F_name, F_empName) values (:c, '客户', :o)"_s,
                {{u"c"_s, owner}, {u"o"_s, owner}}));

    // Li's grants are deleted and rewritten, so they now come after Wang's. Each moved customer
    // gets its version raised from 0 to 1 and is stamped with the current operator, admin. Wang's
    // untouched row keeps version 0 and an empty changed-by.
    ASSERT_TRUE(saveOperator(*database, input(li, u"Li Ming"_s, {u"新增"_s, u"修改"_s})).ok());
    EXPECT_EQ(grants(), (QStringList {u"Wang:删除"_s, u"Li Ming:新增"_s, u"Li Ming:修改"_s}));
    EXPECT_EQ(rows(u"select F_empName, F_version, F_changedBy from t_client order by F_ID"_s),
        (QList<QStringList> {{u"Li Ming"_s, u"1"_s, u"admin"_s}, {u"Li Ming"_s, u"1"_s, u"admin"_s},
            {u"Wang"_s, u"0"_s, QString()}}));

    EXPECT_EQ(database->login().currentOperator, u"admin"_s);

    // Only the letter case changes: the same operator, accepted. He renames himself, and goes on
    // under the new name.
    database->login().currentOperator = u"li ming"_s;
    ASSERT_TRUE(ini->setLastOperatorName(u"Li Ming"_s));
    // A change of letter case only is not a duplicate of the operator himself. His permissions are
    // again replaced, leaving only 新增.
    ASSERT_TRUE(saveOperator(*database, input(li, u"LI MING"_s, {u"新增"_s})).ok());
    EXPECT_EQ(database->login().currentOperator, u"LI MING"_s);
    EXPECT_EQ(ini->lastOperatorName(), u"LI MING"_s);
    EXPECT_EQ(operatorNames(), (QStringList {u"admin"_s, u"LI MING"_s, u"Wang"_s}));
    EXPECT_EQ(grants(), (QStringList {u"Wang:删除"_s, u"LI MING:新增"_s}));
    EXPECT_EQ(rows(u"select F_empName from t_client order by F_ID"_s),
        (QList<QStringList> {{u"LI MING"_s}, {u"LI MING"_s}, {u"Wang"_s}}));
}

TEST_P(Operators, DeletingRemovesTheGrantsButNotTheAdministrator)
{
    const qint64 li = addOperator(u"Li"_s, u"li"_s, {u"新增"_s, u"修改"_s});
    addOperator(u"Wang"_s, u"w"_s, {u"删除"_s});
    // Deleting also removes the operator's grants while other operators' grants stay.
    ASSERT_TRUE(deleteOperator(*database, li).ok());
    EXPECT_EQ(operatorNames(), (QStringList {u"admin"_s, u"Wang"_s}));
    EXPECT_EQ(grants(), QStringList {u"Wang:删除"_s});

    // Deleting the same id again finds no row and reports it as gone.
    EXPECT_EQ(deleteOperator(*database, li).outcome, OperatorOutcome::Gone);
    // The administrator stored in another letter case is still the administrator.
    ASSERT_TRUE(database->execSql(u"update OperList set F_Name = 'ADMIN' where F_Name = 'admin'"_s));
    // The administrator is recognised by a case-insensitive name, so the renamed ADMIN row can be
    // neither deleted nor renamed.
    const OperatorResult r = deleteOperator(*database, idOf(u"admin"_s));
    EXPECT_EQ(r.outcome, OperatorOutcome::BuiltIn);
    EXPECT_EQ(r.message, u"此用户为系统默认用户，不能删除！"_s);
    EXPECT_EQ(saveOperator(*database, input(idOf(u"admin"_s), u"Boss"_s)).outcome, OperatorOutcome::BuiltIn);
    EXPECT_EQ(operatorNames(), (QStringList {u"ADMIN"_s, u"Wang"_s}));
}

TEST_P(Operators, TheLastAdministratorCannotLockEveryoneOut)
{
    // After this, Li is the only enabled holder of 用户权限, the precondition for every case below.
    makeLiTheOnlyAdministrator();
    const qint64 li = idOf(u"Li"_s);
    OperatorInput disable = input(li, u"Li"_s, {u"用户权限"_s, u"新增"_s});
    disable.disabled = true;
    struct Case {
        const char* title;
        std::function<OperatorResult()> change;
        QString message;
    };
    const QString keep = u"此操作员是最后一个可以管理操作员的用户，不能取消其“用户权限”，也不能禁用！"_s;
    const QList<Case> cases {
        {"dropping 用户权限", [&] { return saveOperator(*database, input(li, u"Li"_s, {u"新增"_s})); }, keep},
        {"disabling himself", [&] { return saveOperator(*database, disable); }, keep},
        {"deleting him", [&] { return deleteOperator(*database, li); },
            u"此操作员是最后一个可以管理操作员的用户，不能删除！"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const OperatorResult r = c.change();
        EXPECT_EQ(r.outcome, OperatorOutcome::LastAdministrator);
        EXPECT_EQ(r.message, c.message);
        // Written, then rolled back as a whole.
        EXPECT_EQ(grants(), (QStringList {u"Li:用户权限"_s, u"Li:新增"_s}));
        // Li's disabled flag is still false after each case.
        EXPECT_FALSE(database->queryBool(u"select F_Flag from OperList where F_ID = :id"_s, {{u"id"_s, li}}));
    }

    // Renaming keeps him the administrator; with a second one he may step down.
    ASSERT_TRUE(saveOperator(*database, input(li, u"Li Ming"_s, {u"用户权限"_s})).ok());
    // A second holder of 用户权限 lets Li drop it. His grants are then rewritten after Wang's.
    addOperator(u"Wang"_s, u"w"_s, {u"用户权限"_s});
    EXPECT_TRUE(saveOperator(*database, input(li, u"Li Ming"_s, {u"新增"_s})).ok());
    EXPECT_EQ(grants(), (QStringList {u"Wang:用户权限"_s, u"Li Ming:新增"_s}));
}

TEST_P(Operators, OwnPasswordChange)
{
    addOperator(u"Li"_s, u"old"_s);
    struct Case {
        const char* title;
        QString oldPassword, newPassword, confirmation;
        OperatorOutcome outcome;
        QString message;
        QString storedAfter;
    };
    // The cases share one operator and run in order. "changed" sets the password to " new", which
    // the next case then uses as the old password, ending with an empty password.
    const QList<Case> cases {
        {"wrong old password", u"Old"_s, u"n"_s, u"n"_s, OperatorOutcome::WrongOldPassword,
            u"旧口令输入错误，不能更改！"_s, u"old"_s},
        {"confirmation without the trailing blank", u"old"_s, u"new "_s, u"new"_s,
            OperatorOutcome::PasswordMismatch, u"新口令错误，不能更改！"_s, u"old"_s},
        {"changed", u"old"_s, u" new"_s, u" new"_s, OperatorOutcome::Done, u"更改口令成功！"_s, u" new"_s},
        {"to the empty password", u" new"_s, QString(), QString(), OperatorOutcome::Done, u"更改口令成功！"_s,
            QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The name "li " finds Li despite its trailing blank and letter case. The old password,
        // however, is compared exactly, so "Old" is wrong.
        const OperatorResult r
            = changeOwnPassword(*database, u"li "_s, c.oldPassword, c.newPassword, c.confirmation);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
        // Checks the stored hash after every case, so a refused case must leave the previous
        // password in place.
        EXPECT_TRUE(verifyPassword(c.storedAfter, storedHash(u"Li"_s)));
    }
    // A name with no operator row is refused with its own message, before any password is
    // compared.
    EXPECT_EQ(changeOwnPassword(*database, u"Nobody"_s, {}, {}, {}).message,
        u"当前操作员已不存在，不能更改密码！"_s);
}

TEST_P(Operators, ResetPasswordFindsTheOperatorInAnyCase)
{
    addOperator(u"Li"_s, u"forgotten"_s, {}, true);
    QString stored;
    bool disabled = false;
    // " LI" finds the disabled operator "Li". The out arguments report the stored spelling and the
    // disabled flag, and the log row uses the stored spelling.
    ASSERT_TRUE(resetPassword(*database, u" LI"_s, u"新的"_s, &stored, &disabled).ok());
    EXPECT_EQ(stored, u"Li"_s);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(verifyPassword(u"新的"_s, storedHash(u"Li"_s)));
    EXPECT_EQ(rows(u"select F_OperType from LogRec"_s), QList<QStringList> {{u"重设操作员密码：Li"_s}});

    const OperatorResult r = resetPassword(*database, u"Nobody"_s, u"x"_s);
    EXPECT_EQ(r.outcome, OperatorOutcome::Gone);
    // The not-found message quotes the name as typed.
    EXPECT_EQ(r.message, u"没有名为“Nobody”的操作员。"_s);
}

} // namespace

INSTANTIATE_FOR_ENGINES(Operators);
