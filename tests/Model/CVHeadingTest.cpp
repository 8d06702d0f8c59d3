/*
 * Checks heading text from two sides: the number formatters and the scheme registry called
 * directly, then the headings of real rows in an outline. For the rows, the fixture swaps the
 * style reader for a lookup in its own table, so a test writes a row's scheme, prefix, suffix and
 * case there and then asks the row for its heading. The reader is shared by all headings, so it is
 * put back after each test. Place in the tree comes from the order in which rows are added.
 */
#include "Model/CVDottedNumbersHeading.h"
#include "Model/CVHeading.h"
#include "Model/CVItem.h"
#include "Model/CVLettersHeading.h"
#include "Model/CVNumbersHeading.h"
#include "Model/CVOutline.h"
#include "Model/CVRomanNumeralsHeading.h"
#include "TestDocument.h"

#include <QHash>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Rows read their heading settings from this table instead of row styles.
class HeadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        // A row without an entry gets default values, that is, an empty scheme, prefix and suffix.
        // The lambda captures the fixture, so it must not stay installed after the fixture is
        // gone; the reader it replaces is kept for TearDown.
        previousReader = CVHeading::setStyleReader([this](CVItem *item) { return settings.value(item); });
    }
    void TearDown() override { CVHeading::setStyleReader(previousReader); }

    // Appends at the end, so the order of calls decides a row's number. Some callers drop the
    // result and add a row just to push the next one to second place.
    Ref<CVItem> add(CVItem *parent)
    {
        auto row = outline->newItem();
        parent->addChildItem(row.get());
        return row;
    }
    void set(CVItem *item, const QString &type, const QString &prefix = {}, const QString &suffix = {}, bool lower = false)
    {
        // Replaces the whole entry: a later call with a scheme alone also clears the prefix,
        // suffix and lower case set before.
        settings.insert(item, CVHeadingStyleValues{type, prefix, suffix, lower});
    }
    QString heading(CVItem *item) { return item->heading(); }

    TestDocument document;
    Ref<CVOutline> outline;
    QHash<CVItem *, CVHeadingStyleValues> settings;
    CVHeading::StyleReader previousReader;
};

} // namespace

TEST(HeadingPiecesTest, LettersCountInBaseTwentySixFromA)
{
    // Positions count from zero and a is the digit 0, so this is not the a to z, aa, ab order of
    // spreadsheets: 26 is 1 * 26 + 0, "ba", and 675 is 25 * 26 + 25, "zz".
    const std::pair<qsizetype, const char *> cases[] = {
        {0, "a"}, {1, "b"}, {25, "z"}, {26, "ba"}, {51, "bz"}, {52, "ca"}, {675, "zz"}, {676, "baa"},
    };
    for (const auto &[position, expected] : cases) {
        EXPECT_EQ(CVHeading::lettersString(position, true), QString::fromLatin1(expected)) << position;
        EXPECT_EQ(CVHeading::lettersString(position, false), QString::fromLatin1(expected).toUpper()) << position;
    }
}

TEST(HeadingPiecesTest, RomanNumeralsOfAnySize)
{
    // Roman numbers count from one. 1999 is M, CM, XC, IX; from 4000 on, M simply repeats.
    const std::pair<qsizetype, const char *> cases[] = {
        {1, "I"},    {4, "IV"},   {9, "IX"},   {14, "XIV"},      {40, "XL"},       {90, "XC"},
        {400, "CD"}, {900, "CM"}, {1999, "MCMXCIX"}, {3888, "MMMDCCCLXXXVIII"}, {4000, "MMMM"},
    };
    for (const auto &[number, expected] : cases)
        EXPECT_EQ(CVHeading::romanString(number, false), QString::fromLatin1(expected)) << number;
    EXPECT_EQ(CVHeading::romanString(1999, true), QStringLiteral("mcmxcix"));

    // Far past any fixed buffer: 50,000 is fifty Ms, with nothing cut off.
    const QString large = CVHeading::romanString(50000 + 3888, false);
    // 53,888 is 53 thousands and 888: fifty Ms, then the numeral for 3888, which begins with the
    // other three.
    EXPECT_EQ(large, QString(50, u'M') + QStringLiteral("MMMDCCCLXXXVIII"));
}

TEST(HeadingPiecesTest, RegistryNamesAndAnswers)
{
    QStringList names;
    for (const CVHeading *heading : CVHeading::headingClasses())
        names.append(heading->name());
    // Sorted so that the order of registration does not matter. The list is exact, so registering
    // another scheme means extending it here.
    names.sort();
    EXPECT_EQ(names, (QStringList{"Legal", "Letters", "None", "Numeric", "Roman"}));
    EXPECT_EQ(CVHeading::headingClassForName("Roman"), CVRomanNumeralsHeading::shared());
    // An unknown name gives null, whereas a null style on the next line gives the shared base
    // heading.
    EXPECT_EQ(CVHeading::headingClassForName("Hebrew"), nullptr);
    EXPECT_EQ(CVItemHeadingClassForStyle(nullptr), CVHeading::shared());

    // These answers belong to the scheme and not to a row, so null is passed. Letters depend on
    // the place among siblings, Legal also on the ancestors, Numeric not on the ancestors.
    EXPECT_FALSE(CVHeading::shared()->headingChangedByRepositioningItemWithinParent(nullptr));
    EXPECT_TRUE(CVLettersHeading::shared()->headingChangedByRepositioningItemWithinParent(nullptr));
    EXPECT_TRUE(CVDottedNumbersHeading::shared()->headingForItemChangedByAncestorHeadingChange(nullptr));
    EXPECT_FALSE(CVNumbersHeading::shared()->headingForItemChangedByAncestorHeadingChange(nullptr));
    EXPECT_TRUE(CVHeading::shared()->htmlListTypeForStyle(nullptr).isNull());
    EXPECT_EQ(CVRomanNumeralsHeading::shared()->htmlListTypeForStyle(nullptr), QStringLiteral("I"));
    // One 1 for each of the three levels, joined by dots.
    EXPECT_EQ(CVDottedNumbersHeading::shared()->sampleStringAtLevelStyle(3, nullptr), QStringLiteral("1.1.1"));
}

TEST_F(HeadingTest, SchemesPrefixSuffixAndNothingWhenAllEmpty)
{
    CVItem *root = outline->rootItem();
    // Enough rows to reach index 26, the first position that takes two letters.
    Ref<CVItem> rows[30];
    for (auto &row : rows)
        row = add(root);

    set(rows[26].get(), "Letters", "(", ")", true);
    EXPECT_EQ(heading(rows[26].get()), QStringLiteral("(ba)"));
    set(rows[3].get(), "Roman");
    // Index 3 is the fourth row: the index counts from zero, the numeral from one.
    EXPECT_EQ(heading(rows[3].get()), QStringLiteral("IV"));
    set(rows[1].get(), "Numeric", QString(), QStringLiteral("."));
    EXPECT_EQ(heading(rows[1].get()), QStringLiteral("2."));
    set(rows[0].get(), "None", QStringLiteral("("), QStringLiteral(")"));
    // None drops the number but not the prefix and suffix.
    EXPECT_EQ(heading(rows[0].get()), QStringLiteral("()"));
    set(rows[2].get(), "None");
    // With nothing to show the heading is a null string, not merely an empty one.
    EXPECT_TRUE(heading(rows[2].get()).isNull());
    // A scheme nobody registered shows only prefix and suffix.
    set(rows[4].get(), "Hebrew", QStringLiteral("#"));
    EXPECT_EQ(heading(rows[4].get()), QStringLiteral("#"));
    set(rows[5].get(), "Hebrew");
    EXPECT_TRUE(heading(rows[5].get()).isNull());
}

TEST_F(HeadingTest, LegalChainsThroughLegalAncestorsOnly)
{
    CVItem *root = outline->rootItem();
    add(root);
    auto top = add(root); // second at the top level
    add(top.get());
    auto middle = add(top.get()); // second child
    auto leaf = add(middle.get()); // first child
    set(top.get(), "Legal");
    set(middle.get(), "Legal");
    set(leaf.get(), "Legal");
    // top is second in the root, middle second in top, leaf first in middle.
    EXPECT_EQ(heading(leaf.get()), QStringLiteral("2.2.1"));

    // The chain stops at the first ancestor that is not Legal.
    set(top.get(), "Numeric");
    // top no longer takes part, so the chain starts at middle: 2, then 1.
    EXPECT_EQ(heading(leaf.get()), QStringLiteral("2.1"));
    set(middle.get(), "Roman");
    EXPECT_EQ(heading(leaf.get()), QStringLiteral("1"));

    // A Legal root adds nothing of its own.
    set(root, "Legal");
    set(top.get(), "Legal");
    set(middle.get(), "Legal");
    // If the root counted, there would be a fourth number in front.
    EXPECT_EQ(heading(leaf.get()), QStringLiteral("2.2.1"));
    EXPECT_EQ(heading(top.get()), QStringLiteral("2"));
}
