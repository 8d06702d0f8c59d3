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

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>

// A prolongation keeps a reservation in force past the reservation's end, and
// does nothing without one: freed room at the top of the heap stays in it
// until the prolongation ends, then goes back with the next free at the top.
TEST(HeapReservation, ProlongedPastItsEndOnlyWhileOneIsHeld)
{
    {
        const HeapReservation::Prolonged none;
        EXPECT_FALSE(none.isActive());
        EXPECT_FALSE(HeapReservation::isHeld());
    }
    std::optional<HeapReservation> reservation(std::in_place, qint64(64) << 20);
    const bool active = reservation->isActive();
    EXPECT_EQ(HeapReservation::isHeld(), active);
    std::vector<std::unique_ptr<char[]>> blocks;
    {
        const HeapReservation::Prolonged prolonged;
        EXPECT_EQ(prolonged.isActive(), active);
        reservation.reset();
        EXPECT_EQ(HeapReservation::isHeld(), active);
        EXPECT_FALSE(HeapReservation(qint64(64) << 20).isActive()); // nested inside what is in force, or none at all
        for (int i = 0; i < 4096; ++i) {
            blocks.emplace_back(new char[8192]);
            std::memset(blocks.back().get(), i & 0x7f, 8192);
        }
#if defined(__linux__) && defined(__GLIBC__)
        const size_t grown = mallinfo2().arena;
        blocks.clear();
        if (active) // the allocator's settings are those of a reservation only where one works (not under sanitizers)
            EXPECT_GE(mallinfo2().arena + (size_t(4) << 20), grown) << "the freed room stayed in the heap";
#endif
    }
    EXPECT_FALSE(HeapReservation::isHeld());
#if defined(__linux__) && defined(__GLIBC__)
    if (active) { // once it ended, the room freed at the top goes back
        for (int i = 0; i < 4096; ++i)
            blocks.emplace_back(new char[8192]);
        const size_t grown = mallinfo2().arena;
        blocks.clear();
        EXPECT_LE(mallinfo2().arena + (size_t(16) << 20), grown);
    }
#endif
    EXPECT_EQ(HeapReservation(qint64(64) << 20).isActive(), active);
}
