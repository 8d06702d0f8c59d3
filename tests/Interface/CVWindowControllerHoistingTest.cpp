/*
 * Checks hoisting, where the window shows just the subtree of one row, and what it does to the
 * caret, the selection, item paths and undo. Most commands are sent by action name inside an undo
 * step on a cleared undo stack, so the undo name afterwards tells whether that command did
 * anything. Hoists can be nested, and the outline keeps them as a list. Row paths in the tests
 * count from the outline's real root even while it is hoisted. A second fixture swaps in a
 * controller that counts path requests, to check how the selection is trimmed when rows are
 * collapsed.
 */
#include "Interface/WindowCommandsSupport.h"

#include "Platform/AppKit/Application.h"

using namespace windowcommands;

namespace {

class HoistingTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // Two top-level sections, each with a subtree.
        build({{1, "Alpha"}, {2, "a1"}, {3, "a1x"}, {4, "a1x-deep"}, {2, "a2"}, {1, "Beta"}, {2, "b1"}, {3, "b1x"}});
        open();
    }
    void send(const char *action)
    {
        // With the stack emptied first, an empty undo name afterwards means the command registered
        // nothing.
        document->undoManager()->removeAllActions();
        document->step([&] {
            platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), controller.get(), nullptr);
        });
    }
    QString undoName() const { return document->undoManager()->undoActionName(); }
    // Null stands for an outline that is not hoisted, so tests can compare the result with a row
    // or with nullptr.
    CVItem *hoisted() const { return outline()->isHoisted() ? outline()->hoistedRootItem() : nullptr; }
};

TEST_F(HoistingTest, HoistingWhileEditingTheTopicKeepsTheCaretInTheTitle)
{
    CVItem *alpha = row({0});
    select({alpha});
    // Once hoisted, Alpha is no longer a row that can be edited. The caret at 3 is expected at the
    // same offset in the title, which shows its topic instead.
    controller->beginEditing(alpha, outline()->outlineColumn(), platform::Range{3, 0});
    send("hoist:");
    EXPECT_EQ(hoisted(), alpha);
    EXPECT_EQ(undoName(), QStringLiteral("Hoist"));
    ASSERT_EQ(controller->titleEdits.size(), 1u);
    EXPECT_EQ(controller->titleEdits[0].location, 3);
    // The view now shows the hoisted row's children as its top rows.
    EXPECT_EQ(view()->rowForItemAtPathCreateIfNecessary({row({0, 0})}, true)->item(), row({0, 0}));

    // Undo unhoists.
    document->undoManager()->undo();
    EXPECT_EQ(hoisted(), nullptr);
}

TEST_F(HoistingTest, HoistNeedsExactlyOneSelectedRowAndUnhoistAHoistedOutline)
{
    // Nothing is selected yet. Neither this nor the two selected rows below name a single row to
    // hoist, and both must leave no undo entry.
    send("hoist:");
    EXPECT_EQ(hoisted(), nullptr);
    EXPECT_TRUE(undoName().isEmpty());
    select({row({0}), row({1})});
    send("hoist:");
    EXPECT_EQ(hoisted(), nullptr);
    EXPECT_TRUE(undoName().isEmpty());
    send("unhoist:");
    EXPECT_TRUE(undoName().isEmpty());
    EXPECT_FALSE(controller->canUnhoist());
}

TEST_F(HoistingTest, UnhoistAllResumesADeepEditAtTheSameRange)
{
    select({row({0})});
    send("hoist:");
    select({row({0, 0})});
    // This hoist is made inside the first one, so the list then holds Alpha and a1, and a single
    // Unhoist All has to clear both.
    send("hoist:");
    ASSERT_EQ(outline()->hoistedItems().size(), 2);
    CVItem *deep = row({0, 0, 0, 0});
    // The range covers "x-d" in "a1x-deep". Its start and its length must both survive the
    // unhoisting.
    controller->beginEditing(deep, outline()->outlineColumn(), platform::Range{2, 3});
    controller->edits.clear();

    send("unhoistAll:");
    EXPECT_EQ(hoisted(), nullptr);
    EXPECT_EQ(undoName(), QStringLiteral("Unhoist All"));
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits[0].item, deep);
    EXPECT_EQ(controller->edits[0].column, outline()->outlineColumn());
    EXPECT_EQ(controller->edits[0].range.location, 2);
    EXPECT_EQ(controller->edits[0].range.length, 3);
    ASSERT_NE(controller->fieldEditor(), nullptr);
    EXPECT_EQ(view()->editingRow()->item(), deep);
}

TEST_F(HoistingTest, UnhoistingWithNothingSelectedSelectsTheHoistedRow)
{
    select({row({1})});
    send("hoist:");
    // Without a selection the user would lose their place when all rows come back, so the row that
    // was hoisted is selected.
    view()->deselectAll();
    send("unhoist:");
    EXPECT_EQ(undoName(), QStringLiteral("Unhoist"));
    EXPECT_EQ(hoisted(), nullptr);
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{row({1})});

    // A selection inside stays selected.
    select({row({1})});
    send("hoist:");
    select({row({1, 0, 0})});
    send("unhoist:");
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{row({1, 0, 0})});
}

TEST_F(HoistingTest, PathsLoseTheHoistedPrefix)
{
    using List = CVOutlineView::ItemList;
    CVItem *a = row({0}), *a1 = row({0, 0}), *a1x = row({0, 0, 0}), *b = row({1});
    // The prefix comes first, then the path. An empty list means the path ends exactly at the
    // prefix, while nullopt means it does not run through the prefix, also when the path is the
    // shorter of the two. An empty prefix leaves the path whole.
    EXPECT_EQ(CVWindowController::removePrefixFromPath({a, a1}, {a, a1}), List());
    EXPECT_EQ(CVWindowController::removePrefixFromPath({a}, {a, a1, a1x}), (List{a1, a1x}));
    EXPECT_EQ(CVWindowController::removePrefixFromPath({b}, {a, a1}), std::nullopt);
    EXPECT_EQ(CVWindowController::removePrefixFromPath({a, a1}, {a}), std::nullopt);
    EXPECT_EQ(CVWindowController::removePrefixFromPath({}, {a}), List{a});

    // Without a hoist there is nothing to strip, so the path comes back unchanged.
    EXPECT_EQ(controller->stripHoistedRootFromPath({a, a1}), (List{a, a1}));
    outline()->hoistItem(a);
    EXPECT_EQ(controller->stripHoistedRootFromPath({a, a1, a1x}), (List{a1, a1x}));
    EXPECT_EQ(controller->stripHoistedRootFromPath({b}), std::nullopt);
    // Gives the same result from the item alone, with the path worked out by the controller.
    EXPECT_EQ(controller->adjustedPathFromRootToItem(a1x), (List{a1, a1x}));
}

TEST_F(HoistingTest, RehoistingMakesARowOutsideTheHoistedSubtreeReachable)
{
    // The root row's children are always sections; deeper rows choose.
    CVItem *alpha = row({0}), *a1 = row({0, 0}), *beta = row({1}), *b1 = row({1, 0}), *b1x = row({1, 0, 0});
    struct Case {
        const char *name;
        CVItem *hoistedAt;
        bool betaHasSections;
        CVItem *target;
        CVItem *expected; // null: nothing hoisted
    };
    // The path to b1x is Beta, b1, b1x. Hoisted at depth 1 the answer is Beta; at depth 2 it is b1
    // if Beta's children are sections, and otherwise Beta again. Beta itself and the root row
    // can't be shown inside any hoist, so these end unhoisted.
    const Case cases[] = {
        {"depth 1, another top-level section", alpha, false, b1x, beta},
        {"depth 2, into a section of another row", a1, true, b1x, b1},
        {"depth 2, no sections below the top level", a1, false, b1x, beta},
        {"a top-level row itself", alpha, false, beta, nullptr},
        {"a row inside needs nothing", alpha, false, row({0, 0, 0}), alpha},
        {"the root row", alpha, false, outline()->rootItem(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            beta->setChildrenAreSections(c.betaHasSections);
            // Clears what the previous case left hoisted, so that each case starts from one hoist
            // at its own depth.
            outline()->setHoistedItems({});
            outline()->hoistItem(c.hoistedAt);
        }
        controller->rehoistForItem(c.target);
        EXPECT_EQ(hoisted(), c.expected);
    }
}

} // namespace

namespace {

TEST_F(HoistingTest, EditingACellOutsideTheHoistedRowsRehoistsToItsSection)
{
    CVItem *alpha = row({0}), *beta = row({1}), *b1x = row({1, 0, 0});
    {
        // The hoist is set on the outline directly, as only the edit that follows is under test.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline()->hoistItem(alpha);
    }
    // An undo that changes a cell elsewhere edits it the same way.
    controller->editItemColumn(b1x, outline()->outlineColumn());
    EXPECT_EQ(hoisted(), beta) << "not everything unhoisted";
}

} // namespace

namespace {

// Counts the paths the view asks for: a selection is cleaned by its rows'
// parents, so a collapse that hides selected rows needs no path per row.
class PathCountingController : public Controller {
public:
    int paths = 0;
    ItemPath outlineViewPathToItem(CVOutlineView *view, Item *item) override
    {
        // Counts and then passes the call on, so the view gets the same answers as from the plain
        // controller.
        ++paths;
        return Controller::outlineViewPathToItem(view, item);
    }
};

class CollapsingSelectionTest : public HoistingTest {
protected:
    void SetUp() override
    {
        // Skips HoistingTest::SetUp on purpose: that one opens the window, and the controller has
        // to be replaced before this happens. The same rows are built again here for that reason.
        WindowFixture::SetUp();
        counting = platform::make<PathCountingController>();
        controller = counting;
        // The document must be pointed at the new controller, or it would keep the address of the
        // one just replaced.
        document->m_delegate = controller.get();
        build({{1, "Alpha"}, {2, "a1"}, {3, "a1x"}, {4, "a1x-deep"}, {2, "a2"}, {1, "Beta"}, {2, "b1"}, {3, "b1x"}});
        open();
    }
    QStringList selectedTopics() const
    {
        QStringList names;
        // Sorted by position, so the expected lists can be written in row order whatever order the
        // rows were selected in.
        for (CVOutlineView::Item *item : view()->sortedSelectedItems())
            names.append(topic(dynamic_cast<CVItem *>(item)));
        return names;
    }
    platform::Ref<PathCountingController> counting;
};

} // namespace

// Rows a collapse hides leave the selection; the shown ones stay, whatever hid
// the others (Collapse All, one parent, or a hoist that leaves rows outside).
TEST_F(CollapsingSelectionTest, CollapsingKeepsTheShownSelectedRows)
{
    view()->selectAll(nullptr);
    ASSERT_EQ(view()->selectedRowCount(), 8);
    // Selecting may have asked for paths already; from here on the count belongs to the collapse.
    counting->paths = 0;
    view()->collapseAll(nullptr);
    outline()->flushQueuedNotifications();
    EXPECT_EQ(selectedTopics(), (QStringList{"Alpha", "Beta"}));
    // Collapsing hides 6 of the 8 selected rows, so one path for each hidden row would already
    // reach 6.
    EXPECT_LT(counting->paths, 6) << "a path per hidden selected row";

    view()->expandAll(nullptr);
    outline()->flushQueuedNotifications();
    select({row({0, 0, 0, 0}), row({0, 1}), row({1, 0, 0}), row({1})});
    // Collapsing a1 hides a1x and a1x-deep. Of the four selected rows only a1x-deep is hidden, and
    // the other three stay.
    row({0, 0})->setIsExpanded(false);
    outline()->flushQueuedNotifications();
    EXPECT_EQ(selectedTopics(), (QStringList{"a2", "Beta", "b1x"}));

    // Hoisted at Alpha: Beta's rows are outside, and go with the collapse.
    select({row({0})});
    send("hoist:");
    ASSERT_EQ(hoisted(), row({0}));
    view()->expandAll(nullptr);
    outline()->flushQueuedNotifications();
    view()->selectAll(nullptr);
    ASSERT_EQ(selectedTopics(), (QStringList{"a1", "a1x", "a1x-deep", "a2"}));
    // The last row, b1, lies outside the hoist and is put into the selection to see that the
    // collapse removes it along with the hidden ones.
    select({row({0, 0}), row({0, 0, 0}), row({0, 0, 0, 0}), row({0, 1}), row({1, 0})});
    view()->collapseAll(nullptr);
    outline()->flushQueuedNotifications();
    EXPECT_EQ(selectedTopics(), (QStringList{"a1", "a2"}));
}
