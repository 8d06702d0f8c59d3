// Drops on the outline view: where rows go, which operation shows, spring
// loading and scrolling, colour and style drops, the insertion marker, and
// column moves with their slides.
#include "OutlineTestSupport.h"
#include "ReferenceImage.h"

#include "Extensions/Views/CVHover.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVThoughtBubbleIndicatorView.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Editing/CVRowStylesCell.h"
#include "Model/CVSelection.h"
#include "Editing/CVTextView.h"
#include "Interface/Outline/CVColumnDragState.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVRowDragDestination.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/RowTree.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Varn/AppKit/VASpringLoadHelper.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Reports a content size set by the test instead of one computed from the widget. Dropping resizes
// the widget to 600 by 450 while this still answers 400 by 300, so the visible part of the outline
// does not depend on scroll bars or platform metrics.
class SizedScroll : public CVScrollView {
public:
    QSizeF contentSize() const override { return size; }
    // May be changed during a test; the scroll view does not hear of it, so the partly visible
    // column test calls tile() right after setting it.
    QSizeF size{400, 300};
};

// Takes text drops with the mask it is told, and records moves and pastes.
class DropSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    // Offers only the string type, so a drag has to carry text before this source is a candidate
    // for rows. Colours and styles are not listed here and go through the view's style handling.
    QStringList outlineViewAcceptedPasteboardTypes(CVOutlineView *) override { return {platform::StringPboardType}; }
    unsigned outlineViewValidateDropProposedItemProposedChildIndex(CVOutlineView *, platform::DraggingInfo *, Item *item,
                                                                   int index) override
    {
        // Stored before the answer is given, so a refused proposal is recorded as well. A value
        // left at {nullptr, -1} therefore shows that the view did not ask at all.
        proposed = {item, index};
        return mask;
    }
    // Keeps the place asked for and returns no items. The view takes the empty list as a failed
    // drop, so performDragOperation answers false although the paste was requested.
    ItemList outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        CVOutlineView *, platform::Pasteboard *, platform::DraggingInfo *, Item *parent, int child, bool) override
    {
        pastes.push_back({parent, child});
        return {};
    }
    bool outlineViewMoveColumnWithIdentifierToIndex(CVOutlineView *view, Item *column, unsigned index) override
    {
        CVColumnDragState *state = view->columnDragState();
        // The slide is sampled during the call, because the drag state may be gone once the mouse
        // handling returns. A null state and a finished slide both give false.
        columnMoves.push_back({column, index, state && state->slidingColumn()});
        return true;
    }
    // The menu has no parent, so whoever receives it must delete it; the column menu test puts it
    // in a unique_ptr.
    QMenu *outlineViewMenuForColumn(CVOutlineView *, Item *column) override
    {
        menuColumns.push_back(column);
        return new QMenu;
    }
    struct ColumnMove {
        Item *column;
        unsigned index;
        bool stillSliding;
    };
    float outlineViewPageWidth(CVOutlineView *) override { return pageWidth; }
    std::vector<ColumnMove> columnMoves;
    std::vector<Item *> menuColumns;
    // Stays 0 except in the page break test, which sets it to 400 before it presses the mouse.
    float pageWidth = 0;
    unsigned mask = platform::DragOperationCopy;
    // The index -1 is the "not asked" mark; the places expected in these tests start at index 0.
    std::pair<Item *, int> proposed{nullptr, -1};
    std::vector<std::pair<Item *, int>> pastes;
};

// One outline shown in one scrolled view, with helpers that turn row names into points and points
// into drag events. The view is held by reference and not deleted here: it is handed to the scroll
// view as its document view.
struct Dropping {
    // The layout nests by parentheses: "A(B(C) D) E" puts A and E at the top, B and D under A, and
    // C under B. Names in collapsed start closed and the others open.
    explicit Dropping(const QString &layout, const QStringList &collapsed = {})
        : outline(platform::make<CVOutline>(nullptr)), source(outline.get()), scroll(std::make_unique<SizedScroll>()),
          view(*new CVOutlineView(QRectF(0, 0, 400, 300)))
    {
        // The expansion flags are set on the model items before the view gets its data source, so
        // the first layout already has the right rows open or closed.
        rows = rowtree::build(outline.get(), layout);
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            it.value()->setIsExpanded(!collapsed.contains(it.key()));
        scroll->setDocumentView(&view);
        // Lets show() do the real polishing and layout without a window appearing on the desktop.
        // It has to be set before show().
        scroll->setAttribute(Qt::WA_DontShowOnScreen);
        scroll->resize(600, 450);
        scroll->show();
        column = CVTableColumn::createOutlineColumn(&view);
        // Ties the table column to the model's outline column; header and drop code read the model
        // back through this identifier.
        column->setIdentifier(outline->outlineColumn());
        column->setDataCellPrototype(platform::make<CVOutlineCell>().get());
        column->setWidth(300);
        view.setOutlineColumn(column.get());
        // Passes false for loading data, as the data source is not attached until later in this
        // constructor.
        view.insertColumnAtIndexLoadData(column.get(), 0, false);
        // Structure permits row drops and style permits colour and style drops. Changing content
        // is not enabled here; HeaderTitles turns that on for editing titles.
        view.setCanChangeOutlineStructure(true);
        view.setCanChangeOutlineStyle(true);
        view.setDataSource(&source);
        // Comes last, once column, permissions and data source are in place, so row positions can
        // be read as soon as the constructor returns.
        view.layoutCells();
    }
    // Detaches the source while view and source both still exist. The body runs before any member
    // is destroyed, so the view holds no pointer to the source during the teardown.
    ~Dropping() { view.setDataSource(nullptr); }

    CVOutlineRow *row(const QString &name) { return view.rowForItem(rows.value(name)); }
    // The root is not in the name table, so it is tested first. Null or an item from elsewhere
    // comes out as "?", which makes a wrong destination readable in a failure message instead of
    // crashing.
    QString nameOf(platform::RefCounted *item) const
    {
        if (item == outline->rootItem())
            return QStringLiteral("root");
        return rows.key(dynamic_cast<CVItem *>(item), QStringLiteral("?"));
    }
    // Points of a row: its data band's upper or lower part, at an x in the outline column.
    double upper(const QString &name) { return row(name)->yPositionForComponent(1) + 2; }
    // Two points above the end of the band made by components 1 and 2, as upper() is two points
    // below its start. The small inset keeps the point clearly in one half of the row.
    double lower(const QString &name)
    {
        CVOutlineRow *r = row(name);
        return r->yPositionForComponent(1) + r->heightFromComponentToComponent(1, 3) - 2;
    }
    // The x where a drop turns from "beside this row" into "inside it": the handle's centre plus
    // half the indentation of the row's children. With a handle centre at 20 and an indentation of
    // 16 it is 28, so 31 aims inside and 27 does not.
    double midIndent(const QString &name)
    {
        CVOutlineRow *r = row(name);
        return column->xPosition() + r->handleCenterXOffsetInView(&view) + 0.5 * double(view.childIndentationForRow(r));
    }
    // A drop event at a point of the view (points), in the widget's pixels.
    std::unique_ptr<QDropEvent> event(QPointF point, Qt::DropActions actions = Qt::CopyAction)
    {
        // Takes off the scrolled origin before scaling. With the visible part starting at y 50 and
        // a scale of 1.5, the point (20, 60) becomes the pixel (30, 15). In the other order the
        // scroll offset would be scaled wrongly.
        const QPointF pixels = (point - view.visibleRect().topLeft()) * view.pointScale();
        return std::make_unique<QDropEvent>(pixels, actions, &data, Qt::LeftButton, Qt::NoModifier);
    }
    // Like enter() and exit(), builds a new event for each call and keeps it in a local, because
    // the DraggingInfo is made from it and has to be used while it lives.
    unsigned update(QPointF point)
    {
        auto e = event(point);
        platform::DraggingInfo info(*e, &view);
        return view.draggingUpdated(info);
    }
    unsigned enter(QPointF point)
    {
        auto e = event(point);
        platform::DraggingInfo info(*e, &view);
        return view.draggingEntered(info);
    }
    void exit()
    {
        // The position is arbitrary; leaving is meant to clear the drag state wherever the pointer
        // was.
        auto e = event(QPointF(1, 1));
        platform::DraggingInfo info(*e, &view);
        view.draggingExited(&info);
    }
    // Gives the current target as "parent,index", the form the expected strings use, so one
    // comparison covers both item and position.
    QString destination()
    {
        CVRowDragDestination *d = view.rowDragDestination();
        // The acceptance flag is tested first, so the destination object is not touched when the
        // view has refused the drag.
        if (!view.isDraggingDestinationAcceptable() || !d->destinationRow())
            return QStringLiteral("refused");
        return QStringLiteral("%1,%2").arg(nameOf(d->destinationItem())).arg(d->destinationIndex());
    }

    // Declared first because source is built from it, and members are destroyed in reverse, so
    // this reference is released after the view and the source are gone.
    Ref<CVOutline> outline;
    DropSource source;
    std::unique_ptr<SizedScroll> scroll;
    CVOutlineView &view;
    Ref<CVTableColumn> column;
    // Plain pointers that keep nothing alive; they hold good as long as the outline keeps the
    // items in its tree.
    QHash<QString, CVItem *> rows;
    // The drop events only point to this data, so it has to outlive them. A test fills it before
    // calling enter().
    QMimeData data;
};

} // namespace

TEST(OutlineViewDragging, DropPositions)
{
    Dropping d(QStringLiteral("A(B(C) D) E"));
    d.data.setText(QStringLiteral("dropped"));
    // One point inside the outline column, which is left of every row's mid-indent and so asks for
    // the outermost level that the row allows.
    const double left = d.column->xPosition() + 1;
    struct Case {
        const char *what;
        // A function rather than a point, so the row geometry is read when the case runs, after
        // the previous drag has been cleared.
        std::function<QPointF()> at;
        const char *expected;
    };
    // D is A's second child, so before D is "A,1" and after it "A,2". Far left of D's upper half
    // the climb ends at A, the first top row, giving "root,0"; the lower half gives the place
    // after A, "root,1". C is followed by D, and their common ancestor is A, so the climb stops at
    // "A,1" and does not reach the root.
    const std::vector<Case> cases = {
        {"right of the mid-indent: first child", [&] { return QPointF(d.midIndent("B") + 3, d.upper("B")); }, "B,0"},
        {"upper half between the parent's and the row's mid-indent: before the row",
         [&] { return QPointF(d.midIndent("A") + 1, d.upper("D")); }, "A,1"},
        {"upper half, far left: climbs to the top", [&] { return QPointF(left, d.upper("D")); }, "root,0"},
        {"lower half of a last child left of the parent's mid-indent: after the parent",
         [&] { return QPointF(left, d.lower("D")); }, "root,1"},
        {"lower half of a last child between the two mid-indents: after it",
         [&] { return QPointF(d.midIndent("A") + 1, d.lower("D")); }, "A,2"},
        {"never above the common ancestor with the next row", [&] { return QPointF(left, d.lower("C")); }, "A,1"},
        {"below the last row within the outline column: the last row",
         [&] { return QPointF(left, d.row("E")->maxYPosition() + 40); }, "root,2"},
        {"below the rows outside the outline column: refused",
         [&] { return QPointF(d.column->xPosition() + d.column->width() + 20, d.row("E")->maxYPosition() + 40); }, "refused"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Ends the previous case's drag so that each case begins fresh. The first pass has no drag
        // under way, so leaving must also be harmless without an earlier enter.
        d.exit();
        // 1 is the value of DragOperationCopy, the mask this source answers with; a refusal is 0.
        EXPECT_EQ(d.enter(c.at()), QString::fromLatin1(c.expected) == QLatin1String("refused") ? 0u : 1u);
        EXPECT_EQ(d.destination(), QString::fromLatin1(c.expected));
        // Compares what the source was asked with what the view shows. Skipped for a refusal,
        // where proposed can still hold the place of an earlier case.
        if (QString::fromLatin1(c.expected) != QLatin1String("refused"))
            EXPECT_EQ(d.nameOf(d.source.proposed.first) + QLatin1Char(',') + QString::number(d.source.proposed.second),
                      QString::fromLatin1(c.expected));
    }
    // The data source decides: no operation, no drop.
    d.exit();
    d.source.mask = 0;
    // The same point that gave "A,1" above, so the changed mask alone causes the refusal.
    EXPECT_EQ(d.enter(QPointF(d.midIndent("A") + 1, d.upper("D"))), 0u);
    EXPECT_EQ(d.destination(), QStringLiteral("refused"));
    // Without structure changes nothing is asked.
    d.exit();
    d.source.mask = platform::DragOperationCopy;
    d.view.setCanChangeOutlineStructure(false);
    // Puts the mark back, since the earlier cases have overwritten it. If the index is still -1
    // after entering, the permission was checked before the source was consulted.
    d.source.proposed = {nullptr, -1};
    EXPECT_EQ(d.enter(QPointF(left, d.upper("D"))), 0u);
    EXPECT_EQ(d.source.proposed.second, -1);
}

TEST(OutlineViewDragging, AnEmptyOutlineTakesRowsAtTheTop)
{
    // Braces are needed: with parentheses C++ would read this line as the declaration of a
    // function named d.
    Dropping d{QString()};
    d.data.setText(QStringLiteral("dropped"));
    // There is no row to measure against, so a point in the outline column at y 30 is simply
    // "below the rows" and falls to the root.
    EXPECT_EQ(d.enter(QPointF(d.column->xPosition() + 10, 30)), unsigned(platform::DragOperationCopy));
    EXPECT_EQ(d.destination(), QStringLiteral("root,0"));
    // The drop pastes there.
    auto e = d.event(QPointF(d.column->xPosition() + 10, 30));
    platform::DraggingInfo info(*e, &d.view);
    EXPECT_FALSE(d.view.performDragOperation(info)); // this source pastes nothing
    // The false result above comes from the empty paste list and not from a skipped paste: the
    // source was asked once, for the place the marker showed.
    ASSERT_EQ(d.source.pastes.size(), 1u);
    EXPECT_EQ(d.source.pastes[0], std::make_pair(static_cast<platform::RefCounted *>(d.outline->rootItem()), 0));
    // The row target is dropped even when the paste yields nothing; otherwise the insertion marker
    // would stay on screen after the drag.
    EXPECT_FALSE(d.view.isDraggingRowDestination());
}

// Checks the mapping from an allowed mask to the single operation shown. Generic alone counts as a
// move when the drag comes from this view or the same document, and as nothing from elsewhere.
TEST(OutlineViewDragging, OperationForAMask)
{
    using platform::DragOperationCopy;
    using platform::DragOperationGeneric;
    using platform::DragOperationLink;
    using platform::DragOperationMove;
    struct Case {
        unsigned mask;
        bool fromThisView;
        bool sameDocument; // the source (an attachment) belongs to the window's document
        unsigned expected;
    };
    // Leaves Link out; links get their own rows in the table, where they stay links whatever
    // document they come from.
    const unsigned all = DragOperationCopy | DragOperationGeneric | DragOperationMove;
    // Read the table as a priority. With all three bits, a drag from this view or document moves
    // and a foreign one copies. With Copy alone even a local drag copies, as neither Move nor
    // Generic is there to allow a move.
    for (const Case &c : {
             Case{all, true, false, DragOperationMove},          // rows dragged within the view move
             Case{all, false, false, DragOperationCopy},         // from elsewhere they are copied
             Case{all, false, true, DragOperationMove},          // out of a cell of the same document: moved
             Case{DragOperationCopy, true, false, DragOperationCopy}, // Ctrl held: copy
             Case{DragOperationCopy, false, true, DragOperationCopy}, // no Move or Generic: same document changes nothing
             Case{DragOperationMove, false, false, DragOperationMove},
             Case{DragOperationLink, false, false, DragOperationLink},
             Case{DragOperationLink, false, true, DragOperationLink},
             Case{DragOperationGeneric, true, false, DragOperationMove},
             Case{DragOperationGeneric, false, false, 0},
             Case{DragOperationGeneric, false, true, DragOperationMove},
             Case{DragOperationCopy | DragOperationGeneric, false, true, DragOperationMove},
             Case{0, true, true, 0},
         }) {
        // The cases share one assertion, so the trace carries the mask and both flags to tell them
        // apart when one fails.
        SCOPED_TRACE(testing::Message() << c.mask << (c.fromThisView ? " this view" : " elsewhere")
                                        << (c.sameDocument ? " same document" : ""));
        EXPECT_EQ(CVOutlineView::_operationForDropMask(c.mask, c.fromThisView, c.sameDocument), c.expected);
    }
}

TEST(OutlineViewDragging, SpringLoadingOpensARowForTheDragOnly)
{
    // Declared outside the inner block, so the view and its pending timers are destroyed while
    // this source still exists.
    platform::ManualTimerSource timers;
    // Installed before the view is built, so timers started by the drag are run by advance() and
    // not by real time.
    platform::TimerSource::setShared(&timers);
    {
        Dropping d(QStringLiteral("P(Q) R"), {QStringLiteral("P")});
        d.data.setText(QStringLiteral("dropped"));
        // Three points past P's mid-indent aims inside P. A closed row accepts that as well, so
        // the target is "P,0" before anything opens.
        const QPointF into(d.midIndent("P") + 3, d.upper("P"));
        d.enter(into);
        EXPECT_EQ(d.destination(), QStringLiteral("P,0"));
        EXPECT_FALSE(d.row("P")->isExpanded());
        // Waits for the delay before the flashing, then for all flash phases and two further
        // intervals, so the result does not hang on the exact tick that ends the flashing.
        timers.advance(VASpringLoadHelper::Delay + VASpringLoadHelper::FlashInterval * (VASpringLoadHelper::FlashPhases + 2));
        // The view's row and the model's item keep separate expansion flags. Spring loading
        // changes the row alone, so a drag leaves no trace in the document.
        EXPECT_TRUE(d.row("P")->isExpanded());
        EXPECT_TRUE(d.view.rowDragDestination()->hasExpandedRows());
        EXPECT_FALSE(d.rows.value("P")->isExpanded()); // the model's expansion stays
        // Leaving closes the rows that were opened for the drag; hasExpandedRows() above shows
        // that the destination keeps track of them.
        d.exit();
        EXPECT_FALSE(d.row("P")->isExpanded());
        EXPECT_FALSE(d.rows.value("P")->isExpanded());
    }
    // The shared pointer is reset before timers goes out of scope, so later tests do not reach a
    // dead object.
    platform::TimerSource::setShared(nullptr);
}

TEST(OutlineViewDragging, ScrollsNearAnEdgeAfterAPause)
{
    platform::ManualClock clock;
    platform::Clock::setShared(&clock);
    {
        // Builds "R0 R1 ... R59 ", sixty top level rows.
        QString layout;
        for (int i = 0; i < 60; ++i)
            layout += QStringLiteral("R%1 ").arg(i);
        Dropping d(layout);
        d.data.setText(QStringLiteral("dropped"));
        // Precondition: without content below the visible part there would be nothing to scroll,
        // and the early checks for 0 would prove nothing.
        ASSERT_GT(d.view.bounds().height(), d.view.visibleRect().height());
        const double x = d.column->xPosition() + 5;
        // Two points above the lower edge, inside the band where a resting drag scrolls.
        const double nearBottom = d.view.visibleRect().bottom() - 2;
        d.enter(QPointF(x, nearBottom));
        clock.advance(0.05);
        d.update(QPointF(x, nearBottom));
        // Only 0.05 s have passed since the drag entered, so the view waits; a pointer crossing
        // the edge on its way out must not scroll.
        EXPECT_EQ(d.view.visibleRect().y(), 0.0); // resting less than 0.1 s
        clock.advance(0.15);
        d.update(QPointF(x, nearBottom));
        // The time of the pause counts too: 0.05 + 0.15 = 0.2 s, at 20 points a second 4 points.
        // Counting only from the end of the pause would give less.
        EXPECT_NEAR(d.view.visibleRect().y(), 4.0, 0.01); // 0.2 s at 20 points a second
        clock.advance(0.1);
        // The point is worked out again because the view has scrolled 4 points. The same screen
        // pixel now means a view point 4 further down; the old one would read as pointer movement.
        d.update(QPointF(x, d.view.visibleRect().bottom() - 2)); // the pointer has not moved on screen
        // A further 0.1 s adds 2 points to the 4, with no new pause while the pointer rests.
        EXPECT_NEAR(d.view.visibleRect().y(), 6.0, 0.01);
        // Away from the edges nothing scrolls.
        clock.advance(1);
        d.update(QPointF(x, d.view.visibleRect().y() + 100));
        clock.advance(1);
        // A second update after another full second. If the scrolling had carried on, that second
        // alone would add 20 points and give about 26.
        d.update(QPointF(x, d.view.visibleRect().y() + 100));
        EXPECT_NEAR(d.view.visibleRect().y(), 6.0, 0.01);
        d.exit();
    }
    platform::Clock::setShared(nullptr);
}

TEST(OutlineViewDragging, AColourOnASelectedRowColoursEverySelectedRow)
{
    Dropping d(QStringLiteral("A B C"));
    d.view.setSelectedItems({d.rows.value("A"), d.rows.value("B"), d.rows.value("C")});
    // The application/x-color format is four 16-bit channels in the order red, green, blue, alpha,
    // hence 8 bytes. Green and blue keep the zeros of the fill.
    QByteArray rgba(8, '\0');
    // Writing through quint16 stores the channels in the machine's byte order, which this format
    // uses.
    auto *channel = reinterpret_cast<quint16 *>(rgba.data());
    channel[0] = 0xffff; // red
    // Alpha at its maximum; left at zero the colour would be fully transparent and would not equal
    // Qt::red below.
    channel[3] = 0xffff;
    d.data.setData(QStringLiteral("application/x-color"), rgba);
    const QPointF onB(d.column->xPosition() + 40, d.upper("B"));
    EXPECT_EQ(d.enter(onB), unsigned(platform::DragOperationCopy));
    // The same view takes rows and styles, and this flag tells them apart: a colour aims at an
    // existing row and not at a gap between rows.
    EXPECT_TRUE(d.view.isDraggingStyleDestination());
    auto e = d.event(onB);
    platform::DraggingInfo info(*e, &d.view);
    EXPECT_TRUE(d.view.performDragOperation(info));
    // Only B lies under the pointer. A and C change because B belongs to the selection, which
    // turns the drop into one on all selected rows.
    for (const char *name : {"A", "B", "C"})
        EXPECT_EQ(d.rows.value(name)->style()->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::red))
            << name;
    EXPECT_FALSE(d.view.isDraggingStyleDestination());
}

TEST(OutlineViewDragging, AStyleDropMergesWithCopyAndReplacesWithout)
{
    // Each pass builds a new outline, so the attributes set by the merge cannot carry over into
    // the replace pass.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy ? "merge" : "replace");
        Dropping d(QStringLiteral("A B"));
        VSStyle *target = d.rows.value("B")->style();
        // An attribute that the dropped style does not have. Whether it survives is what separates
        // merging from replacing, since the blue arrives either way.
        target->setValueForAttribute(QVariant(20.0), VSFontSizeStyleAttribute);
        auto dropped = platform::make<VSStyle>(d.outline->styleContext());
        dropped->setValueForAttribute(QVariant::fromValue(QColor(Qt::blue)), VSFontFillColorStyleAttribute);
        // A private pasteboard with a name of its own, so the test neither reads nor overwrites
        // the user's clipboard.
        Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
        VSStyle::writeStylesToPasteboardFlatten({dropped}, pasteboard.get(), true);
        // The mime data is owned here, and the event below only points to it, so it is declared
        // first and destroyed last.
        std::unique_ptr<QMimeData> mime(pasteboard->createMimeData());
        const QPointF onB(d.column->xPosition() + 40, d.upper("B"));
        // The same conversion as in Dropping::event(), written out because that helper carries the
        // fixture's own data and not this pasteboard.
        const QPointF pixels = (onB - d.view.visibleRect().topLeft()) * d.view.pointScale();
        QDropEvent event(pixels, copy ? Qt::CopyAction : Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, &d.view);
        EXPECT_NE(d.view.draggingEntered(info), 0u);
        EXPECT_TRUE(d.view.performDragOperation(info));
        EXPECT_EQ(target->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>(), QColor(Qt::blue));
        // For Copy the font size must still be set on the row's own style; for Move it must be
        // gone. The boolean copy is therefore the expected value itself.
        EXPECT_EQ(target->definesAttributeLocally(VSFontSizeStyleAttribute), copy);
    }
}

TEST(OutlineViewDragging, TheInsertionMarkerLooksLikeItsReference)
{
    Dropping d(QStringLiteral("A(B C) D"));
    d.data.setText(QStringLiteral("dropped"));
    // Just right of A's mid-indent in the upper half of C means before C, and C is A's second
    // child, hence "A,1".
    d.enter(QPointF(d.midIndent("A") + 1, d.upper("C")));
    ASSERT_EQ(d.destination(), QStringLiteral("A,1"));
    QImage image(QSize(240, 80), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Draws straight into an image of fixed size, so screen scale and window system stay out of
    // the comparison.
    d.view.drawRect(&painter, QRectF(0, 0, 240, 80));
    // The painter has to finish before the image is read for the comparison.
    painter.end();
    // An empty string means that the pictures match; otherwise the returned text says what differs
    // and appears in the failure message.
    EXPECT_EQ(compareWithReference(image, QStringLiteral("drop_insertion_marker")), QString());
    // The marker sits where the row would go: below B, at C's indentation.
    const QPointF at = d.view.rowDragDestination()->insertionPoint();
    // The y is B's lower edge, because B has no children; with an open subtree before the gap, the
    // last row of that subtree would lie directly above.
    EXPECT_DOUBLE_EQ(at.y(), d.row("B")->maxYPosition());
    d.exit();
    EXPECT_FALSE(d.view.isDraggingRowDestination());
}

namespace {

// Adds two columns after the outline column and replaces time, timers and the animation setting.
// The resulting order is the outline column at index 0, then extra[0] at 1 with width 80 and
// extra[1] at 2 with width 120.
struct Columns {
    Columns() : d(QStringLiteral("A B"))
    {
        for (int i = 0; i < 2; ++i) {
            auto model = platform::make<CVColumn>(CVRichTextColumnType, d.outline.get(), QString());
            d.outline->addColumn(model.get());
            auto column = platform::make<CVTableColumn>(&d.view);
            // The table column carries its model as identifier. The tests cast this back to
            // CVColumn to read the title, width, sort order and style that were stored.
            column->setIdentifier(model.get());
            column->setDataCellPrototype(platform::make<FixedCell>(14).get());
            column->setWidth(i == 0 ? 80 : 120);
            d.view.insertColumnAtIndexLoadData(column.get(), int(d.view.tableColumns().size()), true);
            extra.push_back(column);
        }
        // Reduced from 300, so the widths 150, 80 and 120 come to 350 and fit the 400 points on
        // view with the gaps.
        d.column->setWidth(150);
        // Positions first, then cells: the cells are laid out at the columns' new places.
        d.view.repositionColumns();
        d.view.layoutCells();
        platform::Clock::setShared(&clock);
        platform::TimerSource::setShared(&timers);
        // Set explicitly, so sliding does not depend on the settings of the machine that runs the
        // test.
        platform::UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("CVOutlineViewShouldAnimate"));
    }
    // The member d is declared before clock and timers and so outlives them. The shared pointers
    // must therefore be cleared here, or the view would be torn down with pointers to dead objects
    // installed.
    ~Columns()
    {
        // Ends a drag that a test left open while the manual clock and timers are still in place.
        d.view.stopDraggingColumn(nullptr);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVOutlineViewShouldAnimate"));
        platform::TimerSource::setShared(nullptr);
        platform::Clock::setShared(nullptr);
    }
    // Moves time on and lets the slide step.
    void step(double seconds)
    {
        // The clock goes first, so whatever the timers run sees the new time. Advancing the timers
        // by 0 runs what is due without adding time of its own.
        clock.advance(seconds);
        timers.advance(0);
    }
    Dropping d;
    std::vector<Ref<CVTableColumn>> extra;
    platform::ManualClock clock;
    platform::ManualTimerSource timers;
};

} // namespace

TEST(OutlineViewColumnDrag, SlidesAndRedirects)
{
    Columns c;
    CVTableColumn *a = c.extra[0].get();
    CVTableColumn *b = c.extra[1].get();
    // Read before the move, since A's position changes with each step of the slide.
    const double aStart = a->xPosition();
    // Creates the drag state and selects the column; the move below needs that state to keep its
    // slide in.
    c.d.view.prepareToDragColumn(b);
    CVColumnDragState *state = c.d.view.columnDragState();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(b->isSelected());
    // Dragging B before A: A slides right by B's width + 1.
    c.d.view._moveColumnAtIndexToIndex(2, 1);
    ASSERT_EQ(state->slidingColumn(), a);
    // The extra 1 is the gap between columns. B is 120 wide, so A has to move 121 to make room.
    const double aFinal = aStart + b->width() + 1;
    EXPECT_EQ(state->slidingColumnFinalXPosition(), aFinal);
    // Half of the 0.15 s a slide takes, so A should be halfway. The tolerance of 1 allows for
    // rounding to whole points.
    c.step(0.075);
    EXPECT_NEAR(a->xPosition(), std::rint((aStart + aFinal) / 2), 1.0);
    // Redirected midway: it goes on from where it is, over a fresh 0.15 s.
    const double midway = a->xPosition();
    state->beginSlidingColumnFinalXPosition(a, aStart);
    // Redirecting must not make the column jump: the new slide starts from the present position
    // and not from the end of the old one.
    EXPECT_EQ(a->xPosition(), midway);
    c.step(0.075);
    // Halfway between the redirect point and the start. Had the old slide's clock run on, its 0.15
    // s would be over by now and A would already be at aStart.
    EXPECT_NEAR(a->xPosition(), std::rint((midway + aStart) / 2), 1.0);
    // Another column's slide finishes the first at its place.
    CVTableColumn *topic = c.d.column.get();
    state->beginSlidingColumnFinalXPosition(topic, topic->xPosition() + 30);
    // The state holds one slide at a time. Starting another puts the first column at its target at
    // once, so it is not left stranded midway. The cast rounds the expected double as the stored
    // position was rounded.
    EXPECT_EQ(a->xPosition(), float(aStart));
    EXPECT_EQ(state->slidingColumn(), topic);
    // Releasing mid-slide puts it at its final place at once.
    const double topicFinal = state->slidingColumnFinalXPosition();
    // The final position was read beforehand, as the state forgets the column when the slide
    // stops.
    state->stopSlidingColumn();
    EXPECT_EQ(topic->xPosition(), float(topicFinal));
    EXPECT_EQ(state->slidingColumn(), nullptr);
    // A slide that has ended leaves no timer running, whether it ran out, was replaced or was
    // stopped.
    EXPECT_EQ(c.timers.activeTimerCount(), 0);
}

TEST(OutlineViewColumnDrag, WithoutAnimationColumnsJump)
{
    Columns c;
    // Overrides what the Columns constructor has just set; its destructor removes the key, so
    // nothing has to be put back here.
    platform::UserDefaults::standardUserDefaults().setBoolForKey(false, QStringLiteral("CVOutlineViewShouldAnimate"));
    CVTableColumn *a = c.extra[0].get();
    CVTableColumn *b = c.extra[1].get();
    const double aStart = a->xPosition();
    c.d.view.prepareToDragColumn(b);
    c.d.view._moveColumnAtIndexToIndex(2, 1);
    // No time has been stepped, yet A already stands 121 points to the right.
    EXPECT_EQ(a->xPosition(), float(aStart + b->width() + 1));
    // Without a slide the drag state still exists; it only has no sliding column.
    EXPECT_EQ(c.d.view.columnDragState()->slidingColumn(), nullptr);
    // The dragged picture still follows the pointer.
    c.d.view.dragColumnToXPosition(12);
    EXPECT_EQ(c.d.view.columnDragState()->draggedColumnXPosition(), 12.0);
}

TEST(OutlineViewColumnDrag, APartlyVisibleColumnIsPicturedWhereVisible)
{
    Columns c;
    c.d.scroll->size = QSizeF(300, 300);
    // Applies the new content size; until then the visible rectangle is still the old one.
    c.d.scroll->tile();
    c.d.view.setFrameSize(QSizeF(c.d.view.frame().width(), c.d.view.frame().height()));
    CVTableColumn *b = c.extra[1].get();
    const QRectF visible = c.d.view.visibleRect();
    const QRectF frame = c.d.view.frameForColumn(b);
    // Precondition: the columns need about 350 points and 300 are visible, so the last one is cut
    // off at the right edge.
    ASSERT_LT(visible.right(), frame.right());
    c.d.view.prepareToDragColumn(b);
    // A reference into the drag state, so it is valid only until stopDraggingColumn() removes that
    // state below. The alpha checked on it is 255 * 0.75 = 191.25, stored as 191.
    const QImage &picture = c.d.view.columnDragState()->cachedColumnImage();
    // The picture covers only the part on view, rounded up so that a fraction of a point at the
    // edge is not lost.
    EXPECT_EQ(picture.width(), int(std::ceil(frame.intersected(visible).width())));
    EXPECT_EQ(picture.height(), int(std::ceil(visible.height())));
    // Translucent: what was drawn keeps three quarters of its opacity.
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 191);
    c.d.view.stopDraggingColumn(b);
    EXPECT_EQ(c.d.view.columnDragState(), nullptr);
}

namespace {

// Sets only type, place and modifiers; other fields keep their defaults. A double click raises
// clickCount on the returned event itself.
platform::Event mouse(platform::Event::Type type, QPointF at, Qt::KeyboardModifiers modifiers = {})
{
    platform::Event e;
    e.type = type;
    e.location = at;
    e.modifiers = modifiers;
    return e;
}

struct HeaderMouse : Columns {
    HeaderMouse()
    {
        header = d.view.headerView();
        // Wider than the columns, so there is empty header to the right of the last title, which
        // the menu test clicks on.
        header->resize(600, 20);
    }
    // The middle of the title, far from the edges where a press would start a resize.
    QPointF title(CVTableColumn *column) const { return QPointF(column->xPosition() + column->width() / 2, 10); }
    // Press and release at one point with no drag between, which the header treats as a click and
    // not as the start of a move.
    void click(QPointF at, Qt::KeyboardModifiers modifiers = {})
    {
        header->mouseDown(mouse(platform::Event::MouseDown, at, modifiers));
        header->mouseUp(mouse(platform::Event::MouseUp, at, modifiers));
    }
    CVHeaderView *header = nullptr;
};

} // namespace

TEST(HeaderViewMouse, ClicksSelectAndAltCyclesTheSortOrder)
{
    HeaderMouse h;
    CVTableColumn *a = h.extra[0].get();
    CVTableColumn *b = h.extra[1].get();
    // The sort order is kept in the model column, not in the table column that was clicked.
    auto *model = dynamic_cast<CVColumn *>(a->identifier());
    std::vector<int> orders;
    for (int i = 0; i < 3; ++i) {
        h.click(h.title(a), Qt::AltModifier);
        orders.push_back(model->sortOrder());
    }
    // Starting unsorted, three Alt clicks give -1, then 1, then back to 0, so a fourth would begin
    // the round again.
    EXPECT_EQ(orders, (std::vector<int>{-1, 1, 0}));
    EXPECT_TRUE(a->isSelected());
    // Ctrl toggles one column and leaves the others alone: B joins A here, and the next Ctrl click
    // takes A out again.
    h.click(h.title(b), Qt::ControlModifier); // adds
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    h.click(h.title(a), Qt::ControlModifier); // removes
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(b->isSelected());
    h.click(h.title(a)); // alone
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
}

TEST(HeaderViewMouse, ResizingStopsAtTheMinimumWidthAndStoresTheWidth)
{
    HeaderMouse h;
    CVTableColumn *a = h.extra[0].get();
    // Half a point past the right edge, inside the band that resizes the column on its left.
    const QPointF edge(a->xPosition() + a->width() + 0.5, 10);
    h.header->mouseDown(mouse(platform::Event::MouseDown, edge));
    h.header->mouseDragged(mouse(platform::Event::MouseDragged, edge + QPointF(30, 0)));
    EXPECT_EQ(h.header->dragType(), int(CVHeaderView::DragResizing));
    // The width follows the pointer: 80 + 30 = 110, with a tolerance for the half point and
    // rounding.
    EXPECT_NEAR(a->width(), 110, 1.0);
    // Far left of the column, where the width asked for would be negative; the column stops at its
    // minimum instead.
    h.header->mouseDragged(mouse(platform::Event::MouseDragged, QPointF(0, 10)));
    EXPECT_EQ(a->width(), a->minimumWidth());
    h.header->mouseUp(mouse(platform::Event::MouseUp, QPointF(0, 10)));
    EXPECT_EQ(h.header->dragType(), int(CVHeaderView::DragNone));
    // After the release the model holds the width too, and it is the clamped one, not the one the
    // pointer asked for.
    EXPECT_EQ(dynamic_cast<CVColumn *>(a->identifier())->width(), a->minimumWidth());
    // The note column has no resize band.
    EXPECT_FALSE(h.header->_resizeColumnAtIndex(h.d.view.indexOfTableColumn(h.d.view.noteTextColumn())));
}

// A right edge dragged near a page break snaps onto it, unless Alt is held.
TEST(HeaderViewMouse, ResizingSnapsToPageBreaksExceptWithAlt)
{
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        double expected; // nonzero: the width asked for stays
    };
    // The same drag is run twice, differing only in the modifier. The 124 merely has to be nonzero
    // to select the branch that keeps the asked width.
    for (const Case &c : {Case{"snaps", {}, 0}, Case{"Alt keeps the width", Qt::AltModifier, 124}}) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the width left by the snapped drag does not affect the
        // next one.
        HeaderMouse h;
        CVTableColumn *a = h.extra[0].get();
        h.d.source.pageWidth = 400;
        const QPointF edge(a->xPosition() + a->width() + 0.5, 10);
        h.header->mouseDown(mouse(platform::Event::MouseDown, edge));
        // A first small drag, which gets the resizing under way before the one that is measured.
        h.header->mouseDragged(mouse(platform::Event::MouseDragged, edge + QPointF(10, 0), c.modifiers));
        // The break falls 3 points past the asked edge; snapping lands the edge on it.
        const double snapped = 400 * std::ceil((a->printLocation() + 1) / 400) - double(a->printLocation()) - 1;
        // The break is the next multiple of 400 after the column's start in print, less that start
        // and the gap of 1. For a start of 151 the snapped width would be 400 - 151 - 1 = 248, and
        // 245 is asked for.
        const double asked = snapped - 3;
        // Guards the setup: below the minimum width the clamp would decide the result and not the
        // snapping.
        ASSERT_GT(asked, a->minimumWidth());
        h.header->mouseDragged(mouse(platform::Event::MouseDragged, QPointF(a->xPosition() + asked, 10), c.modifiers));
        EXPECT_DOUBLE_EQ(a->width(), c.expected ? asked : snapped);
        h.header->mouseUp(mouse(platform::Event::MouseUp, QPointF(a->xPosition() + asked, 10), c.modifiers));
    }
}

TEST(HeaderViewMouse, DraggingATitleMovesTheColumnAndReleasingEndsTheSlideFirst)
{
    HeaderMouse h;
    CVTableColumn *a = h.extra[0].get();
    CVTableColumn *b = h.extra[1].get();
    const QPointF start = h.title(b);
    h.header->mouseDown(mouse(platform::Event::MouseDown, start));
    // Ten points are enough to turn the press into a move; dragType() then reports moving, and the
    // view has its drag state.
    h.header->mouseDragged(mouse(platform::Event::MouseDragged, start - QPointF(10, 0)));
    ASSERT_EQ(h.header->dragType(), int(CVHeaderView::DragMoving));
    ASSERT_NE(h.d.view.columnDragState(), nullptr);
    // Past the middle of A: B goes before it and A slides right.
    h.header->mouseDragged(mouse(platform::Event::MouseDragged, QPointF(a->xPosition() + 10, 10)));
    // The order in the view changes during the drag, before the data source hears of it.
    EXPECT_EQ(h.d.view.indexOfTableColumn(b), 1);
    EXPECT_EQ(h.d.view.columnDragState()->slidingColumn(), a);
    const double aFinal = h.d.view.columnDragState()->slidingColumnFinalXPosition();
    // A third of the slide's 0.15 s, so A is under way but not yet at its target when the button
    // is released.
    h.step(0.05);
    EXPECT_NE(a->xPosition(), float(aFinal));
    h.header->mouseUp(mouse(platform::Event::MouseUp, QPointF(a->xPosition() + 10, 10)));
    // The source is told once, on release, and not for each column passed during the drag.
    ASSERT_EQ(h.d.source.columnMoves.size(), 1u);
    EXPECT_EQ(h.d.source.columnMoves[0].column, b->identifier());
    EXPECT_EQ(h.d.source.columnMoves[0].index, 1u);
    // The slide had ended before the source was called, so a source that reloads or lays out
    // columns sees them at their final places.
    EXPECT_FALSE(h.d.source.columnMoves[0].stillSliding);
    EXPECT_EQ(a->xPosition(), float(aFinal));
    EXPECT_EQ(h.d.view.columnDragState(), nullptr);
    // A click without moving moves nothing.
    h.click(h.title(a));
    // Still the one move from before: a press and release without a drag reports nothing.
    EXPECT_EQ(h.d.source.columnMoves.size(), 1u);
}

TEST(HeaderViewMouse, TheColumnMenuAndNoneBesideTheColumns)
{
    HeaderMouse h;
    CVTableColumn *a = h.extra[0].get();
    CVTableColumn *last = h.d.view.tableColumns().back().get();
    // Thirty points right of the last column there is no title, so there is no menu.
    EXPECT_EQ(h.header->menuForEvent(mouse(platform::Event::RightMouseDown, QPointF(last->xPosition() + last->width() + 30, 10))),
              nullptr);
    std::unique_ptr<QMenu> menu(h.header->menuForEvent(mouse(platform::Event::RightMouseDown, h.title(a))));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(h.d.source.menuColumns.size(), 1u);
    EXPECT_EQ(h.d.source.menuColumns[0], a->identifier());
    // Asking for the menu also selects the column, so commands in it act on the title that was
    // pressed.
    EXPECT_TRUE(a->isSelected());
    // A right press shows it through the runner.
    int shown = 0;
    // Replaces the code that pops the menu up, which would otherwise wait for a user. The counter
    // stands in for showing it.
    CVHeaderView::setMenuRunner([&](QMenu *, QPoint) { ++shown; });
    h.header->rightMouseDown(mouse(platform::Event::RightMouseDown, h.title(a)));
    h.header->rightMouseDown(mouse(platform::Event::RightMouseDown, QPointF(last->xPosition() + last->width() + 30, 10)));
    // The lambda refers to the local counter, so the static runner must be cleared before this
    // function returns.
    CVHeaderView::setMenuRunner(nullptr);
    // Two presses but one menu: the second falls beside the columns.
    EXPECT_EQ(shown, 1);
}

// ---- Column titles edited in place, and styles dropped on titles

namespace {

// Puts a note column after the others and allows content changes, so titles can be edited. From
// left to right the columns are Topic, A, B and the note.
struct HeaderTitles : HeaderMouse {
    HeaderTitles()
    {
        note = platform::make<CVTableColumn>(&d.view);
        note->setIsNoteColumn(true);
        note->setIdentifier(d.outline->noteColumn());
        note->setWidth(60);
        // The view is told which column is the note column before it is inserted, so it is known
        // as such from the start.
        d.view.setNoteTextColumn(note.get());
        d.view.insertColumnAtIndexLoadData(note.get(), int(d.view.tableColumns().size()), false);
        d.view.setCanChangeOutlineContent(true);
        d.view.repositionColumns();
        titled(d.column.get(), "Topic");
        titled(extra[0].get(), "A");
        titled(extra[1].get(), "B");
    }
    // Writes the title to both model and table column. They are separate copies, and the tests
    // compare what an edit stores in the model.
    static void titled(CVTableColumn *column, const char *title)
    {
        dynamic_cast<CVColumn *>(column->identifier())->setTitle(QString::fromLatin1(title));
        column->setTitle(QString::fromLatin1(title));
    }
    static QString modelTitle(CVTableColumn *column) { return dynamic_cast<CVColumn *>(column->identifier())->title(); }
    // Sends one press with a click count of 2, with no single click before it, so any selection
    // seen afterwards comes from the double click itself.
    void doubleClick(CVTableColumn *column)
    {
        platform::Event down = mouse(platform::Event::MouseDown, title(column));
        down.clickCount = 2;
        header->mouseDown(down);
        header->mouseUp(mouse(platform::Event::MouseUp, title(column)));
    }
    // Replaces the edited title with text, then sends the command.
    void type(const char *text, const char *command)
    {
        CVTextView *editor = header->fieldEditor();
        // In a helper a fatal assertion leaves only this function. The test goes on, but the null
        // editor is not used.
        ASSERT_NE(editor, nullptr);
        // Selecting everything first makes insertText() replace the old title and not add to it.
        editor->setSelectedRange(platform::Range(0, editor->string().size()));
        editor->insertText(QString::fromLatin1(text));
        // Commands go by their Cocoa selector names, colon included, as a key press would deliver
        // them.
        editor->doCommandBySelector(QString::fromLatin1(command));
    }
    Ref<CVTableColumn> note;
};

} // namespace

TEST(HeaderViewTitles, DoubleClickEditsTabGoesRoundAndEveryEndingKeepsTheText)
{
    HeaderTitles h;
    CVTableColumn *topic = h.d.column.get();
    CVTableColumn *a = h.extra[0].get();
    CVTableColumn *b = h.extra[1].get();
    h.doubleClick(a);
    ASSERT_TRUE(h.header->isEditing());
    EXPECT_EQ(h.header->editedColumn(), a);
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(h.header->fieldEditor()->string(), QStringLiteral("A"));
    // Position 0, length 1: the whole of "A".
    EXPECT_EQ(h.header->fieldEditor()->selectedRange(), platform::Range(0, 1)); // all of it, ready to retype

    h.type("Cost", "insertTab:");
    EXPECT_EQ(h.modelTitle(a), QStringLiteral("Cost"));
    // Tab stores the text and opens the next title in one step, so there is no moment between the
    // two without an editor.
    EXPECT_EQ(h.header->editedColumn(), b);
    // Tab from the last title goes round to the first, past the note column.
    h.type("Due", "insertTab:");
    // B was stored before the edit wrapped round to Topic; the order of the edited columns is A,
    // B, Topic, then back to B.
    EXPECT_EQ(h.modelTitle(b), QStringLiteral("Due"));
    EXPECT_EQ(h.header->editedColumn(), topic);
    // Backtab from the first goes back to the last title, again past the note.
    h.type("Task", "insertBacktab:");
    EXPECT_EQ(h.modelTitle(topic), QStringLiteral("Task"));
    EXPECT_EQ(h.header->editedColumn(), b);
    // Escape ends the edit and still stores what was typed.
    h.type("When", "cancelOperation:");
    EXPECT_FALSE(h.header->isEditing());
    // Cancelling closes the editor but keeps the text, so "When" replaces the earlier "Due".
    EXPECT_EQ(h.modelTitle(b), QStringLiteral("When"));
    // The edit passed the note column in both directions, and its title is untouched.
    EXPECT_EQ(h.modelTitle(h.note.get()), h.d.outline->noteColumn()->title());
    // Return ends it as well.
    h.doubleClick(a);
    h.type("Price", "insertNewline:");
    EXPECT_FALSE(h.header->isEditing());
    EXPECT_EQ(h.modelTitle(a), QStringLiteral("Price"));
}

// Qt's events arrive in the widget's pixels: the header finds its columns in
// points, past the part of the view scrolled away.
TEST(HeaderViewTitles, QtClicksFindTheirColumnAtAnyScaleAndScroll)
{
    HeaderTitles h;
    h.d.scroll->scrollClipViewToPoint(QPointF(40, 0));
    // Precondition: the view really has scrolled. At 0 a header that ignored the offset would pass
    // as well.
    ASSERT_EQ(h.d.view.visibleRect().x(), 40);
    CVTableColumn *b = h.extra[1].get();
    // Rounded to whole pixels as Qt delivers them; the middle of a title leaves ample room for
    // that.
    const QPoint pixel = h.header->pointToWidget(h.title(b)).toPoint();
    // Checks the conversion back on its own first, so a failure here points to the coordinates and
    // not to the mouse handling.
    EXPECT_EQ(h.header->tableColumnAtPoint(h.header->pointFromWidget(pixel)), b);
    // Goes through Qt's event delivery, unlike click(), which calls the header's methods with
    // points directly.
    QTest::mouseClick(h.header, Qt::LeftButton, {}, pixel);
    EXPECT_TRUE(b->isSelected());
    QTest::mouseDClick(h.header, Qt::LeftButton, {}, pixel);
    EXPECT_EQ(h.header->editedColumn(), b);
}

TEST(HeaderViewTitles, NoEditorForTheNoteColumnOrWithoutContentChanges)
{
    HeaderTitles h;
    // The note column is refused even on a direct call with content changes allowed, so the rule
    // does not depend on the mouse code.
    h.header->editHeaderForTableColumn(h.note.get());
    EXPECT_FALSE(h.header->isEditing());
    h.d.view.setCanChangeOutlineContent(false);
    h.doubleClick(h.extra[0].get());
    EXPECT_FALSE(h.header->isEditing());
    // The same double click now works, which shows that the permission alone stopped it before.
    h.d.view.setCanChangeOutlineContent(true);
    h.doubleClick(h.extra[0].get());
    EXPECT_TRUE(h.header->isEditing());
    // Removing columns ends the edit first; the title stays as it was.
    h.header->endEditing();
    EXPECT_FALSE(h.header->isEditing());
    // Nothing was typed, so ending the edit leaves the title as it was.
    EXPECT_EQ(h.modelTitle(h.extra[0].get()), QStringLiteral("A"));
}

TEST(HeaderViewTitles, TheEditedTitleIsFramedAndNotDrawnUnderTheEditor)
{
    HeaderTitles h;
    h.header->resize(420, 20);
    // Draws the header alone into a new image on each call, so pictures from different states can
    // be compared.
    auto render = [&] {
        QImage image(420, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        h.header->drawRect(&painter, QRectF(0, 0, 420, 20));
        return image;
    };
    h.d.view.selectColumnExtendSelection(h.extra[0].get(), false);
    // Taken with the column selected but not edited. Editing keeps the selection, so a later
    // difference comes from the frame and the missing title.
    const QImage selected = render();
    h.header->editHeaderForTableColumn(h.extra[0].get());
    ASSERT_TRUE(h.header->isEditing());
    h.header->fieldEditor()->hide(); // the picture of the header alone
    EXPECT_EQ(compareWithReference(render(), QStringLiteral("header_title_editing")), QString());
    EXPECT_NE(render(), selected);
}

namespace {

// Builds the data of a style drag. With text added it looks like styled words dragged out of an
// editor, which carry a style too but are not a style drag.
std::unique_ptr<QMimeData> styleDrag(VSStyle *style, bool withText)
{
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    VSStyle::writeStylesToPasteboardFlatten({Ref<VSStyle>(style)}, pasteboard.get(), true);
    if (withText) {
        // The string type is added to those already on the pasteboard, so the styles written
        // before stay; it is declared before its value is set.
        pasteboard->addTypesOwner({platform::StringPboardType}, nullptr);
        pasteboard->setStringForType(QStringLiteral("styled words"), platform::StringPboardType);
    }
    return std::unique_ptr<QMimeData>(pasteboard->createMimeData());
}

} // namespace

TEST(HeaderViewStyleDrops, AStyleOnATitleStylesThatColumnButStyledTextIsRefused)
{
    HeaderTitles h;
    CVTableColumn *b = h.extra[1].get();
    auto dropped = platform::make<VSStyle>(h.d.outline->styleContext());
    dropped->setValueForAttribute(QVariant::fromValue(QColor(Qt::blue)), VSFontFillColorStyleAttribute);
    // Only the horizontal scroll is taken off, because the header does not move when the rows
    // scroll vertically.
    const QPointF pixels = (h.title(b) - QPointF(h.d.view.visibleRect().x(), 0)) * h.d.view.pointScale();
    VSStyle *columnStyle = dynamic_cast<CVColumn *>(b->identifier())->style();

    struct Case {
        const char *name;
        bool withText, styleAllowed;
        unsigned entered;
    };
    // Both refusals come before the accepted drop. They share one column style, so once it had
    // turned blue a later refusal could no longer be told from a success.
    for (const Case &c : {Case{"styled text", true, true, 0u}, Case{"style changes not allowed", false, false, 0u},
                          Case{"a style", false, true, unsigned(platform::DragOperationCopy)}}) {
        SCOPED_TRACE(c.name);
        h.d.view.setCanChangeOutlineStyle(c.styleAllowed);
        std::unique_ptr<QMimeData> mime = styleDrag(dropped.get(), c.withText);
        QDropEvent event(pixels, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        platform::DraggingInfo info(event, h.header);
        // Depends on the dragged data alone: it is true in the second case as well, where the
        // permission refuses the drop.
        EXPECT_EQ(CVHeaderView::isStyleDrag(info), !c.withText);
        EXPECT_EQ(h.header->draggingEntered(info), c.entered);
        if (c.entered) {
            EXPECT_EQ(h.d.view.styleDraggingDestination().column(), b->identifier());
            EXPECT_TRUE(h.header->performDragOperation(info));
        } else {
            // A drop that was refused on entering must do nothing even if it is performed all the
            // same.
            EXPECT_FALSE(h.header->performDragOperation(info));
            h.header->draggingExited(&info);
        }
        // The colour must be blue exactly when the drag was accepted, so one line checks both
        // outcomes.
        EXPECT_EQ(columnStyle->valueForAttribute(VSFontFillColorStyleAttribute).value<QColor>() == QColor(Qt::blue),
                  c.entered != 0);
        EXPECT_FALSE(h.d.view.isDraggingStyleDestination());
    }
}

// The topic cell's part of the style shelf: the chits at the column's end, a
// resting pointer arming the name bubble, style drops aiming at a chit.
TEST(OutlineViewStyleShelf, ChitsSitAtTheTopicsEndAndRestingShowsTheName)
{
    // As in the spring loading test, the timers outlive the fixture, and the shared pointer is
    // cleared after the inner block.
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    {
        Dropping d(QStringLiteral("A(B) C"));
        d.view.setShouldShowRowStyles(true);
        d.view.layoutCells();
        CVOutlineRow *row = d.row("B");
        // The cell frame depends on the row's height, so the row is measured before any rectangle
        // is asked for.
        d.view.ensureRowMeasured(row);
        auto *cell = dynamic_cast<CVOutlineCell *>(row->cellForColumn(d.column.get()));
        ASSERT_NE(cell, nullptr);
        const QRectF frame = row->dataCellFrameInColumn(d.column.get());
        const QRectF styles = cell->_stylesRectForBoundsInView(frame, &d.view);
        ASSERT_FALSE(styles.isEmpty()); // one chit: the row's own style
        // The strip is set against the right end of the cell, less a fixed inset, and so does not
        // move with the length of the topic's text.
        EXPECT_NEAR(styles.right(), frame.right() - CVRowStylesCell::RightInset, 1.0);
        // The selection names the item and a style index; 0 is the row's own style.
        EXPECT_EQ(cell->_createStyleSelections(&d.view), QList<CVSelection>{CVSelection(d.rows.value("B"), 0)});

        // Resting on the chit arms the bubble; it shows after 0.75 s. The hover lasts
        // while the pointer stays on that chit.
        platform::Ref<CVHover> hover = cell->createHoverForPointInRectOfView(styles.center(), frame, &d.view);
        ASSERT_NE(hover, nullptr);
        // Valid over one chit only: its width, but the full height of the strip. Leaving it makes
        // the hover be asked for again, which is how the next chit gets its turn.
        EXPECT_EQ(hover->validRect(), QRectF(styles.topLeft(), QSizeF(CVRowStylesCell::chitSide(), styles.height())));
        EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Armed);
        // Slightly more than the delay, so the check does not depend on a timer due at exactly
        // that moment.
        timers.advance(CVRowStylesCell::IndicatorDelay + 0.05);
        EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Shown);
        // Far from the strip it goes.
        cell->createHoverForPointInRectOfView(QPointF(frame.x() + 2, styles.center().y()), frame, &d.view);
        // Asking for a hover away from the chits also takes the bubble down at once, with no
        // timer.
        EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Idle);

        // A style dragged over the strip aims at the chit; elsewhere at the row's style.
        EXPECT_EQ(cell->selectionForDragLocationInViewFrame(styles.center(), &d.view, frame),
                  CVSelection(d.rows.value("B"), 0));
        // B has a single chit, so the strip and the rest of the cell lead to the same selection,
        // index 0.
        EXPECT_EQ(cell->selectionForDragLocationInViewFrame(QPointF(frame.x() + 2, frame.y() + 2), &d.view, frame),
                  CVSelection(d.rows.value("B"), 0));
        // Aiming a drag at the chit does not leave the name bubble armed.
        EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Idle);

        // A click on the chit selects that style.
        EXPECT_EQ(cell->shouldTrackMouseFromPointInViewCellFrame(styles.center(), &d.view, frame),
                  int(CVCellShouldTrackMouse));
        // The tag keeps which part of the cell was hit, so the code that handles the click later
        // knows it was the shelf.
        EXPECT_EQ(cell->tag(), int(CVOutlineCell::StylesArea));

        // While the view draws its shelf the cell draws the chits, nothing else.
        QImage image(600, 450, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner scope ends the painter before the pixels are read.
            QPainter painter(&image);
            cell->_drawRowStylesInView(&painter, frame, &d.view);
        }
        // Tells whether any pixel in the rectangle differs from the white background. Right and
        // bottom edges are left out, so adjoining rectangles do not share a column of pixels.
        auto inked = [&image](const QRectF &r) {
            for (int y = int(r.top()); y < int(r.bottom()); ++y)
                for (int x = int(r.left()); x < int(r.right()); ++x)
                    if (image.pixelColor(x, y) != QColor(Qt::white))
                        return true;
            return false;
        };
        EXPECT_TRUE(inked(styles));
        // The cell from its left edge to two points short of the strip must stay white: no topic
        // text or handle is drawn. The two points allow for soft edges of the chit.
        EXPECT_FALSE(inked(QRectF(frame.x(), frame.y(), styles.x() - frame.x() - 2, frame.height())));
        d.view.setShouldShowRowStyles(false);
        // The indicator belongs to the class and not to this cell, so it is cleared by hand before
        // the view and timers go.
        CVRowStylesCell::clearDragIndicator();
    }
    platform::TimerSource::setShared(nullptr);
}

// Moving along a shelf of three chits and resting on each shows that chit's
// style name, with the bubble over that chit (the hover of the first chit
// reached once kept the bubble on it).
TEST(OutlineViewStyleShelf, RestingOnEachChitOfAShelfNamesThatChit)
{
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    {
        Dropping d(QStringLiteral("A(B) C"));
        CVItem *a = d.rows.value("A");
        // Called for its effect; the result is not used. Asking for depths 1 and 2 gives A those
        // styles, which together with its own at depth 0 make the three chits.
        a->styleForDepth(1);
        a->styleForDepth(2);
        d.view.setShouldShowRowStyles(true);
        d.view.layoutCells();
        CVOutlineRow *row = d.row("A");
        d.view.ensureRowMeasured(row);
        auto *cell = dynamic_cast<CVOutlineCell *>(row->cellForColumn(d.column.get()));
        ASSERT_NE(cell, nullptr);
        const QRectF frame = row->dataCellFrameInColumn(d.column.get());
        const QRectF styles = cell->_stylesRectForBoundsInView(frame, &d.view);
        ASSERT_EQ(cell->_createStyleSelections(&d.view).size(), 3);
        // The distance from one chit's left edge to the next. Chit j is centred at the strip's
        // left edge plus j steps plus half a side.
        const double step = CVRowStylesCell::chitSide() + CVRowStylesCell::Gap;

        // The driver is shared and remembers the last hover. Going through it, instead of calling
        // the cell, tests that moving to another chit replaces the hover.
        CVHoverDriver &driver = CVHoverDriver::shared();
        QStringList titles;
        QList<int> centres;
        // Each round crosses the earlier chits without resting: for i = 2 the pointer visits 0, 1
        // and 2, and only then does time pass, so the bubble must name chit 2.
        for (int i = 0; i < 3; ++i) {
            // Come from the left across the earlier chits, then rest.
            for (int j = 0; j <= i; ++j)
                driver.updateHoverFromPointInView(
                    &d.view, QPointF(styles.x() + j * step + CVRowStylesCell::chitSide() / 2, styles.center().y()));
            timers.advance(CVRowStylesCell::IndicatorDelay + 0.05);
            // Fatal, because the title and window read next exist only while the bubble is shown.
            ASSERT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Shown) << i;
            titles << CVRowStylesCell::indicatorView()->title();
            EXPECT_EQ(titles.last(), a->styleForDepth(i)->selectionRelativeName()) << i;
            const QRect bubble = CVRowStylesCell::indicatorWindow()->geometry();
            centres << bubble.x() + bubble.width() / 2; // the arrow tip, whatever the title's width
            // Off the shelf the bubble goes.
            driver.updateHoverFromPointInView(&d.view, QPointF(frame.x() + 2, styles.center().y()));
            // Back to idle, so the next round begins without a bubble and has to wait the full
            // delay again.
            EXPECT_EQ(CVRowStylesCell::indicatorState(), CVRowStylesCell::IndicatorState::Idle) << i;
        }
        // A set drops repeats, so its size is 3 only if each chit gave a name of its own.
        EXPECT_EQ(QSet<QString>(titles.begin(), titles.end()).size(), 3) << titles.join(" | ").toStdString();
        // Chits are a step apart in points; the bubble sits in the view's pixels.
        const double pixels = d.view.widgetPointForCellPoint(QPointF(step, 0)).x() - d.view.widgetPointForCellPoint(QPointF()).x();
        // Rounding the window's position and halving its width can each shift a centre a little,
        // hence the tolerance of 1.5 pixels.
        EXPECT_NEAR(centres[1] - centres[0], pixels, 1.5);
        EXPECT_NEAR(centres[2] - centres[0], 2 * pixels, 1.5);
        // The shared driver outlives this view, so its hover is dropped before the view is
        // destroyed.
        driver.invalidateHover();
        d.view.setShouldShowRowStyles(false);
        CVRowStylesCell::clearDragIndicator();
    }
    platform::TimerSource::setShared(nullptr);
}
