#include "ui/operators/permissions.h"

#include "core/appini.h"
#include "core/formats.h"
#include "core/tdmdata.h"
#include "ui/main/commands.h"

#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

constexpr int CustomValueCount = 15;
constexpr int DefaultDecimals = 2;
constexpr int MaxDecimals = 8;

} // namespace

bool IsAdminOperator(const QString& name)
{
    return name.trimmed().compare(u"admin"_s, Qt::CaseInsensitive) == 0;
}

int DecimalPlacesSetting(const QString& text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        return DefaultDecimals;
    return std::clamp(n, 0, MaxDecimals);
}

void RunLoginStartup(TdmData& dm, const QString& typedName, MainCommands* commands)
{
    LoginState& login = dm.login();
    login.CurOper = typedName.trimmed();
    dm.ini().setCurOperName(login.CurOper);

    login.SeeAllClients = !dm.QueryBool(
        u"select F_xtFlag from OperList where F_Name = :name"_s, {{u"name"_s, login.CurOper}});
    dm.WriteLog(u"登录成功！"_s);
    login.CompanyName = dm.QueryText(u"select F_Code from SysInfo order by F_ID"_s);

    // Missing rows leave their entries empty; rows beyond the fifteenth are not settings.
    QStringList values(CustomValueCount);
    QSqlQuery q;
    if (dm.OpenQuery(q, u"select F_Value from KeyValue order by F_ID"_s)) {
        for (int n = 0; n < CustomValueCount && q.next(); ++n)
            values[n] = q.value(0).toString();
    }
    login.CustomValues = values;

    DisplayState& display = dm.display();
    display.AmountFormat = MakeNumberFormat(DecimalPlacesSetting(values[11]), 1);
    display.PriceFormat = MakeNumberFormat(DecimalPlacesSetting(values[12]), 2);
    display.MoneyFormat = MakeNumberFormat(DecimalPlacesSetting(values[13]), 3);

    login.bZDcode = dm.ini().bZDcode();

    if (commands)
        SetLimits(dm, *commands);
}

void SetLimits(TdmData& dm, MainCommands& commands)
{
    const bool admin = IsAdminOperator(dm.login().CurOper);
    QList<int> visible;
    for (const MainCommands::Def& def : MainCommands::permissionTable()) {
        if (admin || dm.HasPermission(QString::number(def.code)))
            visible << def.code;
    }
    commands.applyPermissions(visible);
}
