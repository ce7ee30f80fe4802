#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Database;

// The operators of OperList, their granted permissions (OperLimit rows naming Limits.F_name) and
// their passwords. Every change is one transaction; refusals come back with their Chinese message
// so that the window, or quimbrel-admin, tells it in its own way.

// True for the built-in administrator: "admin" in any letter case, blanks around it ignored.
bool isAdminOperator(const QString& name);

struct OperatorRow {
    qint64 id = 0;
    QString name;
    QString memo;
    bool disabled = false; // 用户禁用
    bool ownClientsOnly = false; // 只看到自己的客户
};

// The operators in F_ID order; disabled ones only when asked for. False after a failure, which
// the data module has reported.
bool readOperators(Database& database, bool includeDisabled, QList<OperatorRow>& rows);

// The permissions an operator may be granted (Limits.F_name of the rows with F_flag), in code order.
QStringList offeredPermissions(Database& database);
// The permissions granted to the operator (names compared without regard to letter case).
QStringList grantedPermissions(Database& database, const QString& operatorName);

// What the operator editor saves. The name is trimmed; a name alone in the database's case-blind
// comparison is a duplicate. An existing operator whose password and confirmation are both empty
// keeps the stored password; a new one gets the empty password then.
struct OperatorInput {
    qint64 id = 0; // 0: a new operator
    QString name;
    QString password;
    QString confirmation;
    QString memo;
    bool disabled = false;
    bool ownClientsOnly = false;
    QStringList permissions; // Limits.F_name of every ticked permission
};

enum class OperatorOutcome {
    Done,
    EmptyName,
    NameTooLong,
    PasswordMismatch, // the confirmation differs
    WrongOldPassword,
    Duplicate,
    BuiltIn, // the administrator is neither changed nor deleted here
    LastAdministrator, // nobody would be left who may administer operators
    Gone, // another workstation deleted the operator
    Failed, // the database refused; nothing was changed
};

struct OperatorResult {
    OperatorOutcome outcome = OperatorOutcome::Failed;
    QString message; // empty when done
    bool ok() const { return outcome == OperatorOutcome::Done; }
};

// Adds or changes an operator with its permissions. A renamed operator takes its permissions and
// its customers (t_client.F_empName) along, so an operator who sees only his own customers keeps
// them. Refused when it would leave no enabled operator who may administer operators (the
// administrator, or one granted 用户权限).
OperatorResult saveOperator(Database& database, const OperatorInput& input);

// Deletes an operator with its granted permissions; its customers keep its name. The administrator
// and the last operator who may administer operators are refused.
OperatorResult deleteOperator(Database& database, qint64 id);

// The logged-in operator's own change: the old password must verify, the new one must equal its
// confirmation exactly; the new one is stored as typed.
OperatorResult changeOwnPassword(Database& database, const QString& operatorName, const QString& oldPassword,
    const QString& newPassword, const QString& confirmation);

// The recovery of a forgotten password (quimbrel-admin reset-password): sets the operator's password
// without asking for the old one. storedName gets the name as stored, disabled whether the operator
// is disabled (the reset does not enable him).
OperatorResult resetPassword(Database& database, const QString& operatorName, const QString& newPassword,
    QString* storedName = nullptr, bool* disabled = nullptr);
