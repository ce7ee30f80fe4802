#pragma once

#include "core/operators.h"

#include <QString>

class MainCommands;
class Database;

// Decimal places of the quantity, price and money settings (custom settings 12–14). A whole number
// is brought into 0–8; any other text (empty, "abc", "2.5") gives the shipped default of 2, so a
// damaged setting never stops a login.
int decimalPlacesSetting(const QString& text);

// Everything a login does once the password has been accepted, in this order: the operator's name
// (trimmed, as typed) becomes currentOperator and is remembered in config.ini, seeAllClients is read from
// the operator's F_xtFlag, the login is logged, the company name, the 15 custom settings and the
// three number formats are read, bZDcode is taken from config.ini, and — when commands are given —
// the operator's permissions are applied to them.
void runLoginStartup(Database& database, const QString& typedName, MainCommands* commands);

// What a login reads from the data, read again for the operator logged in (after a restore replaced the
// data): seeAllClients, the company name, the custom settings and number formats, bZDcode and the
// permissions. False, changing nothing, when the data no longer knows the operator (the administrator
// is always known).
bool reloadLoginState(Database& database, MainCommands* commands);

// Shows exactly the main-window commands the current operator may use: all of them for the
// administrator (without asking the database), otherwise those whose permission code is granted.
// The record panes' commands, 清除客户空行 and the group menus follow.
void setLimits(Database& database, MainCommands& commands);
