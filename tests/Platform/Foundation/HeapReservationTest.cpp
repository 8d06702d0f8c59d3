#include <gtest/gtest.h>

#include "Platform/Foundation/HeapReservation.h"

#include <cstring>
#include <memory>
#include <vector>

using platform::HeapReservation;

// Reserving only changes where blocks come from: what is made while one is
// held, and after, holds what was written to it. Only the outermost of nested
// reservations works the allocator, and small ones do nothing.
TEST(HeapReservation, NestsAndLeavesAllocationsIntact)
{
    EXPECT_FALSE(HeapReservation(HeapReservation::MinimumBytes - 1).isActive());
    std::vector<std::unique_ptr<char[]>> blocks;
    {
        HeapReservation outer(qint64(64) << 20);
        HeapReservation inner(qint64(64) << 20);
        EXPECT_FALSE(inner.isActive());
        for (int i = 0; i < 20000; ++i) {
            blocks.emplace_back(new char[size_t(16 + i % 500)]);
            std::memset(blocks.back().get(), i & 0x7f, size_t(16 + i % 500));
        }
        blocks.erase(blocks.begin(), blocks.begin() + 10000);
    }
    HeapReservation again(qint64(64) << 20);
    for (int i = 0; i < 10000; ++i)
        blocks.emplace_back(new char[64]);
    for (size_t i = 0; i < 10000; ++i) {
        const int made = int(i) + 10000;
        EXPECT_EQ(blocks[i][size_t(15 + made % 500)], char(made & 0x7f));
    }
}
