/*
 * Checks that a reference made from a style and an attribute key reads the effective value but
 * writes only the style's local one, and that key codes map to digit strings.
 */
#include "StyleTestSupport.h"

#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSKeyEquivalent.h"
#include "Varn/Style/VSStyleAttributeReference.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <gtest/gtest.h>

namespace {

class VSStyleAttributeReferenceTest : public ::testing::Test, public StyleFixture {};

TEST_F(VSStyleAttributeReferenceTest, ReadsEffectiveAndSetsLocalValue)
{
    auto parent = style();
    parent->setValueForAttribute(QColor(Qt::red), VSBackgroundColorStyleAttribute);
    auto child = styleCascadingFrom(parent.get());
    // The child has no local colour, so the first read must come through the cascade from the
    // parent.
    auto reference = platform::make<VSStyleAttributeReference>(child.get(), QStringLiteral("background-color"));
    EXPECT_EQ(reference->value().value<QColor>(), QColor(Qt::red));
    reference->setValue(QColor(Qt::green));
    EXPECT_EQ(child->localValueForAttribute(VSBackgroundColorStyleAttribute).value<QColor>(), QColor(Qt::green));
    // An invalid QVariant removes the local value instead of storing an empty one, so the child
    // defines nothing afterwards.
    reference->setValue(QVariant());
    EXPECT_FALSE(child->hasLocallyDefinedAttributeKeys());
}

TEST(VSKeyEquivalentTest, VirtualKeyCodesOfTheInspectorPanes)
{
    EXPECT_EQ(keyEquivalentForVirtualKeyCode(18), QStringLiteral("1"));
    EXPECT_EQ(keyEquivalentForVirtualKeyCode(19), QStringLiteral("2"));
    EXPECT_EQ(keyEquivalentForVirtualKeyCode(20), QStringLiteral("3"));
    EXPECT_EQ(keyEquivalentForVirtualKeyCode(21), QStringLiteral("4"));
    // A code without an equivalent gives a null string. Negative and large codes must do the same.
    EXPECT_TRUE(keyEquivalentForVirtualKeyCode(10).isNull());
    EXPECT_TRUE(keyEquivalentForVirtualKeyCode(-1).isNull());
    EXPECT_TRUE(keyEquivalentForVirtualKeyCode(500).isNull());
}

} // namespace
