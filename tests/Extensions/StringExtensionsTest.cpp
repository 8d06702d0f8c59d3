/*
 * Checks string helpers that trim trailing line breaks, quote text holding whitespace and replace
 * each match of a find pattern. The trimming helpers come as a string and as ranges, and the
 * tables hold both to the same answer.
 */
#include "Extensions/StringExtensions.h"

#include "Varn/Foundation/VAFindPattern.h"

#include <gtest/gtest.h>

using platform::Range;

TEST(StringExtensionsTest, TrailingNewlines)
{
    struct Case {
        QString input;
        QString trimmed;
    };
    // CR and LF are stripped in any mix, but only from the end: a break inside the text stays, and
    // so does one followed by a tab.
    const std::vector<Case> cases = {
        {QStringLiteral("a\r\n\r\n"), QStringLiteral("a")},
        {QStringLiteral("\n\n"), QString()},
        {QStringLiteral("\r"), QString()},
        {QString(), QString()},
        {QStringLiteral("a\nb\n"), QStringLiteral("a\nb")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\n\rb")},
        {QStringLiteral("line \n\t"), QStringLiteral("line \n\t")}, // only CR and LF count
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        EXPECT_EQ(ext::stringByRemovingTrailingNewlines(c.input), c.trimmed);
        // The range form must agree with the string form: it starts at 0 and is as long as the
        // trimmed text.
        EXPECT_EQ(ext::rangeOfStringWithoutTrailingNewlines(c.input), Range(0, c.trimmed.size()));
    }
    // Without trailing line breaks the same string comes back, not a copy.
    const QString plain = QString::fromLatin1("no breaks");
    EXPECT_TRUE(ext::stringByRemovingTrailingNewlines(plain).isSharedWith(plain));

    // Indexes: ab is 0-1, CR LF 2-3, cd 4-5, two LF 6-7 and ef 8-9, so the length is 10.
    const QString s = QStringLiteral("ab\r\ncd\n\nef");
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(0, 4)), Range(0, 2));
    // A range of nothing but line breaks shrinks to length 0 and keeps its start.
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(2, 2)), Range(2, 0));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(4, 4)), Range(4, 2));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(8, 2)), Range(8, 2));
    // A range past the end is clipped rather than read out of bounds.
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(8, 50)), Range(8, 2));
    // A not-found range is clipped to an empty one at the end of the string.
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range::notFound()), Range(10, 0));
}

TEST(StringExtensionsTest, SingleQuotedStringWithWhitespace)
{
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("two words")), QStringLiteral("'two words'"));
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("tab\there")), QStringLiteral("'tab\there'"));
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("word")), QStringLiteral("word"));
    // Text that looks like QString::arg() placeholders must come through unchanged.
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("100%1 %2")), QStringLiteral("'100%1 %2'"));
    EXPECT_EQ(ext::stringValue(QStringLiteral("x")), QStringLiteral("x"));
}

TEST(StringExtensionsTest, ReplacingAllOfAPattern)
{
    struct Case {
        const char *name;
        QString pattern;
        bool regularExpression;
        QString replacement;
        QString input;
        // No value means nothing matched, which differs from an empty string, the result when all
        // of the text was replaced by nothing.
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"literal", QStringLiteral("o"), false, QStringLiteral("0"), QStringLiteral("foo boo"), QStringLiteral("f00 b00")},
        {"replacement holding the pattern ends", QStringLiteral("a"), false, QStringLiteral("aa"), QStringLiteral("banana"),
         QStringLiteral("baanaanaa")},
        {"no match is no value", QStringLiteral("z"), false, QStringLiteral("y"), QStringLiteral("abc"), std::nullopt},
        {"everything replaced leaves an empty string", QStringLiteral("ab"), false, QString(), QStringLiteral("abab"),
         QString()},
        {"groups are not substituted", QStringLiteral("(b)"), true, QStringLiteral("[$1]"), QStringLiteral("abc"),
         QStringLiteral("a[$1]c")},
        {"empty matches move on", QStringLiteral("x*"), true, QStringLiteral("-"), QStringLiteral("ab"),
         QStringLiteral("-a-b-")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set to search backwards, so that the last check can tell whether the call restored the
        // direction.
        auto pattern = platform::make<VAFindPattern>(c.pattern, false, false, true, c.regularExpression);
        pattern->setReplacementString(c.replacement);
        const std::optional<QString> result = ext::stringByReplacingAllOfPattern(c.input, *pattern);
        // Stops on a mismatch, so a result below implies that c.expected can be dereferenced too.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        }
        EXPECT_TRUE(pattern->backwards()); // given back as it came
    }
}
