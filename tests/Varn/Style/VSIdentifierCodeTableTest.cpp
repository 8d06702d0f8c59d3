/*
 * Tests a table from 64-bit codes to object pointers. The first test applies the same random
 * operations to the table and to a std::map and compares them, at intervals and at the end. The
 * second reserves room for many rows, fills them through slot references, then removes half and
 * checks that the rest can still be found.
 */
#include "Varn/Style/VSIdentifierCodeTable.h"

#include "Varn/Style/VSIdentifierRegistry.h"

#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The callbacks are empty because the tests use only the objects' addresses.
struct Object : VSIdentifiedObject {
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *, const QString &) override {}
    void removedFromIdentifierRegistry(VSIdentifierRegistry *) override {}
};

// Everything the table holds, read back through every way in.
void expectSame(const VSIdentifierCodeTable &table, const std::map<quint64, VSIdentifiedObject *> &expected,
                const std::vector<quint64> &codes)
{
    // A failed ASSERT here ends only this helper; the calling test goes on.
    ASSERT_EQ(table.size(), qsizetype(expected.size()));
    for (quint64 code : codes) {
        const auto it = expected.find(code);
        ASSERT_EQ(table.value(code), it == expected.end() ? nullptr : it->second) << "code " << code;
    }
    std::map<quint64, VSIdentifiedObject *> seen;
    table.forEach([&](quint64 code, VSIdentifiedObject *object) { seen.emplace(code, object); });
    ASSERT_EQ(seen, expected);
    // At most three quarters of the places may be in use: a capacity of 16 would allow 12 entries.
    ASSERT_LE(table.size() * 4, table.capacity() * 3);
}

// Random insertions and removals against a map: few distinct codes in a small
// table, so entries share places, clusters wrap past the end and removals
// shift entries back across it. Small codes in order are what packing gives.
TEST(VSIdentifierCodeTableTest, MatchesAMapThroughRandomInsertionsAndRemovals)
{
    struct Case {
        const char *name;
        quint64 codeSpread;
        qsizetype reserved;
        int steps;
    };
    const Case cases[] = {
        {"tiny, grown step by step", 12, 0, 4000},
        {"dense small codes", 200, 0, 20000},
        {"reserved ahead, nearly full", 400, 300, 20000},
        {"wide codes", ~quint64(0), 64, 5000},
    };
    std::vector<Object> objects(64);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixed seed makes a failing sequence repeat on the next run.
        std::mt19937_64 random(20261215);
        std::vector<quint64> codes;
        // A spread of 12 gives 13 draws from 0 to 12, possibly with repeats. The full 64-bit
        // spread is drawn directly, since adding 1 to it would wrap to 0 and the remainder would
        // divide by zero.
        for (int i = 0; i < 64 && quint64(i) <= c.codeSpread; ++i)
            codes.push_back(c.codeSpread == ~quint64(0) ? random() : random() % (c.codeSpread + 1));
        VSIdentifierCodeTable table;
        table.reserve(c.reserved);
        const qsizetype reservedCapacity = table.capacity();
        std::map<quint64, VSIdentifiedObject *> expected;
        for (int step = 0; step < c.steps; ++step) {
            const quint64 code = codes[random() % codes.size()];
            VSIdentifiedObject *object = &objects[random() % objects.size()];
            // Half the steps write, a quarter remove and a quarter only look up.
            switch (random() % 4) {
            case 0:
            case 1:
                if (!expected.count(code)) {
                    // insert is called only for a code that is absent; a code already present is
                    // overwritten through its slot.
                    table.insert(code, object);
                    expected[code] = object;
                } else {
                    // The reference is used at once, before another operation could move the
                    // entries.
                    VSIdentifiedObject *&slot = table.slot(code);
                    ASSERT_EQ(slot, expected[code]);
                    slot = object;
                    expected[code] = object;
                }
                break;
            case 2: {
                const auto it = expected.find(code);
                // take returns the removed object, or null when the code was absent, which must
                // leave the table unchanged.
                ASSERT_EQ(table.take(code), it == expected.end() ? nullptr : it->second);
                if (it != expected.end())
                    expected.erase(it);
                break;
            }
            default:
                ASSERT_EQ(table.value(code), expected.count(code) ? expected[code] : nullptr);
            }
            if (step % 97 == 0)
                expectSame(table, expected, codes);
        }
        expectSame(table, expected, codes);
        // There are at most 64 distinct codes, so this holds for the cases reserving 64 or 300.
        if (c.reserved >= qsizetype(codes.size()))
            EXPECT_EQ(table.capacity(), reservedCapacity) << "room reserved ahead is never grown";
        table.clear();
        expectSame(table, {}, codes);
    }
}

// A read of many rows reserves once and fills the table in one go.
TEST(VSIdentifierCodeTableTest, ReservedTableHoldsEveryRowWithoutGrowing)
{
    const int rows = 100000;
    std::vector<Object> objects(static_cast<size_t>(rows));
    VSIdentifierCodeTable table;
    table.reserve(rows);
    const qsizetype capacity = table.capacity();
    for (int i = 0; i < rows; ++i) {
        // Asking for the slot of an absent code adds an entry holding null, which is then filled
        // in place. The codes run 11, 48, 85 and so on.
        VSIdentifiedObject *&slot = table.slot(quint64(i) * 37 + 11);
        ASSERT_EQ(slot, nullptr);
        slot = &objects[size_t(i)];
    }
    EXPECT_EQ(table.capacity(), capacity);
    EXPECT_EQ(table.size(), rows);
    for (int i = 0; i < rows; i += 7)
        ASSERT_EQ(table.value(quint64(i) * 37 + 11), &objects[size_t(i)]);
    // 12 lies between the first two codes, so it was never added.
    EXPECT_EQ(table.value(12), nullptr);
    for (int i = 0; i < rows; i += 2)
        ASSERT_EQ(table.take(quint64(i) * 37 + 11), &objects[size_t(i)]);
    // Removing the even rows must not cut off odd rows that shared a cluster with them.
    for (int i = 1; i < rows; i += 2)
        ASSERT_EQ(table.value(quint64(i) * 37 + 11), &objects[size_t(i)]);
    EXPECT_EQ(table.size(), rows / 2);
}

} // namespace
