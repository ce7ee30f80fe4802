#pragma once

// The pages of rows a paged list keeps in memory: beyond a limit, the page used longest ago goes.

#include <QHash>
#include <QList>
#include <QVariant>

using Rows = QList<QVariantList>;

class PageCache
{
public:
    // The rows of a page, marked as just used; null when the page is not in memory.
    const Rows* find(int page);
    // The rows of a page without marking it used.
    const Rows* peek(int page) const;
    // Keeps the rows of a page, first dropping the least recently used pages while limit (at least
    // one) or more are kept.
    const Rows* keep(int page, Rows rows, int limit);
    int size() const { return int(m_pages.size()); }

private:
    struct Page {
        Rows rows;
        quint64 used = 0;
    };
    QHash<int, Page> m_pages;
    quint64 m_useClock = 0;
};
