/*
 * Keeps OperList, OperLimit and the customers' owner names consistent when operators are added,
 * changed, deleted or given new passwords. Each change writes inside a DbTransaction and reads the
 * operator's stored name or id within it. A refusal or failure returns before commit() is reached.
 * Saves and deletes count the enabled operators who may administer operators before and after
 * their writes, and they refuse when that count falls from some to none. Engine errors go to
 * qWarning, and the caller sees only the generic save-failed message.
 */
#include "core/operators.h"

#include "core/appini.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/passwords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

// OperList.F_Name and OperLimit.F_OperName hold at most this many characters.
constexpr int NameWidth = 50;

// The permission whose holders administer the operators (用户权限).
const QString AdministerCode = u"103"_s;

OperatorResult refused(OperatorOutcome outcome, const QString& message)
{
    return {outcome, message};
}

OperatorResult done()
{
    return {OperatorOutcome::Done, {}};
}

// Unlike a refusal, the engine's text never reaches the caller: it is logged, and the outcome
// carries DbMessages::saveFailed().
OperatorResult failed(const QString& why)
{
    qWarning("operator change failed: %s", qPrintable(why));
    return {OperatorOutcome::Failed, DbMessages::saveFailed()};
}

// Enabled operators who may administer operators: the administrator, and whoever holds 用户权限.
bool countAdministrators(Database& database, int& count, QString* why)
{
    QSqlQuery q;
    // An operator counts when not disabled (F_Flag null or false) and either named admin in the
    // database's comparison or granted any permission whose Limits code is 103.
    if (!database.run(q,
            u"select count(*) from OperList o where (o.F_Flag is null or o.F_Flag = :no) and (o.F_Name = "
            u":admin "
            "or exists (select 1 from OperLimit ol join Limits l on l.F_name = ol.F_lmtName "
            "where ol.F_OperName = o.F_Name and l.F_code = :code))"_s,
            {{u"no"_s, false}, {u"admin"_s, u"admin"_s}, {u"code"_s, AdministerCode}}, why))
        return false;
    count = q.next() ? q.value(0).toInt() : 0;
    return true;
}

// The stored name of an operator by F_ID, read inside the transaction; empty when there is none.
bool operatorName(Database& database, qint64 id, QString& name, QString* why)
{
    QSqlQuery q;
    if (!database.run(q, u"select F_Name from OperList where F_ID = :id"_s, {{u"id"_s, id}}, why))
        return false;
    // An empty name stands for "no such row", and every caller turns it into the Gone refusal.
    name = q.next() ? q.value(0).toString() : QString();
    return true;
}

bool writeOperatorRow(Database& database, const OperatorInput& input, const QString& name, QString* why)
{
    SqlParams p {{u"name"_s, name}, {u"mem"_s, input.memo}, {u"flag"_s, input.disabled},
        {u"xtFlag"_s, input.ownClientsOnly}};
    // An operator being changed keeps his password when both boxes stay empty.
    const bool keepPassword = input.id > 0 && input.password.isEmpty() && input.confirmation.isEmpty();
    // For example, id 5 with both boxes empty keeps its stored hash, while id 0 with both boxes
    // empty gets the hash of the empty password. A mismatch between the boxes never reaches here,
    // because checkInput refuses it first.
    if (!keepPassword) {
        const QString hash = hashPassword(input.password);
        // An empty hash means libsodium failed; the write stops and the caller reports it through
        // failed().
        if (hash.isEmpty()) {
            *why = u"password hash could not be made"_s;
            return false;
        }
        p.insert(u"pass"_s, hash);
    }
    QSqlQuery q;
    if (input.id == 0)
        return database.run(q,
            u"insert into OperList (F_Name, F_PassWord, F_Mem, F_Flag, F_xtFlag) "
            "values (:name, :pass, :mem, :flag, :xtFlag)"_s,
            p, why);
    p.insert(u"id"_s, input.id);
    // The update leaves out the password column when it is kept. The insert can always name :pass,
    // because keepPassword needs id > 0.
    const QString password = keepPassword ? QString() : u"F_PassWord = :pass, "_s;
    return database.run(q,
        u"update OperList set F_Name = :name, "_s % password
            % u"F_Mem = :mem, F_Flag = :flag, F_xtFlag = :xtFlag where F_ID = :id"_s,
        p, why);
}

// The operator's permissions are those ticked, under his new name; the rows of his old name go.
bool writePermissions(Database& database, const QString& oldName, const QString& name,
    const QStringList& permissions, QString* why)
{
    QSqlQuery q;
    // For a new operator oldName is empty, so only rows already under the new name are cleared.
    // For a renamed one both sets go, so the stored set ends up exactly the ticked one.
    for (const QString& n : {oldName, name}) {
        if (!n.isEmpty()
            && !database.run(q, u"delete from OperLimit where F_OperName = :name"_s, {{u"name"_s, n}}, why))
            return false;
    }
    QStringList written;
    for (const QString& permission : permissions) {
        // Ticks that differ only in letter case are written once: ["Sales", "sales"] inserts only
        // "Sales".
        if (written.contains(permission, Qt::CaseInsensitive))
            continue;
        written << permission;
        if (!database.run(q, u"insert into OperLimit (F_OperName, F_lmtName) values (:name, :limit)"_s,
                {{u"name"_s, name}, {u"limit"_s, permission}}, why))
            return false;
    }
    return true;
}

// A renamed operator's customers follow him. Their row version moves on, so that an editor open on
// one of them elsewhere hears of the change instead of writing the old name back.
bool moveCustomers(Database& database, const QString& oldName, const QString& name, QString* why)
{
    QSqlQuery q;
    // F_changedBy is still the name the current operator had before this save, because
    // login.currentOperator changes only after the commit.
    return database.run(q,
        u"update t_client set F_empName = :name, F_version = F_version + 1, F_changedBy = :changedBy, "
        "F_changedAt = :changedAt where F_empName = :old"_s,
        {{u"name"_s, name}, {u"old"_s, oldName}, {u"changedBy"_s, database.login().currentOperator},
            {u"changedAt"_s, database.clock().now()}},
        why);
}

OperatorResult checkInput(const OperatorInput& input, const QString& name)
{
    // The name was trimmed by the caller, so "   " is refused here as EmptyName. A 51-character
    // name is NameTooLong.
    if (name.isEmpty())
        return refused(OperatorOutcome::EmptyName, u"操作员名称不能为空！"_s);
    if (name.size() > NameWidth)
        return refused(OperatorOutcome::NameTooLong, u"操作员名称不能超过 %1 个字符！"_s.arg(NameWidth));
    // Compared exactly, so "abc" against "abc " is a mismatch.
    if (input.password != input.confirmation)
        return refused(OperatorOutcome::PasswordMismatch, u"验正码不正确，请重新确认输入！"_s);
    return done();
}

QString lastAdministratorMessage(bool deleting)
{
    return deleting ? u"此操作员是最后一个可以管理操作员的用户，不能删除！"_s
                    : u"此操作员是最后一个可以管理操作员的用户，不能取消其“用户权限”，也不能禁用！"_s;
}

QString goneMessage()
{
    return u"此操作员已不存在，可能已被其他工作站删除！"_s;
}

} // namespace

bool isAdminOperator(const QString& name)
{
    // " Admin " counts as the administrator; "admin2" does not.
    return name.trimmed().compare(u"admin"_s, Qt::CaseInsensitive) == 0;
}

bool readOperators(Database& database, bool includeDisabled, QList<OperatorRow>& rows)
{
    QSqlQuery q;
    const QString filter = includeDisabled ? QString() : u"where (F_Flag is null or F_Flag = :no) "_s;
    const SqlParams params = includeDisabled ? SqlParams {} : SqlParams {{u"no"_s, false}};
    // On failure rows is left as the caller passed it; it is cleared only once the query has run.
    if (!database.openQuery(q,
            u"select F_ID, F_Name, F_Mem, F_Flag, F_xtFlag from OperList "_s % filter % u"order by F_ID"_s,
            params))
        return false;
    rows.clear();
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toBool(), q.value(4).toBool()});
    return true;
}

QStringList offeredPermissions(Database& database)
{
    QStringList names;
    QSqlQuery q;
    // A failed query gives an empty list, the same as when no permission is offered.
    if (database.openQuery(
            q, u"select F_name from Limits where F_flag = :yes order by F_code"_s, {{u"yes"_s, true}})) {
        while (q.next())
            names << q.value(0).toString();
    }
    return names;
}

QStringList grantedPermissions(Database& database, const QString& operatorName)
{
    QStringList names;
    QSqlQuery q;
    // Trimmed to match the names saveOperator stores, which are trimmed as well.
    if (database.openQuery(q, u"select F_lmtName from OperLimit where F_OperName = :name order by F_ID"_s,
            {{u"name"_s, operatorName.trimmed()}})) {
        while (q.next())
            names << q.value(0).toString();
    }
    return names;
}

OperatorResult saveOperator(Database& database, const OperatorInput& input)
{
    const QString name = input.name.trimmed();
    // These checks run before any transaction is opened, so a refusal here touches nothing.
    if (const OperatorResult checked = checkInput(input, name); !checked.ok())
        return checked;

    DbTransaction transaction(database);
    if (!transaction.started())
        return failed(transaction.error());
    QString why;
    QString oldName;
    if (input.id > 0) {
        if (!operatorName(database, input.id, oldName, &why))
            return failed(why);
        // The stored name is read inside the transaction, so a row another workstation deleted
        // shows up here as Gone.
        if (oldName.isEmpty())
            return refused(OperatorOutcome::Gone, goneMessage());
        if (isAdminOperator(oldName))
            return refused(OperatorOutcome::BuiltIn, u"此用户为系统默认用户，不能修改和编辑！"_s);
    }
    // The database compares names without regard to letter case, so "li" and "Li" are one name.
    QSqlQuery q;
    if (!database.run(q, u"select F_ID from OperList where F_Name = :name"_s, {{u"name"_s, name}}, &why))
        return failed(why);
    // Only a row with another F_ID is a duplicate, so the operator's own row passes: renaming "li"
    // to "Li" is allowed. For a new operator (id 0), any match refuses.
    while (q.next()) {
        if (q.value(0).toLongLong() != input.id)
            return refused(OperatorOutcome::Duplicate, u"操作员名称重复，请重新输入！"_s);
    }

    int before = 0;
    int after = 0;
    // Runs in order and stops at the first failure. Customers move only when the names differ in
    // an exact comparison, so "li" to "Li" moves them too.
    if (!countAdministrators(database, before, &why) || !writeOperatorRow(database, input, name, &why)
        || !writePermissions(database, oldName, name, input.permissions, &why)
        || (!oldName.isEmpty() && oldName != name && !moveCustomers(database, oldName, name, &why))
        || !countAdministrators(database, after, &why))
        return failed(why);
    // Example: if only "wang" holds 用户权限 and admin is disabled, unticking it gives before 1 and
    // after 0, so the save is refused and nothing is committed. A count already at 0 is not
    // refused.
    if (before > 0 && after == 0)
        return refused(OperatorOutcome::LastAdministrator, lastAdministratorMessage(false));

    const QString log = input.id > 0 ? u"修改操作员：%1"_s.arg(name) : u"增加操作员：%1"_s.arg(name);
    // A failed commit leaves why empty, and then the transaction's own error is reported.
    if (!database.writeLogInTransaction(log, &why) || !transaction.commit())
        return failed(why.isEmpty() ? transaction.error() : why);

    // The operator who renamed himself goes on under his new name: what he saves from now on, and
    // the customers he sees when limited to his own, follow the name his customers now carry.
    LoginState& login = database.login();
    // The login and the remembered last name change only after a successful commit, and both are
    // matched without regard to letter case.
    if (!oldName.isEmpty() && oldName != name
        && login.currentOperator.compare(oldName, Qt::CaseInsensitive) == 0) {
        login.currentOperator = name;
        if (database.ini().lastOperatorName().compare(oldName, Qt::CaseInsensitive) == 0)
            database.ini().setLastOperatorName(name);
    }
    return done();
}

OperatorResult deleteOperator(Database& database, qint64 id)
{
    DbTransaction transaction(database);
    if (!transaction.started())
        return failed(transaction.error());
    QString why;
    QString name;
    // The name is read inside the transaction so that the permission rows deleted below are the
    // ones stored under it.
    if (!operatorName(database, id, name, &why))
        return failed(why);
    if (name.isEmpty())
        return refused(OperatorOutcome::Gone, goneMessage());
    if (isAdminOperator(name))
        return refused(OperatorOutcome::BuiltIn, u"此用户为系统默认用户，不能删除！"_s);

    int before = 0;
    int after = 0;
    QSqlQuery q;
    // Only OperList and OperLimit are changed; t_client rows keep the deleted operator's name.
    if (!countAdministrators(database, before, &why)
        || !database.run(q, u"delete from OperList where F_ID = :id"_s, {{u"id"_s, id}}, &why)
        || !database.run(q, u"delete from OperLimit where F_OperName = :name"_s, {{u"name"_s, name}}, &why)
        || !countAdministrators(database, after, &why))
        return failed(why);
    if (before > 0 && after == 0)
        return refused(OperatorOutcome::LastAdministrator, lastAdministratorMessage(true));
    if (!database.writeLogInTransaction(u"删除操作员：%1"_s.arg(name), &why) || !transaction.commit())
        return failed(why.isEmpty() ? transaction.error() : why);
    return done();
}

OperatorResult changeOwnPassword(Database& database, const QString& operatorName, const QString& oldPassword,
    const QString& newPassword, const QString& confirmation)
{
    QSqlQuery q;
    QString why;
    if (!database.run(q, u"select F_ID, F_PassWord from OperList where F_Name = :name"_s,
            {{u"name"_s, operatorName.trimmed()}}, &why))
        return failed(why);
    // The lookup and the old-password check happen before any transaction is opened.
    if (!q.next())
        return refused(OperatorOutcome::Gone, u"当前操作员已不存在，不能更改密码！"_s);
    const qint64 id = q.value(0).toLongLong();
    if (!verifyPassword(oldPassword, q.value(1).toString()))
        return refused(OperatorOutcome::WrongOldPassword, u"旧口令输入错误，不能更改！"_s);
    // Compared exactly: a blank typed in one box only is the kind of slip the second box is for.
    if (newPassword != confirmation)
        return refused(OperatorOutcome::PasswordMismatch, u"新口令错误，不能更改！"_s);

    const QString hash = hashPassword(newPassword);
    if (hash.isEmpty())
        return failed(u"password hash could not be made"_s);
    DbTransaction transaction(database);
    // When the transaction fails to start, why is still empty, so the transaction's error is
    // reported.
    if (!transaction.started()
        || !database.run(q, u"update OperList set F_PassWord = :pass where F_ID = :id"_s,
            {{u"pass"_s, hash}, {u"id"_s, id}}, &why))
        return failed(why.isEmpty() ? transaction.error() : why);
    // The row can be deleted between the first read and this update; no row changed then means
    // Gone, and nothing is committed.
    if (q.numRowsAffected() != 1)
        return refused(OperatorOutcome::Gone, u"当前操作员已不存在，不能更改密码！"_s);
    if (!transaction.commit())
        return failed(transaction.error());
    return {OperatorOutcome::Done, u"更改口令成功！"_s};
}

OperatorResult resetPassword(Database& database, const QString& operatorName, const QString& newPassword,
    QString* storedName, bool* disabled)
{
    // The hash is made before the lookup, so a libsodium failure returns without opening a
    // transaction.
    const QString hash = hashPassword(newPassword);
    if (hash.isEmpty())
        return failed(u"password hash could not be made"_s);
    DbTransaction transaction(database);
    if (!transaction.started())
        return failed(transaction.error());
    QSqlQuery q;
    QString why;
    if (!database.run(q, u"select F_ID, F_Name, F_Flag from OperList where F_Name = :name"_s,
            {{u"name"_s, operatorName.trimmed()}}, &why))
        return failed(why);
    if (!q.next())
        return refused(OperatorOutcome::Gone, u"没有名为“%1”的操作员。"_s.arg(operatorName.trimmed()));
    const qint64 id = q.value(0).toLongLong();
    const QString name = q.value(1).toString();
    // Filled as soon as the row is found, so these hold values even when the update or the commit
    // then fails.
    if (storedName)
        *storedName = name;
    if (disabled)
        *disabled = q.value(2).toBool();
    if (!database.run(q, u"update OperList set F_PassWord = :pass where F_ID = :id"_s,
            {{u"pass"_s, hash}, {u"id"_s, id}}, &why)
        || !database.writeLogInTransaction(u"重设操作员密码：%1"_s.arg(name), &why) || !transaction.commit())
        return failed(why.isEmpty() ? transaction.error() : why);
    return done();
}
