/*
 * Checks the ruler's model: measurement units, marker types, and the markers that carry a
 * paragraph style's indents and tab stops. Units and marker types are shared objects compared by
 * pointer, while markers are values made of a type and a location. The main path turns a style
 * into a list of markers, sorts it and writes it back into a style, which must then equal the
 * first one. The preferred unit depends on the user defaults, which are shared state that its test
 * has to clear again.
 */
#include "Interface/Ruler/CVMeasureMarker.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/ParagraphStyle.h"

#include <gtest/gtest.h>

using platform::ParagraphStyle;
using platform::TextTab;
using T = CVMeasureMarkerType;

namespace {

// Sets the three indents and the tabs explicitly, so a case does not depend on what a new style
// starts with; an empty tab list is allowed.
ParagraphStyle styleWith(double first, double head, double tail, QList<TextTab> tabs)
{
    ParagraphStyle style;
    style.setFirstLineHeadIndent(first);
    style.setHeadIndent(head);
    style.setTailIndent(tail);
    style.setTabStops(tabs);
    return style;
}

TEST(MeasureUnit, FourUnitsInOrderAndLookup)
{
    const auto units = CVMeasureUnit::allUnits();
    ASSERT_EQ(units.size(), 4);
    EXPECT_EQ(units[0]->name(), "Inches");
    EXPECT_EQ(units[1]->name(), "Centimeters");
    EXPECT_DOUBLE_EQ(units[1]->pointsPerUnit(), 28.35);
    EXPECT_EQ(units[1]->minorTickCycle(), (QList<int>{2, 5}));
    EXPECT_EQ(units[2]->abbreviation(), "pt");
    EXPECT_EQ(units[3]->pointsPerUnit(), 12);
    // The lookup returns the very object from the list, so units can be compared by pointer. A
    // name it does not know gives null, which callers have to handle.
    EXPECT_EQ(CVMeasureUnit::unitNamed("Picas"), units[3]);
    EXPECT_EQ(CVMeasureUnit::unitNamed("Millimeters"), nullptr);
}

TEST(MeasureUnit, PreferredUnitFollowsDefaultsAndFallsBackToInches)
{
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    const QString key = QStringLiteral("AppleMeasurementUnits");
    defaults.setStringForKey(QStringLiteral("Centimeters"), key);
    EXPECT_EQ(CVMeasureUnit::preferredUnit()->name(), "Centimeters");
    // No unit has this name, so the lookup finds nothing and the preference falls back to inches,
    // just as it does with no stored value.
    defaults.setStringForKey(QStringLiteral("Millimeters"), key);
    EXPECT_EQ(CVMeasureUnit::preferredUnit()->name(), "Inches");
    // Besides testing the missing value, this leaves the shared defaults without the key for tests
    // that run later.
    defaults.removeObjectForKey(key);
    EXPECT_EQ(CVMeasureUnit::preferredUnit()->name(), "Inches");
}

TEST(MeasureMarkerType, SevenTypesWithTheirTraits)
{
    // The list holds tab types only, in a fixed order; indents exist once per style and so are not
    // offered for adding.
    EXPECT_EQ(T::addableTypes(),
              (QList<const T *>{T::leftTabMarkerType(), T::rightTabMarkerType(), T::centerTabMarkerType(),
                                T::decimalTabMarkerType()}));
    EXPECT_FALSE(T::headIndentMarkerType()->addable());
    // The head and tail indent share a picture but are different types, so code has to tell them
    // apart by pointer and not by image.
    EXPECT_EQ(T::headIndentMarkerType()->imageName(), T::tailIndentMarkerType()->imageName());
    EXPECT_NE(T::headIndentMarkerType(), T::tailIndentMarkerType());
    EXPECT_EQ(T::rightTabMarkerType()->imageOrigin(), QPointF(6, 0));
    EXPECT_EQ(T::firstLineHeadIndentMarkerType()->imageOrigin(), QPointF(5, 1));
    EXPECT_EQ(T::leftTabMarkerType()->title(), "Left Tab");
    EXPECT_FALSE(T::decimalTabMarkerType()->image().isNull());
    EXPECT_NE(T::decimalTabMarkerType()->image(), T::decimalTabMarkerType()->selectedImage());
}

TEST(MeasureMarker, OrderByLevelThenLocation)
{
    // The indent comes first although it lies at 100 and the tab at 10: the level decides, and the
    // location counts only within a level.
    const CVMeasureMarker indent(T::firstLineHeadIndentMarkerType(), 100);
    const CVMeasureMarker tab(T::leftTabMarkerType(), 10);
    const CVMeasureMarker otherTab(T::decimalTabMarkerType(), 10);
    EXPECT_LT(indent.compareByLevelAndLocation(tab), 0);
    EXPECT_GT(tab.compareByLevelAndLocation(indent), 0);
    // A result of 0 does not mean equal markers: a left and a decimal tab at 10 tie in the order,
    // yet differ in type.
    EXPECT_EQ(tab.compareByLevelAndLocation(otherTab), 0);
    EXPECT_FALSE(tab == otherTab);
    EXPECT_TRUE(tab == CVMeasureMarker(T::leftTabMarkerType(), 10));
}

TEST(MeasureMarker, StyleWithoutTabsGivesThreeIndentMarkers)
{
    CVMeasureMarkerList markers;
    // Indents give markers even without tabs, in the order first line, head, tail, and the
    // negative tail indent is kept as it is.
    CVAppendMeasureMarkers(styleWith(5, 10, -20, {}), markers);
    EXPECT_EQ(markers, (CVMeasureMarkerList{{T::firstLineHeadIndentMarkerType(), 5},
                                            {T::headIndentMarkerType(), 10},
                                            {T::tailIndentMarkerType(), -20}}));
}

// Styles that survive markers and back unchanged.
TEST(MeasureMarker, RoundTripsKeepIndentsAndTabs)
{
    // The two tabs at 20 tie in the sort order, so this case would show if sorting or writing back
    // merged or lost one of them.
    const struct {
        const char *name;
        ParagraphStyle style;
    } cases[] = {
        {"plain", styleWith(0, 0, 0, {})},
        {"indents", styleWith(36, 18, -72, {})},
        {"every tab kind",
         styleWith(0, 0, 0,
                   {TextTab(platform::LeftTabStopType, 10), TextTab(platform::RightTabStopType, 50),
                    TextTab(platform::CenterTabStopType, 90), TextTab(platform::DecimalTabStopType, 130)})},
        {"two tabs at one place", styleWith(3, 4, 0, {TextTab(platform::LeftTabStopType, 20), TextTab(platform::RightTabStopType, 20)})},
        {"default style", ParagraphStyle::defaultParagraphStyle()},
    };
    for (const auto &c : cases) {
        CVMeasureMarkerList markers;
        CVAppendMeasureMarkers(c.style, markers);
        CVSortMeasureMarkers(markers);
        // Starts from the original so that attributes without markers match, then overwrites the
        // tabs and indents with values found in no case. A field that the markers fail to write
        // back stays wrong and breaks the comparison.
        ParagraphStyle back = c.style;
        back.setTabStops({TextTab(platform::LeftTabStopType, 999)});
        back.setHeadIndent(-1);
        back.setFirstLineHeadIndent(-1);
        back.setTailIndent(-1);
        CVSetMeasureMarkers(back, markers);
        EXPECT_EQ(back, c.style) << c.name;
    }
}

TEST(MeasureMarker, SettingMarkersWithoutTabsClearsTabsAndLaterIndentWins)
{
    // The old tab at 20 has to go: the marker list replaces the tabs as a whole, so a list without
    // tab markers leaves none.
    ParagraphStyle style = styleWith(0, 0, 0, {TextTab(platform::LeftTabStopType, 20)});
    // Markers are applied in list order, so the second head indent overwrites the first and 30
    // remains.
    CVSetMeasureMarkers(style, {{T::headIndentMarkerType(), 10}, {T::headIndentMarkerType(), 30}});
    EXPECT_TRUE(style.tabStops().isEmpty());
    EXPECT_EQ(style.headIndent(), 30);
}

TEST(MeasureRange, EqualityAndText)
{
    EXPECT_TRUE(CVMeasureRangesEqual({1, 2}, {1, 2}));
    EXPECT_FALSE(CVMeasureRangesEqual({1, 2}, {1, 3}));
    // The text has six decimals for both numbers, whole or not.
    EXPECT_EQ(CVStringFromMeasureRange({1, 2.5}), "(1.000000, 2.500000)");
}

} // namespace
