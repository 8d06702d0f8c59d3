/*
 * Checks static string helpers for emptiness, trimming, shortening with an ellipsis and wrapping
 * by words.
 */
#include <gtest/gtest.h>

#include "Varn/Foundation/VFString.h"

TEST(VFString, EmptinessAndTrimming)
{
    EXPECT_TRUE(VFString::isEmptyString(QString()));
    EXPECT_TRUE(VFString::isEmptyString(QLatin1String("")));
    EXPECT_FALSE(VFString::isEmptyString(QStringLiteral(" ")));
    // U+2028, the Unicode line separator, is trimmed like a space, while the blank between the
    // letters stays.
    EXPECT_EQ(VFString::stringByRemovingSurroundingWhitespace(QStringLiteral(" \t a b\n\u2028")), QStringLiteral("a b"));
    EXPECT_EQ(VFString::stringByRemovingSurroundingWhitespace(QStringLiteral("   ")), QString());
}

TEST(VFString, EllipsisTruncation)
{
    const QString ellipsis = VFString::horizontalEllipsisString();
    EXPECT_EQ(ellipsis, QString(QChar(0x2026)));
    EXPECT_EQ(VFString::emdashString(), QString(QChar(0x2014)));
    struct Case {
        QString text;
        // Counts UTF-16 units with the ellipsis included: "truncated" at 5 keeps four letters plus
        // the mark. For the emoji row, 3 leaves two units for text, which would end inside the
        // pair, so just "a" is kept.
        int length;
        QString expected;
    } cases[] = {
        {QStringLiteral("short"), 10, QStringLiteral("short")},
        {QStringLiteral("exactly"), 7, QStringLiteral("exactly")},
        {QStringLiteral("truncated"), 5, QStringLiteral("trun") + ellipsis},
        {QStringLiteral("x"), 0, QString()},
        // Never splits a surrogate pair: U+1F600 is two units.
        {QStringLiteral("a\U0001F600bc"), 3, QStringLiteral("a") + ellipsis},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(VFString::stringByTruncatingToLengthWithEllipsis(c.text, c.length), c.expected);
    }
}

TEST(VFString, WordWrapping)
{
    EXPECT_EQ(VFString::stringByWordWrapping(QStringLiteral("the quick brown fox"), 10),
              QStringLiteral("the quick\nbrown fox\n"));
    // A word longer than the width stays whole on a line of its own.
    EXPECT_EQ(VFString::stringByWordWrapping(QStringLiteral("supercalifragilistic x"), 5),
              QStringLiteral("supercalifragilistic\nx\n"));
    EXPECT_EQ(VFString::stringByWordWrapping(QStringLiteral("a\nb c"), 80), QStringLiteral("a\nb c\n"));
}
