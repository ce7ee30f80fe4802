/*
 * Applies a login to the state held by Database: the operator's name, client visibility, company
 * name, fifteen custom values, three number formats, the numbering flag and which main commands
 * are visible. runLoginStartup records the name and then calls reloadLoginState, which ends with
 * setLimits when commands are given.
 */
#include "ui/operators/permissions.h"

#include "core/appini.h"
#include "core/database.h"
#include "core/formats.h"
#include "core/prompts.h"
#include "ui/main/maincommands.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

constexpr int CustomValueCount = 15;
constexpr int DefaultDecimals = 2;
constexpr int MaxDecimals = 8;

} // namespace

int decimalPlacesSetting(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are ignored: " 5 " gives 5, "12" gives 8 and "-1" gives 0.
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return DefaultDecimals;
    return std::clamp(n, 0, MaxDecimals);
}

void runLoginStartup(Database& database, const QString& typedName, MainCommands* commands)
{
    LoginState& login = database.login();
    login.currentOperator = typedName.trimmed();
    // A settings file that cannot be written (a full disk) is kept as it was; the operator hears of it.
    if (!database.ini().setLastOperatorName(login.currentOperator))
        database.prompter().showMessage(database.ini().lastError(), MessKind::Warning);
    database.writeLog(u"登录成功！"_s);
    reloadLoginState(database, commands);
}

bool reloadLoginState(Database& database, MainCommands* commands)
{
    LoginState& login = database.login();
    // The administrator skips the OperList lookup; any other operator not found there returns
    // before any state changes.
    if (!isAdminOperator(login.currentOperator)
        && database.queryInt(
               u"select count(*) from OperList where F_Name = :name"_s, {{u"name"_s, login.currentOperator}})
            == 0)
        return false;
    // F_xtFlag set means the operator sees only his own clients, so seeAllClients is its negation.
    login.seeAllClients = !database.queryBool(
        u"select F_xtFlag from OperList where F_Name = :name"_s, {{u"name"_s, login.currentOperator}});
    login.companyName = database.queryText(u"select F_Code from SysInfo order by F_ID"_s);

    // Missing rows leave their entries empty; rows beyond the fifteenth are not settings.
    QStringList values(CustomValueCount);
    QSqlQuery q;
    if (database.openQuery(q, u"select F_Value from KeyValue order by F_ID"_s)) {
        // If the query cannot be opened, every value stays empty and each of the three formats
        // falls back to 2 decimals.
        for (int n = 0; n < CustomValueCount && q.next(); ++n)
            values[n] = q.value(0).toString();
    }
    login.customValues = values;

    DisplayState& display = database.display();
    // Entries 11, 12 and 13 are the twelfth to fourteenth custom settings.
    display.amountFormat = makeNumberFormat(decimalPlacesSetting(values[11]), 1);
    display.priceFormat = makeNumberFormat(decimalPlacesSetting(values[12]), 2);
    display.moneyFormat = makeNumberFormat(decimalPlacesSetting(values[13]), 3);

    login.autoNumbering = database.ini().autoNumbering();

    if (commands)
        setLimits(database, *commands);
    return true;
}

void setLimits(Database& database, MainCommands& commands)
{
    const bool admin = isAdminOperator(database.login().currentOperator);
    QList<int> visible;
    for (const MainCommands::Def& def : MainCommands::permissionTable()) {
        // Without the administrator, each command is checked by its numeric code written as
        // decimal text.
        if (admin || database.hasPermission(QString::number(def.code)))
            visible << def.code;
    }
    commands.applyPermissions(visible);
}
