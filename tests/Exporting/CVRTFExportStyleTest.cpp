/*
 * Checks how CVRTFExportStyle registers, reads back and limits its RTF export settings. The
 * fixture registers the built-in values in a private store before each test; a test then overrides
 * keys, makes a style on that store and calls takeDefaultValues() to load them. Later changes to
 * the store are loaded by calling it again on the same style.
 */
#include "Exporting/CVRTFExportStyle.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"

#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class RTFExportStyleTest : public ::testing::Test {
protected:
    void SetUp() override { CVRTFExportStyle::registerDefaults(defaults); }
    // Must stay declared before defaults, whose initializer asks this folder for a path. Members
    // are destroyed in reverse order, so the folder also outlives the store.
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath("defaults.ini")};
};

TEST_F(RTFExportStyleTest, RegistersTheSixTextsAndTwoWidths)
{
    for (const QString &key : CVRTFExportStyle::stringKeys())
        EXPECT_FALSE(defaults.registeredValue(key).toByteArray().isEmpty()) << key.toStdString();
    // The built-in widths are the least the built-in texts need, rounded.
    auto builtIn = platform::make<CVRTFExportStyle>(&defaults);
    EXPECT_EQ(defaults.registeredValue(CVRTFExportStyle::HandleWidthKey).toDouble(), std::round(builtIn->minimumHandleWidth()));
    EXPECT_EQ(defaults.registeredValue(CVRTFExportStyle::CheckboxWidthKey).toDouble(),
              std::round(builtIn->minimumCheckboxWidth()));
    EXPECT_EQ(CVRTFExportStyle::builtInString(0).string(), QString(QChar(0x2022)));
    EXPECT_EQ(CVRTFExportStyle::builtInString(2).string(), QString(QChar(0x25B6))); // collapsed
    EXPECT_EQ(CVRTFExportStyle::builtInString(3).string(), QString(QChar(0x2713))); // checked
    // The indent width has no registered value, so the lookup gives an invalid QVariant rather
    // than a zero.
    EXPECT_FALSE(defaults.registeredValue(CVRTFExportStyle::IndentWidthPerLevelKey).isValid());

    auto style = platform::make<CVRTFExportStyle>(&defaults);
    style->takeDefaultValues();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(style->stringAtIndex(i).string(), CVRTFExportStyle::builtInString(i).string()) << i;
}

TEST_F(RTFExportStyleTest, DamagedDataShowsTheBuiltInText)
{
    defaults.setObjectForKey(QByteArray("{\\rtf1 unterminated"), CVRTFExportStyle::CheckedItemStringKey);
    defaults.setObjectForKey(QByteArray("not rtf at all"), CVRTFExportStyle::UncheckedItemStringKey);
    // One readable text among the damaged ones shows that the fallback works per key: a bad value
    // elsewhere must not discard "[x]".
    defaults.setObjectForKey(CVRTFExportStyle::rtfData(platform::AttributedString("[x]")),
                             CVRTFExportStyle::NoChildrenHandleStringKey);
    auto style = platform::make<CVRTFExportStyle>(&defaults);
    style->takeDefaultValues();
    EXPECT_EQ(style->uncheckedItemString().string(), CVRTFExportStyle::builtInString(4).string());
    EXPECT_EQ(style->noChildrenHandleString().string(), "[x]");
}

TEST_F(RTFExportStyleTest, WidthsNeverFallBelowTheWidestTextPlusOnePoint)
{
    // A stored width of 1 is below what the texts need, so handleWidth() has to come out as the
    // minimum instead.
    defaults.setDoubleForKey(1, CVRTFExportStyle::HandleWidthKey);
    defaults.setObjectForKey(CVRTFExportStyle::rtfData(platform::AttributedString("a much wider handle")),
                             CVRTFExportStyle::ExpandedChildrenHandleStringKey);
    auto style = platform::make<CVRTFExportStyle>(&defaults);
    style->takeDefaultValues();
    const float wide = CVRTFExportStyle::widthOfString(style->expandedChildrenHandleString());
    // Makes sure the new text really is a wide one. If it measured 100, the minimum would be 101:
    // a stored 1 is raised to 101, while a stored 500 is kept.
    EXPECT_GT(wide, 40);
    EXPECT_FLOAT_EQ(style->minimumHandleWidth(), wide + 1);
    EXPECT_FLOAT_EQ(style->handleWidth(), style->minimumHandleWidth());
    defaults.setDoubleForKey(500, CVRTFExportStyle::HandleWidthKey);
    style->takeDefaultValues();
    EXPECT_FLOAT_EQ(style->handleWidth(), 500);
}

} // namespace
