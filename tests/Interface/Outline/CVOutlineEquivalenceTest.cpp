/*
 * Checks that an outline view which measures its rows on demand ends up with the heights and
 * positions of a plain recursive layout. Row texts name their own height, as in "h=37", and the
 * expected layout reads the same number, so no font comes into it. The tests open an outline of
 * thousands of rows and run idle measuring slices until these report no more work or a cap is
 * reached. They then compare rows, count the cells copied, or count how often the scroll view was
 * tiled.
 */
#include "RealOutline.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Reads the number between "h=" and the next space: "r12 h=37" gives 37. A text without the mark
// gives the fallback.
double heightOf(const QString &text, double fallback)
{
    const qsizetype at = text.indexOf(QStringLiteral("h="));
    return at >= 0 ? text.mid(at + 2).section(QLatin1Char(' '), 0, 0).toDouble() : fallback;
}

// Records, for every cell drawn, whether its frame had the height its text asks for.
class CheckedCell : public FixedCell {
public:
    using FixedCell::FixedCell;
    CheckedCell(const CheckedCell &other) : FixedCell(other) {}
    // Overridden so that copies of the prototype are checking cells too. The new object's first
    // reference is adopted, not added to.
    platform::Ref<platform::Cell> copy() const override { return platform::Ref<platform::Cell>::adopt(new CheckedCell(*this)); }
    void drawWithFrameInViewRowColumn(QPainter *, QRectF frame, QWidget *, CVOutlineRowCellHost *, CVTableColumn *) override
    {
        ++drawn;
        // Exact comparison works because the texts ask for whole numbers.
        if (frame.height() != heightOf(representedValue().stringValue(), 14))
            ++inexact;
    }
    // The counters are static because drawing may be done by copies of the prototype, and the test
    // needs one sum over all of them.
    static inline int drawn = 0;
    static inline int inexact = 0;
};

// The heights are, by index: 0 space before, 1 the row's text, 2 gap to the note, 3 the note, 4
// space before the children, 5 all children together, 6 space after. The view's storedHeight uses
// the same indexes. The total covers the item with everything below it.
struct Expected {
    double y;
    float heights[7];
    double total;
};

// Reads the flattened style and falls back when the value is missing or not a number.
double styleValue(CVItem *item, const VSStyleAttribute *attribute, double fallback)
{
    const QVariant value = item->style()->createFlattenedStyle()->valueForAttribute(attribute);
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : fallback;
}

// The plain recursive layout the view must agree with once everything is measured.
double layOut(CVOutline *outline, CVItem *item, double y, std::vector<Expected> &out)
{
    Expected e{y, {}, 0};
    // The place is taken before the children are laid out, so the list runs parent first, in the
    // order nextVisibleRow walks. The entry is filled in by index at the end because the recursion
    // can make the vector move its contents.
    const size_t slot = out.size();
    out.push_back(e);
    e.heights[0] = float(styleValue(item, CVPreItemSpaceStyleAttribute, 1));
    e.heights[1] = float(heightOf(item->stringValueForOutlineColumn(), 14));
    e.heights[2] = float(styleValue(item, CVItemToNoteSpaceStyleAttribute, 0));
    const QString note = item->stringValueForColumn(outline->noteColumn());
    e.heights[3] = item->noteExpanded() && !note.isEmpty() ? float(heightOf(note, 0)) : 0;
    e.heights[4] = float(styleValue(item, CVItemPreChildrenSpaceStyleAttribute, 0));
    e.heights[6] = float(styleValue(item, CVPostItemSpaceStyleAttribute, 0));
    const bool expanded = item->isExpanded();
    // With y = 100, space 1, text 20, gap 2 and note 10, top is 133; a space of 4 before the
    // children puts the first child at 137. Without a visible note its gap is not counted either.
    double top = y + e.heights[0] + e.heights[1] + (e.heights[3] > 0 ? e.heights[2] + e.heights[3] : 0);
    double children = 0;
    if (expanded) {
        double childY = top + e.heights[4];
        for (auto &child : item->children()) {
            const double h = layOut(outline, child.get(), childY, out);
            childY += h;
            children += h;
        }
    }
    e.heights[5] = float(children);
    // The space before the children counts only when the item is expanded and its children have
    // some height. It is still recorded in heights[4], as the gap is in heights[2], since the
    // view's stored heights are compared one by one.
    e.total = e.heights[0] + e.heights[1] + (e.heights[3] > 0 ? e.heights[2] + e.heights[3] : 0)
        + (expanded && children > 0 ? e.heights[4] : 0) + (expanded ? children : 0) + e.heights[6];
    out[slot] = e;
    return e.total;
}

} // namespace

// A random outline is opened, scrolled, edited, expanded and collapsed; once
// idle measuring ends every row sits where a plain full layout puts it, and
// every row drawn on the way was exact when drawn.
TEST(OutlineEquivalenceTest, OnDemandLayoutMatchesFullLayout)
{
    // The seed is fixed, so a failure can be repeated with the same outline and the same steps.
    const quint32 seed = 20261212;
    std::printf("seed %u\n", seed);
    QRandomGenerator random(seed);
    RealOutline f(QString{});
    f.column->setDataCellPrototype(platform::make<CheckedCell>(14).get());
    CVOutline *outline = f.outline.get();
    std::vector<CVItem *> items;
    {
        // Holds the path from the root to the latest item; each new item picks its parent from
        // this path.
        std::vector<CVItem *> parents{outline->rootItem()};
        for (int i = 0; i < 3000; ++i) {
            const int depth = int(random.bounded(int(parents.size())));
            CVItem *parent = parents[size_t(depth)];
            auto item = outline->newItem();
            parent->addChildItem(item.get());
            rowtree::setText(item.get(), QStringLiteral("r%1 h=%2").arg(i).arg(10 + random.bounded(50)));
            if (random.bounded(5) == 0) {
                item->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("n h=%1").arg(5 + random.bounded(30))),
                                        outline->noteColumn());
                item->setNoteExpanded(random.bounded(2) == 0);
            }
            if (random.bounded(4) == 0)
                item->style()->setValueForAttribute(double(random.bounded(4)), CVPreItemSpaceStyleAttribute);
            if (random.bounded(6) == 0)
                item->style()->setValueForAttribute(double(random.bounded(3)), CVPostItemSpaceStyleAttribute);
            if (random.bounded(6) == 0)
                item->style()->setValueForAttribute(double(random.bounded(5)), CVItemPreChildrenSpaceStyleAttribute);
            if (random.bounded(6) == 0)
                item->style()->setValueForAttribute(double(random.bounded(4)), CVItemToNoteSpaceStyleAttribute);
            items.push_back(item.get());
            // Cuts the path back to the chosen parent and appends the new item. From root, a, b
            // with depth 1 the parent is a and the path becomes root, a, new item.
            parents.resize(size_t(depth) + 1);
            parents.push_back(item.get());
            // With at most six entries on the path, no item lies more than six levels below the
            // root.
            if (parents.size() > 6)
                parents.pop_back();
        }
        // Expansion is set after the whole tree stands, with about four items in five open.
        for (CVItem *item : items)
            item->setIsExpanded(random.bounded(5) != 0);
    }
    f.view.setShouldDrawNotesInline(true);
    f.open();
    auto paint = [&] {
        QImage image(600, 450, QImage::Format_ARGB32);
        QPainter painter(&image);
        const QRectF visible = f.view.visibleRect();
        // Moves the visible part of the view to the image's corner, since drawRect works in the
        // view's coordinates.
        painter.translate(-visible.topLeft());
        f.view.drawRect(&painter, visible);
    };
    auto pathOf = [&](CVItem *item) { return *f.source.outlineViewPathToItem(&f.view, item); };
    for (int step = 0; step < 40; ++step) {
        switch (random.bounded(3)) {
        case 0: {
            // The lower limit of 1 keeps the random range valid while the frame has no height.
            const double y = random.bounded(int(std::max(1.0, f.view.frame().height())));
            f.scroll->scrollClipViewToPoint(QPointF(0, y));
            break;
        }
        case 1: {
            CVItem *item = items[random.bounded(int(items.size()))];
            rowtree::setText(item, QStringLiteral("e%1 h=%2").arg(step).arg(10 + random.bounded(60)));
            f.view.updateItemAtPath(pathOf(item));
            break;
        }
        default: {
            CVItem *item = items[random.bounded(int(items.size()))];
            // Leaves the switch only: the step still lays out and paints below.
            if (!item->hasChildren())
                break;
            // The model changes first and the view is told after, for the children at that path.
            item->setIsExpanded(!item->isExpanded());
            f.view.updateChildrenOfItemAtPath(pathOf(item));
            break;
        }
        }
        // Layout has to come before painting, or rows that just came into view would be drawn at
        // estimated heights and counted as inexact.
        f.view.layoutCells();
        paint();
    }
    int slices = 0;
    // The call returns true while work is left. The cap ends the loop if measuring never finishes,
    // so that the test fails instead of hanging.
    while (f.view.runIdleMeasuringSlice(0.002) && slices < 100000)
        ++slices;
    EXPECT_GT(CheckedCell::drawn, 0);
    EXPECT_EQ(CheckedCell::inexact, 0) << "every row drawn was measured first";

    std::vector<Expected> expected;
    double total = 0;
    // The running total is also the next item's position: each top-level item starts where the one
    // before it ended.
    for (auto &child : outline->rootItem()->children())
        total += layOut(outline, child.get(), total, expected);
    size_t index = 0;
    int mismatches = 0;
    for (CVOutlineRow *row = f.view.firstRow(); row; row = row->nextVisibleRow(), ++index) {
        // Stops before reading past the list if the view shows more rows than expected; the count
        // after the loop catches too few.
        ASSERT_LT(index, expected.size());
        const Expected &e = expected[index];
        // All heights are whole numbers, so the sums are exact and can be compared without a
        // tolerance.
        bool same = row->yPosition() == e.y && row->heightForAllComponents() == e.total;
        for (int k = 0; k < 7; ++k)
            same = same && row->storedHeight(k) == e.heights[k];
        // Every mismatch is counted but only the first four are reported.
        if (!same && ++mismatches < 5)
            ADD_FAILURE() << "row " << index << " y " << row->yPosition() << " vs " << e.y << ", total "
                          << row->heightForAllComponents() << " vs " << e.total;
    }
    EXPECT_EQ(index, expected.size());
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(f.view.rootRow()->heightForAllComponents(), total);

    // Rows measured far off screen kept only their heights; shown again, they
    // get their cells back, are measured before they are drawn and move nothing.
    CVOutlineRow *far = nullptr;
    int dropped = 0;
    for (CVOutlineRow *row = f.view.firstRow(); row; row = row->nextVisibleRow())
        if (row->_cellsWereDropped()) {
            ++dropped;
            // Overwritten at each find, so the last dropped row in the outline is the one scrolled
            // to.
            far = row;
        }
    ASSERT_GT(dropped, 0);
    const double farY = far->yPosition(), farTotal = far->heightForAllComponents();
    f.scroll->scrollClipViewToPoint(QPointF(0, farY));
    f.view.layoutCells();
    paint();
    EXPECT_FALSE(far->_cellsWereDropped());
    EXPECT_TRUE(far->hasCells());
    EXPECT_EQ(far->yPosition(), farY);
    EXPECT_EQ(far->heightForAllComponents(), farTotal);
    EXPECT_EQ(f.view.rootRow()->heightForAllComponents(), total);
    EXPECT_EQ(CheckedCell::inexact, 0);
}

// Rows measured far off screen keep their heights: once idle measuring has
// been everywhere, a scroll realizes the rows it shows and no others.
TEST(OutlineEquivalenceTest, IdleMeasuringAfterAScrollLeavesMeasuredRowsAlone)
{
    RealOutline f(QString{});
    CVOutline *outline = f.outline.get();
    for (int i = 0; i < 2000; ++i) {
        auto item = outline->newItem();
        outline->rootItem()->addChildItem(item.get());
        // Heights run from 10 to 16, so a wrongly kept estimate would show in the total.
        rowtree::setText(item.get(), QStringLiteral("r%1 h=%2").arg(i).arg(10 + i % 7));
    }
    f.open();
    auto idleToEnd = [&] {
        int slices = 0;
        while (f.view.runIdleMeasuringSlice(0.002) && slices < 100000)
            ++slices;
    };
    idleToEnd();
    const double total = f.view.rootRow()->heightForAllComponents();
    f.scroll->scrollClipViewToPoint(QPointF(0, total / 2));
    f.view.layoutCells();
    // Taken after the scroll and its layout, so the cells made for the newly shown rows are
    // already included and any further copy comes from idle measuring.
    const int copies = FixedCell::copies;
    idleToEnd();
    EXPECT_EQ(FixedCell::copies - copies, 0) << "rows with known heights were laid out again";
    EXPECT_EQ(f.view.rootRow()->heightForAllComponents(), total);
}

// Idle slices below the screen change the total height a little each: the
// scroll view is tiled (and the screen redrawn) only when the change tells,
// and the height is exact once measuring ends.
TEST(OutlineEquivalenceTest, IdleMeasuringTilesTheScrollViewRarely)
{
    RealOutline f(QString{});
    CVOutline *outline = f.outline.get();
    for (int i = 0; i < 2000; ++i) {
        auto item = outline->newItem();
        outline->rootItem()->addChildItem(item.get());
        // Heights of 15, 17 and 19 make the total move a little with each slice, which is what
        // tempts the view to tile.
        rowtree::setText(item.get(), QStringLiteral("r%1 h=%2").arg(i).arg(15 + 2 * (i % 3)));
    }
    f.open();
    const int tiles = f.scroll->platformTileCount();
    int slices = 0;
    // A budget of zero keeps each slice as short as it can be, which gives enough slices to
    // compare with the tilings.
    while (f.view.runIdleMeasuringSlice(0) && slices < 100000)
        ++slices;
    EXPECT_GT(slices, 20);
    // At most one tiling for every three slices: 30 slices allow 10.
    EXPECT_LE((f.scroll->platformTileCount() - tiles) * 3, slices) << "every slice tiled the scroll view";
    // The frame is one point taller than the rows together.
    EXPECT_EQ(f.view.frame().height(), f.view.rootRow()->heightForAllComponents() + 1);
}
