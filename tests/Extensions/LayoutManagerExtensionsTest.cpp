/*
 * Lays out real text in containers of known size and checks the heights, widths, spelling marks
 * and attachment frames that the ext functions give for a layout manager. Each test gets its
 * storage, layout manager and containers wired together from layOut(). Expected values come from
 * the layout manager's own line height or from a cell with a fixed frame. The attachment tests
 * edit the storage after layOut(), so they force layout before asking for frames.
 */
#include "Extensions/LayoutManagerExtensions.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

#include <QFont>

using namespace platform;

namespace {

// Names font and size outright, so that the line height taken from an equal QFont in the height
// test holds for this text.
const AttributeDictionary &dejaVu()
{
    static const AttributeDictionary attributes{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")},
                                                {FontSizeAttributeName, 12.0}};
    return attributes;
}

struct Laid {
    Ref<TextStorage> storage;
    Ref<LayoutManager> layout;
    std::vector<Ref<TextContainer>> containers;
};

// Containers are added in the order of sizes, and the text fills them in that order: what doesn't
// fit the first goes on to the next.
Laid layOut(const QString &text, std::vector<QSizeF> sizes)
{
    Laid l{make<TextStorage>(text, dejaVu()), make<LayoutManager>(), {}};
    l.layout->setTextStorage(l.storage.get());
    for (QSizeF size : sizes) {
        l.containers.push_back(make<TextContainer>(size));
        l.layout->addTextContainer(l.containers.back());
    }
    return l;
}

class BoxCell : public TextAttachmentCell {
public:
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(TextContainer *, QRectF, QPointF,
                                                                                   qsizetype) override
    {
        // The origin is relative to the baseline with y pointing up: the box starts 4 below it
        // and, being 30 high, ends 26 above it.
        return QRectF(0, -4, 20, 30);
    }
};

class BoxAttachment : public TextAttachment {
public:
    BoxCell cell;
    // The cast is needed because the method is const and the returned pointer isn't. The cell
    // lives only as long as its attachment.
    TextAttachmentCell *attachmentCell() const override { return const_cast<BoxCell *>(&cell); }
};

} // namespace

TEST(LayoutManagerExtensionsTest, HeightsOfOneTallContainerAndOfSeveral)
{
    Laid one = layOut(QStringLiteral("one\ntwo"), {QSizeF(200, 1e9)});
    const double line = LayoutManager::defaultLineHeightForFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    EXPECT_DOUBLE_EQ(ext::totalHeightUsed(one.layout.get()), 2 * line);
    EXPECT_DOUBLE_EQ(ext::totalHeightOfTextContainers(one.layout.get()), 1e9);

    // The first two containers each have room for two lines and one point to spare, so the five
    // lines split 2, 2 and 1.
    Laid several = layOut(QStringLiteral("a\nb\nc\nd\ne"), {QSizeF(200, 2 * line + 1), QSizeF(200, 2 * line + 1),
                                                            QSizeF(200, 1e9)});
    // Containers before the last count with their full height, spare point included; the last
    // counts only the one line in it.
    EXPECT_DOUBLE_EQ(ext::totalHeightUsed(several.layout.get()), 2 * (2 * line + 1) + line);
    EXPECT_DOUBLE_EQ(ext::totalHeightOfTextContainers(several.layout.get()), 2 * (2 * line + 1) + 1e9);

    // Without text all three measures are 0, even though the container itself is 1e9 high.
    Laid empty = layOut(QString(), {QSizeF(200, 1e9)});
    EXPECT_EQ(ext::totalHeightUsed(empty.layout.get()), 0);
    EXPECT_EQ(ext::totalHeightOfTextContainers(empty.layout.get()), 0);
    EXPECT_EQ(ext::widthOfLongestLine(empty.layout.get()), 0);
}

TEST(LayoutManagerExtensionsTest, WidthOfLongestLineLeavesTheTrailingLineBreakOut)
{
    Laid plain = layOut(QStringLiteral("Width"), {QSizeF(400, 1e9)});
    Laid broken = layOut(QStringLiteral("Width\n"), {QSizeF(400, 1e9)});
    Laid crlf = layOut(QStringLiteral("Width\r\n"), {QSizeF(400, 1e9)});
    const double width = ext::widthOfLongestLine(plain.layout.get());
    // Guards the comparisons below, which two widths of zero would also pass.
    EXPECT_GT(width, 20);
    EXPECT_DOUBLE_EQ(ext::widthOfLongestLine(broken.layout.get()), width);
    EXPECT_DOUBLE_EQ(ext::widthOfLongestLine(crlf.layout.get()), width);
    // The longest line stands in the middle, so measuring only the first or the last line would
    // fail here.
    Laid lines = layOut(QStringLiteral("ab\nWidth\nc"), {QSizeF(400, 1e9)});
    EXPECT_DOUBLE_EQ(ext::widthOfLongestLine(lines.layout.get()), width);
    EXPECT_LE(ext::maxWidthOfTextContainers(lines.layout.get()), 400);
    EXPECT_GT(ext::maxWidthOfTextContainers(lines.layout.get()), width);
}

TEST(LayoutManagerExtensionsTest, MisspelledRangesAreNilWithoutMarksAndSurviveAsSet)
{
    Laid l = layOut(QStringLiteral("teh quick bronw fox"), {QSizeF(400, 1e9)});
    EXPECT_FALSE(ext::misspelledRanges(l.layout.get()).has_value());
    // The ranges cover "teh" and "bronw".
    ext::setMisspelledRanges(l.layout.get(), {Range(0, 3), Range(10, 5)});
    const auto ranges = ext::misspelledRanges(l.layout.get());
    ASSERT_TRUE(ranges.has_value());
    EXPECT_EQ(*ranges, (QList<Range>{Range(0, 3), Range(10, 5)}));
    // Setting an empty list is the same as clearing: the result is no value rather than an empty
    // list.
    ext::setMisspelledRanges(l.layout.get(), {});
    EXPECT_FALSE(ext::misspelledRanges(l.layout.get()).has_value());
    ext::setMisspelledRanges(l.layout.get(), {Range(4, 5)});
    ext::clearMisspelledRanges(l.layout.get());
    EXPECT_FALSE(ext::misspelledRanges(l.layout.get()).has_value());
}

TEST(LayoutManagerExtensionsTest, AttachmentFramesStandWhereTheCellSaid)
{
    Laid l = layOut(QStringLiteral("ab"), {QSizeF(400, 1e9)});
    auto attachment = make<BoxAttachment>();
    l.storage->insertAttributedStringAtIndex(
        AttributedString(QString(QChar(AttachmentCharacter)),
                         dejaVu().withValue(AttachmentAttributeName, attachmentAttributeValue(attachment))),
        1);
    ext::forceLayout(l.layout.get());
    // One character went into a text of two, so 3 is the end and nothing is left to lay out.
    EXPECT_EQ(l.layout->firstUnlaidCharacterIndex(), 3);
    const QRectF frame = ext::attachmentFrameAtCharacterIndex(l.layout.get(), 1);
    EXPECT_EQ(frame.size(), QSizeF(20, 30));
    // Its top is 26 points above the text's baseline, its bottom 4 below.
    const double baseline = l.layout->locationForGlyphAtIndex(0).y();
    EXPECT_DOUBLE_EQ(frame.top(), baseline - 26);
    EXPECT_DOUBLE_EQ(frame.bottom(), baseline + 4);
    const QRectF box = l.layout->boundingRectForGlyphRangeInTextContainer(Range(1, 1), l.containers[0].get());
    EXPECT_NEAR(frame.left(), box.left(), 1e-9);
    EXPECT_EQ(ext::textContainerForCharacterIndex(l.layout.get(), 1), l.containers[0].get());
    // Index 3 is one past the last character and has no container.
    EXPECT_EQ(ext::textContainerForCharacterIndex(l.layout.get(), 3), nullptr);
}

TEST(LayoutManagerExtensionsTest, AttachmentHitTestingFindsOnlyTheAttachmentsFrame)
{
    Laid l = layOut(QStringLiteral("ab cd"), {QSizeF(400, 1e9)});
    auto attachment = make<BoxAttachment>();
    l.storage->insertAttributedStringAtIndex(
        AttributedString(QString(QChar(AttachmentCharacter)),
                         dejaVu().withValue(AttachmentAttributeName, attachmentAttributeValue(attachment))),
        1);
    ext::forceLayout(l.layout.get());
    const QRectF frame = ext::attachmentFrameAtCharacterIndex(l.layout.get(), 1);
    // The container's origin is put at (30, 40), so the frame moves by that much and keeps its
    // size.
    const QRectF shown(30, 40, 400, 100);
    EXPECT_EQ(ext::attachmentRectForAttachmentAtCharacterIndexInFrame(l.layout.get(), 1, shown),
              frame.translated(30, 40));

    TextContainer *container = l.containers[0].get();
    // With the attachment inserted the text runs a, attachment, b, space, c, d, so index 4 is the
    // c.
    const QRectF plain = l.layout->boundingRectForGlyphRangeInTextContainer(Range(4, 1), container);
    struct Case {
        const char *where;
        QPointF point;
        bool finds;
    };
    // Both halves are tried because a lookup that rounds to the nearest gap between characters
    // would give index 2 for the right half and miss the attachment.
    const Case cases[] = {
        {"right half of the attachment", QPointF(frame.left() + frame.width() * 0.75, frame.center().y()), true},
        {"left half of the attachment", QPointF(frame.left() + 2, frame.top() + 2), true},
        {"plain text beside it", plain.center(), false},
        {"above the attachment", QPointF(frame.center().x(), frame.top() - 40), false},
        {"far past the end of the text", QPointF(390, frame.center().y()), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        const Ref<TextAttachment> found = ext::attachmentAtPointInTextContainer(l.layout.get(), c.point, container);
        EXPECT_EQ(found.get(), c.finds ? attachment.get() : nullptr);
    }
}
