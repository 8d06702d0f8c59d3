/*
 * Tests VFEnumNameTable, which maps enum values to names and back and answers failed lookups with
 * a default. A table is created with its default value and then filled entry by entry. The tests
 * read it in both directions, ask for what it does not hold, and try to add duplicates.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFEnumNameTable.h"

using platform::Ref;

namespace {

// Packs four characters into an int with the first in the highest byte: "CVno" gives 0x43566E6F.
// The parameter takes an array of exactly five, four characters and the closing zero, so a literal
// of another length does not compile.
constexpr int fourCharCode(const char (&code)[5])
{
    return int(unsigned(code[0]) << 24 | unsigned(code[1]) << 16 | unsigned(code[2]) << 8 | unsigned(code[3]));
}

Ref<VFEnumNameTable> titleDisplayModes()
{
    Ref<VFEnumNameTable> table = platform::make<VFEnumNameTable>(0);
    table->setNameForEnumValue(QStringLiteral("when-hoisted"), 0);
    table->setNameDisplayNameForEnumValue(QStringLiteral("when-editing"), QStringLiteral("When Editing"), 1);
    table->setNameForEnumValue(QStringLiteral("always"), 2);
    return table;
}

} // namespace

TEST(VFEnumNameTable, NamesAndValuesBothWays)
{
    Ref<VFEnumNameTable> table = titleDisplayModes();
    struct Case {
        const char *name;
        int value;
    } cases[] = {{"when-hoisted", 0}, {"when-editing", 1}, {"always", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table->enumForName(QString::fromLatin1(c.name)), c.value);
        EXPECT_EQ(table->nameForEnum(c.value), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(table->defaultEnumValue(), 0);
    EXPECT_EQ(table->displayNameForEnum(1), QStringLiteral("When Editing"));
    EXPECT_EQ(table->displayNameForEnum(2), QStringLiteral("always")); // no display name: the name
    EXPECT_EQ(table->count(), 3);
    EXPECT_EQ(table->enumForIndex(2), 2);
    EXPECT_EQ(table->indexForEnum(1), 1);
}

TEST(VFEnumNameTable, UnknownNamesAndValuesFallBackToTheDefault)
{
    // Four-character script codes are values like any other.
    Ref<VFEnumNameTable> table = platform::make<VFEnumNameTable>(fourCharCode("????"));
    table->setNameForEnumValue(QStringLiteral("unchecked"), fourCharCode("CVS0"));
    table->setNameForEnumValue(QStringLiteral("none"), fourCharCode("CVno"));
    const char *unknownNames[] = {"Unchecked", "", " none", "bogus"};
    for (const char *name : unknownNames) {
        SCOPED_TRACE(name);
        // "Unchecked" and " none" miss by a capital and a space: names have to match exactly.
        EXPECT_EQ(table->enumForName(QString::fromLatin1(name)), fourCharCode("????"));
    }
    EXPECT_EQ(table->enumForName(QString()), fourCharCode("????"));
    EXPECT_EQ(table->enumForName(QStringLiteral("none")), fourCharCode("CVno"));
    // No name for the default: an unknown value has no name either.
    EXPECT_TRUE(table->nameForEnum(42).isNull());

    Ref<VFEnumNameTable> edges = platform::make<VFEnumNameTable>(0);
    edges->setNameForEnumValue(QStringLiteral("left"), 0);
    edges->setNameForEnumValue(QStringLiteral("right"), 2);
    // 1 falls in the gap between 0 and 2 and gets the name of the default, so only isEnumValue
    // tells it from a real entry.
    EXPECT_EQ(edges->nameForEnum(1), QStringLiteral("left")); // reads back as the default
    EXPECT_FALSE(edges->isEnumValue(1));
    EXPECT_TRUE(edges->isEnumName(QStringLiteral("right")));
}

TEST(VFEnumNameTable, DuplicatesAreRefused)
{
    Ref<VFEnumNameTable> table = titleDisplayModes();
    // A used value under a new name is refused, and so is a used name under a new value.
    EXPECT_THROW(table->setNameForEnumValue(QStringLiteral("other"), 1), platform::Exception);
    EXPECT_THROW(table->setNameForEnumValue(QStringLiteral("always"), 7), platform::Exception);
    // Three entries have the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(table->enumForIndex(3), platform::Exception);
    EXPECT_EQ(table->count(), 3);
    // The refused call left the table alone: "always" still stands for 2, not 7.
    EXPECT_EQ(table->enumForName(QStringLiteral("always")), 2);
}
