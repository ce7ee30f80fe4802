#include "grids/pagecache.h"

#include <gtest/gtest.h>

namespace
{

Rows pageOf(int value)
{
    return {{QVariant(value)}};
}

int firstValue(const Rows* rows)
{
    return rows ? rows->first().first().toInt() : -1;
}

} // namespace

// A page read again (the one on screen) outlives pages read since, however many a scroll brings in.
TEST(PageCache, DropsThePageUsedLongestAgoBeyondTheLimit)
{
    PageCache cache;
    cache.keep(0, pageOf(0), 2);
    cache.keep(1, pageOf(1), 2);
    ASSERT_NE(cache.find(0), nullptr);
    cache.keep(2, pageOf(2), 2);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_EQ(cache.find(1), nullptr);
    EXPECT_EQ(firstValue(cache.find(0)), 0);
    EXPECT_EQ(firstValue(cache.find(2)), 2);

    // Without a sensible limit the page just read is still kept.
    EXPECT_EQ(firstValue(cache.keep(3, pageOf(3), 0)), 3);
    EXPECT_EQ(cache.size(), 1);
}
