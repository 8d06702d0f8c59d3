/*
 * Checks how changes to items reach the view's rows: updates by path, expanding and collapsing,
 * scrolling, animation and redrawing. RecordingSource changes an item at once and queues it, and a
 * later flush turns the queue into row updates. AnimatingView writes to the same log, so a test
 * can compare the whole order of events.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "RealOutline.h"

#include <gtest/gtest.h>

namespace {

// Logs what the view asks to change and passes expansion changes back as the
// document's bridge does: queued, and turned into row updates on a flush.
class RecordingSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    // The base class changes the item here and now; its rows follow only at the next flush, so
    // until then the two disagree.
    void outlineViewSetIsExpandedForItemUpdateRecursively(CVOutlineView *view, bool expanded, Item *item,
                                                          bool recursively) override
    {
        TestOutlineDataSource::outlineViewSetIsExpandedForItemUpdateRecursively(view, expanded, item, recursively);
        log << QStringLiteral("%1 %2").arg(expanded ? QStringLiteral("expand") : QStringLiteral("collapse"),
                                          rowtree::text(itemOf(item)));
        queued.append(item);
    }
    void outlineViewFlushQueuedNotifications(CVOutlineView *view) override
    {
        // The queue is emptied before the first update, so an item queued during the rebuilding
        // waits for the next flush and does not disturb this loop.
        const ItemList items = std::exchange(queued, {});
        for (Item *item : items) {
            // An item without a path from the view's root has no row to update and is passed over
            // without a log entry.
            const auto path = outlineViewPathToItem(view, item);
            if (!path)
                continue;
            view->updateItemAtPath(*path);
            view->updateChildrenOfItemAtPath(*path);
            log << QStringLiteral("rebuilt ") + rowtree::text(itemOf(item));
        }
    }
    QStringList log;
    ItemList queued;
};

class AnimatingView : public RecordingOutlineView {
public:
    using RecordingOutlineView::RecordingOutlineView;
    // Only logs the start; the base version is not called, so no animation runs. source is null
    // until Updating sets it.
    void beginExpansionAnimationForRowResultExpanded(CVOutlineRow *row, bool expanded) override
    {
        if (source)
            source->log << QStringLiteral("animate %1 %2").arg(expanded ? QStringLiteral("open") : QStringLiteral("close"),
                                                               rowtree::text(static_cast<CVItem *>(row->item())));
    }
    RecordingSource *source = nullptr;
};

// The order of the members matters: f takes the view, and source takes f's outline. source is
// destroyed first, so the destructor has to detach it from the view before that.
struct Updating {
    explicit Updating(const QString &layout, const QString &expanded = QString())
        : view(new AnimatingView(QRectF(0, 0, 400, 300))), f(layout, view)
    {
        // Items are opened directly, before the recording source is set, so the rows load in that
        // state and nothing is logged.
        for (const QString &name : expanded.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            f.rows.value(name)->setIsExpanded(true);
        view->source = &source;
        f.view.setDataSource(&source);
        f.view.layoutCells();
    }
    ~Updating() { f.view.setDataSource(nullptr); }
    CVOutlineRow *row(const char *name) { return f.row(QString::fromLatin1(name)); }
    CVOutlineView::Item *item(const char *name) { return f.rows.value(QString::fromLatin1(name)); }
    bool expanded(const char *name) { return static_cast<CVItem *>(item(name))->isExpanded(); }
    double top() { return f.view.visibleRect().top(); }

    AnimatingView *view;
    RealOutline f;
    RecordingSource source{f.outline.get()};
};

TEST(OutlineViewUpdatesTest, TheRootPathUpdatesNothing)
{
    Updating u(QStringLiteral("A B"));
    const int values = u.source.valueCalls, headings = u.source.headingCalls;
    u.f.view.updateItemAtPath({});
    u.f.view.layoutCells();
    EXPECT_EQ(u.source.valueCalls, values);
    EXPECT_EQ(u.source.headingCalls, headings);
}

TEST(OutlineViewUpdatesTest, ACollapsedRowDropsItsChildRowsAndReloadsThemFresh)
{
    Updating u(QStringLiteral("A(A1 A2) B"), QStringLiteral("A"));
    // The reference keeps the old row alive, so its address cannot be reused for the new row and
    // make the comparison below fail by chance.
    platform::Ref<CVOutlineRow> old(u.row("A1"));
    // Changes the item without telling the view; the rows learn of it only through the update by
    // path.
    static_cast<CVItem *>(u.item("A"))->setIsExpanded(false);
    const auto path = *u.source.outlineViewPathToItem(&u.f.view, u.item("A"));
    u.f.view.updateChildrenOfItemAtPath(path);
    EXPECT_TRUE(u.f.view.rowForItemAtPathCreateIfNecessary(path, false)->loadedChildren().empty());
    static_cast<CVItem *>(u.item("A"))->setIsExpanded(true);
    u.f.view.updateChildrenOfItemAtPath(path);
    EXPECT_NE(u.row("A1"), old.get()) << "a fresh row object";
    EXPECT_FALSE(u.row("A1")->isHidden());
}

TEST(OutlineViewUpdatesTest, ScrollingARowIntoView)
{
    // The visible area is 300 points high; rows are 14 high unless they say otherwise.
    QString layout;
    for (int i = 0; i < 60; ++i)
        layout += QStringLiteral("R%1 ").arg(i);
    layout += QStringLiteral("Th=500 Z");
    Updating u(layout);
    u.f.view.forceLayout();
    auto row = [&](int i) { return u.f.row(QStringLiteral("R%1").arg(i)); };

    u.f.view.scrollRowToVisible(row(3));
    EXPECT_EQ(u.top(), 0) << "a visible row does not scroll";

    // Row 40 starts at 560 or lower, outside the 300 visible points. Its components 1 to 3 must
    // end up centred at half that height, 150.
    CVOutlineRow *far = row(40);
    u.f.view.scrollRowToVisible(far);
    const QRectF data = far->rowFrameFromComponentToComponentFromColumnToColumn(1, 3, u.f.view.firstColumn(),
                                                                                 u.f.view.lastColumn());
    EXPECT_NEAR(data.center().y() - u.top(), 150, 1) << "a short row is centred";

    // At 500 points the row cannot fit into 300, and centring it would hide its beginning.
    CVOutlineRow *tall = u.f.row(QStringLiteral("Th=500"));
    u.f.view.scrollRowToVisible(tall);
    EXPECT_DOUBLE_EQ(u.top(), tall->yPositionForComponent(1)) << "a tall row's top comes to the top";
}

TEST(OutlineViewUpdatesTest, ExposingExpandsOnlyAncestorsUnderTheRoot)
{
    Updating u(QStringLiteral("A(A1(A11(A111))) B(B1)"));
    // A11 lies under two collapsed items, and both must open for its row to show. Its own child
    // A111 stays hidden.
    u.f.view.exposeItems({u.item("A11")});
    EXPECT_TRUE(u.expanded("A"));
    EXPECT_TRUE(u.expanded("A1"));
    EXPECT_FALSE(u.expanded("A11")) << "the item itself keeps its state";
    EXPECT_FALSE(u.expanded("B"));

    auto stranger = u.f.outline->newItem();
    u.source.log.clear();
    u.f.view.exposeItems({stranger.get()});
    EXPECT_TRUE(u.source.log.isEmpty()) << "an item outside the root expands nothing";
}

TEST(OutlineViewUpdatesTest, CollapsingACollapsedRowSelectsAndCollapsesItsParent)
{
    Updating u(QStringLiteral("A(A1(A11) A2) B"), QStringLiteral("A"));
    u.f.view.selectRow(u.row("A1"));
    // A1 is already collapsed, so the command goes to its parent. The log holds one change and one
    // rebuild, both for A.
    u.f.view._collapseItemsRecursively({u.item("A1")}, false);
    EXPECT_FALSE(u.expanded("A"));
    EXPECT_EQ(u.f.view.selectedItems(), CVOutlineView::ItemList{u.item("A")});
    EXPECT_EQ(u.source.log, QStringList({QStringLiteral("collapse A"), QStringLiteral("rebuilt A")}));
}

TEST(OutlineViewUpdatesTest, AnimationsBeginBeforeACollapseAndAfterAnExpansion)
{
    // The setting is shared by the whole process, so it is switched off again once the view is
    // gone.
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, QStringLiteral("CVOutlineViewShouldAnimate"));
    {
        Updating u(QStringLiteral("A(A1) B"), QStringLiteral("A"));
        u.f.view.selectRow(u.row("A"));
        u.f.view._setIsExpandedForItemsUpdateRecursively(false, {u.item("A")}, false);
        u.f.view._setIsExpandedForItemsUpdateRecursively(true, {u.item("A")}, false);
        // A closing animation starts while the child rows are still there, before the item
        // changes. An opening one needs the rows that the rebuild makes, so it comes last.
        EXPECT_EQ(u.source.log, QStringList({QStringLiteral("animate close A"), QStringLiteral("collapse A"),
                                             QStringLiteral("rebuilt A"), QStringLiteral("expand A"),
                                             QStringLiteral("rebuilt A"), QStringLiteral("animate open A")}));
        u.source.log.clear();
        u.f.view.selectRows({u.row("A"), u.row("B")});
        u.f.view._setIsExpandedForItemsUpdateRecursively(false, {u.item("A")}, false);
        EXPECT_EQ(u.source.log.first(), QStringLiteral("collapse A")) << "two selected rows: no animation";
    }
    defaults.setBoolForKey(false, QStringLiteral("CVOutlineViewShouldAnimate"));
}

TEST(OutlineViewUpdatesTest, ReloadingClearsTheSelection)
{
    Updating u(QStringLiteral("A B"));
    u.f.view.selectRow(u.row("A"));
    u.f.view.reloadData();
    EXPECT_EQ(u.f.view.selectedRowCount(), 0);
}

} // namespace

// A child added under a row moves every row below it: all of that is drawn
// again (a paste once left the old picture of the rows below on screen).
TEST(OutlineViewUpdatesTest, NewChildrenRedrawEverythingBelowThem)
{
    Updating u(QStringLiteral("A(A1 A2) B C"), QStringLiteral("A"));
    CVItem *a = static_cast<CVItem *>(u.item("A"));
    platform::Ref<CVItem> added = a->outline()->newItem();
    a->addChildItem(added.get());
    u.f.view.redisplayed.clear();
    const auto path = *u.source.outlineViewPathToItem(&u.f.view, a);
    u.f.view.updateChildrenOfItemAtPath(path);
    // B and C move down by one row, so the picture is stale from the top of A's children onwards.
    // One single rectangle must reach from there to the bottom of the visible area; several
    // smaller ones would not pass the loop.
    const double childrenTop = u.row("A")->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenPreGapComponentIndex);
    const double bottom = u.f.view.visibleRect().bottom();
    bool covered = false;
    for (const QRectF &rect : u.f.view.redisplayed)
        covered = covered || (rect.top() <= childrenTop && rect.bottom() >= bottom);
    EXPECT_TRUE(covered);
}
