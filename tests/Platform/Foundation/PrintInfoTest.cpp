/*
 * Checks what PrintInfo holds by default, what it keeps unchanged from a given dictionary, and how
 * it answers values that make no sense. Settings can be reached through typed accessors or as
 * variants by key, and the tests cross between the two.
 */
#include "Platform/Foundation/PrintInfo.h"

#include <gtest/gtest.h>

#include <limits>

using platform::ArchivedValue;
using platform::PrintInfo;

TEST(PrintInfo, DefaultsKeepTheirKindsAndUnknownSettingsSurvive)
{
    const PrintInfo info;
    EXPECT_EQ(info.paperSize(), QSizeF(612, 792));
    EXPECT_EQ(info.valueForKey(PrintInfo::LeftMarginKey).typeId(), QMetaType::Float);
    EXPECT_EQ(info.valueForKey(PrintInfo::HorizontallyCenteredKey).typeId(), QMetaType::Bool);
    EXPECT_EQ(info.valueForKey(PrintInfo::VerticalPaginationKey).typeId(), QMetaType::Int);
    // Paper size less the margins on both sides, so 468 by 612 is left.
    EXPECT_EQ(info.imageablePageSize(), QSizeF(612 - 144, 792 - 180));
    EXPECT_EQ(info.horizontalPagination(), PrintInfo::ClipPagination);

    // A setting from elsewhere is carried as it came, archived bytes included.
    QVariantMap dictionary;
    // The length is given because the data begins with a zero byte, which would otherwise end it
    // at once.
    dictionary.insert(QStringLiteral("SomePrinterSetting"), QVariant::fromValue(ArchivedValue{QByteArray("\x00\x01opaque", 8)}));
    dictionary.insert(PrintInfo::TopMarginKey, 12.5f);
    const PrintInfo read(dictionary);
    EXPECT_EQ(read.topMargin(), 12.5f);
    EXPECT_EQ(read.valueForKey(QStringLiteral("SomePrinterSetting")).value<ArchivedValue>().data, QByteArray("\x00\x01opaque", 8));
    PrintInfo copy = read;
    copy.setTopMargin(20);
    EXPECT_EQ(read.topMargin(), 12.5f) << "copies are independent";
    EXPECT_NE(copy, read);
}

TEST(PrintInfo, NonsenseValuesAreRefusedOrClamped)
{
    PrintInfo info;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    info.setLeftMargin(-5);
    info.setRightMargin(nan);
    // One negative side rejects the whole size, and the default stays.
    info.setPaperSize(QSizeF(-1, 100));
    info.setScalingFactor(0);
    EXPECT_EQ(info.leftMargin(), 0);
    EXPECT_EQ(info.rightMargin(), 0);
    EXPECT_EQ(info.paperSize(), QSizeF(612, 792));
    EXPECT_EQ(info.scalingFactor(), 1);
    // 7 is no pagination mode; it reads as automatic, not as the clipping default.
    info.setValueForKey(7, PrintInfo::HorizontalPaginationKey);
    EXPECT_EQ(info.horizontalPagination(), PrintInfo::AutoPagination);
    info.setLeftMargin(1000);
    info.setRightMargin(1000);
    // Margins of 2000 exceed the width of 612, so the result stops at 0 instead of going negative.
    EXPECT_EQ(info.imageablePageSize().width(), 0);
    // Setting an invalid variant removes the key.
    info.setValueForKey(QVariant(), PrintInfo::PaperNameKey);
    EXPECT_FALSE(info.dictionary().contains(PrintInfo::PaperNameKey));
}
