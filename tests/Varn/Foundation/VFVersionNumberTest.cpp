/*
 * Checks that dotted version text is parsed, cleaned and compared by the numeric value of its
 * components. The original text is kept even when parsing fails, while the clean form is then
 * empty.
 */
#include <gtest/gtest.h>

#include "Varn/Foundation/VFVersionNumber.h"

TEST(VFVersionNumber, ParsesDottedNumbers)
{
    struct Case {
        // A leading v or V, outer blanks and leading zeros are tolerated. Empty components and
        // letters after a number are not, and a component of nine digits passes where one of ten
        // is refused.
        const char *text;
        bool valid;
        const char *clean;
    } cases[] = {
        {"3.0.10", true, "3.0.10"}, {"v3", true, "3"},       {"V2.1", true, "2.1"},  {" 301 ", true, "301"},
        {"03.01", true, "3.1"},     {"", false, ""},         {"v", false, ""},       {"3..1", false, ""},
        {"3.", false, ""},          {".3", false, ""},       {"3.0b2", false, ""},   {"-1", false, ""},
        {"1 2", false, ""},         {"1234567890", false, ""}, {"123456789", true, "123456789"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        VFVersionNumber version{QString::fromLatin1(c.text)};
        EXPECT_EQ(version.isValid(), c.valid);
        EXPECT_EQ(version.cleanVersionString(), QString::fromLatin1(c.clean));
        EXPECT_EQ(version.originalVersionString(), QString::fromLatin1(c.text));
    }
}

TEST(VFVersionNumber, ComparesComponentsAsNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        // Missing components count as zero, so "3" equals "3.0.0". An invalid version sorts below
        // a valid one, even "0", and two invalid ones are equal.
        int expected;
    } cases[] = {
        {"3.0.10", "3.0.9", 1}, {"3.0.9", "3.0.10", -1}, {"3", "3.0.0", 0}, {"3.0.1", "3", 1},
        {"v3", "3", 0},         {"v2", "v3", -1},       {"10", "9", 1},     {"1.10", "1.9.9", 1},
        {"bogus", "0", -1},     {"0", "bogus", 1},      {"bogus", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        VFVersionNumber a{QString::fromLatin1(c.a)}, b{QString::fromLatin1(c.b)};
        EXPECT_EQ(a.compareToVersionNumber(b), c.expected);
        EXPECT_EQ(a < b, c.expected < 0);
        EXPECT_EQ(a == b, c.expected == 0);
    }
    EXPECT_EQ(VFVersionNumber(QStringLiteral("1.2")).componentAtIndex(5), 0u);
}
