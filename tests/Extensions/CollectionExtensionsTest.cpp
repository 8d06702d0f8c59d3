/*
 * Checks two helpers on loosely typed values: the length of the longest array inside an array, and
 * whether a value counts as empty. Both are tried with QVariant contents as well as with concrete
 * types.
 */
#include "Extensions/CollectionExtensions.h"
#include "Platform/Text/AttributedString.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QVariantMap>

TEST(CollectionExtensions, MaximumCountOfArrays)
{
    EXPECT_EQ(ext::maximumCountOfArrays(QVariantList {}), 0);
    EXPECT_EQ(ext::maximumCountOfArrays(QVariantList {QVariantList {1, 2}, QVariantList {1, 2, 3}, QVariantList {}}), 3);
    // A string list counts as an array, but a string does not: "abc" adds nothing, so the result
    // is 1 and not 3.
    EXPECT_EQ(ext::maximumCountOfArrays(QVariantList {QStringList {QStringLiteral("a")}, QStringLiteral("abc")}), 1);
    EXPECT_EQ(ext::maximumCountOfArrays(QList<QStringList> {{QStringLiteral("line")}, {QStringLiteral("1"), QStringLiteral("2")}}), 2);
}

TEST(CollectionExtensions, Emptiness)
{
    // Attributes on a text without characters must not make it count as non-empty.
    const platform::AttributeDictionary bold {{QStringLiteral("CVBold"), true}};
    const struct {
        const char *what;
        QVariant value;
        // Emptiness is about missing content, not falsehood: 0, false, a single space and an array
        // holding one null value are all non-empty.
        bool empty;
    } cases[] = {
        {"null", QVariant(), true},
        {"explicit null", QVariant::fromValue(nullptr), true},
        {"empty string", QString(), true},
        {"string", QStringLiteral(" "), false},
        {"empty data", QByteArray(), true},
        {"data", QByteArray("x"), false},
        {"empty array", QVariantList {}, true},
        {"array", QVariantList {QVariant()}, false},
        {"empty dictionary", QVariantMap {}, true},
        {"dictionary", QVariantMap {{QStringLiteral("k"), 0}}, false},
        {"zero", 0, false},
        {"false", false, false},
        {"date", QDate(2026, 1, 1), false},
        {"attributes only", QVariant::fromValue(platform::AttributedString(QString(), bold)), true},
        {"attributed text", QVariant::fromValue(platform::AttributedString(QStringLiteral("x"), bold)), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ext::isEmpty(c.value), c.empty) << c.what;
    EXPECT_TRUE(ext::isEmpty(platform::AttributedString(QString(), bold)));
    EXPECT_TRUE(ext::isEmpty(QString()));
    // One zero byte is still content, because the length decides and not the byte's value.
    EXPECT_FALSE(ext::isEmpty(QByteArray(1, '\0')));
}
