/*
 * Checks how each kind of attribute turns incoming values into its own form or refuses them, and
 * how a registry finds attributes by key. A table of input and expected output runs through
 * normalizedValue, where an invalid QVariant means refusal. A style then shows what refusal means
 * for its callers: an exception, with the earlier value kept. The registry test reads the shared
 * registry but adds only to one of its own, so no test keys leak into shared state.
 */
#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFEnumNameTable.h"
#include "Varn/Style/VSBoolStyleAttribute.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSEnumStyleAttribute.h"
#include "Varn/Style/VSNumberStyleAttribute.h"
#include "Varn/Style/VSStringStyleAttribute.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttributeRegistry.h"
#include "Varn/Style/VSTextStyleAttributes.h"
#include "Varn/Style/VSVectorStyleAttribute.h"

#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

using platform::make;

namespace {

TEST(VSStyleAttributeTest, ValuesAreNormalisedOrRefused)
{
    // The range is a start and a length, not two bounds: the upper end is 1 + 1000 = 1001, which
    // is why 5000 comes out as 1001 below. This attribute also yields whole numbers, so 2.6
    // becomes 3.
    auto ranged = make<VSNumberStyleAttribute>(QStringLiteral("t-gap"), QStringLiteral("row"), QStringLiteral("gap"),
                                               1.0, VSValueRange{1, 1000}, true);
    auto table = make<VFEnumNameTable>(0);
    table->setNameForEnumValue(QStringLiteral("always"), 0);
    table->setNameForEnumValue(QStringLiteral("never"), 1);
    auto enumeration = make<VSEnumStyleAttribute>(QStringLiteral("t-mode"), QStringLiteral("row"),
                                                  QStringLiteral("mode"), table.get());
    auto flag = make<VSBoolStyleAttribute>(QStringLiteral("t-flag"), QStringLiteral("row"), QStringLiteral("f"), true);
    auto color = make<VSColorStyleAttribute>(QStringLiteral("t-color"), QStringLiteral("row"), QStringLiteral("c"),
                                             QColor(Qt::transparent));
    auto vector = make<VSVectorStyleAttribute>(QStringLiteral("t-vec"), QStringLiteral("row"), QStringLiteral("v"),
                                               QPointF());

    struct Case {
        // Not owned. The references above keep the attributes alive while the table is used.
        const VSStyleAttribute *attribute;
        QVariant in;
        QVariant out; // invalid: refused
    };
    // Numbers given as text are converted, but text that is no number and NaN are refused. The
    // enumeration takes a name or its number and yields the name, so 1 becomes "never", while 7
    // has no name and is refused.
    const std::vector<Case> cases = {
        {ranged.get(), 2.6, 3.0},          {ranged.get(), -5, 1.0},
        {ranged.get(), 5000, 1001.0},      {ranged.get(), QStringLiteral("12"), 12.0},
        {ranged.get(), QStringLiteral("x"), {}}, {ranged.get(), qQNaN(), {}},
        {enumeration.get(), QStringLiteral("never"), QStringLiteral("never")},
        {enumeration.get(), 1, QStringLiteral("never")},
        {enumeration.get(), QStringLiteral("sometimes"), {}}, {enumeration.get(), 7, {}},
        {flag.get(), QStringLiteral("yes"), true}, {flag.get(), 0, false}, {flag.get(), QStringLiteral("maybe"), {}},
        {color.get(), QStringLiteral("#ff0000"), QColor(Qt::red)}, {color.get(), 3, {}},
        {vector.get(), QPointF(2, 2), QPointF(2, 2)}, {vector.get(), QStringLiteral("2,2"), {}},
    };
    for (const Case &c : cases) {
        // Adds the key and the input to a failure message, since the rows share the same
        // expectations.
        SCOPED_TRACE(c.attribute->key().toStdString() + " <- " + c.in.toString().toStdString());
        const QVariant out = c.attribute->normalizedValue(c.in);
        EXPECT_EQ(out.isValid(), c.out.isValid());
        // Equality is left to the attribute, as its kind decides when two values are the same.
        if (c.out.isValid())
            EXPECT_TRUE(c.attribute->valuesEqual(out, c.out));
    }
    EXPECT_EQ(enumeration->defaultValue().toString(), QStringLiteral("always"));
    EXPECT_EQ(enumeration->enumValueForValue(QStringLiteral("never")), 1);
    EXPECT_EQ(ranged->defaultValue().toDouble(), 1.0);

    // A style refuses a value of the wrong kind and keeps what it had.
    auto style = make<VSStyle>(nullptr);
    style->setValueForAttribute(4, ranged.get());
    // The check comes before the store: after the exception the style must still hold 4.
    EXPECT_THROW(style->setValueForAttribute(QStringLiteral("wide"), ranged.get()), platform::Exception);
    EXPECT_EQ(style->localValueForAttribute(ranged.get()).toDouble(), 4.0);
    // An unknown key is an error too, not a silent no-op.
    EXPECT_THROW(style->setValueForAttributeKey(1, QStringLiteral("no-such-key")), platform::Exception);
}

TEST(VSStyleAttributeTest, RegistryHoldsTextAttributesAndRefusesTakenKeys)
{
    VSStyleAttributeRegistry *shared = VSStyleAttributeRegistry::sharedRegistry();
    EXPECT_EQ(shared->attributeWithKey(QStringLiteral("font-size")), VSFontSizeStyleAttribute.get());
    EXPECT_EQ(shared->attributeWithKey(QStringLiteral("paragraph-alignment")), VSParagraphAlignmentStyleAttribute.get());
    EXPECT_EQ(VSParagraphAlignmentStyleAttribute->nameForEnumValue(2), QStringLiteral("center"));
    EXPECT_EQ(VSParagraphAlignmentStyleAttribute->defaultValue().toString(), QStringLiteral("natural"));
    EXPECT_EQ(VSUnderlineStyleStyleAttribute->defaultValue().toString(), QStringLiteral("none"));
    EXPECT_EQ(VSBackgroundColorStyleAttribute->defaultValue().value<QColor>().alpha(), 0);

    auto registry = make<VSStyleAttributeRegistry>();
    auto gap = make<VSNumberStyleAttribute>(QStringLiteral("t2-gap"), QString(), QString(), 0.0);
    // A different object, and a different kind, under the key gap already uses. Adding gap twice
    // is harmless, but this one must be refused and the registry must still hold one attribute.
    auto clash = make<VSStringStyleAttribute>(QStringLiteral("t2-gap"), QString(), QString(), QString());
    gap->setNonText(true);
    registry->addStyleAttribute(gap.get());
    registry->addStyleAttribute(gap.get()); // again: nothing
    EXPECT_THROW(registry->addStyleAttribute(clash.get()), platform::Exception);
    EXPECT_EQ(registry->registeredAttributes().size(), 1);
    // The attribute carries its own index, which must lead the registry back to the same object.
    EXPECT_EQ(registry->attributeWithIndex(gap->index()), gap.get());
    EXPECT_TRUE(registry->attributeWithKey(QStringLiteral("t2-gap"))->nonText());
}

} // namespace
