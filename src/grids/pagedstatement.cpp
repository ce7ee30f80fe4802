/*
 * Writes the SQL text for a paged list around its body, a select that is always wrapped as the
 * subquery q. splitOwnOrder separates a statement's own top-level ORDER BY. orderClause picks the
 * user's sort over that own order and adds F_ID as a tie-break. uniqueKeys gives the order keys up
 * to and including F_ID, which KeyRanges and the backward and range statements sort by. The limit,
 * offset, from and key values appear as named parameters (qb_limit, qb_offset, qb_from, qb_kN) for
 * the runners in pagedqueries to bind.
 */
#include "grids/pagedstatement.h"

#include <QRegularExpression>
#include <QStringBuilder>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace
{

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Whether the word ORDER followed by BY starts at i, outside any longer name.
bool orderByAt(const QString& text, qsizetype i, qsizetype* byEnd)
{
    const qsizetype n = text.size();
    // ORDER must not be preceded or followed by a name character, must have at least one space
    // before BY, and BY must end the word. For example, "reorder by" and "orderby" both fail.
    // byEnd is written only on a match.
    if ((i > 0 && isIdentifierChar(text[i - 1]))
        || QStringView(text).mid(i, 5).compare(u"order"_s, Qt::CaseInsensitive) != 0
        || (i + 5 < n && isIdentifierChar(text[i + 5])))
        return false;
    qsizetype j = i + 5;
    while (j < n && text[j].isSpace())
        ++j;
    if (j == i + 5 || QStringView(text).mid(j, 2).compare(u"by"_s, Qt::CaseInsensitive) != 0
        || (j + 2 < n && isIdentifierChar(text[j + 2])))
        return false;
    *byEnd = j + 2;
    return true;
}

// The keys that place every row, written in the order given or in the opposite one.
QString keyOrder(const QList<SortKey>& keys, bool backwards)
{
    QList<SortKey> order = keys;
    if (backwards) {
        // Reversing the direction of every key reads the list from its end.
        for (SortKey& k : order)
            k.descending = !k.descending;
    }
    return sortText(order);
}

QStringList keyFieldsOf(const QList<SortKey>& keys)
{
    QStringList fields;
    for (const SortKey& k : keys)
        fields << k.field;
    return fields;
}

// How many fields are named F_ID; a join may give it twice, and naming it would then be ambiguous.
qsizetype idCount(const QStringList& fields)
{
    return std::count_if(fields.cbegin(), fields.cend(),
        [](const QString& f) { return f.compare(u"F_ID"_s, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::pair<QString, QString> splitOwnOrder(const QString& statement)
{
    // Trailing semicolons are stripped so that they do not end up in the order part.
    QString text = statement.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    qsizetype orderAt = -1;
    qsizetype byEnd = -1;
    int depth = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            for (++i; i < n && text[i] != c; ++i) { }
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype end = text.indexOf(u"*/"_s, i + 2);
            i = end < 0 ? n : end + 1;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && (c == u'o' || c == u'O') && orderByAt(text, i, &byEnd)) {
            orderAt = i;
        }
    }
    if (orderAt < 0)
        return {text, QString()};
    return {text.left(orderAt).trimmed(), text.mid(byEnd).trimmed()};
}

QString PagedStatement::orderClause() const
{
    // The user's sort replaces the statement's own order. The tie-break takes the direction of the
    // last key.
    QString clause = sort.isEmpty() ? ownOrder : sortText(sort);
    bool lastDescending = false;
    if (!sort.isEmpty())
        lastDescending = sort.last().descending;
    else if (!ownOrder.isEmpty())
        lastDescending = lastKeyDescending(ownOrder);
    static const QRegularExpression mentionsId(u"\\bf_id\\b"_s, QRegularExpression::CaseInsensitiveOption);
    // F_ID is added only when exactly one field has that name and the clause does not already name
    // f_id as a whole word. It is written with the field's own spelling from fields.
    if (idCount(fields) == 1 && !mentionsId.match(clause).hasMatch()) {
        const QString tie = fields[fieldIndex(fields, u"F_ID"_s)] % (lastDescending ? u" DESC"_s : u" ASC"_s);
        clause = clause.isEmpty() ? tie : clause % u',' % tie;
    }
    return clause;
}

std::optional<QList<SortKey>> PagedStatement::uniqueKeys() const
{
    // No unique keys when F_ID is missing or appears twice, or when the own order cannot be parsed
    // against the fields.
    if (idCount(fields) != 1)
        return std::nullopt;
    std::optional<QList<SortKey>> keys = sort;
    if (sort.isEmpty() && !ownOrder.isEmpty())
        keys = parseSortText(ownOrder, &fields);
    if (!keys)
        return std::nullopt;
    // Keys after F_ID are dropped, since rows are taken as placed once F_ID is reached. Without
    // F_ID in the order it is appended, in the last key's direction, or ascending when there are
    // no keys.
    for (qsizetype i = 0; i < keys->size(); ++i) {
        if ((*keys)[i].field.compare(u"F_ID"_s, Qt::CaseInsensitive) == 0) {
            keys->resize(i + 1);
            return keys;
        }
    }
    keys->append(
        SortKey {fields[fieldIndex(fields, u"F_ID"_s)], !keys->isEmpty() && keys->last().descending});
    return keys;
}

QString PagedStatement::fieldsStatement() const
{
    // The filter matches no row, so only the column names and types come back.
    return u"select * from ("_s % body % u") q where 1=0"_s;
}

// Uses the same order clause as the row numbers, so OFFSET paging and rowNumberStatement agree on
// positions.
QString PagedStatement::pageStatement() const
{
    const QString order = orderClause();
    return body % (order.isEmpty() ? QString() : u" order by "_s % order)
        % u" limit :qb_limit offset :qb_offset"_s;
}

QString PagedStatement::countStatement() const
{
    return u"select count(*) from ("_s % body % u") q"_s;
}

QString PagedStatement::totalsStatement(const QStringList& sumFields) const
{
    // The count comes first and the sums follow in the given order, matching the columns that
    // readTotals reads.
    QString parts = u"count(*)"_s;
    for (const QString& f : sumFields)
        parts += u", sum("_s % f % u')';
    return u"select "_s % parts % u" from ("_s % body % u") q"_s;
}

QString PagedStatement::sumStatement(const QStringList& sumFields) const
{
    QStringList parts;
    for (const QString& f : sumFields)
        parts << u"sum("_s % f % u')';
    return u"select "_s % parts.join(u", "_s) % u" from ("_s % body % u") q"_s;
}

QString PagedStatement::rowNumberStatement(const QString& condition) const
{
    const QString order = orderClause();
    // Numbers every row in list order with the condition as a yes/no column, and gives the number
    // of the first hit after :qb_from.
    return u"select qb_rn from (select ("_s % condition % u") as qb_hit, row_number() over ("_s
        % (order.isEmpty() ? QString() : QString(u"order by "_s % order)) % u") as qb_rn from ("_s % body
        % u") q) w where qb_hit and qb_rn > :qb_from order by qb_rn limit 1"_s;
}

QString PagedStatement::firstMatchStatement(
    const QStringList& keyFields, const QString& condition, const QString& range) const
{
    // The key fields of the first row in list order that meets the condition, optionally within
    // one range.
    return u"select "_s % keyFields.join(u", "_s) % u" from ("_s % body % u") q where ("_s % condition % u')'
        % (range.isEmpty() ? QString() : u" and "_s % range) % u" order by "_s % orderClause()
        % u" limit 1"_s;
}

QString PagedStatement::rangeCountStatement(const QStringList& ranges) const
{
    // Adds one count per range in a single select. For disjoint ranges such as those from
    // KeyRanges, this is the number of rows in their union.
    QStringList counts;
    for (const QString& range : ranges)
        counts << u"(select count(*) from ("_s % body % u") q where "_s % range % u')';
    return u"select "_s % counts.join(u" + "_s);
}

// Reversing every key of an order that places every row reverses the list exactly: both engines sort
// NULL as one value below (SQLite) or above (PostgreSQL) all others in either direction.
QString PagedStatement::rangePageStatement(const QString& range, bool backwards) const
{
    return u"select * from ("_s % body % u") q where "_s % range % u" order by "_s
        % keyOrder(uniqueKeys().value_or(QList<SortKey>()), backwards) % u" limit :qb_limit"_s;
}

QString PagedStatement::keysAtStatement(bool backwards) const
{
    const QList<SortKey> keys = uniqueKeys().value_or(QList<SortKey>());
    // Reads only the key fields of the one row at the offset, counted from the start or,
    // backwards, from the end.
    return u"select "_s % keyFieldsOf(keys).join(u", "_s) % u" from ("_s % body % u") q order by "_s
        % keyOrder(keys, backwards) % u" limit 1 offset :qb_offset"_s;
}

QString PagedStatement::backwardPageStatement() const
{
    // The list in reversed key order, so an offset here counts rows from the end.
    return u"select * from ("_s % body % u") q order by "_s
        % keyOrder(uniqueKeys().value_or(QList<SortKey>()), true) % u" limit :qb_limit offset :qb_offset"_s;
}
