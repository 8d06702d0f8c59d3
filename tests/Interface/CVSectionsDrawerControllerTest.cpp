/*
 * Checks the sections drawer of a document window: how far the window slides to make room, how the
 * pages switch between sections and search results, and how the drawer's state is saved and
 * restored. The first test calls the static geometry functions directly; the others use a fixture
 * that fills an outline with four rows and attaches a drawer to its window. Time comes from a
 * manual clock and notifications wait in a queue, so a test that expects search results has to
 * call settle() after typing or hoisting.
 */
#include "DrawerFixture.h"

#include "Interface/CVBatchFindController.h"
#include "Interface/CVSectionsController.h"
#include "Interface/CVSectionsDrawerController.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVEditorState.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/NotificationQueue.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

using namespace drawertest;

namespace {

using Drawer = CVSectionsDrawerController;

// The drawer is 180 points wide and the expected positions leave 10 more, so 190 points must stay
// free on its side. On the left this makes x at least 190 and the width at most 1280 - 190 = 1090.
// On the right the window may reach 1090, so a 600-point window ending at 1280 moves to 1090 - 600
// = 490.
TEST(DrawerSlide, OpeningTargetsFollowTheScreen)
{
    const QRectF screen(0, 0, 1280, 900);
    struct Case {
        const char *name;
        QRectF frame;
        int edge;
        bool slides;
        double x;
        double width;
    };
    // A target that does not slide still carries values: on the left x is the limit of 190 and not
    // the frame's own 300, on the right it is the frame's own 100. A window 1180 wide on the right
    // cannot fit into 1090, so it is pinned at x = 0 and narrowed.
    const Case cases[] = {
        {"left, room enough", QRectF(300, 50, 600, 400), Drawer::LeftEdge, false, 190, 600},
        {"left, too close", QRectF(100, 50, 600, 400), Drawer::LeftEdge, true, 190, 600},
        {"left, narrowed to the screen", QRectF(100, 50, 1200, 400), Drawer::LeftEdge, true, 190, 1090},
        {"right, touching the edge", QRectF(680, 50, 600, 400), Drawer::RightEdge, true, 490, 600},
        {"right, pinned and narrowed", QRectF(100, 50, 1180, 400), Drawer::RightEdge, true, 0, 1090},
        {"right, room enough", QRectF(100, 50, 600, 400), Drawer::RightEdge, false, 100, 600},
        {"another edge", QRectF(100, 50, 600, 400), 1, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Drawer::SlideTarget target = Drawer::openingSlideTarget(c.frame, screen, c.edge, 180);
        EXPECT_EQ(target.slides, c.slides);
        if (c.slides || c.edge != 1) {
            EXPECT_DOUBLE_EQ(target.x, c.x);
            EXPECT_DOUBLE_EQ(target.width, c.width);
        }
    }
    // Steps of 50 points, the width at once.
    const std::vector<QRectF> steps = Drawer::slideFrames(QRectF(100, 50, 600, 400), 190, 500);
    // From 100 to 190 is 90 points: one full step to 150, then a shorter one that ends exactly on
    // 190.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0], QRectF(150, 50, 500, 400));
    EXPECT_EQ(steps[1], QRectF(190, 50, 500, 400));
    EXPECT_TRUE(Drawer::slideFrames(QRectF(1, 2, 3, 4), 1, 3).empty());
}

// Fixture with two top rows, a and b, holding one child each. Three of the four titles contain
// "alpha" in some case, and the children of a are marked as sections while b's are not; the search
// and scope tests count on both.
class DrawerTest : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        platform::Clock::setShared(&clock);
        {
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            a = add(root(), QStringLiteral("Alpha section"));
            a1 = add(a, QStringLiteral("alpha child"));
            b = add(root(), QStringLiteral("Beta"));
            b1 = add(b, QStringLiteral("beta alpha"));
            a->setChildrenAreSections(true);
        }
        bind();
        drawer = std::make_unique<Drawer>();
        drawer->setWindowController(controller.get());
        drawer->setOutline(outline());
        controller->window()->setGeometry(100, 50, 600, 400);
    }
    void TearDown() override
    {
        // The drawer goes first, while its window controller and the clock still exist;
        // notifications still queued are delivered before the base fixture tears down. The shared
        // clock is cleared because it points to a member of this fixture.
        drawer.reset();
        platform::NotificationQueue::defaultQueue().postPendingNotifications();
        platform::Clock::setShared(nullptr);
        WindowFixture::TearDown();
    }
    // Runs delayed work without real waiting: the clock is advanced, then queued notifications are
    // delivered. A delivered notification may start another delay, so the pair runs twice.
    void settle()
    {
        clock.advance(1);
        platform::NotificationQueue::defaultQueue().postPendingNotifications();
        clock.advance(1);
        platform::NotificationQueue::defaultQueue().postPendingNotifications();
    }
    QMainWindow *window() const { return controller->window(); }

    platform::ManualClock clock;
    std::unique_ptr<Drawer> drawer;
    CVItem *a = nullptr, *a1 = nullptr, *b = nullptr, *b1 = nullptr;
};

TEST_F(DrawerTest, OpensInsideTheWindowAndClosingRestoresIt)
{
    // 300 points from the screen's left: room enough, only the dock is added.
    window()->setGeometry(300, 50, 600, 400);
    QRect before = window()->geometry();
    drawer->openDrawer();
    EXPECT_TRUE(drawer->lastSlideFrames().empty());
    EXPECT_EQ(window()->geometry().right(), before.right());
    drawer->closeDrawer();
    EXPECT_EQ(window()->geometry(), before);

    // 100 points: slides right to 190 in steps of 50, then back on closing.
    window()->setGeometry(100, 50, 600, 400);
    before = window()->geometry();
    drawer->toggleSections(nullptr);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_TRUE(drawer->sectionsAreVisible());
    EXPECT_TRUE(drawer->drawer()->isVisibleTo(window()));
    EXPECT_EQ(window()->dockWidgetArea(drawer->drawer()), Qt::LeftDockWidgetArea);
    ASSERT_EQ(drawer->lastSlideFrames().size(), 2u);
    EXPECT_EQ(drawer->lastSlideFrames()[0].x(), 150);
    EXPECT_EQ(drawer->lastSlideFrames()[1].x(), 190);
    // The window grew by the drawer on its left.
    EXPECT_EQ(window()->geometry().right(), 190 + 600 - 1);
    // With a drawer 180 wide the grown window starts at 190 - 180 = 10. QRect::right() is x +
    // width - 1, hence the 1 taken off above.
    EXPECT_EQ(window()->geometry().x(), 190 - drawer->contentWidth());
    drawer->toggleSections(nullptr);
    EXPECT_FALSE(drawer->isOpen());
    EXPECT_EQ(window()->geometry(), before);

    // Moved by the user while open: closing leaves it where it is.
    drawer->openDrawer();
    // A move of 30 points makes the position from before the slide stale, so closing must not
    // bring it back. Just the top left corner is compared; the size is left open.
    window()->move(window()->x() + 30, window()->y());
    const QRect moved = window()->geometry();
    drawer->closeDrawer();
    EXPECT_EQ(window()->geometry().topLeft(), moved.topLeft());
}

TEST_F(DrawerTest, AlternateClickSwitchesTheEdgeAndImage)
{
    drawer->toggleSections(nullptr);
    EXPECT_EQ(drawer->toggleSectionsImageName(), QStringLiteral("Sections"));
    // On an open drawer the alternate click changes the edge and leaves it open, where a plain
    // toggle would close it.
    drawer->toggleSectionsWithModifiers(true, true);
    EXPECT_TRUE(drawer->isOpen());
    EXPECT_EQ(drawer->preferredEdge(), Drawer::RightEdge);
    EXPECT_EQ(window()->dockWidgetArea(drawer->drawer()), Qt::RightDockWidgetArea);
    EXPECT_EQ(drawer->toggleSectionsImageName(), QStringLiteral("SectionsRight"));
    EXPECT_TRUE(drawer->sectionsAreVisible());
}

TEST_F(DrawerTest, TypingShowsResultsAndClearingShowsSections)
{
    drawer->toggleSections(nullptr);
    QTest::keyClicks(drawer->searchField(), QStringLiteral("a"));
    EXPECT_EQ(drawer->currentTabIdentifier(), QStringLiteral("searchResults"));
    EXPECT_TRUE(drawer->searchIsVisible());
    QTest::keyClicks(drawer->searchField(), QStringLiteral("lpha"));
    settle();
    // The match ignores case: "Alpha section", "alpha child" and "beta alpha" make three, while
    // "Beta" does not count.
    EXPECT_EQ(drawer->batchFindController()->matchingRanges().size(), 3);
    drawer->searchField()->selectAll();
    QTest::keyClick(drawer->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(drawer->currentTabIdentifier(), QStringLiteral("sections"));
    // Showing sections always empties the field.
    drawer->searchField()->setText(QStringLiteral("beta"));
    drawer->toggleSections(nullptr);
    EXPECT_TRUE(drawer->searchField()->text().isEmpty());
}

TEST_F(DrawerTest, ScopeTitleAndScopeSearchesFollowHoisting)
{
    QMenu *menu = drawer->searchField()->searchModeMenu();
    // Validates the item whose data is 1 before reading its text, because the title is set during
    // validation and follows the hoisting at that moment.
    auto scopeTitle = [&] {
        for (QAction *action : menu->actions())
            if (action->data().toInt() == 1) {
                drawer->searchFieldValidateMenuItem(drawer->searchField(), action);
                return action->text();
            }
        return QString();
    };
    EXPECT_EQ(scopeTitle(), QStringLiteral("Selected Section"));
    outline()->hoistItem(b1); // not a section
    EXPECT_EQ(scopeTitle(), QStringLiteral("Hoisted Rows Only"));
    // a1 is a section because SetUp marks the children of a as sections, so its hoisting keeps the
    // section title.
    outline()->setHoistedItems({a1});
    EXPECT_EQ(scopeTitle(), QStringLiteral("Selected Section"));
    outline()->unhoistAll();

    // Choosing the same scope does nothing; the other with an empty field only marks the state.
    controller->clearMetadataChanges();
    drawer->searchFieldDidChooseSearchMode(drawer->searchField(), 0);
    EXPECT_FALSE(controller->flags().hasUnsavedMetadata);
    drawer->searchFieldDidChooseSearchMode(drawer->searchField(), 1);
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    // The chosen scope does not reach the find controller while there is nothing to search for; it
    // becomes 1 with the typing below.
    EXPECT_EQ(drawer->batchFindController()->findScope(), 0);

    QTest::keyClicks(drawer->searchField(), QStringLiteral("alpha"));
    settle();
    EXPECT_EQ(drawer->batchFindController()->findScope(), 1);
    EXPECT_EQ(drawer->batchFindController()->matchingRanges().size(), 3);
    // Hoisting repeats the scoped search without new typing: b1 now lies outside the hoisted part,
    // and the count falls from three to one.
    outline()->hoistItem(a);
    settle();
    EXPECT_EQ(drawer->batchFindController()->matchingRanges().size(), 1);
}

TEST_F(DrawerTest, EditorStateRoundTripsAndBadValuesAreIgnored)
{
    CVEditorState *state = outline()->editorState();
    // Closed: mode 0 whatever page shows.
    QTest::keyClicks(drawer->searchField(), QStringLiteral("alpha"));
    drawer->documentWillSave();
    EXPECT_EQ(state->drawerDisplayMode(), 0);
    EXPECT_EQ(state->findTerms(), QStringList{QStringLiteral("alpha")});

    drawer->openDrawer();
    drawer->documentWillSave();
    EXPECT_EQ(state->drawerDisplayMode(), 2);
    EXPECT_EQ(state->drawerWidth(), 180u);

    // A fresh drawer reopens on the results, searched.
    auto reopened = std::make_unique<Drawer>();
    // The state was written while the drawer was open, so closing it now leaves mode 2 and the
    // search term in place. The old drawer is destroyed before the new one is attached to the same
    // window.
    drawer->closeDrawer();
    drawer.reset();
    reopened->setWindowController(controller.get());
    reopened->setOutline(outline());
    state->setDrawerWidth(240);
    state->setDrawerPreferredEdge(2);
    reopened->restoreEditorState();
    settle();
    EXPECT_TRUE(reopened->searchIsVisible());
    EXPECT_EQ(reopened->searchField()->text(), QStringLiteral("alpha"));
    EXPECT_EQ(reopened->batchFindController()->matchingRanges().size(), 3);
    EXPECT_EQ(reopened->contentWidth(), 240);
    EXPECT_EQ(reopened->preferredEdge(), Drawer::RightEdge);
    reopened->closeDrawer();

    // Out-of-range values change nothing, one by one.
    state->setDrawerWidth(5000);
    state->setDrawerPreferredEdge(7);
    state->setDrawerDisplayMode(9);
    state->setStylePaletteExpanded(true);
    state->setStylePaletteHeight(100000);
    // Read after the bad values are set but before they are restored, so this is the height that
    // must survive.
    const int paneHeight = reopened->stylePalettePaneHeight();
    reopened->restoreEditorState();
    EXPECT_EQ(reopened->contentWidth(), 240);
    EXPECT_EQ(reopened->preferredEdge(), Drawer::RightEdge);
    EXPECT_FALSE(reopened->isOpen());
    EXPECT_EQ(reopened->stylePalettePaneHeight(), paneHeight);
    // Heights an int cannot hold are as much too large, not negative.
    for (quint32 height : {quint32(1u) << 31, 0xffffffffu}) {
        // As a 32-bit int 2147483648 turns into -2147483648 and 4294967295 into -1, so an upper
        // limit tested after such a conversion would let both pass.
        SCOPED_TRACE(height);
        state->setStylePaletteHeight(height);
        reopened->restoreEditorState();
        EXPECT_EQ(reopened->stylePalettePaneHeight(), paneHeight);
    }
    drawer = std::move(reopened);
}

// A document saved with the sections shown over an open style palette: at
// the next launch the drawer is set up before its window shows, and the
// sections list still gets its room beside the palette.
TEST_F(DrawerTest, SectionsReopenBesideAnOpenPaletteWithRoomToShow)
{
    CVEditorState *state = outline()->editorState();
    state->setDrawerDisplayMode(1);
    state->setStylePaletteExpanded(true);
    state->setStylePaletteHeight(120);
    drawer.reset();
    auto reopened = std::make_unique<Drawer>();
    reopened->setWindowController(controller.get());
    reopened->setOutline(outline());
    // Restoring runs while the window is hidden; the sizes are read after show(), settle() and
    // processEvents() have let the layout run.
    reopened->restoreEditorState();
    window()->show();
    settle();
    QApplication::processEvents();
    ASSERT_TRUE(reopened->sectionsAreVisible());
    const QList<int> sizes = reopened->splitView()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // Widget 0 of the splitter holds the sections and widget 1 the palette. The sections must get
    // at least their minimum height beside the palette's restored 120 points.
    EXPECT_GE(sizes[0], reopened->splitView()->widget(0)->minimumSizeHint().height()) << "the sections list shows";
    EXPECT_GT(sizes[1], 0) << "the palette stays open";
    EXPECT_GT(reopened->sectionsController()->outlineView()->visibleRegion().boundingRect().height(), 0);
    window()->hide();
    drawer = std::move(reopened);
}

TEST_F(DrawerTest, DragsOverTheOutlineReachTheSectionsOnlyWhileShown)
{
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    // Drags arrive at the window controller, which passes them to its own drawer, so this test
    // uses that one and not the fixture's separate drawer.
    CVSectionsDrawerController *windowDrawer = controller->sectionsDrawerController();
    ASSERT_NE(windowDrawer, nullptr);
    windowDrawer->toggleSections(nullptr);
    CVOutlineView *main = controller->outlineView();
    windowDrawer->sectionsController()->_hoistHoverItem(a1);
    EXPECT_EQ(outline()->hoistedRootItem(), a1);
    // Leaving the outline without a drop restores the hoisting after 0.1 s.
    controller->outlineViewDraggingExited(main, nullptr);
    timers.advance(0.2);
    EXPECT_FALSE(outline()->isHoisted());
    // With the drawer closed nothing reaches the list.
    windowDrawer->sectionsController()->_hoistHoverItem(a1);
    windowDrawer->closeDrawer();
    controller->outlineViewDraggingExited(main, nullptr);
    timers.advance(0.2);
    EXPECT_EQ(outline()->hoistedRootItem(), a1);
    windowDrawer->sectionsController()->_clearTemporaryHoisting(false);
    // The manual timers are local to this test, so the shared pointer is cleared before they go
    // out of scope.
    platform::TimerSource::setShared(nullptr);
}

TEST_F(DrawerTest, ResultsFollowRowChangesOnlyWhileShown)
{
    drawer->openDrawer();
    QTest::keyClicks(drawer->searchField(), QStringLiteral("alpha"));
    settle();
    ASSERT_TRUE(drawer->searchIsVisible());
    drawer->childrenDidChange(root());
    EXPECT_TRUE(drawer->batchFindController()->isSearchQueued());
    // Runs the queued search, so that the last check cannot mistake it for one queued while the
    // sections show.
    settle();
    drawer->selectTabWithIdentifier(QStringLiteral("sections"));
    drawer->childrenDidChange(root());
    EXPECT_FALSE(drawer->batchFindController()->isSearchQueued());
}

} // namespace
