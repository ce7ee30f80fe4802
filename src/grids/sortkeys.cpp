/*
 * Reads and writes sort text, a comma-separated list of items of a field name with an optional asc
 * or desc. One shared pattern checks each item for both parsing and lastKeyDescending.
 */
#include "grids/sortkeys.h"

#include <QRegularExpression>
#include <QStringBuilder>

using namespace Qt::StringLiterals;

namespace
{

const QRegularExpression& sortItemPattern()
{
    // A name starts with a letter or underscore and goes on with letters, digits or underscores,
    // so qualified names and expressions do not match.
    static const QRegularExpression pattern(
        u"^([\\p{L}_][\\p{L}\\p{N}_]*)(?:\\s+(asc|desc))?$"_s, QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

int fieldIndex(const QStringList& fields, const QString& name)
{
    for (int i = 0; i < fields.size(); ++i) {
        // The first name matching without regard to letter case wins.
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QList<SortKey>> parseSortText(const QString& text, const QStringList* fields)
{
    QList<SortKey> keys;
    // Empty parts are skipped, so a trailing comma is accepted and empty text gives an empty list
    // rather than nothing.
    for (const QString& part : text.split(u',')) {
        const QString item = part.simplified();
        if (item.isEmpty())
            continue;
        const QRegularExpressionMatch m = sortItemPattern().match(item);
        // One item that does not match fails the whole text.
        if (!m.hasMatch())
            return std::nullopt;
        // Without a direction the key is ascending.
        const SortKey key {m.captured(1), m.captured(2).compare(u"desc"_s, Qt::CaseInsensitive) == 0};
        // Without a field list no name is checked.
        if (fields && fieldIndex(*fields, key.field) < 0)
            return std::nullopt;
        keys << key;
    }
    return keys;
}

QString sortText(const QList<SortKey>& keys)
{
    QStringList items;
    for (const SortKey& k : keys)
        items << k.field % (k.descending ? u" DESC"_s : u" ASC"_s);
    // Directions are written in capitals with no trailing comma.
    return items.join(u',');
}

bool lastKeyDescending(const QString& orderText)
{
    // Only the last item counts; when it is empty (a trailing comma) or does not match, the answer
    // is false.
    const QRegularExpressionMatch m = sortItemPattern().match(orderText.split(u',').last().simplified());
    return m.hasMatch() && m.captured(2).compare(u"desc"_s, Qt::CaseInsensitive) == 0;
}
