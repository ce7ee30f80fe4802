#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

struct SearchPlan;

// The SQL of the customer list's searches.

// "expr like :name" with the backslash as escape character (see escapeLike).
QString likeCondition(const QString& expr, const QString& name);
// A search text as the engines can take it: a NUL (never meant, and refused by both) is dropped.
QString searchableText(const QString& typed);

// On SQLite: a trigram full-text table for texts of three characters or more, a table of character
// pairs for those of one or two, an index for the serial number's prefix (see SqlDialect).
QStringList sqliteSearchIndexStatements();
QStringList sqliteSearchIndexUpgradeStatements();
QStringList sqliteSearchIndexInsertTriggers();
QStringList sqliteSearchIndexFillStatements();
// The statement (one of those that fill the short-text index for many rows, reading the rows as "new."
// or "old.") with each computation of a field's character pairs replaced by a call of the SQL function
// of that name, which must give the same text.
QString withCharacterPairsFunction(const QString& statement, QStringView function);
SearchPlan sqliteSearchPlan(
    const QString& field, const QString& text, bool prefix, const QString& name, QVariantMap& params);
