/*
 * Builds the SQL conditions that split an ordered list around one row whose order-key values are
 * known. The constructor binds each non-null value as :qb_kN. before and fromHereOn then join, for
 * each key i, equality on keys 0..i-1 (or is null for a null value) with a condition on key i,
 * placing NULL by nullsFirst. For example, with ascending keys a and b, non-null values, and nulls
 * last, before gives "a < :qb_k0" and "a = :qb_k0 and b < :qb_k1". fromHereOn gives the row
 * itself, then "a = :qb_k0 and b > :qb_k1", "a = :qb_k0 and b is null", "a > :qb_k0" and "a is
 * null".
 */
#include "grids/keyranges.h"

#include <QStringBuilder>

using namespace Qt::StringLiterals;

KeyRanges::KeyRanges(const QList<SortKey>& keys, const QVariantList& values, bool nullsFirstAscending)
    : m_keys(keys)
    , m_values(values)
    , m_nullsFirstAscending(nullsFirstAscending)
{
    // A null value gets no parameter, because every condition tests it with is null or is not
    // null.
    for (int i = 0; i < m_keys.size(); ++i) {
        if (!m_values[i].isNull())
            m_params.insert(u"qb_k"_s % QString::number(i), m_values[i]);
    }
}

QStringList KeyRanges::before() const
{
    QStringList parts;
    for (int i = 0; i < m_keys.size(); ++i) {
        const QString& k = m_keys[i].field;
        if (m_values[i].isNull()) {
            if (!nullsFirst(i))
                parts << withPrefix(i, k % u" is not null"_s);
            continue;
        }
        if (nullsFirst(i))
            parts << withPrefix(i, k % u" is null"_s);
        parts << withPrefix(i, k % (m_keys[i].descending ? u" > "_s : u" < "_s) % mark(i));
    }
    return parts;
}

QStringList KeyRanges::fromHereOn() const
{
    // With every key as prefix and no condition of its own, the first part matches the rows equal
    // on all keys, which is the row itself.
    QStringList parts {withPrefix(int(m_keys.size()), QString())};
    for (int i = int(m_keys.size()) - 1; i >= 0; --i) {
        const QString& k = m_keys[i].field;
        if (m_values[i].isNull()) {
            if (nullsFirst(i))
                parts << withPrefix(i, k % u" is not null"_s);
            continue;
        }
        parts << withPrefix(i, k % (m_keys[i].descending ? u" < "_s : u" > "_s) % mark(i));
        if (!nullsFirst(i))
            parts << withPrefix(i, k % u" is null"_s);
    }
    return parts;
}

QString KeyRanges::mark(int i) const
{
    return u":qb_k"_s % QString::number(i);
}

// The keys before i equal to the row's, and the condition on key i.
QString KeyRanges::withPrefix(int i, const QString& condition) const
{
    QStringList terms;
    for (int j = 0; j < i; ++j)
        terms << (m_values[j].isNull() ? QString(m_keys[j].field % u" is null"_s)
                                       : QString(m_keys[j].field % u" = "_s % mark(j)));
    if (!condition.isEmpty())
        terms << condition;
    return terms.join(u" and "_s);
}
