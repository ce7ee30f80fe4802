// quimbrel-admin reset-password: the one way back in for an operator who forgot his password.
#include "admin/console.h"
#include "core/database.h"
#include "core/operators.h"
#include "core/startup.h"

#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace
{

// One line of standard input without its line end; false at the end of the input.
bool readInputLine(QString& line)
{
    std::string bytes;
    if (!std::getline(std::cin, bytes))
        return false;
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    line = QString::fromStdString(bytes);
    return true;
}

// Asks for a line on the terminal without showing what is typed.
bool readHidden(const QString& prompt, QString& line)
{
    err() << prompt << Qt::flush;
    termios saved {};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readInputLine(line);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    err() << Qt::endl;
    return ok;
}

// The new password: twice from the terminal, or once from standard input with --stdin. The text is
// taken exactly as typed; only the line end goes.
bool readNewPassword(bool fromStdin, QString& password)
{
    if (fromStdin) {
        if (readInputLine(password))
            return true;
        err() << u"没有从标准输入读到新密码，密码没有更改。"_s << Qt::endl;
        return false;
    }
    if (!isatty(STDIN_FILENO)) {
        err() << u"标准输入不是终端：请在终端中运行，或用 --stdin 从标准输入给出新密码。"_s << Qt::endl;
        return false;
    }
    QString again;
    if (!readHidden(u"新密码："_s, password) || !readHidden(u"再输入一次新密码："_s, again))
        return false;
    if (password != again) {
        err() << u"两次输入的密码不一致，密码没有更改。"_s << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

int resetPasswordCommand(Database& database, ConnectionTarget target, const QString& name, bool fromStdin)
{
    target.createIfMissing = false;
    QString why;
    if (!database.open(target, &why)) {
        err() << why << Qt::endl;
        return 1;
    }
    // Asked for the password only when there is an operator to give it to.
    if (database.queryInt(u"select F_ID from OperList where F_Name = :name"_s, {{u"name"_s, name}}) <= 0) {
        err() << u"没有名为“%1”的操作员。"_s.arg(name) << Qt::endl;
        return 1;
    }
    QString password;
    if (!readNewPassword(fromStdin, password))
        return 1;
    database.login().currentOperator = u"quimbrel-admin"_s; // the log row says who reset it
    QString stored;
    bool disabled = false;
    const OperatorResult result = resetPassword(database, name, password, &stored, &disabled);
    if (!result.ok()) {
        err() << result.message << Qt::endl;
        return 1;
    }
    out() << u"已为操作员“%1”设置新密码%2。"_s.arg(stored, password.isEmpty() ? u"（空密码）"_s : QString())
          << Qt::endl;
    if (disabled)
        out() << u"注意：该操作员已被禁用，需由管理员在“用户权限”中取消“用户禁用”后才能登录。"_s << Qt::endl;
    return 0;
}
