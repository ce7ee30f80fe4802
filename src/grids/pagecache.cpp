/*
 * Each kept page carries a stamp from a counter that grows on every find and keep. keep evicts
 * pages by scanning for the smallest stamp.
 */
#include "grids/pagecache.h"

#include <algorithm>

const Rows* PageCache::find(int page)
{
    const auto it = m_pages.find(page);
    if (it == m_pages.end())
        return nullptr;
    it->used = ++m_useClock;
    return &it->rows;
}

const Rows* PageCache::peek(int page) const
{
    const auto it = m_pages.constFind(page);
    return it == m_pages.cend() ? nullptr : &it->rows;
}

const Rows* PageCache::keep(int page, Rows rows, int limit)
{
    // A limit of 0 or less still keeps one page. Adding a page that is already kept replaces it
    // but can still evict another page first.
    while (m_pages.size() >= std::max(1, limit)) {
        auto oldest = m_pages.begin();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (it->used < oldest->used)
                oldest = it;
        }
        m_pages.erase(oldest);
    }
    return &m_pages.insert(page, Page {std::move(rows), ++m_useClock})->rows;
}
