/*
 * Checks that an identifier class gives back the string it was made from, whether that string
 * packs into a 64-bit code or not. One table of strings drives both tests: the first takes each
 * through packing, copying, moving and assignment, the second compares every pair.
 */
#include "Varn/Style/VSCompactIdentifier.h"

#include <gtest/gtest.h>

namespace {

// Strings of one to twelve digits or lowercase letters pack. Thirteen can't fit: 36^12 is about
// 4.7e18, below the 1.8e19 of 64 bits, but 36^13 is about 1.7e20.
struct Case {
    QString string;
    bool packs;
};

// Identifiers the system makes pack; anything else is kept as given.
const Case cases[] = {
    {QStringLiteral("r0000000000"), true},
    {QStringLiteral("a"), true},
    {QStringLiteral("0"), true},
    {QStringLiteral("00"), true},
    {QStringLiteral("000000000000"), true},
    {QStringLiteral("zzzzzzzzzzzz"), true},
    {QStringLiteral("k3j9x0q8w7e1"), true},
    {QStringLiteral("zzzzzzzzzzzzz"), false}, // thirteen
    {QStringLiteral("A"), false},
    {QStringLiteral("r-1"), false},
    {QStringLiteral("r 1"), false},
    {QStringLiteral("fxtopic\u00e90"), false},
    {QStringLiteral("gen1/"), false},
    {QStringLiteral(""), false},
    {QString(), false},
};

TEST(VSCompactIdentifierTest, EveryStringComesBackAsGivenAndCopiesStayEqual)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.string.toStdString());
        quint64 code = 0;
        EXPECT_EQ(VSCompactIdentifier::pack(c.string, &code), c.packs);
        if (c.packs)
            EXPECT_EQ(VSCompactIdentifier::unpack(code), c.string);

        const VSCompactIdentifier id(c.string);
        EXPECT_EQ(id.toString(), c.string);
        // Checked apart from the text because QString's == can't tell null from empty.
        EXPECT_EQ(id.toString().isNull(), c.string.isNull());
        EXPECT_TRUE(id == c.string);

        VSCompactIdentifier copy(id);
        VSCompactIdentifier assigned(QStringLiteral("other"));
        assigned = copy;
        VSCompactIdentifier moved(std::move(copy));
        EXPECT_EQ(moved.toString(), c.string);
        // Read after copy was moved from, so the assigned value must not depend on its source.
        EXPECT_EQ(assigned.toString(), c.string);
        // Self-assignment must not release the string before copying it.
        assigned = assigned;
        EXPECT_EQ(assigned.toString(), c.string);
        assigned = VSCompactIdentifier(QStringLiteral("NOT PACKED"));
        EXPECT_EQ(assigned.toString(), QStringLiteral("NOT PACKED"));
    }
}

TEST(VSCompactIdentifierTest, EqualExactlyWhenTheStringsAre)
{
    for (const Case &a : cases) {
        const VSCompactIdentifier id(a.string);
        for (const Case &b : cases)
            EXPECT_EQ(id == b.string, a.string == b.string) << a.string.toStdString() << " vs " << b.string.toStdString();
    }
    // Distinct strings never share a code (leading zeros count).
    quint64 one = 0, two = 0;
    // Read as plain base-36 numbers both would be 10, so the code has to reflect the length too.
    ASSERT_TRUE(VSCompactIdentifier::pack(u"0a", &one));
    ASSERT_TRUE(VSCompactIdentifier::pack(u"a", &two));
    EXPECT_NE(one, two);
}

} // namespace
