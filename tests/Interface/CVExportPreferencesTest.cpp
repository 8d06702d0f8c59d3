/*
 * Types into the controls of the plain text and RTF export panes, then compares what is stored in
 * the user defaults with what the controls show. The defaults are shared by the whole process, so
 * the fixture registers fallback values before each test and removes the stored ones afterwards. A
 * pane's controlBox() comes before its controls are used, setValueForSender() carries an edit into
 * the defaults, and updateUI() carries the defaults back into the controls. Widths are stored in
 * points, whatever unit is typed.
 */
#include "Interface/Preferences/CVPlainTextExportPreferences.h"
#include "Interface/Preferences/CVRTFExportPreferences.h"

#include "Exporting/CVRTFExportStyle.h"
#include "Model/CVLengthFormatter.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/MutableAttributedString.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/AppKit/VAHierarchicalPopUpController.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

platform::UserDefaults &defaults() { return platform::UserDefaults::standardUserDefaults(); }

class ExportPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults().registerDefaults(CVPlainTextExportPreferences::registeredDefaults());
        defaults().registerDefaults(CVRTFExportPreferences::registeredDefaults());
    }
    void TearDown() override
    {
        // Covers just the keys that the two panes list. A key missing from defaultsArray() would
        // keep its value and leak into later tests.
        for (const QString &key : plain.defaultsArray() + rtf.defaultsArray())
            defaults().removeObjectForKey(key);
    }
    // Setting the text alone stores nothing; handing the field to the pane is what makes it read
    // and save the value.
    void type(platform::TextField *field, const QString &text, VAPreferenceClient &pane)
    {
        field->setText(text);
        pane.setValueForSender(field);
    }

    CVPlainTextExportPreferences plain;
    CVRTFExportPreferences rtf;
};

TEST_F(ExportPreferencesTest, PlainTextsAndCountsWithinTheirRange)
{
    plain.controlBox();
    EXPECT_EQ(plain.textField(3)->stringValue(), "[x]");
    type(plain.textField(0), "*", plain);
    EXPECT_EQ(defaults().stringForKey("CVPTENoChildrenHandleString"), "*");
    const struct {
        const char *typed;
        qint64 stored;
    } counts[] = {{"8", 8}, {"0", 0}, {"100", 100}, {"150", 100}, {"-3", 100}, {"abc", 100}};
    // The cases run in order on one field. Once 100 is stored, -3 and abc leave it there, so a
    // negative number is not raised to 0.
    for (const auto &c : counts) {
        type(plain.countField(0), c.typed, plain);
        EXPECT_EQ(defaults().integerForKey("CVPTESpacesPerLevel"), c.stored) << c.typed;
        // The field is rewritten with the stored number, so a typed 150 turns into 100 on screen
        // as well.
        EXPECT_EQ(plain.countField(0)->stringValue(), QString::number(c.stored)) << c.typed;
    }
}

TEST_F(ExportPreferencesTest, EncodingRoundTripsThroughTheDefaults)
{
    plain.controlBox();
    const auto latin1 = platform::CFStringEncodingISOLatin1;
    plain.encodingPopUpController()->chooseRepresentedObject(QVariant::fromValue(quint32(latin1)));
    EXPECT_EQ(platform::TextEncoding::encodingForDefaultValue(defaults().objectForKey("CVDefaultStringEncoding")), latin1);
    // Reloads the pop-up from the defaults, so the stored form has to lead back to the same menu
    // entry.
    plain.updateUI();
    EXPECT_EQ(plain.encodingPopUpController()->selectedObject().toUInt(), quint32(latin1));
    EXPECT_FALSE(VAHierarchicalPopUpController::buildEncodingPopupMenuStructure().isEmpty());
}

TEST_F(ExportPreferencesTest, WidthUnderTheMinimumIsStoredButShownAtTheMinimum)
{
    rtf.controlBox();
    type(rtf.widthField(CVRTFExportPreferences::Handle), "0.01in", rtf);
    EXPECT_EQ(defaults().doubleForKey("CVRTFHandleWidth"), 1); // 0.72 pt, rounded
    // Raises only the displayed width to the minimum; the default stays at 1.
    rtf.updateUI();
    double shown = 0;
    // The field shows text with a unit, so the pane's own formatter turns it back into points. The
    // tolerance of half a point leaves room for rounding in that text.
    ASSERT_TRUE(rtf.widthFormatter()->getPointsForString(&shown, rtf.widthField(CVRTFExportPreferences::Handle)->stringValue(), nullptr));
    EXPECT_NEAR(shown, rtf.defaultExportStyle()->minimumHandleWidth(), 0.5);
}

// Text that holds no number keeps the width in use, shows it again and says why.
TEST_F(ExportPreferencesTest, AWidthWithoutANumberIsRefusedAndTheOldOneShows)
{
    rtf.controlBox();
    const std::pair<CVRTFExportPreferences::WidthField, const char *> fields[] = {
        {CVRTFExportPreferences::Handle, "CVRTFHandleWidth"},
        {CVRTFExportPreferences::Checkbox, "CVRTFCheckboxWidth"},
        {CVRTFExportPreferences::IndentPerLevel, "CVRTFIndentWidthPerLevel"},
        {CVRTFExportPreferences::BetweenColumns, "CVRTFDistanceBetweenColumns"}};
    for (const auto &[which, key] : fields) {
        platform::TextField *field = rtf.widthField(which);
        // Half an inch is 36 points, a known value that each refused entry below must leave alone.
        type(field, "0.5 in", rtf);
        ASSERT_EQ(defaults().doubleForKey(key), 36) << key;
        // Puts the text into the pane's own format first. The refused entries must bring back
        // exactly this text, not the one typed above.
        rtf.updateUI();
        const QString shown = field->stringValue();
        // None of these holds a digit: a bare unit or a lone minus sign is refused just like a
        // word.
        for (const char *typed : {"abc", "in", "cm", " - "}) {
            SCOPED_TRACE(std::string(key) + " " + typed);
            // The beep count runs on across the whole process, so each entry is measured from its
            // own starting value.
            const int beeps = platform::beepCount();
            type(field, typed, rtf);
            EXPECT_EQ(defaults().doubleForKey(key), 36);
            EXPECT_EQ(field->stringValue(), shown);
            EXPECT_FALSE(field->toolTip().isEmpty());
            EXPECT_EQ(platform::beepCount(), beeps + 1);
        }
        // An accepted width also clears the tooltip left by the last refusal.
        type(field, "18 pt", rtf);
        EXPECT_EQ(defaults().doubleForKey(key), 18) << key;
        EXPECT_TRUE(field->toolTip().isEmpty()) << key;
    }
}

TEST_F(ExportPreferencesTest, WiderHandleTextRaisesTheMinimumAtOnceWithoutParagraphAttributes)
{
    rtf.controlBox();
    // Reads the minimum from the text the pane displays, so a rise proves that the field itself
    // was refreshed.
    auto minimum = [&] {
        double points = 0;
        rtf.widthFormatter()->getPointsForString(&points, rtf.widthField(CVRTFExportPreferences::MinimumHandle)->stringValue(), nullptr);
        return points;
    };
    const double before = minimum();
    // A shown text whose paragraph is centred: the stored text keeps no paragraph settings.
    platform::ParagraphStyle centred;
    centred.setAlignment(platform::CenterTextAlignment);
    platform::MutableAttributedString shown(CVRTFExportStyle::builtInString(1));
    // The range spans the whole text, so no character is left without the centred paragraph.
    shown.addAttributeValueRange(platform::ParagraphStyleAttributeName, QVariant::fromValue(centred),
                                 platform::Range{0, shown.length()});
    rtf.setAttributedStringOnTextField(shown, rtf.textField(1));
    rtf.textField(1)->setText("a much wider handle text");
    // No updateUI() follows, so this call alone has to store the text and refresh the displayed
    // minimum.
    rtf.setValueForSender(rtf.textField(1));
    EXPECT_GT(minimum(), before + 20);
    const auto stored = CVRTFExportStyle::stringFromRTFData(defaults().objectForKey("CVRTFExpandedChildrenHandleString").toByteArray());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->string(), "a much wider handle text");
    const QVariant paragraph = stored->attributesAtIndex(0).value(platform::ParagraphStyleAttributeName);
    // Passes when the paragraph attribute is absent and also when it is present with another
    // alignment.
    EXPECT_FALSE(paragraph.isValid() && paragraph.value<platform::ParagraphStyle>().alignment() == platform::CenterTextAlignment);
    // The edit keeps the text's font.
    EXPECT_EQ(stored->attributesAtIndex(0).value(platform::FontFamilyAttributeName).toString(),
              CVRTFExportStyle::builtInString(1).attributesAtIndex(0).value(platform::FontFamilyAttributeName).toString());
}

TEST_F(ExportPreferencesTest, FourUnitsIsTheLimitInCentimetres)
{
    auto formatter = CVRTFExportPreferences::makeWidthFormatter(CVCentimetersUnitName);
    double points = 0;
    ASSERT_TRUE(formatter->getPointsForString(&points, "10 cm", nullptr));
    // The limit is four of the formatter's own units. 10 cm is cut to 4 cm, which at 72 points per
    // 2.54 cm is about 113.4 points.
    EXPECT_NEAR(points, 4 * 72 / 2.54, 0.01);
    // A negative width is still accepted as input, but it comes out as 0.
    ASSERT_TRUE(formatter->getPointsForString(&points, "-1 cm", nullptr));
    EXPECT_EQ(points, 0);
}

TEST_F(ExportPreferencesTest, DamagedRTFValueShowsTheBuiltInText)
{
    // Stored before controlBox(), because that call fills the fields from the defaults. Bytes that
    // cannot be read as RTF fall back to the built-in text with the same index as the field.
    defaults().setObjectForKey(QByteArray("garbage"), "CVRTFCheckedItemString");
    rtf.controlBox();
    EXPECT_EQ(rtf.textField(3)->stringValue(), CVRTFExportStyle::builtInString(3).string());
}

} // namespace
