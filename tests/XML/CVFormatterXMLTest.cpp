/*
 * Writes an outline whose three columns carry date and duration formatters, then checks their
 * settings twice: as literal text in the XML, and on the formatters read back. The text checks
 * catch a writer and reader that agree with each other on a changed spelling, which the round trip
 * alone would pass.
 */
#include "Model/CVColumn.h"
#include "Model/CVDateFormatter.h"
#include "Model/CVDurationFormatter.h"
#include "Model/CVOutline.h"
#include "Varn/Foundation/VFTimeSpanFormatter.h"
#include "XMLTestSupport.h"

#include <gtest/gtest.h>

using namespace xmltest;
using platform::make;

TEST(CVFormatterXMLTest, DateTagsAndDurationSettingsSurviveAFile)
{
    auto outline = make<CVOutline>(nullptr);
    auto dates = make<CVColumn>(CVDateColumnType, outline.get(), QStringLiteral("dates"));
    auto plainDates = make<CVColumn>(CVDateColumnType, outline.get(), QStringLiteral("plain"));
    auto durations = make<CVColumn>(CVDurationColumnType, outline.get(), QStringLiteral("durations"));
    // Each column needs its own identifier, since that is how its counterpart is found after
    // reading.
    for (CVColumn *column : {dates.get(), plainDates.get(), durations.get()})
        outline->addColumn(column);
    dates->setFormatter(make<CVDateFormatter>(CVDateFormatter::LongDateFormatTag, true).get());
    // The counterpart of the tagged case: an explicit pattern, which must come back with no tag.
    plainDates->setFormatter(CVDateFormatter::plainFormatterWithDateFormat(QStringLiteral("%Y"), false).get());
    auto span = make<VFTimeSpanFormatter>();
    // This setting is what the 24 hours per day expected in the XML rests on.
    span->setStandardCalendarTime();
    span->setUseVerboseFormat(true);
    durations->setFormatter(make<CVDurationFormatter>(span.get()).get());

    const auto wrapper = writeDocument(outline.get(), Container::Flat);
    const QByteArray bytes = indexBytes(wrapper.get());
    // One substring spans attribute and text, so natural language must be the last attribute
    // written.
    EXPECT_TRUE(bytes.contains("allow-natural-language=\"yes\">long-date-format</formatter>")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("hours-per-day=\"24\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("should-use-verbose-format=\"yes\"")) << bytes.constData();

    const auto read = readDocument(wrapper.get());
    ASSERT_TRUE(read);
    auto *readDates = dynamic_cast<CVDateFormatter *>(read->columnForIdentifier(QStringLiteral("dates"))->formatter());
    // Null here means the column came back with no formatter or one of another class.
    ASSERT_NE(readDates, nullptr);
    EXPECT_EQ(readDates->dateFormatTag(), CVDateFormatter::LongDateFormatTag);
    EXPECT_TRUE(readDates->allowsNaturalLanguage());
    auto *readPlain = dynamic_cast<CVDateFormatter *>(read->columnForIdentifier(QStringLiteral("plain"))->formatter());
    ASSERT_NE(readPlain, nullptr);
    EXPECT_FALSE(readPlain->hasDateFormatTag());
    EXPECT_EQ(readPlain->dateFormat(), QStringLiteral("%Y"));
    auto *readDurations = dynamic_cast<CVDurationFormatter *>(read->columnForIdentifier(QStringLiteral("durations"))->formatter());
    ASSERT_NE(readDurations, nullptr);
    // Compares against the formatter still held by the original column, not against repeated
    // literals.
    EXPECT_TRUE(readDurations->isEqualToFormatter(durations->formatter()));
}
