#include "schema/searchsql.h"

#include "schema/dialect.h"
#include "schema/tables.h"

#include <QStringBuilder>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

QString likeCondition(const QString& expr, const QString& name)
{
    return expr % u" like :"_s % name % u" escape '\\'"_s;
}

// A search text as the engines can take it: a NUL (never meant, and refused by both) is dropped.
QString searchableText(const QString& typed)
{
    QString text = typed;
    text.remove(QChar(0));
    return text;
}

namespace
{

// Characters as the operator counts them: a character outside the basic plane is one.
qsizetype characterCount(const QString& text)
{
    return text.toUcs4().size();
}

// The text with each letter in lower and in upper case, every combination (a search of one or two
// characters has at most four); a text without letters of two cases gives itself.
QStringList caseVariants(const QString& text)
{
    QStringList variants {QString()};
    for (const char32_t c : text.toUcs4()) {
        const QString lower = QString::fromUcs4(&c, 1).toLower();
        const QString upper = QString::fromUcs4(&c, 1).toUpper();
        const bool twoCases = lower != upper && c > 0x7F; // ASCII letters: LIKE already ignores case
        QStringList next;
        for (const QString& v : std::as_const(variants)) {
            next << v + (twoCases ? lower : QString::fromUcs4(&c, 1));
            if (twoCases)
                next << v + upper;
        }
        variants = next;
        if (variants.size() > 16) // a long text: LIKE as it stands (not reached: long texts use the index)
            return {text};
    }
    return variants;
}

// Whether LIKE (which ignores the case of ASCII letters only) and the full-text indexes (which fold the
// case of every letter) agree on the text: its letters beyond ASCII have no case.
bool foldsLikeAscii(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c > 0x7F && (one.toLower() != one || one.toUpper() != one))
            return false;
    }
    return true;
}

// Whether the short-text index holds the character: it keeps letters, digits and characters it does
// not know (those of later Unicode versions); punctuation, symbols and spaces only separate.
bool shortIndexCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

// A text of one or two characters that the short-text index answers exactly.
bool shortIndexText(const QString& text)
{
    const QList<uint> characters = text.toUcs4();
    if (characters.isEmpty() || characters.size() > 2 || !foldsLikeAscii(text))
        return false;
    return std::all_of(characters.cbegin(), characters.cend(), [](uint c) { return shortIndexCharacter(c); });
}

const SearchColumn* findSearchColumn(const QString& field)
{
    for (const SearchColumn& c : clientSearchColumns()) {
        if (c.field.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// The serial number's prefix search has an index of its own on SQLite (the server's trigram index
// serves prefixes already).
constexpr QStringView serialNumberIndex = u"CREATE INDEX ix_client_jscode ON t_client (F_JScode)";

// Whether an index of t_client starts with the field, so that a prefix LIKE reads a range of it.
bool prefixIndexed(const QString& field)
{
    if (field.compare(u"F_JScode"_s, Qt::CaseInsensitive) == 0)
        return true;
    for (const IndexDef& i : schemaIndexes()) {
        if (i.table.compare(u"t_client"_s, Qt::CaseInsensitive) == 0
            && i.columns.split(u',').first().trimmed().compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// LIKE over the field (an expression), each case variant of the text in its own pattern.
QString likeConditions(
    const QString& expr, const QString& text, bool prefix, const QString& name, QVariantMap& params)
{
    // LIKE ignores letter case of ASCII letters only; other letters are matched in each case (a short
    // text has few variants), as the trigram index does for longer texts.
    const QStringList variants = caseVariants(text);
    QStringList conditions;
    for (int i = 0; i < variants.size(); ++i) {
        const QString key = i == 0 ? name : name % u'_' % QString::number(i);
        const QString pattern = escapeLike(variants[i]);
        params.insert(key, prefix ? QString(pattern % u'%') : QString(u'%' % pattern % u'%'));
        conditions << likeCondition(expr, key);
    }
    return conditions.size() == 1 ? conditions.first() : u'(' % conditions.join(u" or "_s) % u')';
}

// The text as its overlapping pairs of characters, separated by spaces ("欧阳娜" gives "欧阳 阳娜 娜"),
// so that the short-text index holds every character and every pair as the start of a word. json_each
// over an array of as many elements as the text has characters numbers its positions.
QString characterPairs(const QString& expr)
{
    return u"(select group_concat(substr("_s % expr
        % u", key + 1, 2), ' ') from json_each('[' || "
          u"rtrim(replace(hex(zeroblob(length("_s
        % expr % u"))), '00', '0,'), ',') || ']'))"_s;
}

// The contains-searched fields; those of the short-text index only when shortTexts is set.
QStringList searchFields(bool shortTexts)
{
    QStringList fields;
    for (const SearchColumn& c : clientSearchColumns()) {
        if (c.contains && (c.shortTexts || !shortTexts))
            fields << c.field.toString();
    }
    return fields;
}

QString joined(const QStringList& fields, const QString& prefix)
{
    QStringList v;
    for (const QString& f : fields)
        v << prefix % f;
    return v.join(u", "_s);
}

// The triggers that keep a full-text table over t_client in step with it: values(row) lists the
// indexed values of the row named by row ("new." or "old."). Only a change of a searched text touches
// the index: an update of other fields (the renumbering of every customer's code) does not rewrite it.
QStringList contentTriggers(
    const QString& table, const QString& cols, const std::function<QString(const QString& row)>& values)
{
    const QString insertNew = u"INSERT INTO "_s % table % u"(rowid, "_s % cols % u") VALUES (new.F_ID, "_s
        % values(u"new."_s) % u"); "_s;
    const QString deleteOld = u"INSERT INTO "_s % table % u"("_s % table % u", rowid, "_s % cols
        % u") VALUES ('delete', old.F_ID, "_s % values(u"old."_s) % u"); "_s;
    return {
        u"CREATE TRIGGER "_s % table % u"_ai AFTER INSERT ON t_client BEGIN "_s % insertNew % u"END"_s,
        u"CREATE TRIGGER "_s % table % u"_ad AFTER DELETE ON t_client BEGIN "_s % deleteOld % u"END"_s,
        u"CREATE TRIGGER "_s % table % u"_au AFTER UPDATE OF "_s % cols % u" ON t_client BEGIN "_s % deleteOld
            % insertNew % u"END"_s,
    };
}

// A trigram full-text table over the contains-searched fields, kept up to date by triggers.
QStringList trigramIndexStatements()
{
    const QStringList fields = searchFields(false);
    const QString cols = fields.join(u", "_s);
    return QStringList {u"CREATE VIRTUAL TABLE client_fts USING fts5("_s % cols
               % u", content='t_client', content_rowid='F_ID', tokenize='trigram')"_s}
    + contentTriggers(u"client_fts"_s, cols, [&](const QString& row) { return joined(fields, row); });
}

QString pairsOf(const QStringList& fields, const QString& prefix)
{
    QStringList v;
    for (const QString& f : fields)
        v << characterPairs(prefix % f);
    return v.join(u", "_s);
}

// Texts of one or two characters: a word index over the character pairs of the fields that hold
// words (see characterPairs). It keeps no copy of the texts and no positions, only which field of
// which customer holds a pair; letter case is folded, accents are kept, as LIKE does.
QStringList shortIndexStatements()
{
    const QStringList fields = searchFields(true);
    const QString cols = fields.join(u", "_s);
    return QStringList {serialNumberIndex.toString(),
               u"CREATE VIRTUAL TABLE client_short USING fts5("_s % cols
                   % u", content='', detail=column, prefix='1', "
                     u"tokenize=\"unicode61 remove_diacritics 0 categories 'L* N* Co Cn'\")"_s}
    + contentTriggers(u"client_short"_s, cols, [&](const QString& row) { return pairsOf(fields, row); });
}

QString shortIndexFill(const QString& where)
{
    const QStringList fields = searchFields(true);
    return u"INSERT INTO client_short(rowid, "_s % fields.join(u", "_s) % u") SELECT F_ID, "_s
        % pairsOf(fields, QString()) % u" FROM t_client"_s % where;
}

// A search answered by a full-text table (its query bound under name).
SearchPlan indexPlan(
    const QString& table, const QString& field, const QString& text, const QString& name, QVariantMap& params)
{
    const QString matches
        = u"(select rowid from "_s % table % u" where "_s % table % u" match :"_s % name % u')';
    SearchPlan plan;
    plan.condition = u"F_ID in "_s % matches;
    plan.hitCount = u"select count(*) from (select 1 from "_s % table % u" where "_s % table % u" match :"_s
        % name % u" limit "_s % QString::number(SearchPlan::ManyHits) % u')';
    plan.memberCondition = u"+F_ID in "_s % matches;
    if (foldsLikeAscii(text))
        plan.rowCondition = likeConditions(field, text, false, name % u"_row"_s, params);
    return plan;
}

} // namespace

QStringList sqliteSearchIndexStatements()
{
    return trigramIndexStatements() + shortIndexStatements();
}

QStringList sqliteSearchIndexUpgradeStatements()
{
    // What is there already under these names is made again, so that it has this definition.
    QStringList statements;
    for (const QString& trigger : {u"client_short_ai"_s, u"client_short_ad"_s, u"client_short_au"_s})
        statements << u"DROP TRIGGER IF EXISTS "_s % trigger;
    statements << u"DROP TABLE IF EXISTS client_short"_s << u"DROP INDEX IF EXISTS ix_client_jscode"_s;
    return statements + shortIndexStatements() << shortIndexFill(QString());
}

QStringList sqliteSearchIndexInsertTriggers()
{
    return {u"client_fts_ai"_s, u"client_short_ai"_s};
}

QStringList sqliteSearchIndexFillStatements()
{
    const QString cols = searchFields(false).join(u", "_s);
    return {u"INSERT INTO client_fts(rowid, "_s % cols % u") SELECT F_ID, "_s % cols
            % u" FROM t_client WHERE F_ID > :fromId"_s,
        shortIndexFill(u" WHERE F_ID > :fromId"_s)};
}

QString withCharacterPairsFunction(const QString& statement, QStringView function)
{
    QString result = statement;
    for (const QString& field : searchFields(true)) {
        for (const QString& row : {u"new."_s, u"old."_s})
            result.replace(characterPairs(row % field), function % u'(' % row % field % u')');
    }
    return result;
}

SearchPlan sqliteSearchPlan(
    const QString& field, const QString& typed, bool prefix, const QString& name, QVariantMap& params)
{
    const QString text = searchableText(typed);
    const SearchColumn* column = prefix ? nullptr : findSearchColumn(field);
    // The trigram index answers only texts of three characters or more (characters, not UTF-16
    // units: "张𬍤" is two); the short-text index those of one or two.
    if (column && column->contains && characterCount(text) >= 3) {
        QString phrase = text;
        phrase.replace(u'"', u"\"\""_s);
        params.insert(name, QString(field % u" : \""_s % phrase % u'"'));
        return indexPlan(u"client_fts"_s, field, text, name, params);
    }
    if (column && column->shortTexts && shortIndexText(text)) {
        // One character: every pair starting with it (and a last character); two: that pair.
        params.insert(
            name, QString(field % u" : \""_s % text % (characterCount(text) == 1 ? u"\"*"_s : u"\""_s)));
        return indexPlan(u"client_short"_s, field, text, name, params);
    }
    SearchPlan plan;
    plan.condition = likeConditions(field, text, prefix, name, params);
    if (prefix && !text.isEmpty() && prefixIndexed(field)) {
        plan.manyHits = SearchPlan::ManyPrefixHits;
        plan.hitCount = u"select count(*) from (select 1 from t_client where "_s % plan.condition
            % u" limit "_s % QString::number(plan.manyHits) % u')';
        plan.memberCondition = u"+F_ID in (select F_ID from t_client where "_s % plan.condition % u')';
        // The unary plus keeps the engine from reading the field's index instead of the list's.
        plan.rowCondition = likeConditions(u'+' % field, text, prefix, name, params);
    }
    return plan;
}
