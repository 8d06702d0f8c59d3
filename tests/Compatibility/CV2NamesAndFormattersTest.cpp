/*
 * Checks the small converters between the legacy file's property lists and the model: names of
 * column types, alignments, states and summaries, then formatters, colours, fonts and styles. Most
 * tests go both ways, turning a value into its legacy form and back and comparing the two. The
 * rest pin down what happens to values the other side does not know, which may raise, fall back to
 * a default, give null or be left out with a log line. No test depends on another.
 */
#include "support/LogCapture.h"
#include "Compatibility/CV2Formatters.h"
#include "Compatibility/CV2Names.h"
#include "Compatibility/CV2StyleConversion.h"
#include "Compatibility/CV2Styles.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVNumberFormatter.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"

#include <gtest/gtest.h>

using platform::PropertyListDictionary;

namespace {
} // namespace

// Names and numbers are checked against a table, then each number is turned into its name and
// back. Unknown numbers give a null string, but an unknown name raises.
TEST(CV2Names, ColumnTypesReadTheirNamesAndTheOldTextName)
{
    // Two names, richText and text, read as 0, so reading accepts more names than writing
    // produces.
    const std::pair<const char *, int> cases[] = {
        {"richText", 0}, {"text", 0},        {"checkbox", 1}, {"date", 2},
        {"duration", 3}, {"enumeration", 4}, {"number", 5},   {"plain text (deprecated)", 6},
    };
    for (const auto &[name, type] : cases)
        EXPECT_EQ(cv2_columnTypeForString(QString::fromLatin1(name)), type) << name;
    // The round trip also shows that no two types share a written name, since they could not both
    // come back.
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(cv2_columnTypeForString(cv2_stringForColumnType(type)), type);
    // One past either end of the range 0 to 6.
    EXPECT_TRUE(cv2_stringForColumnType(7).isNull());
    EXPECT_TRUE(cv2_stringForColumnType(-1).isNull());
    // Caught by hand, since both the exception's name and its message are checked; FAIL covers the
    // case where nothing is thrown.
    try {
        cv2_columnTypeForString(QStringLiteral("spreadsheet"));
        FAIL() << "an unknown type name must raise";
    } catch (const platform::Exception &exception) {
        EXPECT_EQ(exception.name(), platform::Exception::InternalInconsistencyException);
        // Said to the user: what the file holds, in plain words.
        EXPECT_TRUE(exception.reason().contains(QStringLiteral("a column of a kind this version of Corvel does not know (\"spreadsheet\")")))
            << exception.reason().toStdString();
    }
}

TEST(CV2Names, AlignmentsAndStates)
{
    const std::pair<const char *, CVTextAlignment> alignments[] = {
        {"Left", CVTextAlignment::Left},           {"Right", CVTextAlignment::Right},
        {"Center", CVTextAlignment::Center},       {"Justified", CVTextAlignment::Justified},
        {"Natural", CVTextAlignment::Natural},
    };
    for (const auto &[name, alignment] : alignments) {
        EXPECT_EQ(CV2_NSStringFromTextAlignment(alignment), QString::fromLatin1(name));
        EXPECT_EQ(CV2_NSTextAlignmentFromString(QString::fromLatin1(name)), alignment);
    }
    // An unknown name falls back to Left without raising, unlike an unknown column type.
    EXPECT_EQ(CV2_NSTextAlignmentFromString(QStringLiteral("Diagonal")), CVTextAlignment::Left);
    // In the other direction there is no fallback: a value outside the table gives a null string.
    EXPECT_TRUE(CV2_NSStringFromTextAlignment(CVTextAlignment(5)).isNull());

    // model state -> legacy value; the same table reads back.
    const std::pair<int, int> states[] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}, {-1, 0}, {9, 0}};
    for (const auto &[state, legacy] : states) {
        EXPECT_EQ(CV2_CVPropertyListArchiveValueForItemState(state), legacy) << state;
        // Out-of-range states are not read back: they were written as 0, which reads as state 0
        // and not as -1 or 9.
        if (state >= 0 && state <= 3)
            EXPECT_EQ(CV2_CVItemStateForPropertyListArchiveValue(legacy), state) << state;
    }
}

// The word Calculated stands for a different summary depending on the column's type, so both
// directions need the type as well as the name.
TEST(CV2Names, SummariesByNameAndColumnType)
{
    // Summaries are compared by address, which works because each kind is one shared object. A
    // null pointer means no summary, and a type without a calculated summary, the name None and an
    // unknown name all give it.
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVCheckboxColumnType), CVStateSummary::shared());
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVRichTextColumnType), nullptr);
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("None"), CVCheckboxColumnType), nullptr);
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Sometimes"), CVCheckboxColumnType), nullptr);
    EXPECT_EQ(cv2_stringForSummaryClass(CVStateSummary::shared(), CVCheckboxColumnType), QStringLiteral("Calculated"));
    EXPECT_EQ(cv2_stringForSummaryClass(nullptr, CVNumberColumnType), QStringLiteral("None"));

    // Fetched by name from the registry, and all four must exist before going on: a null among
    // them would match a converter that finds nothing.
    const CVSummary *total = CVSummary::summaryForXMLName(QStringLiteral("sum"));
    const CVSummary *minimum = CVSummary::summaryForXMLName(QStringLiteral("minimum"));
    const CVSummary *maximum = CVSummary::summaryForXMLName(QStringLiteral("maximum"));
    const CVSummary *hidden = CVSummary::summaryForXMLName(QStringLiteral("hidden"));
    if (!total || !minimum || !maximum || !hidden)
        FAIL() << "the other summary kinds are not registered yet";
    EXPECT_EQ(cv2_stringForSummaryClass(total, CVNumberColumnType), QStringLiteral("Calculated"));
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVNumberColumnType), total);
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVDurationColumnType), total);
    // For dates and pop-up lists Calculated means the maximum, where numbers and durations use the
    // sum.
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVDateColumnType), maximum);
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Calculated"), CVPopUpListColumnType), maximum);
    // A minimum is not what "Calculated" means for numbers: it is written as none.
    EXPECT_EQ(cv2_stringForSummaryClass(minimum, CVNumberColumnType), QStringLiteral("None"));
    EXPECT_EQ(cv2_stringForSummaryClass(hidden, CVNumberColumnType), QStringLiteral("Hidden"));
    EXPECT_EQ(cv2_summaryClassForString(QStringLiteral("Hidden"), CVRichTextColumnType), hidden);
}

// The Class entry picks the formatter from the names the reader knows. Everything else, including
// real class names that are not formatters, gives a null result and no object.
TEST(CV2Formatters, ReadersComeFromAFixedTable)
{
    LogCapture logs;
    const auto dict = [](std::initializer_list<PropertyListDictionary::Entry> entries) {
        return PropertyListDictionary(entries).toVariant();
    };
    // A dictionary with a format but no class is turned down, as nothing says which formatter it
    // belongs to.
    EXPECT_TRUE(cv2_formatterFromPropertyList(dict({{QStringLiteral("Format"), QStringLiteral("0")}})).isNull());
    for (const char *name : {"NSFileManager", "CVOutline", "NSKeyedUnarchiver", ""}) {
        EXPECT_TRUE(cv2_formatterFromPropertyList(dict({{QStringLiteral("Class"), QString::fromLatin1(name)}})).isNull()) << name;
    }
    EXPECT_TRUE(cv2_formatterFromPropertyList(QStringLiteral("NSNumberFormatter")).isNull());
    // Six inputs have been turned down by now, and at least five log lines are expected for them.
    EXPECT_GE(logs.lines.size(), 5);

    const CV2Formatter number = cv2_formatterFromPropertyList(
        dict({{QStringLiteral("Class"), QStringLiteral("NSNumberFormatter")}, {QStringLiteral("Format"), QStringLiteral("0.0")}}));
    // The pointer is borrowed from the result above and stays good as long as that does. The cast
    // gives null for the wrong kind of formatter, so the ASSERT must come before it is used.
    auto *numberFormatter = dynamic_cast<CVNumberFormatter *>(number.formatter.get());
    ASSERT_NE(numberFormatter, nullptr);
    // A single pattern is spread over the positive, zero and negative parts, the last with a minus
    // sign in front.
    EXPECT_EQ(numberFormatter->format(), QStringLiteral("0.0;0.0;-0.0"));

    const CV2Formatter date = cv2_formatterFromPropertyList(
        dict({{QStringLiteral("Class"), QStringLiteral("NSDateFormatter")}, {QStringLiteral("Format"), QStringLiteral("%b %d")},
              {QStringLiteral("AllowNaturalLanguage"), true}}));
    auto *dateFormatter = dynamic_cast<CVDateFormatter *>(date.formatter.get());
    ASSERT_NE(dateFormatter, nullptr);
    EXPECT_EQ(dateFormatter->dateFormat(), QStringLiteral("%b %d"));
}

// The duration settings are taken together or not at all, with hoursPerDay deciding.
TEST(CV2Formatters, DurationsWithoutHoursPerDayKeepTheirDefaults)
{
    const VFTimeSpanFormatter defaults;
    const CV2Formatter partial = cv2_formatterFromPropertyList(
        PropertyListDictionary{{QStringLiteral("Class"), QStringLiteral("VFTimeSpanFormatter")},
                               {QStringLiteral("hoursPerWeek"), qint64(50)},
                               {QStringLiteral("verbose"), true}}
            .toVariant());
    auto *partialDuration = dynamic_cast<CVDurationFormatter *>(partial.formatter.get());
    ASSERT_NE(partialDuration, nullptr);
    // Neither the 50 hours a week nor the verbose flag was taken over, because hoursPerDay is
    // missing; the result equals an untouched formatter.
    EXPECT_TRUE(partialDuration->timeSpanFormatter()->isEqualToFormatter(&defaults));

    auto custom = platform::make<VFTimeSpanFormatter>();
    // The three values agree with each other: 5 days of 7 hours make a week of 35, and 4 such
    // weeks a month of 140.
    custom->setHoursPerDay(7);
    custom->setHoursPerWeek(35);
    custom->setHoursPerMonth(140);
    custom->setUseVerboseFormat(true);
    const CVDurationFormatter duration(custom.get());
    const CV2Formatter back = cv2_formatterFromPropertyList(cv2_propertyListForFormatter(&duration));
    auto *backDuration = dynamic_cast<CVDurationFormatter *>(back.formatter.get());
    ASSERT_NE(backDuration, nullptr);
    EXPECT_TRUE(backDuration->isEqualToFormatter(&duration));
    // Checked directly as well, so the test does not rest on isEqualToFormatter alone.
    EXPECT_EQ(backDuration->timeSpanFormatter()->hoursPerDay(), 7);
}

TEST(CV2Formatters, DatesKeepTheirNaturalLanguageFlag)
{
    // Both values are tried because a flag that was lost on the way would read as false and go
    // unnoticed with false alone.
    for (bool natural : {false, true}) {
        SCOPED_TRACE(natural);
        const auto date = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%d.%m.%Y"), natural);
        const QVariant written = cv2_propertyListForFormatter(date.get());
        EXPECT_EQ(PropertyListDictionary::fromVariant(written).value(QStringLiteral("AllowNaturalLanguage")).toBool(), natural);
        const CV2Formatter back = cv2_formatterFromPropertyList(written);
        auto *backDate = dynamic_cast<CVDateFormatter *>(back.formatter.get());
        ASSERT_NE(backDate, nullptr);
        EXPECT_EQ(backDate->allowsNaturalLanguage(), natural);
        EXPECT_EQ(backDate->dateFormat(), QStringLiteral("%d.%m.%Y"));
    }
}

// The legacy form holds one pattern, so a format with separate zero and negative parts comes back
// changed after a round trip.
TEST(CV2Formatters, NumberFormatsAreWrittenWithTheirPositivePartOnly)
{
    CVNumberFormatter formatter;
    // Three parts split by semicolons; the negative one uses brackets, and just the first part
    // must appear in the file.
    formatter.setFormat(QStringLiteral("#,##0.00;0.00;(#,##0.00)"));
    const PropertyListDictionary plist = PropertyListDictionary::fromVariant(cv2_propertyListForFormatter(&formatter));
    EXPECT_EQ(plist.value(QStringLiteral("Class")).toString(), QStringLiteral("NSNumberFormatter"));
    EXPECT_EQ(plist.value(QStringLiteral("Format")).toString(), QStringLiteral("#,##0.00"));

    const auto date = CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%Y/%m/%d"), false);
    const PropertyListDictionary datePlist = PropertyListDictionary::fromVariant(cv2_propertyListForFormatter(date.get()));
    EXPECT_EQ(datePlist.value(QStringLiteral("Format")).toString(), QStringLiteral("%Y/%m/%d"));
    // No formatter gives an invalid variant, not an empty dictionary.
    EXPECT_FALSE(cv2_propertyListForFormatter(nullptr).isValid());
}

// Covers colours and fonts first, then the filter that takes a style dictionary from a file and
// keeps the entries it knows.
TEST(CV2Styles, ColoursFontsAndStyleDictionaries)
{
    LogCapture logs;
    // An alpha below 255 makes the comparison cover transparency too.
    const QColor color(12, 34, 56, 200);
    EXPECT_EQ(cv2_colorFromPropertyListRepresentation(cv2_propertyListRepresentationOfColor(color), QStringLiteral("c")), color);
    const QVariant deviceBlack = PropertyListDictionary{{QStringLiteral("space"), QStringLiteral("device")},
                                                        {QStringLiteral("r"), 0.0}, {QStringLiteral("g"), 0.0},
                                                        {QStringLiteral("b"), 0.0}}
                                     .toVariant();
    // Without an alpha entry the colour is read as fully opaque.
    EXPECT_EQ(cv2_colorFromPropertyListRepresentation(deviceBlack, QStringLiteral("c")), QColor(Qt::black));
    const QVariant grey = PropertyListDictionary{{QStringLiteral("w"), QStringLiteral("0.5")}}.toVariant(); // old text form
    // QColor stores 16-bit components, so one half does not come back exactly and needs a
    // tolerance.
    EXPECT_NEAR(cv2_colorFromPropertyListRepresentation(grey, QStringLiteral("c"))->redF(), 0.5, 0.001);
    // A bare colour name, a red component above 1 with the others missing, and an unknown colour
    // space: none of them gives a colour.
    for (const QVariant &bad : {QVariant(QStringLiteral("red")), PropertyListDictionary{{QStringLiteral("r"), 2.0}}.toVariant(),
                                PropertyListDictionary{{QStringLiteral("space"), QStringLiteral("cmyk")}}.toVariant()})
        EXPECT_FALSE(cv2_colorFromPropertyListRepresentation(bad, QStringLiteral("c")).has_value());

    const CV2Font font{QStringLiteral("DejaVu Sans"), 13};
    EXPECT_EQ(cv2_fontFromPropertyListRepresentation(cv2_propertyListRepresentationOfFont(font), QStringLiteral("f")), font);
    // A size without a font name is not enough to make a font.
    EXPECT_FALSE(cv2_fontFromPropertyListRepresentation(PropertyListDictionary{{QStringLiteral("size"), 12.0}}.toVariant(),
                                                        QStringLiteral("f")));

    // Level styles keep what they may hold; row styles only colour and font.
    const QVariant level = PropertyListDictionary{
        {QStringLiteral("TextFont"), cv2_propertyListRepresentationOfFont(font)},
        {QStringLiteral("Heading"), PropertyListDictionary{{QStringLiteral("type"), QStringLiteral("legal")},
                                                           {QStringLiteral("prefix"), QStringLiteral("(")},
                                                           {QStringLiteral("lowercase"), true},
                                                           {QStringLiteral("script"), QStringLiteral("rm -rf")}}
                                      .toVariant()},
        {QStringLiteral("ShouldAllowSorting"), QStringLiteral("No")},
        {QStringLiteral("Bogus"), 1}}
                               .toVariant();
    const auto kept = cv2_sanitizedStylePropertyList(level, true);
    ASSERT_TRUE(kept);
    // The lists are compared in order, so the filter must also keep the order of the input.
    EXPECT_EQ(kept->keys(), (QStringList{QStringLiteral("TextFont"), QStringLiteral("Heading"), QStringLiteral("ShouldAllowSorting")}));
    EXPECT_EQ(PropertyListDictionary::fromVariant(kept->value(QStringLiteral("Heading"))).keys(),
              (QStringList{QStringLiteral("type"), QStringLiteral("prefix"), QStringLiteral("lowercase")}));
    // The text No from the old format is turned into a real boolean, not just passed on.
    EXPECT_EQ(kept->value(QStringLiteral("ShouldAllowSorting")), QVariant(false));
    // The same input treated as a row style. It has no TextColor entry, so the font is all that
    // remains.
    const auto row = cv2_sanitizedStylePropertyList(level, false);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->keys(), QStringList{QStringLiteral("TextFont")});
}

// Reads two level entries into styles where the second inherits from the first, then writes them
// back. Writing compares a level with the one before it and leaves out a repeated colour or font.
TEST(CV2Styles, LevelStylesReadAndWriteOnTheStyleKit)
{
    auto context = platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    auto first = platform::make<VSStyle>(context.get());
    // Inheriting from the first style is what gives the second a colour and font, as its own entry
    // below has neither.
    auto second = platform::make<VSStyle>(context.get(), VSStyle::StyleList{first});
    const CV2Font font{QStringLiteral("DejaVu Serif"), 15};
    const PropertyListDictionary firstEntry{
        {QStringLiteral("TextColor"), cv2_propertyListRepresentationOfColor(QColor(Qt::red))},
        {QStringLiteral("TextFont"), cv2_propertyListRepresentationOfFont(font)},
        {QStringLiteral("Heading"), PropertyListDictionary{{QStringLiteral("type"), QStringLiteral("legal")},
                                                           {QStringLiteral("postfix"), QStringLiteral(")")}}
                                        .toVariant()},
        {QStringLiteral("ShouldAllowSorting"), false}};
    CV2_FillLevelStyleFromPropertyList(first.get(), firstEntry);
    CV2_FillLevelStyleFromPropertyList(
        second.get(), PropertyListDictionary{{QStringLiteral("Heading"), PropertyListDictionary{{QStringLiteral("lowercase"), true}}.toVariant()}});

    // The first entry writes back as it was read; the second repeats its colour and font, so leaves them out.
    EXPECT_EQ(CV2_PropertyListFromLevelStyleWithPreviousStyle(first.get(), nullptr), firstEntry);
    const PropertyListDictionary secondWritten = CV2_PropertyListFromLevelStyleWithPreviousStyle(second.get(), first.get());
    // The second entry had no sorting flag, yet one is written: the flag is not dropped the way a
    // repeated colour or font is.
    EXPECT_EQ(secondWritten.keys(), (QStringList{QStringLiteral("Heading"), QStringLiteral("ShouldAllowSorting")}));
    // A missing prefix, postfix or type reads as empty or none, not as the previous level's.
    const PropertyListDictionary secondHeading = PropertyListDictionary::fromVariant(secondWritten.value(QStringLiteral("Heading")));
    // The first level has the postfix \")\" and the second inherits from it, so the bracket would
    // turn up here if reading left the missing entry unset.
    EXPECT_FALSE(secondHeading.contains(QStringLiteral("postfix")));
    EXPECT_EQ(secondHeading.value(QStringLiteral("lowercase")), QVariant(true));
    // In the same way the numbering type must not come through from the first level.
    EXPECT_NE(secondHeading.value(QStringLiteral("type")), QVariant(QStringLiteral("legal")));

    // A row style writes both colour and font always.
    const PropertyListDictionary row = CV2_PropertyListFromStyle(second.get());
    // The second style sets neither of these itself; both are inherited values, and the font below
    // is the one given to the first style.
    EXPECT_EQ(row.keys(), (QStringList{QStringLiteral("TextColor"), QStringLiteral("TextFont")}));
    EXPECT_EQ(cv2_fontFromPropertyListRepresentation(row.value(QStringLiteral("TextFont")), QStringLiteral("f")), font);
}
