#pragma once

// Conditions that split a paged list around one row by the values of its order keys, so that an index
// on the keys can find and place rows without numbering the whole list.

#include "core/database.h"
#include "grids/sortkeys.h"

// The rows before the row, and the rows from it on, each as disjoint parts. Where NULL sorts differs
// between the engines, so it is given. The row's values are bound as :qb_k0, :qb_k1, ...
class KeyRanges
{
public:
    KeyRanges(const QList<SortKey>& keys, const QVariantList& values, bool nullsFirstAscending);

    const SqlParams& params() const { return m_params; }

    QStringList before() const;
    // In list order: the row itself, then the rows after it.
    QStringList fromHereOn() const;

private:
    bool nullsFirst(int i) const { return m_keys[i].descending != m_nullsFirstAscending; }
    QString mark(int i) const;
    QString withPrefix(int i, const QString& condition) const;

    QList<SortKey> m_keys;
    QVariantList m_values;
    bool m_nullsFirstAscending;
    SqlParams m_params;
};
