/*
 * Lays out a short text with a 24 by 24 attachment in it and checks which points find the
 * attachment's cell. The expected frame comes from the layout itself, so the clicks are placed
 * relative to it and do not depend on font metrics. Each click travels as a mouse event through a
 * view that is shifted inside its window. Hits must return the cell, its frame and its character
 * index, while misses must return null and leave the outputs alone.
 */
#include "Extensions/LayoutManagerExtensions.h"
#include "Extensions/Views/AttachmentCellHitTesting.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QWidget>

using namespace platform;

namespace {

// Gives the same fixed frame for whatever line and position the layout proposes, so the
// attachment's size is known in advance.
class BoxCell : public TextAttachmentCell {
public:
    QRectF cellFrameForTextContainerProposedLineFragmentGlyphPositionCharacterIndex(TextContainer *, QRectF, QPointF,
                                                                                   qsizetype) override
    {
        return QRectF(0, 0, 24, 24);
    }
};

class BoxAttachment : public TextAttachment {
public:
    // Held by value, so its address identifies it: the hits below are compared with this pointer,
    // which is valid only as long as the attachment lives.
    BoxCell cell;
    TextAttachmentCell *attachmentCell() const override { return const_cast<BoxCell *>(&cell); }
};

} // namespace

// A click is taken from window coordinates into the view, then into the
// cell's text; only a point on the attachment's own frame finds its cell.
TEST(AttachmentCellHitTestingTest, AClickOnTheAttachmentFindsItsCellAndNothingElseDoes)
{
    const AttributeDictionary font{{FontFamilyAttributeName, QStringLiteral("DejaVu Sans")}, {FontSizeAttributeName, 12.0}};
    auto storage = make<TextStorage>(QStringLiteral("see  here"), font);
    auto attachment = make<BoxAttachment>();
    // Index 4 lies between the two spaces of "see  here", so the attachment has plain text on both
    // sides.
    storage->insertAttributedStringAtIndex(
        AttributedString(QString(QChar(AttachmentCharacter)), font.withValue(AttachmentAttributeName, attachmentAttributeValue(attachment))),
        4);
    auto layout = make<LayoutManager>();
    layout->setTextStorage(storage.get());
    // The width equals that of cellFrame below, and the height is large enough that the text
    // cannot run out of room.
    auto container = make<TextContainer>(QSizeF(300, 1e9));
    layout->addTextContainer(container);
    ext::forceLayout(layout.get());

    QWidget window;
    window.resize(400, 300);
    QWidget view(&window);
    view.setGeometry(50, 20, 320, 240);
    const QRectF cellFrame(10, 30, 300, 100);
    const QRectF inView = ext::attachmentRectForAttachmentAtCharacterIndexInFrame(layout.get(), 4, cellFrame);
    ASSERT_EQ(inView.size(), QSizeF(24, 24));

    const auto click = [&](QPointF pointInView, QRectF *frame, qsizetype *index) {
        // The view sits at (50, 20) in the window, so a view point (12, 32) becomes (62, 52)
        // there.
        const QPointF inWindow = pointInView + QPointF(50, 20);
        QMouseEvent event(QEvent::MouseButtonPress, pointInView, inWindow, inWindow, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        return ext::attachmentCellForEventInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
            layout.get(), &event, &view, cellFrame, frame, index, container.get());
    };
    QRectF frame;
    qsizetype index = -1;
    // Three points from the right edge is past the middle of the box, where rounding to the
    // nearest gap between characters would give index 5 instead of 4.
    EXPECT_EQ(click(QPointF(inView.right() - 3, inView.center().y()), &frame, &index), &attachment->cell) << "right half";
    EXPECT_EQ(frame, inView);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(click(QPointF(inView.left() + 3, inView.top() + 3), nullptr, nullptr), &attachment->cell) << "left half";

    const QRectF text = layout->boundingRectForGlyphRangeInTextContainer(Range(1, 1), container.get()).translated(cellFrame.topLeft());
    // Both outputs still hold the values of the hit, so they are cleared to make a write during
    // the miss visible.
    frame = QRectF();
    index = -1;
    EXPECT_EQ(click(text.center(), &frame, &index), nullptr) << "the text beside it";
    EXPECT_EQ(frame, QRectF()) << "nothing is filled in for a miss";
    EXPECT_EQ(index, -1);
    EXPECT_EQ(click(QPointF(inView.center().x(), inView.top() - 20), nullptr, nullptr), nullptr) << "above it";

    // An empty text finds nothing.
    auto emptyStorage = make<TextStorage>(QString(), font);
    auto emptyLayout = make<LayoutManager>();
    emptyLayout->setTextStorage(emptyStorage.get());
    emptyLayout->addTextContainer(make<TextContainer>(QSizeF(300, 1e9)));
    // The point is two inside the top left corner of cellFrame, so the miss comes from the missing
    // glyphs and not from a point outside the frame.
    EXPECT_EQ(ext::attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
                  emptyLayout.get(), QPointF(12, 32), cellFrame, nullptr, nullptr, emptyLayout->textContainers().front().get()),
              nullptr);
}
