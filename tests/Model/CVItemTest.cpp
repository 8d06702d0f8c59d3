/*
 * Exercises the outline's row tree through small hand-built trees: insertion and removal, levels,
 * identifier lookup, undo and redo, the section flag, navigation, expansion, sequence numbers and
 * queued notifications. The fixture gives each test a fresh document and outline, and rows are
 * grown under the root and checked either one property at a time or as a text picture of the whole
 * tree. Undo tests clear the history once their starting tree stands, so that only the edits under
 * test are in it. Notification tests finish loading, attach a recorder, and then make their
 * changes between the start of queuing and the flush.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/Exception.h"
#include "QtPrinting.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;

namespace {

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        // Tests that assert canUndo() is false need an empty history to start from, whatever
        // building the outline may have registered.
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    // The returned reference keeps the row alive after a test takes it out of the tree, so its
    // parent, level and flags can still be read.
    Ref<CVItem> add(CVItem *parent, const QString &identifier = QString())
    {
        auto row = outline->newItemWithIdentifier(identifier);
        parent->addChildItem(row.get());
        return row;
    }
    CVItem *root() { return outline->rootItem(); }
    // The tree as text: identifiers with their levels, preorder.
    QString shape(CVItem *row = nullptr)
    {
        // Each child prints as identifier:level(children) with nothing between siblings, and the
        // starting row itself is left out. A row p holding c gives "p:1(c:2())". The
        // three-argument arg() fills all places at once, so a percent sign in an identifier is not
        // substituted again.
        QString text;
        for (const auto &child : (row ? row : root())->children())
            text += QStringLiteral("%1:%2(%3)").arg(child->identifier(), QString::number(child->level()), shape(child.get()));
        return text;
    }

    // Must stay declared before the outline, which is built with a pointer to it: members are
    // destroyed in reverse order, so the fixture lets go of the outline first.
    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

TEST_F(ItemTest, InsertingRegistersTheSubtreeAndSetsLevels)
{
    // A row with no parent is at level 0, so its child is at level 1 even before the pair reaches
    // the outline.
    auto detached = outline->newItemWithIdentifier(QStringLiteral("p"));
    auto child = outline->newItemWithIdentifier(QStringLiteral("c"));
    detached->addChildItem(child.get());
    EXPECT_FALSE(child->isCurrentlyInOutline()); // below a detached row
    EXPECT_EQ(child->level(), 1);
    root()->insertChildItemAtIndex(detached.get(), 7); // beyond the end appends
    EXPECT_TRUE(detached->isCurrentlyInOutline());
    EXPECT_TRUE(child->isCurrentlyInOutline());
    EXPECT_EQ(outline->itemForIdentifier(QStringLiteral("c")), child.get());
    EXPECT_EQ(shape(), QStringLiteral("p:1(c:2())"));
    // Moving a subtree deeper keeps every level equal to its depth.
    auto other = add(root(), QStringLiteral("o"));
    // Removal acts on the whole subtree: c was not removed itself, yet it leaves the outline and
    // its identifier no longer resolves. The levels are counted again from the detached row, which
    // returns to 0.
    root()->removeChildItem(detached.get());
    EXPECT_FALSE(child->isCurrentlyInOutline());
    EXPECT_EQ(outline->itemForIdentifier(QStringLiteral("c")), nullptr);
    EXPECT_EQ(detached->level(), 0);
    // o has no children yet, so this shows that a negative index is accepted, not which end it
    // would choose among several rows.
    other->insertChildItemAtIndex(detached.get(), -1);
    EXPECT_EQ(shape(), QStringLiteral("o:1(p:2(c:3()))"));
    EXPECT_FALSE(root()->isDescendantOfItem(child.get()));
    EXPECT_TRUE(child->isDescendantOfItem(other.get()));
    // The path runs from the topmost row down to the row itself and leaves the root out, which is
    // why the root's own path is empty.
    EXPECT_EQ(child->pathFromRoot(), (QList<CVItem *>{other.get(), detached.get(), child.get()}));
    EXPECT_TRUE(root()->pathFromRoot().isEmpty());
}

TEST_F(ItemTest, EmptyInsertionsDoNothing)
{
    root()->insertChildItemsAtIndex({}, 0);
    EXPECT_FALSE(outline->isQueuingNotifications());
    EXPECT_FALSE(um()->canUndo());
}

TEST_F(ItemTest, RefusedRemovalLeavesNoUndoStep)
{
    auto a = add(root(), QStringLiteral("a"));
    auto stranger = outline->newItem();
    // Adding a has registered an undo step of its own. With that cleared, anything canUndo()
    // reports below must come from the refused removal.
    document.clearUndo();
    try {
        a->removeChildItem(stranger.get());
        // FAIL() records the failure and returns from the test, so the catch below cannot mistake
        // it for the expected exception.
        FAIL() << "removing a row that is not a child must raise";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), platform::Exception::RangeException);
    }
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_FALSE(um()->canUndo());
    // A row that already hangs somewhere cannot be inserted a second time.
    auto b = add(root(), QStringLiteral("b"));
    EXPECT_THROW(a->addChildItem(b.get()), platform::Exception);
    // The refused insertion must leave b where it was, still a child of the root.
    EXPECT_EQ(b->parent(), root());
}

TEST_F(ItemTest, TreeEditsUndoAndRedoExactly)
{
    auto a = add(root(), QStringLiteral("a"));
    auto b = add(root(), QStringLiteral("b"));
    auto c = add(a.get(), QStringLiteral("c"));
    document.clearUndo();
    const QString start = shape();
    auto d = outline->newItemWithIdentifier(QStringLiteral("d"));
    // The six steps start from a(c) and b. They put d under b, take c from a, hang c under d,
    // remove a, flag c's children as sections, and empty b, so only b is left at the root. Every
    // step goes through document.step so that each can be undone and redone.
    document.step([&] { b->insertChildItemAtIndex(d.get(), 0); });
    // c has to leave a before d can take it in the next step, because a row that still has a
    // parent is refused.
    document.step([&] { a->removeChildItem(c.get()); });
    document.step([&] { d->addChildItem(c.get()); });
    document.step([&] { root()->removeChildItems({a.get()}); });
    document.step([&] { c->setChildrenAreSections(true); });
    document.step([&] { b->_setChildren({}); });
    const QString end = shape();
    while (um()->canUndo())
        um()->undo();
    EXPECT_EQ(shape(), start);
    EXPECT_EQ(c->parent(), a.get());
    EXPECT_FALSE(c->childrenAreSections());
    // Step five set the flag on c only, and it climbed through d to b. Undoing has to clear the
    // climbed flags too, not just the one set directly.
    EXPECT_FALSE(b->childrenAreSections());
    EXPECT_EQ(outline->itemForIdentifier(QStringLiteral("c")), c.get());
    // d was created outside the steps and first entered the outline in step one, so undoing
    // everything must also drop it from the identifier lookup.
    EXPECT_EQ(outline->itemForIdentifier(QStringLiteral("d")), nullptr);
    while (um()->canRedo())
        um()->redo();
    EXPECT_EQ(shape(), end);
    // The text picture does not show the section flag, so the redone flag needs a check of its
    // own.
    EXPECT_TRUE(b->childrenAreSections());
}

TEST_F(ItemTest, ChildrenAreSectionsClimbsUpAndClearsDown)
{
    auto a = add(root());
    auto b = add(a.get());
    auto c = add(b.get());
    // Setting the flag on the deepest row must reach both ancestors, since a row's children can be
    // sections only if the rows above agree.
    c->setChildrenAreSections(true);
    EXPECT_TRUE(b->childrenAreSections());
    EXPECT_TRUE(a->childrenAreSections());
    EXPECT_TRUE(b->isSection());
    // Clearing goes the other way: one call on a also clears b and c below it.
    a->setChildrenAreSections(false);
    EXPECT_FALSE(b->childrenAreSections());
    EXPECT_FALSE(c->childrenAreSections());
    c->setChildrenAreSections(true);
    // Under a parent whose children are not sections the flag goes.
    auto plain = add(root());
    plain->setChildrenAreSections(false);
    b->removeChildItem(c.get());
    c->setChildrenAreSections(true);
    EXPECT_TRUE(c->childrenAreSections()); // detached: no parent to climb to
    try {
        root()->setChildrenAreSections(false);
        FAIL();
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), platform::Exception::InvalidArgumentException);
        // The message is compared in full, so a change to its wording in the model has to be made
        // here as well.
        EXPECT_EQ(e.reason(), QStringLiteral("Invalid attempt to set the root item's children to not be sections."));
    }
}

TEST_F(ItemTest, NavigationInOutlineOrder)
{
    auto a = add(root());
    auto a1 = add(a.get());
    auto a2 = add(a.get());
    auto a21 = add(a2.get());
    auto b = add(root());
    // The tree is a(a1, a2(a21)) followed by b, so outline order is a, a1, a2, a21, b. Nothing has
    // been expanded, so stepping goes into collapsed rows as well.
    EXPECT_EQ(a->nextItem(), a1.get());
    EXPECT_EQ(a1->nextItem(), a2.get());
    EXPECT_EQ(a21->nextItem(), b.get());
    EXPECT_EQ(b->nextItem(), nullptr);
    EXPECT_EQ(b->previousItem(), a21.get());
    EXPECT_EQ(a1->previousItem(), a.get());
    // The first row has no predecessor: the root is not returned as one.
    EXPECT_EQ(a->previousItem(), nullptr);
    EXPECT_EQ(a->lastItem(), a21.get());
    // The root is not counted among its own descendants. The depth of 3 on the next line comes
    // from a21.
    EXPECT_EQ(root()->recursiveChildrenCount(), 5);
    EXPECT_EQ(root()->maximumDepth(0), 3);
    EXPECT_EQ(a2->previousSibling(), a1.get());
    EXPECT_EQ(a2->nextSibling(), nullptr);
    int visited = 0;
    // Returning true stops the walk and hands back the row it stopped at. The fourth row in
    // outline order is a21, with the root itself not visited.
    EXPECT_EQ(root()->iterateDescendents([&](CVItem *) { return ++visited == 4; }), a21.get());
    // The root has two children, so a range that starts at 1 and reaches past the end is cut down
    // to b alone.
    EXPECT_EQ(root()->childrenInRange({1, 5}), (QList<CVItem *>{b.get()}));
}

TEST_F(ItemTest, VisibilityFollowsExpansion)
{
    auto a = add(root());
    auto a1 = add(a.get());
    auto a11 = add(a1.get());
    EXPECT_FALSE(a1->isVisible()); // a is collapsed
    EXPECT_TRUE(a->isVisible());
    // Revealing a row expands the rows above it, here a1 and a, since a collapsed ancestor
    // anywhere on the way up would hide it.
    a11->reveal();
    EXPECT_TRUE(a11->isVisible());
    EXPECT_TRUE(a->isExpanded());
    auto leaf = add(root());
    leaf->setIsExpanded(true);
    EXPECT_FALSE(leaf->isExpanded()); // no children
    // The earlier request to expand was remembered although a childless row reports itself
    // collapsed, so gaining a child is enough to make it show as expanded.
    add(leaf.get());
    EXPECT_TRUE(leaf->isExpanded());
}

TEST_F(ItemTest, SequencingNumbersOnlyMarkedRows)
{
    auto a = add(root());
    auto a1 = add(a.get());
    auto b = add(root());
    auto b1 = add(b.get());
    b1->setSequenceNumber(77);
    a1->setShouldIncludeInSequence(true);
    b->setShouldIncludeInSequence(true);
    EXPECT_TRUE(a->shouldIncludeInSequence()); // the mark climbs
    // Numbers are handed out in outline order to marked rows: root 0, a 1, a1 2, b 3. The return
    // value 4 is the next free number. b1 carries no mark and keeps its 77.
    EXPECT_EQ(root()->sequenceStartingAtNumber(0), 4u);
    EXPECT_EQ(root()->sequenceNumber(), 0u);
    EXPECT_EQ(a->sequenceNumber(), 1u);
    EXPECT_EQ(a1->sequenceNumber(), 2u);
    EXPECT_EQ(b->sequenceNumber(), 3u);
    EXPECT_EQ(b1->sequenceNumber(), 77u);
    // Numbering uses up the marks, so the next pass starts with none on this row.
    EXPECT_FALSE(a->shouldIncludeInSequence());
    // The first comparison is decided by level, 1 before 2. The second reverses the levels, so a1
    // at 2 precedes b at 1. In the third both rows are at level 1, and the higher number, 3
    // against 1, comes first.
    EXPECT_EQ(a->compareByLevelAndSequenceNumber(a1.get()), -1);
    EXPECT_EQ(a1->compareByDescendingLevelAndAscendingSequenceNumber(b.get()), -1);
    EXPECT_EQ(b->compareByAscendingLevelAndDescendingSequenceNumber(a.get()), -1);
}

TEST_F(ItemTest, QueuedChangesPostOncePerRowAtTheFlush)
{
    auto a = add(root());
    auto b = add(a.get());
    outline->finishedLoadingIntoDocument();
    NotificationRecorder recorder(outline.get());
    outline->startQueuingNotifications();
    b->itemDidChange();
    b->itemDidChange();
    b->noteDidChange();
    b->childrenDidChange(0);
    a->childrenDidChange(0);
    EXPECT_TRUE(recorder.names.isEmpty());
    outline->flushQueuedNotifications();
    // Rows post in outline order, so a comes first although its change was queued last. b then
    // posts its item, note and children changes once each, and the doubled item change has merged
    // into one.
    EXPECT_EQ(recorder.names, (QStringList{CVOutlineChildrenDidChangeNotification, CVOutlineItemDidChangeNotification,
                                           CVOutlineNoteDidChangeNotification, CVOutlineChildrenDidChangeNotification}));
    EXPECT_EQ(recorder.userInfos[1].value(QStringLiteral("item")).value<CVItem *>(), b.get());
}

// A flush walks down only to rows with queued changes; a row that carries a
// queued change (or a subtree holding one) to a new place still announces it.
TEST_F(ItemTest, QueuedChangesOfMovedRowsPostAndTheFlushLeavesNoMarks)
{
    auto a = add(root());
    auto b = add(a.get());
    auto c = add(root());
    auto quiet = add(root());
    auto detached = outline->newItem();
    auto deep = outline->newItem();
    // deep hangs below a row that is not in the outline, so the second case queues its change
    // before any path to the root exists.
    detached->addChildItem(deep.get());
    outline->finishedLoadingIntoDocument();
    NotificationRecorder recorder(outline.get());
    // Reads the recorder afresh at each call, matching names and userInfos by index, and keeps
    // only the rows from item-change notifications.
    auto changedItems = [&] {
        QList<CVItem *> items;
        for (size_t i = 0; i < recorder.userInfos.size(); ++i)
            if (recorder.names[qsizetype(i)] == CVOutlineItemDidChangeNotification)
                items.append(recorder.userInfos[i].value(QStringLiteral("item")).value<CVItem *>());
        return items;
    };
    struct Case {
        const char *name;
        std::function<void()> change;
        CVItem *announced;
    };
    for (const Case &step : {Case{"moved to another parent", [&] {
                                      // The change is queued before the move, so the mark has to
                                      // travel with b from a to c for the flush to find it.
                                      b->itemDidChange();
                                      a->removeChildItem(b.get());
                                      c->addChildItem(b.get());
                                  },
                                  b.get()},
                             Case{"inside a subtree attached after its change", [&] {
                                      deep->itemDidChange();
                                      quiet->addChildItem(detached.get());
                                  },
                                  deep.get()}}) {
        SCOPED_TRACE(step.name);
        recorder.clear();
        outline->startQueuingNotifications();
        step.change();
        EXPECT_TRUE(recorder.names.isEmpty());
        outline->flushQueuedNotifications();
        // Only membership is checked, because moving rows queues notifications of its own beside
        // the one looked for.
        EXPECT_TRUE(changedItems().contains(step.announced));
        bool marked = false;
        // The walk stops at the first row still marked. It does not visit the root, so the root's
        // own mark is checked separately afterwards.
        root()->iterateDescendents([&](CVItem *row) {
            marked = marked || row->descendantsHaveQueuedChanges() || row->hasPendingItemChange();
            return marked;
        });
        EXPECT_FALSE(marked || root()->descendantsHaveQueuedChanges()) << "the flush left a mark behind";
    }
}
