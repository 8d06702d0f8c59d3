/*
 * Checks ranges built as start and length: overlap, union, the not-found value and membership.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Range.h"

using platform::Range;

TEST(Range, IntersectionAndUnion)
{
    // 2..6 and 4..13 share 4..6, hence length 3.
    EXPECT_EQ(Range(2, 5).intersection(Range(4, 10)), Range(4, 3));
    EXPECT_EQ(Range(0, 2).intersection(Range(5, 1)).length, 0);
    EXPECT_EQ(Range(2, 2).unionWith(Range(6, 1)), Range(2, 5));
    EXPECT_TRUE(Range::notFound().isNotFound());
    EXPECT_TRUE(Range(1, 3).contains(3));
    EXPECT_FALSE(Range(1, 3).contains(4));
}
