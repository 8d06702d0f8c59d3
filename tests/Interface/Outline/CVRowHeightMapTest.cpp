#include "Interface/Outline/CVRowHeightMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace {

// The map keeps only its trees: every answer is checked against plain arrays
// through a run of point updates, at sizes around the trees' powers of two and
// with heights whose sums pass floats' whole numbers.
void expectMatches(const CVRowHeightMap &map, const std::vector<double> &heights, const std::vector<std::int64_t> &counts)
{
    const int n = int(heights.size());
    ASSERT_EQ(map.size(), n);
    double y = 0;
    std::int64_t shown = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(map.heightAt(i), heights[size_t(i)]) << i;
        EXPECT_EQ(map.countAt(i), counts[size_t(i)]) << i;
        EXPECT_EQ(map.heightBefore(i), y) << i;
        EXPECT_EQ(map.countBefore(i), shown) << i;
        if (heights[size_t(i)] > 0)
            EXPECT_EQ(map.indexEndingAfter(y), i) << i;
        if (counts[size_t(i)] > 0)
            EXPECT_EQ(map.indexHoldingCount(shown), i) << i;
        y += heights[size_t(i)];
        shown += counts[size_t(i)];
    }
    EXPECT_EQ(map.totalHeight(), y);
    EXPECT_EQ(map.totalCount(), shown);
    EXPECT_EQ(map.indexEndingAfter(y), n);
    EXPECT_EQ(map.indexHoldingCount(shown), n);
}

// Children of everyday heights and shown rows, `n` of them.
void fillChildren(std::vector<double> &heights, std::vector<std::int64_t> &counts, int n, std::mt19937 &random)
{
    heights.assign(static_cast<size_t>(n), 0);
    counts.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        heights[size_t(i)] = double(random() % 40);
        counts[size_t(i)] = 1 + std::int64_t(random() % 5);
    }
}

// `n` children assigned to `map`, then as many of them changed one at a
// time to tall rows and large counts, the arrays kept alike.
void fillAndUpdateByPoints(CVRowHeightMap &map, std::vector<double> &heights, std::vector<std::int64_t> &counts, int n,
                           std::mt19937 &random)
{
    fillChildren(heights, counts, n, random);
    map.assign(heights, counts);
    for (int step = 0; step < n; ++step) {
        const int i = int(random() % unsigned(n));
        heights[size_t(i)] = double(20'000'000 + random() % 1000);
        counts[size_t(i)] = std::int64_t(random() % 900'000);
        map.setHeight(i, heights[size_t(i)]);
        map.setCount(i, counts[size_t(i)]);
    }
}

TEST(CVRowHeightMapTest, AnswersAsPlainArraysThroughPointUpdates)
{
    std::mt19937 random(7);
    for (int n : {0, 1, 2, 3, 4, 7, 8, 9, 16, 33, 1000}) {
        SCOPED_TRACE(n);
        std::vector<double> heights;
        std::vector<std::int64_t> counts;
        fillChildren(heights, counts, n, random);
        CVRowHeightMap map;
        map.assign(heights, counts);
        expectMatches(map, heights, counts);
        for (int step = 0; step < 3 * n; ++step) {
            const int i = int(random() % unsigned(n));
            // A collapsed branch of a large outline: past 2^24 points.
            const double height = step % 5 == 0 ? double(20'000'000 + random() % 1000) : double(random() % 40);
            const std::int64_t count = step % 7 == 0 ? 1 : std::int64_t(random() % 900'000);
            EXPECT_EQ(map.setHeight(i, height), height != heights[size_t(i)]);
            EXPECT_EQ(map.setCount(i, count), count != counts[size_t(i)]);
            heights[size_t(i)] = height;
            counts[size_t(i)] = count;
        }
        expectMatches(map, heights, counts);
        EXPECT_FALSE(n > 0 && map.setHeight(0, heights[0]));

        // Built again from the children as asked for: at the same size (the
        // trees' room is kept, every node made anew) and at another.
        for (int size : {n, n / 2 + 1}) {
            fillChildren(heights, counts, size, random);
            map.assign(size, [&](int i) { return heights[size_t(i)]; }, [&](int i) { return counts[size_t(i)]; });
            expectMatches(map, heights, counts);
        }
    }
}

// Children added anywhere (first, last, runs, apart, into an empty map) keep
// the others' values, updated by points before, and answer as the merged arrays.
TEST(CVRowHeightMapTest, ChildrenAddedKeepTheOthersValues)
{
    std::mt19937 random(11);
    struct Case {
        int size;
        std::vector<int> places; // where the added ones are once added
    };
    const std::vector<Case> cases = {{0, {0}},        {0, {0, 1, 2}},   {1, {0}},          {1, {1}},
                                     {7, {3}},        {8, {8}},         {8, {0, 9}},       {9, {2, 3, 4, 10}},
                                     {16, {0, 5, 16}}, {1000, {500}},   {1000, {0, 1, 999, 1002}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<double> heights;
        std::vector<std::int64_t> counts;
        CVRowHeightMap map;
        fillAndUpdateByPoints(map, heights, counts, c.size, random);
        std::vector<double> addedHeights;
        std::vector<std::int64_t> addedCounts;
        for (int place : c.places) {
            addedHeights.push_back(double(random() % 40));
            addedCounts.push_back(1 + std::int64_t(random() % 5));
            heights.insert(heights.begin() + place, addedHeights.back());
            counts.insert(counts.begin() + place, addedCounts.back());
        }
        map.insert(c.places, addedHeights, addedCounts);
        expectMatches(map, heights, counts);
    }
}

// Children removed anywhere (first, last, runs, apart, all) keep the others'
// values, updated by points before; a row then added back, as an undone
// removal does, goes into the room kept.
TEST(CVRowHeightMapTest, ChildrenRemovedKeepTheOthersValues)
{
    std::mt19937 random(17);
    struct Case {
        int size;
        std::vector<size_t> gone; // their places before
    };
    const std::vector<Case> cases = {{1, {0}},       {2, {1}},           {8, {0}},          {8, {7}},
                                     {9, {8}},       {9, {2, 3, 4}},     {16, {0, 5, 15}},  {17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
                                     {1000, {999}},  {1000, {500}},      {1000, {0, 1, 511, 512, 998}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<double> heights;
        std::vector<std::int64_t> counts;
        CVRowHeightMap map;
        fillAndUpdateByPoints(map, heights, counts, c.size, random);
        for (size_t n = c.gone.size(); n-- > 0;) {
            heights.erase(heights.begin() + std::ptrdiff_t(c.gone[n]));
            counts.erase(counts.begin() + std::ptrdiff_t(c.gone[n]));
        }
        map.remove(c.gone);
        expectMatches(map, heights, counts);
        const int place = int(c.gone.front());
        heights.insert(heights.begin() + place, 23);
        counts.insert(counts.begin() + place, 2);
        map.insert({place}, {23}, {2});
        expectMatches(map, heights, counts);
    }
}

// Rows added one at a time, as Return does, mostly at the end: the map keeps
// room ahead and remakes only the nodes from the first place on, so each
// answer is checked after every addition, with point updates between them,
// and once the map is built anew in the room it had.
TEST(CVRowHeightMapTest, RowsAddedOneAtATimeAnswerAsTheMergedArrays)
{
    std::mt19937 random(13);
    for (int n : {0, 1, 63, 64, 100, 511}) {
        SCOPED_TRACE(n);
        std::vector<double> heights;
        std::vector<std::int64_t> counts;
        fillChildren(heights, counts, n, random);
        CVRowHeightMap map;
        map.assign(heights, counts);
        for (int step = 0; step < 150; ++step) {
            const int size = int(heights.size());
            std::vector<int> places;
            switch (step % 5) {
            case 0: places = {size}; break;
            case 1: places = {size, size + 1}; break;
            case 2: places = {int(random() % unsigned(size + 1))}; break;
            case 3: places = {0}; break;
            default: places = {int(random() % unsigned(size + 1)), size + 1}; break;
            }
            std::vector<double> addedHeights;
            std::vector<std::int64_t> addedCounts;
            for (int place : places) {
                addedHeights.push_back(step % 7 == 0 ? double(20'000'000 + random() % 1000) : double(random() % 40));
                addedCounts.push_back(std::int64_t(random() % 900'000));
                heights.insert(heights.begin() + place, addedHeights.back());
                counts.insert(counts.begin() + place, addedCounts.back());
            }
            map.insert(places, addedHeights, addedCounts);
            const int i = int(random() % unsigned(heights.size()));
            heights[size_t(i)] = double(random() % 40);
            counts[size_t(i)] = 1 + std::int64_t(random() % 5);
            map.setHeight(i, heights[size_t(i)]);
            map.setCount(i, counts[size_t(i)]);
            expectMatches(map, heights, counts);
            if (HasFailure())
                return;
        }
        const int size = int(heights.size());
        map.assign(size, [&](int i) { return heights[size_t(size - 1 - i)]; }, [&](int i) { return counts[size_t(size - 1 - i)]; });
        std::reverse(heights.begin(), heights.end());
        std::reverse(counts.begin(), counts.end());
        expectMatches(map, heights, counts);
    }
}

// An undone Return sums the map again one row shorter in the room it has;
// the next rows added land in that room. Shorter by more than a quarter, the
// map is made again in a block of its size.
TEST(CVRowHeightMapTest, MapSummedAgainShorterTakesRowsAddedAfter)
{
    std::mt19937 random(29);
    for (int n : {64, 100, 1000}) {
        for (int removed : {1, n / 3}) {
            SCOPED_TRACE(testing::Message() << n << " less " << removed);
            std::vector<double> heights;
            std::vector<std::int64_t> counts;
            fillChildren(heights, counts, n, random);
            CVRowHeightMap map;
            map.assign(heights, counts);
            for (int cycle = 0; cycle < 3; ++cycle) {
                const int size = int(heights.size());
                const std::vector<int> places = {size};
                const std::vector<double> addedHeights = {double(random() % 40)};
                const std::vector<std::int64_t> addedCounts = {1};
                heights.push_back(addedHeights[0]);
                counts.push_back(addedCounts[0]);
                map.insert(places, addedHeights, addedCounts);
                expectMatches(map, heights, counts);
                heights.resize(heights.size() - size_t(removed));
                counts.resize(counts.size() - size_t(removed));
                map.assign(heights, counts);
                expectMatches(map, heights, counts);
                if (HasFailure())
                    return;
            }
        }
    }
}

} // namespace
