/*
 * Drives a ruler widget as a user and a document would, with synthetic mouse events, button clicks
 * and direct calls, and checks what reaches the object it measures. The main fixture attaches one
 * ruler to a recording fake: the ruler reads a paragraph style and a range from it, and an edit
 * sends back a whole style, which the fake stores and serves on the next read. Where a test
 * changes the fake directly, it calls targetChanged before looking at the ruler again. The last
 * tests replace the fake with a widget found through keyboard focus and with a real text view.
 */
#include "Editing/CVTextView.h"
#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Interface/Ruler/CVMeasureViewSpacingSheet.h"
#include "Interface/Ruler/CVTextViewRulerTarget.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/ParagraphStyle.h"
#include "support/ReferenceImage.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QToolButton>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

using platform::ParagraphStyle;
using platform::TextTab;
using T = CVMeasureMarkerType;

namespace {

// A target measured in the ruler's own points (no coordinate view), spanning
// 20 to 380.
class FakeTarget : public QObject, public CVMeasureViewTarget {
public:
    bool measureViewWillMakeTarget(QWidget *) override { return true; }
    void measureViewDidClearTarget(QWidget *) override { ++cleared; }
    QWidget *measureViewTargetCoordinateSystemView(QWidget *) override { return nullptr; }
    std::optional<ParagraphStyle> measureViewParagraphStyle(QWidget *) override { return style; }
    // Keeps the history and also makes the new style current, so a second edit in the same test
    // starts from the result of the first. The extra marker positions are ignored.
    void measureViewSetParagraphStyleExtraMarkers(QWidget *, const ParagraphStyle &s, const std::vector<double> &) override
    {
        received.push_back(s);
        style = s;
    }
    double measureViewLineHeight(QWidget *) override { return 14; }
    _CVMeasureRange measureViewRange(QWidget *) override { return range; }

    std::optional<ParagraphStyle> style;
    // Start and length, so the right end is 20 + 360 = 380. Marker locations count from the start:
    // the tab at 144 sits at ruler point 164.
    _CVMeasureRange range{20, 360};
    // One entry for each style the ruler sends, in order, so the size tells one change from
    // several.
    std::vector<ParagraphStyle> received;
    int cleared = 0;
};

// The tail indent is negative because it counts back from the right end of the range: -36 lies at
// 380 - 36 = 344. The three tabs are of different kinds, so indexOf can find each by its type
// alone.
ParagraphStyle sampleStyle()
{
    ParagraphStyle style;
    style.setFirstLineHeadIndent(36);
    style.setHeadIndent(18);
    style.setTailIndent(-36);
    style.setTabStops({TextTab(platform::LeftTabStopType, 144), TextTab(platform::RightTabStopType, 216),
                       TextTab(platform::DecimalTabStopType, 288)});
    return style;
}

class MeasureViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ruler = std::make_unique<CVMeasureView>();
        ruler->setMeasurementUnit(CVMeasureUnit::unitNamed("Inches"));
        // Makes the ruler 400 points wide whatever its scale, which leaves 20 points free on both
        // sides of the target's range.
        ruler->resize(int(400 * ruler->pointScale()), ruler->height());
        target.style = sampleStyle();
        // The fake fills both arguments. The text view test at the end passes two separate
        // objects, an adapter and the view it was made for.
        ruler->setTarget(&target, &target);
    }
    // Destroys the ruler while the target it was given is still alive.
    void TearDown() override { ruler.reset(); }

    // Takes a position in ruler points, the unit of markerRects and bandRect, and scales it to
    // widget coordinates for the event.
    void send(QEvent::Type type, QPointF points, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF pos = points * ruler->pointScale();
        // Qt reports the buttons still held after the event, so a release carries none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, ruler->mapToGlobal(pos), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(ruler.get(), &event);
    }
    // Drags the marker at `index` by (dx, dy) points.
    void drag(int index, double dx, double dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Read once before the press, so both moves are offsets from a fixed point even if the
        // marker rectangles change during the drag. The index is shared by markers and
        // markerRects.
        const QPointF start = ruler->markerRects().at(index).center();
        send(QEvent::MouseButtonPress, start, modifiers);
        send(QEvent::MouseMove, start + QPointF(dx / 2, dy / 2), modifiers);
        send(QEvent::MouseMove, start + QPointF(dx, dy), modifiers);
        send(QEvent::MouseButtonRelease, start + QPointF(dx, dy), modifiers);
    }
    // Compares type pointers, which relies on each type accessor returning the same object every
    // time. A result of -1 is no valid index, so callers should ask only for kinds the current
    // style holds.
    int indexOf(const CVMeasureMarkerType *type)
    {
        const auto &markers = ruler->markers();
        for (int i = 0; i < markers.size(); ++i)
            if (markers[i].type() == type)
                return i;
        return -1;
    }

    FakeTarget target;
    std::unique_ptr<CVMeasureView> ruler;
};

TEST_F(MeasureViewTest, LoadsSortedMarkersAndRegistersUnderItsTarget)
{
    // The order is part of the check: the three indents come first, then the tabs by rising
    // location. Locations are the numbers stored in the style, so the tail indent stays -36 and is
    // not turned into a place on the ruler.
    EXPECT_EQ(ruler->markers(),
              (CVMeasureMarkerList{{T::firstLineHeadIndentMarkerType(), 36}, {T::tailIndentMarkerType(), -36},
                                   {T::headIndentMarkerType(), 18}, {T::leftTabMarkerType(), 144},
                                   {T::rightTabMarkerType(), 216}, {T::decimalTabMarkerType(), 288}}));
    EXPECT_EQ(CVMeasureView::rulerCountForTarget(&target), 1);

    // A change told through the registry is seen at once.
    target.style->setHeadIndent(50);
    CVMeasureView::targetChanged(&target);
    EXPECT_EQ(ruler->markers()[indexOf(T::headIndentMarkerType())].location(), 50);
    int other = 0;
    CVMeasureView::targetChanged(&other); // nobody attached: nothing happens

    // Passing null detaches: the old target is told once, and with nothing left to edit the ruler
    // drops its markers and disables its first alignment button.
    ruler->setTarget(nullptr, nullptr);
    EXPECT_EQ(target.cleared, 1);
    EXPECT_EQ(CVMeasureView::rulerCountForTarget(&target), 0);
    EXPECT_TRUE(ruler->markers().isEmpty());
    EXPECT_FALSE(ruler->alignmentButton(0)->isEnabled());
}

TEST_F(MeasureViewTest, InchesAndCentimetresTickAndLabel)
{
    EXPECT_EQ(ruler->labelTexts().mid(0, 4), (QStringList{"0", "1", "2", "3"}));
    const QList<QRectF> ticks = ruler->tickRects();
    // Nine ticks reach from the tall one at 0 to the tall one at one inch. An inch is 72 points
    // and an eighth is 9, so they run from 20 through 20 + 9 = 29 to 20 + 72 = 92.
    ASSERT_GE(ticks.size(), 9);
    EXPECT_EQ(ticks[0].x(), 20); // the range start
    EXPECT_EQ(ticks[0].height(), 15);
    EXPECT_EQ(ticks[1].x(), 29); // seven minor ticks, one every eighth of an inch
    EXPECT_EQ(ticks[1].height(), 5);
    EXPECT_EQ(ticks[8].x(), 92);
    EXPECT_EQ(ticks[8].height(), 15);

    ruler->setMeasurementUnit(CVMeasureUnit::unitNamed("Centimeters"));
    // Only every second centimetre is labelled, so the tick at 1 is short and the tick at 2 is
    // tall.
    EXPECT_EQ(ruler->labelTexts().mid(0, 3), (QStringList{"0", "2", "4"}));
    const QList<QRectF> cm = ruler->tickRects();
    EXPECT_EQ(cm[1].height(), 5); // one minor tick per centimetre
    // Ticks are rounded to whole points: 20 + 28.35 = 48.35 becomes 48.
    EXPECT_EQ(cm[1].x(), std::rint(20 + 28.35));
    EXPECT_EQ(cm[2].height(), 15);
    // The short ticks must end before the ruler's right edge at 400 points, with a point to spare.
    for (const QRectF &tick : cm)
        if (tick.height() == 5)
            EXPECT_LT(tick.x() + 1, 400);
}

TEST_F(MeasureViewTest, RangeOutsideTheRulerShowsNoTicksOrMarkers)
{
    // The range starts at 500, past the ruler's width of 400, so no part of it can show. The band
    // keeps its height all the same.
    target.range = {500, 100};
    CVMeasureView::targetChanged(&target);
    EXPECT_TRUE(ruler->tickRects().isEmpty());
    EXPECT_TRUE(ruler->markerRects().isEmpty());
    EXPECT_EQ(ruler->bandRect().height(), 13);
}

TEST_F(MeasureViewTest, DraggingIndentsSendsOneWholeStyle)
{
    // The indent goes from 18 to 18 + 36 = 54. The drag makes two moves but the target receives
    // one style, and comparing it whole shows that the other settings were left alone.
    drag(indexOf(T::headIndentMarkerType()), 36, 0);
    ASSERT_EQ(target.received.size(), 1u);
    ParagraphStyle expected = sampleStyle();
    expected.setHeadIndent(54);
    EXPECT_EQ(target.received.back(), expected);

    // Clipped at the range ends; indents never leave the ruler.
    drag(indexOf(T::tailIndentMarkerType()), 100, 0);
    // -36 + 100 would be 64, so the indent stops at 0, the right end of the range.
    EXPECT_EQ(target.received.back().tailIndent(), 0);
    // 36 - 200 would be -164 and stops at 0. The pull of 40 points downwards would take a tab off
    // the ruler, but an indent stays.
    drag(indexOf(T::firstLineHeadIndentMarkerType()), -200, 40);
    EXPECT_EQ(target.received.back().firstLineHeadIndent(), 0);
    EXPECT_EQ(target.received.back().tabStops().size(), 3);
}

TEST_F(MeasureViewTest, TabsLeaveTheRulerOnlyWhenDraggedOffTheBand)
{
    drag(indexOf(T::rightTabMarkerType()), 10, 6);
    EXPECT_EQ(target.received.back().tabStops().at(1).tabStopType(), platform::RightTabStopType);
    // 216 + 10 = 226. The tolerance allows for the position having been scaled to widget
    // coordinates on the way.
    EXPECT_NEAR(target.received.back().tabStops().at(1).location(), 226, 0.01);
    // Six points down kept the tab and seven remove it, so the two drags together pin the limit.
    drag(indexOf(T::rightTabMarkerType()), 0, 7);
    EXPECT_EQ(target.received.back().tabStops(),
              (QList<TextTab>{TextTab(platform::LeftTabStopType, 144), TextTab(platform::DecimalTabStopType, 288)}));
}

TEST_F(MeasureViewTest, ClickingAddsAndOptionClickingCyclesTabs)
{
    const double y = ruler->bandRect().center().y();
    // The range starts at 20, so a click at 120 means location 100. The nearest marker is the tab
    // at 144, so this is empty band and a left tab is added there.
    send(QEvent::MouseButtonPress, QPointF(20 + 100, y));
    send(QEvent::MouseButtonRelease, QPointF(20 + 100, y));
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_TRUE(target.received.back().tabStops().contains(TextTab(platform::LeftTabStopType, 100)));

    // Decimal is followed by left in the cycle, so one click with the modifier turns this tab into
    // a left tab and keeps its location of 288.
    const QPointF decimal = ruler->markerRects().at(indexOf(T::decimalTabMarkerType())).center();
    send(QEvent::MouseButtonPress, decimal, Qt::AltModifier);
    send(QEvent::MouseButtonRelease, decimal, Qt::AltModifier);
    EXPECT_TRUE(target.received.back().tabStops().contains(TextTab(platform::LeftTabStopType, 288)));

    // Outside the band nothing happens.
    const size_t count = target.received.size();
    // The x is the one that added a tab above and only the y differs, so the band alone decides
    // the outcome.
    send(QEvent::MouseButtonPress, QPointF(120, 2));
    send(QEvent::MouseButtonRelease, QPointF(120, 2));
    EXPECT_EQ(target.received.size(), count);
}

TEST_F(MeasureViewTest, MarkerMenuChangesKindOrDeletes)
{
    // An indent gives null and not an empty menu, so callers must test the result. A menu that is
    // returned belongs to the caller, hence the unique_ptr below.
    EXPECT_EQ(ruler->menuForPoint(ruler->markerRects().at(indexOf(T::headIndentMarkerType())).center()), nullptr);
    std::unique_ptr<QMenu> menu(ruler->menuForPoint(ruler->markerRects().at(indexOf(T::rightTabMarkerType())).center()));
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    // Entries are addressed by position: 1 is the right tab, 2 the centre tab and 5 deletes, so
    // reordering the menu breaks this test.
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[1]->text(), "Right Tab");
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    items[5]->trigger();
    EXPECT_EQ(target.received.back().tabStops().size(), 2);

    // Drops the menu made for the tab just deleted and asks for one on the left tab. Changing the
    // kind must keep the location, 144.
    menu.reset(ruler->menuForPoint(ruler->markerRects().at(indexOf(T::leftTabMarkerType())).center()));
    menu->actions()[2]->trigger();
    EXPECT_EQ(target.received.back().tabStops().first(), TextTab(platform::CenterTabStopType, 144));
}

TEST_F(MeasureViewTest, AlignmentAndSpacingReachTheTarget)
{
    // Called for its effect, as the result is unused: the ruler is made to read its target before
    // the button states are checked. The same is done after the click.
    ruler->markers();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(ruler->alignmentButton(i)->isChecked()); // natural alignment
    ruler->alignmentButton(3)->click();
    EXPECT_EQ(target.received.back().alignment(), platform::RightTextAlignment);
    ruler->markers();
    EXPECT_TRUE(ruler->alignmentButton(3)->isChecked());

    target.style->setLineSpacing(4);
    target.style->setParagraphSpacing(6);
    CVMeasureView::targetChanged(&target);
    // Choosing a multiple replaces the other spacing: the 4 and 6 set above go back to 0, while
    // the indent of 18 is kept.
    ruler->setLineSpacingMultiple(2);
    EXPECT_EQ(target.received.back().lineHeightMultiple(), 2);
    EXPECT_EQ(target.received.back().lineSpacing(), 0);
    EXPECT_EQ(target.received.back().paragraphSpacing(), 0);
    EXPECT_EQ(target.received.back().headIndent(), 18);
}

TEST_F(MeasureViewTest, SettingTheSameUnitStillPostsTheChange)
{
    int posts = 0;
    auto &center = platform::NotificationCenter::defaultCenter();
    // Listens to this ruler alone, so a change of units in another one would not be counted.
    const auto token = center.addObserver(this, CVMeasureViewChangedUnits, ruler.get(),
                                          [&posts](const platform::Notification &) { ++posts; });
    ruler->setMeasurementUnit(ruler->measurementUnit());
    // Removed before the test ends, because the handler holds a reference to the local counter.
    center.removeObserver(token);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(ruler->measurementUnit()->name(), "Inches");
}

TEST_F(MeasureViewTest, BandLooksRight)
{
    QImage image(ruler->size(), QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without the fill whatever the ruler leaves
    // unpainted could differ from run to run.
    image.fill(Qt::white);
    ruler->render(&image);
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(image, "tests/Interface/references/ruler-band.png", &why))
        << why.toStdString();
}

} // namespace

namespace {

TEST_F(MeasureViewTest, SpacingSheetAppliesOnlyWhenAccepted)
{
    ruler->openSpacingSheet();
    CVMeasureViewSpacingSheet *sheet = ruler->spacingSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->lineHeightMultipleField()->value(), 1); // 0 shows as 1
    EXPECT_FALSE(sheet->lineHeightMaximumField()->isEnabled());

    // Without a maximum, raising the minimum leaves it at 0.
    sheet->lineHeightMinimumChanged(20);
    EXPECT_EQ(sheet->workingStyle().maximumLineHeight(), 0);
    // A maximum below the minimum lowers the minimum with it.
    sheet->lineHeightMaximumEnableChanged(true);
    EXPECT_EQ(sheet->workingStyle().maximumLineHeight(), 20); // larger of minimum and line height 14
    // 12 is below the minimum of 20 and the minimum gives way, so minimum <= maximum holds once a
    // maximum is set.
    sheet->lineHeightMaximumChanged(12);
    EXPECT_EQ(sheet->workingStyle().minimumLineHeight(), 12);
    EXPECT_TRUE(sheet->lineHeightMaximumField()->isEnabled());
    sheet->paragraphAfterChanged(6);

    sheet->reject();
    EXPECT_TRUE(target.received.empty());

    ruler->openSpacingSheet();
    // The pointer from the first opening is still in use: the sheet is the same object, refilled
    // from the target, and the rejected values are gone.
    EXPECT_EQ(sheet->workingStyle(), sampleStyle()); // a fresh copy each time
    sheet->paragraphBeforeChanged(4);
    CVMeasureView::targetChanged(&target); // the loaded data may go while the sheet is up
    sheet->accept();
    // The count covers both rounds: nothing from the rejected one, one style from the accepted
    // one.
    ASSERT_EQ(target.received.size(), 1u);
    ParagraphStyle expected = sampleStyle();
    expected.setParagraphSpacingBefore(4);
    EXPECT_EQ(target.received.back(), expected);
}

} // namespace

namespace {

// A widget that is itself a target, so the search can meet it among the parents of the focused
// widget.
class TargetWidget : public QWidget, public CVMeasureViewTarget {
public:
    bool measureViewWillMakeTarget(QWidget *) override { return accepts; }
    QWidget *measureViewTargetCoordinateSystemView(QWidget *) override { return this; }
    // With no style to give, the ruler falls back to the default paragraph style for its markers.
    std::optional<ParagraphStyle> measureViewParagraphStyle(QWidget *) override { return std::nullopt; }
    void measureViewSetParagraphStyleExtraMarkers(QWidget *, const ParagraphStyle &, const std::vector<double> &) override {}
    double measureViewLineHeight(QWidget *) override { return 0; }
    _CVMeasureRange measureViewRange(QWidget *) override { return {0, 100}; }
    bool accepts = true;
};

TEST(MeasureViewTargetSearch, FindsTheTargetAlongTheFocusChainOfAVisibleWindow)
{
    QWidget window;
    auto *ruler = new CVMeasureView(&window);
    auto *target = new TargetWidget;
    target->setParent(&window);
    // Focus goes to this child and not to the target, so the ruler has to look upwards from it.
    auto *inner = new QWidget(target);
    auto *other = new QWidget(&window);
    inner->setFocusPolicy(Qt::StrongFocus);
    other->setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 200);
    target->setGeometry(0, 60, 300, 100);
    window.show();
    inner->setFocus();
    window.setFocus();
    inner->setFocus();
    // Qt remembers a window's focus widget even while the window is not the active one, so the
    // check does not depend on the window manager.
    ASSERT_EQ(window.focusWidget(), inner);

    ruler->updateTarget();
    EXPECT_EQ(ruler->target(), target);
    EXPECT_EQ(ruler->markers().size(), 3 + ParagraphStyle::defaultParagraphStyle().tabStops().size()); // nil: the default style

    // A hidden window keeps its ruler's target.
    window.hide();
    // Focus leaves the target here, which makes a ruler in a visible window let go, as the last
    // step shows.
    other->setFocus();
    ruler->updateTarget();
    EXPECT_EQ(ruler->target(), target);

    window.show();
    other->setFocus();
    // Now the window is visible and no parent of the focused widget is a target, so the ruler
    // detaches and is no longer counted under the old one.
    ruler->updateTarget();
    EXPECT_EQ(ruler->target(), nullptr);
    EXPECT_EQ(CVMeasureView::rulerCountForTarget(target), 0);
}

} // namespace

namespace {

// A text view tells the rulers attached to it when its selection moves, so a
// ruler over another window's text (a dialog's header) shows the paragraph
// now selected without waiting for its own window to redraw.
TEST(MeasureViewTextTarget, ATextViewsSelectionMoveReachesItsRuler)
{
    CVTextView view;
    view.setRichText(true);
    view.setString(QStringLiteral("left\nright"));
    ParagraphStyle right;
    right.setAlignment(platform::RightTextAlignment);
    // A range is start and length. The first word and its newline fill characters 0 to 4, so the
    // attribute covers 5 to 9, the second paragraph.
    view.textStorage()->addAttributeValueRange(platform::ParagraphStyleAttributeName, QVariant::fromValue(right),
                                               platform::Range(5, 5));
    view.setSelectedRange(platform::Range(0, 2));
    CVTextViewRulerTarget target(&view);
    // Declared last, so it is destroyed first, before the adapter and the view it was given.
    CVMeasureView ruler;
    ruler.setTarget(&target, &view);
    ASSERT_TRUE(ruler.paragraphStyle().has_value());
    EXPECT_NE(ruler.paragraphStyle()->alignment(), platform::RightTextAlignment);
    // Characters 6 and 7 lie in the second paragraph. The test calls neither targetChanged nor
    // updateTarget, so the news has to come from the view.
    view.setSelectedRange(platform::Range(6, 2));
    ASSERT_TRUE(ruler.paragraphStyle().has_value());
    EXPECT_EQ(ruler.paragraphStyle()->alignment(), platform::RightTextAlignment);
}

} // namespace
