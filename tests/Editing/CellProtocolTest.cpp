/*
 * Pins down what CVOutlineViewCellProtocol does when a cell overrides nothing but a drawing hook:
 * its answers to mouse, hover, measuring and formatting questions, its page breaks, its first-line
 * centring and its handling of repeated binds. PlainCell passes drawing on to the base class, so
 * nearly all results seen here come from the base. Formatting is checked twice, once where the
 * refusal leaves as an exception and once where the commit path turns it into a false result.
 */
#include "Editing/CVOutlineViewCellProtocol.h"
#include "Platform/Foundation/Exception.h"

#include "StubOutlineView.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using platform::make;
using platform::Ref;

namespace {

// A cell that answers nothing of the protocol itself.
class PlainCell : public CVOutlineViewCellProtocol {
public:
    using CVOutlineViewCellProtocol::CVOutlineViewCellProtocol;
    int drawn = 0;
    // Counts the call and still runs the base drawing. The count shows that drawing by row and
    // column arrives at this simpler method.
    void drawWithFrameInView(QPainter *painter, QRectF frame, QWidget *view) override
    {
        ++drawn;
        CVOutlineViewCellProtocol::drawWithFrameInView(painter, frame, view);
    }
};

} // namespace

TEST(CellProtocol, DefaultsOfACellThatAnswersNothing)
{
    StubOutlineView view;
    Ref<PlainCell> cell = make<PlainCell>(QStringLiteral("Plain"));
    QImage image(100, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        cell->drawWithFrameInViewRowColumn(&painter, QRectF(0, 0, 100, 30), &view, nullptr, nullptr);
    }
    EXPECT_EQ(cell->drawn, 1);
    EXPECT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(QPointF(5, 5), &view, QRectF(0, 0, 100, 30)),
              CVCellShouldSelectRows);
    EXPECT_EQ(cell->createHoverForPointInRectOfView(QPointF(5, 5), QRectF(0, 0, 100, 30), &view), nullptr);
    EXPECT_FALSE(cell->requiresClippingRect());
    EXPECT_EQ(cell->editorFrameForRect(QRectF(1, 2, 3, 4)), QRectF(1, 2, 3, 4));
    // Half the frame's height: 30 / 2 = 15.
    EXPECT_EQ(cell->firstLineCenterlineOffset(QRectF(0, 0, 10, 30)), 15);
    // The range is the frame's x and width, 7 and 50; its y and height play no part.
    EXPECT_EQ(cell->measureViewRangeInViewCellFrame(nullptr, &view, QRectF(7, 0, 50, 10)), (_CVMeasureRange{7, 50}));
    EXPECT_FALSE(cell->objectValueFromString(QStringLiteral("x")).isRefused());
    EXPECT_TRUE(cell->objectValueFromString(QStringLiteral("x")).value.isNone());
    // The default formatting refuses, as the rejected-method error.
    try {
        cell->stringForObjectValue(CVObjectValue::checkbox(1));
        // Reached only if the call above returns, so a default that stopped throwing would fail
        // here.
        ADD_FAILURE() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("VBRejectUnusedImplementation"));
    }
}

TEST(CellProtocol, ACommitCatchesTheDefaultFormattingRefusal)
{
    Ref<PlainCell> cell = make<PlainCell>();
    // Set up before the commit so that it is listening when the refusal is logged.
    LogCapture log;
    QString string = QStringLiteral("untouched");
    EXPECT_FALSE(cell->formatObjectValueForCommit(CVObjectValue::checkbox(1), &string));
    // The marker text shows that a refused commit leaves the caller's string as it was.
    EXPECT_EQ(string, QStringLiteral("untouched"));
    EXPECT_TRUE(log.contains(QStringLiteral("VBRejectUnusedImplementation")));
    // No value formats as the empty string without asking the cell.
    EXPECT_TRUE(cell->formatObjectValueForCommit(CVObjectValue(), &string));
    // A null and an empty QString compare equal, so this proves that the string was emptied, not
    // which of the two it is.
    EXPECT_EQ(string, QString());
}

TEST(CellProtocol, DefaultPageBreakKeepsTheBreakWhenExactlyTheMinimumFits)
{
    Ref<PlainCell> cell = make<PlainCell>(QStringLiteral("Plain"));
    // Taken from the cell rather than written as a number, so the limits below follow the font in
    // use.
    const double minimum = cell->minimumHeightForWidth(100);
    ASSERT_GT(minimum, 0);
    const QRectF frame(0, 100, 100, 3 * minimum);
    // The frame starts at 100, so this break leaves exactly one minimum above it and stays. Half a
    // point less is too little, and the break moves back to 100, the top of the frame. The flag
    // differs between the two calls as well.
    EXPECT_EQ(cell->adjustPageBreakPositionInRectSkipTail(100 + minimum, frame, false), 100 + minimum);
    EXPECT_EQ(cell->adjustPageBreakPositionInRectSkipTail(100 + minimum - 0.5, frame, true), 100);
}

TEST(CellProtocol, FirstLineCentringSwitchesJustPastTwoPoints)
{
    const QRectF frame(0, 0, 40, 40);
    const QSizeF box(12, 12);
    // The frame's middle is 20, so a centred box of 12 has its top at 20 - 6 = 14. Further off,
    // the top is the rounded centre less 6: 8 gives 2. The left edge is (40 - 12) / 2 = 14 in each
    // case.
    struct Case {
        double centre;
        double top;
    } cases[] = {
        {20, 14},    // the middle: centred in the frame
        {18, 14},    // 2.00 from the middle: still centred
        {17.99, 12}, // 2.01: follows the first line, rint(17.99 - 6)
        {8, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CVOutlineViewCellProtocol::firstLineCenteredFrame(frame, box, c.centre),
                  QRectF(14, c.top, 12, 12))
            << c.centre;
}

TEST(CellProtocol, BindingTheSameValueTwiceDoesNothing)
{
    Ref<PlainCell> cell = make<PlainCell>();
    const CVObjectValue value = CVObjectValue::checkbox(2);
    cell->bindObjectValue(value, nullptr, nullptr);
    EXPECT_EQ(cell->representedValue(), value);
    // Changes the content behind the binding's back. If the second bind took effect, it would
    // overwrite this string.
    cell->setObjectValue(QStringLiteral("changed"));
    cell->bindObjectValue(value, nullptr, nullptr);
    EXPECT_EQ(cell->objectValue().toString(), QStringLiteral("changed"));
}
