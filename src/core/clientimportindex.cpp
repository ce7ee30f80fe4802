// The search index's per-row triggers replaced by one statement each for a bulk write.

#include "core/clientimportindex.h"

#include "core/characterpairs.h"
#include "core/database.h"
#include "core/nativehandles.h"
#include "schema/searchsql.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringBuilder>
#include <optional>

using namespace Qt::StringLiterals;

namespace
{

// Calls atTopLevel(i) for each position of the text outside quotes and parentheses; stops early when it
// gives true, and gives that position (or -1).
template <typename Visit> qsizetype findAtTopLevel(const QString& text, Visit atTopLevel)
{
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && atTopLevel(i)) {
            return i;
        }
    }
    return -1;
}

// The statements of a trigger body, split at the semicolons outside quotes and parentheses.
QStringList splitBody(const QString& body)
{
    QStringList parts;
    qsizetype start = 0;
    auto take = [&](qsizetype end) {
        const QString part = body.mid(start, end - start).trimmed();
        if (!part.isEmpty())
            parts << part;
        start = end + 1;
    };
    findAtTopLevel(body, [&](qsizetype i) {
        if (body[i] == u';')
            take(i);
        return false;
    });
    take(body.size());
    return parts;
}

// Where the keyword stands in the text outside quotes and parentheses, or -1.
qsizetype topLevelKeyword(const QString& text, const QString& keyword)
{
    static const QRegularExpression wordChar(u"\\w"_s);
    auto isWordChar
        = [&](qsizetype i) { return i >= 0 && i < text.size() && wordChar.match(text.mid(i, 1)).hasMatch(); };
    return findAtTopLevel(text, [&](qsizetype i) {
        return text.mid(i, keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0 && !isWordChar(i - 1)
            && !isWordChar(i + keyword.size());
    });
}

// One statement of a trigger body run for every selected row at once: "INSERT INTO x (...) VALUES
// (new.a, ...)" becomes "INSERT INTO x (...) SELECT new.a, ... FROM (the rows) AS new", and an
// "INSERT ... SELECT ... FROM ..." takes the rows as its first source. Nothing for any other form.
std::optional<QString> forAllRows(const QString& statement, const QString& alias, const QString& rows)
{
    static const QRegularExpression insertInto(
        u"^(INSERT\\s+INTO\\s+[^(]+\\([^()]*\\))\\s*(VALUES|SELECT)\\s+(.*)$"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = insertInto.match(statement);
    if (!m.hasMatch())
        return std::nullopt;
    const QString source = u"(SELECT * FROM t_client WHERE "_s % rows % u") AS "_s % alias;
    QString rest = m.captured(3).trimmed();
    if (m.captured(2).compare(u"VALUES"_s, Qt::CaseInsensitive) == 0) {
        if (!rest.startsWith(u'(') || !rest.endsWith(u')') || topLevelKeyword(rest, u","_s) >= 0)
            return std::nullopt; // more than one row of values
        return m.captured(1) % u" SELECT "_s % rest.mid(1, rest.size() - 2) % u" FROM "_s % source;
    }
    const qsizetype from = topLevelKeyword(rest, u"FROM"_s);
    if (from >= 0)
        return m.captured(1) % u" SELECT "_s % rest.left(from) % u"FROM "_s % source % u", "_s
            % rest.mid(from + 4).trimmed();
    if (topLevelKeyword(rest, u"WHERE"_s) >= 0)
        return std::nullopt;
    return m.captured(1) % u" SELECT "_s % rest % u" FROM "_s % source;
}

} // namespace

BulkIndexStatements bulkIndexStatements(
    const QStringList& indexStatements, BulkWrite write, const QString& rowsCondition)
{
    static const QRegularExpression trigger(
        u"^CREATE\\s+TRIGGER\\s+(\\w+)\\s+AFTER\\s+(INSERT|UPDATE)\\b.*?\\bON\\s+t_client\\s+"
        "(?:FOR\\s+EACH\\s+ROW\\s+)?BEGIN\\s+(.*)\\bEND\\s*;?\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression oldRow(u"\\bold\\."_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression newRow(u"\\bnew\\."_s, QRegularExpression::CaseInsensitiveOption);
    const QString event = write == BulkWrite::Insert ? u"INSERT"_s : u"UPDATE"_s;
    BulkIndexStatements result;
    for (const QString& statement : indexStatements) {
        const QRegularExpressionMatch m = trigger.match(statement.trimmed());
        if (!m.hasMatch() || m.captured(2).compare(event, Qt::CaseInsensitive) != 0)
            continue;
        QStringList before;
        QStringList after;
        bool replaceable = true;
        for (const QString& part : splitBody(m.captured(3))) {
            const bool readsOld = part.contains(oldRow);
            const bool readsNew = part.contains(newRow);
            // The old rows are gone once the write is done: their statements must all come first.
            const bool ordered = readsOld ? after.isEmpty() : readsNew;
            const std::optional<QString> all = ordered && readsOld != readsNew
                ? forAllRows(part, readsOld ? u"old"_s : u"new"_s, rowsCondition)
                : std::nullopt;
            if (!all) {
                replaceable = false;
                break;
            }
            (readsOld ? before : after) << *all;
        }
        if (!replaceable)
            continue;
        result.triggers << m.captured(1);
        result.drop << u"DROP TRIGGER "_s % m.captured(1);
        result.before << before;
        result.after << after;
        result.restore << statement;
    }
    return result;
}

bool setSearchIndexAside(Database& database, BulkWrite write, const QString& rowsCondition,
    BulkIndexStatements* statements, QString* why)
{
    *statements = bulkIndexStatements(database.dialect().searchIndexStatements(), write, rowsCondition);
    QSqlQuery q(database.connection());
    for (qsizetype i = 0; i < statements->triggers.size(); ++i) {
        if (!database.run(q, u"select sql from sqlite_master where type = 'trigger' and name = :name"_s,
                {{u"name"_s, statements->triggers[i]}}, why))
            return false;
        if (!q.next() || q.value(0).toString() != statements->restore[i]) {
            *statements = {}; // not as the program makes it: left to fire per row
            return true;
        }
    }
    // Computed natively, the character pairs of the short-text index cost a fraction of the trigger's SQL.
    if (addCharacterPairsFunction(sqliteHandle(database.connection()))) {
        for (QStringList* list : {&statements->before, &statements->after}) {
            for (QString& s : *list)
                s = withCharacterPairsFunction(s, characterPairsFunction);
        }
    }
    return runStatements(database, statements->drop, why);
}

bool runStatements(Database& database, const QStringList& statements, QString* why)
{
    QSqlQuery q(database.connection());
    for (const QString& s : statements) {
        if (!database.run(q, s, {}, why))
            return false;
    }
    return true;
}
