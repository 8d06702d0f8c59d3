/*
 * Checks the case-insensitive comparisons of attributed strings and the extraction of their plain
 * text. One table drives both comparison functions, which must agree on every row.
 */
#include "Extensions/AttributedStringExtensions.h"

#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/AttributedString.h"

#include <gtest/gtest.h>

#include <QColor>

using platform::AttributeDictionary;
using platform::AttributedString;

TEST(AttributedStringExtensionsTest, ComparisonsIgnoreAttributesAndCase)
{
    const AttributeDictionary red{{platform::ForegroundColorAttributeName, QColor(Qt::red)}};
    const AttributeDictionary big{{platform::FontSizeAttributeName, 30.0}};
    struct Case {
        QString a;
        QString b;
        int expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Apple"), QStringLiteral("apple"), 0},
        {QStringLiteral("apple"), QStringLiteral("Banana"), -1},
        {QStringLiteral("b"), QStringLiteral("A"), 1},
        {QString(), QString(), 0},
        {QString(), QStringLiteral("a"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.a + u'/' + c.b).toStdString());
        // The two sides carry different attributes in every row, so a result of 0 also proves that
        // attributes do not count.
        const AttributedString a(c.a, red), b(c.b, big);
        // The results are matched exactly, so a comparison must return -1, 0 or 1 and not just a
        // value of the right sign.
        EXPECT_EQ(ext::caseInsensitiveCompare(a, b), c.expected);
        EXPECT_EQ(ext::localizedCaseInsensitiveCompare(a, b), c.expected);
    }
    EXPECT_EQ(ext::stringValue(AttributedString(QStringLiteral("plain"), red)), QStringLiteral("plain"));
}
