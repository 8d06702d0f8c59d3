#include "Extensions/StringExtensions.h"

#include <gtest/gtest.h>

using platform::Range;

TEST(StringExtensionsTest, TrailingNewlines)
{
    struct Case {
        QString input;
        QString trimmed;
    };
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
        EXPECT_EQ(ext::rangeOfStringWithoutTrailingNewlines(c.input), Range(0, c.trimmed.size()));
    }
    // Without trailing line breaks the same string comes back, not a copy.
    const QString plain = QString::fromLatin1("no breaks");
    EXPECT_TRUE(ext::stringByRemovingTrailingNewlines(plain).isSharedWith(plain));

    const QString s = QStringLiteral("ab\r\ncd\n\nef");
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(0, 4)), Range(0, 2));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(2, 2)), Range(2, 0));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(4, 4)), Range(4, 2));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(8, 2)), Range(8, 2));
    // A range past the end is clipped rather than read out of bounds.
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range(8, 50)), Range(8, 2));
    EXPECT_EQ(ext::rangeOfSubstringWithoutTrailingNewlines(s, Range::notFound()), Range(10, 0));
}

TEST(StringExtensionsTest, SingleQuotedStringWithWhitespace)
{
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("two words")), QStringLiteral("'two words'"));
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("tab\there")), QStringLiteral("'tab\there'"));
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("word")), QStringLiteral("word"));
    EXPECT_EQ(ext::singleQuotedStringWithWhitespace(QStringLiteral("100%1 %2")), QStringLiteral("'100%1 %2'"));
    EXPECT_EQ(ext::stringValue(QStringLiteral("x")), QStringLiteral("x"));
}
