// Clicks, drags and keys of the outline view, with the editing commands above
// it stood in for by a responder that records what reaches it.
#include "RealOutline.h"

#include "Extensions/Views/CVHover.h"
#include "Interface/Outline/CVHoverDriver.h"
#include "Platform/AppKit/Application.h"
#include "Varn/Style/VSNamedStyle.h"
#include "Varn/Style/VSNamedStyleList.h"
#include "Varn/Style/VSStyleContext.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/ManualTimerSource.h"
#include "Platform/Foundation/Timer.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records every action that travels past the view.
class RecordingResponder : public platform::Responder {
public:
    // Claiming every action means any command name the view sends on is taken here, so a test sees
    // it in the list instead of losing it further along.
    bool respondsToAction(const QString &) const override { return true; }
    bool performAction(const QString &action, QObject *) override
    {
        actions << action;
        return true;
    }
    // Kept in arrival order and never cleared here. A test that compares with a one-element list
    // must clear it first if earlier keys or clicks have already sent something.
    QStringList actions;
};

// The real data source, counting flushes and offering a context menu.
class CountingSource : public TestOutlineDataSource {
public:
    using TestOutlineDataSource::TestOutlineDataSource;
    // Tests compare this count before and after an event, never with a fixed number, because
    // setting up the view may flush as well.
    void outlineViewFlushQueuedNotifications(CVOutlineView *) override { ++flushes; }
    // The menu is a member of the source, so the returned pointer stays valid as long as the
    // source does and a test can compare it by address.
    QMenu *outlineViewMenuForItems(CVOutlineView *, const ItemList &items) override
    {
        menuItems = items;
        return &menu;
    }
    // Keeps an item only if no other item of the same list is its ancestor, and leaves the order
    // alone. For the outline "A(B) C" the list A, B, C gives A, C, because B lies inside A. Every
    // pair is compared, which is fine for the few rows used here.
    ItemList outlineViewTopItemsFromArray(CVOutlineView *, const ItemList &items) override
    {
        ItemList top;
        for (Item *item : items) {
            bool inside = false;
            // Skipping the item itself keeps the answer independent of whether an item counts as
            // its own descendant.
            for (Item *other : items)
                if (other != item && itemOf(item)->isDescendantOfItem(itemOf(other)))
                    inside = true;
            if (!inside)
                top << item;
        }
        return top;
    }
    QStringList outlineViewWritableItemPasteboardTypes(CVOutlineView *) override { return {QStringLiteral("public.utf8-plain-text")}; }
    // Turns the view's items into model rows, lets the outline pick the bottom ones and hands
    // those back, so the rule for what counts as a bottom item is the real model's.
    ItemList outlineViewBottomItemsFromArray(CVOutlineView *, const ItemList &items) override
    {
        QList<CVItem *> rows;
        for (Item *item : items)
            rows << itemOf(item);
        ItemList bottom;
        for (CVItem *row : outline()->bottomItemsFromArray(rows))
            bottom << row;
        return bottom;
    }
    // Only records what the view asked for and changes no check box state, so the items and the
    // column can be checked exactly as they were passed.
    void outlineViewToggleCheckBoxStateForItemsColumn(CVOutlineView *, const ItemList &items, Item *column) override
    {
        toggled = items;
        toggledColumn = column;
    }
    int flushes = 0;
    ItemList toggled;
    // Stays null until the first toggle request, which tells "never asked" from "asked with the
    // wrong column".
    Item *toggledColumn = nullptr;
    ItemList menuItems;
    QMenu menu;
};

// A cell whose clicks wait for the mouse to move before dragging rows.
class DraggingCell : public FixedCell {
public:
    using FixedCell::FixedCell;
    // The base class cannot know this type, so a copy made by it would lose the drag answer below.
    // The copy has to be built here.
    platform::Ref<platform::Cell> copy() const override { return platform::Ref<platform::Cell>::adopt(new DraggingCell(*this)); }
    // The answer ignores the point and the frame, so a press anywhere on such a cell is left to
    // become a row drag.
    int shouldTrackMouseFromPointInViewCellFrame(QPointF, QWidget *, QRectF) override { return CVCellShouldDragRows; }
};

// Puts the real outline, its source, a scroll view and the view together for one test. The
// constructor also takes over process-wide hooks (the beep handler and the window's responder),
// and the destructor gives them back, so one test's hooks do not carry over into the next.
struct MouseOutline {
    // With empty set, the layout is ignored and the row table stays empty, so looking up any name
    // gives a null item.
    explicit MouseOutline(const QString &layout, bool empty = false)
        : outline(platform::make<CVOutline>(nullptr)), source(outline.get()), scroll(std::make_unique<SizedScrollView>()),
          view(*new RecordingOutlineView(QRectF(0, 0, 400, 300)))
    {
        if (!empty)
            rows = rowtree::build(outline.get(), layout);
        // Parents are opened before the view gets its data source, so the first layout already
        // holds the child rows and tests can look up a nested row at once.
        for (CVItem *item : std::as_const(rows))
            item->setIsExpanded(true);
        scroll->setDocumentView(&view);
        // Lets show() run its normal course in Qt without a window appearing on the screen during
        // the test run.
        scroll->setAttribute(Qt::WA_DontShowOnScreen);
        scroll->resize(600, 450);
        scroll->show();
        // The column gets its identifier, cell and width before it is inserted, and it is inserted
        // without loading data because no source is set yet. The source follows, and the layout
        // comes last, when both are in place.
        column = CVTableColumn::createOutlineColumn(&view);
        column->setIdentifier(outline->outlineColumn());
        column->setDataCellPrototype(platform::make<FixedCell>(14).get());
        column->setWidth(300);
        view.setOutlineColumn(column.get());
        view.insertColumnAtIndexLoadData(column.get(), 0, false);
        view.setDataSource(&source);
        view.layoutCells();
        // The commands themselves are not under test here: they reach the recorder.
        view.passCommandsOn = true;
        // The recorder sits on the scroll view's window, where the commands passed on by the view
        // end up. It is a member, so the destructor must take it off again before it goes away.
        platform::Application::shared()->setResponderForWindow(scroll.get(), &recorder, false);
        // Installing a handler returns the one before it, which is kept for the destructor. The
        // new handler captures this struct, so it must not stay installed after the struct is
        // gone.
        previousBeep = platform::setBeepHandler([this] { ++beeps; });
    }
    // The menu and drag runners are static and the lambdas given to them refer to locals of a
    // test, so they are emptied here even if the test never set them. The data source is detached
    // while it still exists.
    ~MouseOutline()
    {
        platform::setBeepHandler(previousBeep);
        platform::Application::shared()->setResponderForWindow(scroll.get(), nullptr, false);
        CVOutlineView::setMenuRunner({});
        CVOutlineView::setRowDragRunner({});
        view.setDataSource(nullptr);
    }
    CVOutlineRow *row(const char *name) { return view.rowForItem(rows.value(QString::fromLatin1(name))); }
    // Aims at the vertical middle of the row, with x in the view's own coordinates, and converts
    // to the widget coordinates that QTest expects. The frame is read at call time, so after a
    // scroll or a new layout the point has to be asked for again.
    QPoint at(CVOutlineRow *row, double x = 100) const
    {
        const QRectF frame = row->rowFrameFromColumnToColumn(view.firstColumn(), view.lastColumn());
        return view.widgetPointFromViewPoint(QPointF(x, frame.center().y())).toPoint();
    }
    // Takes any height, also one outside the rows: 250 is used for a point below a short outline
    // and -20 for one above the first row.
    QPoint atY(double y) const { return view.widgetPointFromViewPoint(QPointF(100, y)).toPoint(); }
    // Gives the selection as one string in the view's sorted order, such as "B C D", and an empty
    // string when nothing is selected. The cast holds because the rows here come from a CVOutline,
    // whose items are CVItem objects.
    QString names()
    {
        QStringList list;
        for (CVOutlineRow *r : view.sortedSelectedRows())
            list << rowtree::text(static_cast<CVItem *>(r->item()));
        return list.join(QLatin1Char(' '));
    }
    // Sends the press straight to the view, so the test does not depend on keyboard focus. The
    // event is handled before this returns, and no key release follows.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&view, &event);
    }

    // Declared before the source because the source is built from this pointer, and members are
    // initialised in the order of declaration.
    platform::Ref<CVOutline> outline;
    CountingSource source;
    std::unique_ptr<SizedScrollView> scroll;
    RecordingOutlineView &view;
    platform::Ref<CVTableColumn> column;
    QHash<QString, CVItem *> rows;
    RecordingResponder recorder;
    int beeps = 0;
    // What was installed before the test, put back by the destructor.
    std::function<void()> previousBeep;
};

TEST(OutlineViewMouseTest, AClickInAnEmptyViewAddsARow)
{
    MouseOutline f(QString(), true);
    ASSERT_EQ(f.view.firstRow(), nullptr);
    // Read after the set-up, so only flushes caused by the click count.
    const int before = f.source.flushes;
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(f.recorder.actions, QStringList{QStringLiteral("addItem:")});
    EXPECT_GT(f.source.flushes, before);
}

TEST(OutlineViewMouseTest, ClicksSelectAndShiftExtends)
{
    MouseOutline f(QStringLiteral("A B C D"));
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("B")));
    EXPECT_EQ(f.names(), QStringLiteral("B"));
    // The range runs from the selected B to the clicked D, so C, which was never clicked, is
    // selected too.
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.at(f.row("D")));
    EXPECT_EQ(f.names(), QStringLiteral("B C D"));
    // A click on no row, below them all, clears the selection.
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, f.atY(250));
    EXPECT_EQ(f.names(), QString());
}

TEST(OutlineViewMouseTest, DragSelectionReachesAboveAndBelowTheRowsAndKeepsAShiftSelection)
{
    MouseOutline f(QStringLiteral("A B C D E"));
    // Downwards past the last row: to the last visible row.
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("B")));
    // The button is still down from the press on B, so this move extends the selection instead of
    // starting a new one.
    QTest::mouseMove(&f.view, f.at(f.row("C")));
    EXPECT_EQ(f.names(), QStringLiteral("B C"));
    QTest::mouseMove(&f.view, f.atY(250));
    EXPECT_EQ(f.names(), QStringLiteral("B C D E"));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, f.atY(250));
    // Upwards above the first row: to the first row.
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("C")));
    // The press on C came without Shift and dropped the earlier B to E. The drag upwards therefore
    // ends with A B C, and D and E are gone.
    QTest::mouseMove(&f.view, f.atY(-20));
    EXPECT_EQ(f.names(), QStringLiteral("A B C"));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, f.atY(-20));
    // With Shift, what was selected stays and the range grows from the selected row.
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("A")));
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.at(f.row("B")));
    QTest::mouseMove(&f.view, f.at(f.row("D")));
    EXPECT_EQ(f.names(), QStringLiteral("A B C D"));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::ShiftModifier, f.at(f.row("D")));
}

TEST(OutlineViewMouseTest, DragSelectionOutsideTheViewAutoscrollsOnATimer)
{
    // Time passes only through advance(), so the autoscroll steps do not depend on the real clock.
    // The source is shared before the view exists and taken back after the inner block has
    // destroyed the view, so no view timer outlives it.
    platform::ManualTimerSource timers;
    platform::TimerSource::setShared(&timers);
    {
        MouseOutline f(QStringLiteral("A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"));
        // Shrinks the visible part to a height of 60, far less than the 26 rows need, so that
        // there is something to scroll to.
        f.scroll->size = QSizeF(400, 60);
        f.scroll->tile();
        f.view.layoutCells();
        QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("A")));
        // With the view still at its top, 80 lies 20 below the visible part. The pointer then
        // rests there, and the timer alone has to go on scrolling.
        QTest::mouseMove(&f.view, f.atY(80));
        // Read after the move, so scrolling done by the move itself is not counted as the timer's
        // work.
        const double before = f.view.visibleRect().y();
        timers.advance(0.1);
        timers.advance(0.1);
        EXPECT_GT(f.view.visibleRect().y(), before);
        QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, f.atY(80));
        const double after = f.view.visibleRect().y();
        timers.advance(0.5);
        EXPECT_EQ(f.view.visibleRect().y(), after); // released: no more scrolling
    }
    platform::TimerSource::setShared(nullptr);
}

TEST(OutlineViewMouseTest, MetaClickIsARightClick)
{
    MouseOutline f(QStringLiteral("A B C"));
    QList<QMenu *> shown;
    // Stands in for showing the menu: the menu is only noted, and the click returns without
    // waiting for a choice.
    CVOutlineView::setMenuRunner([&](QMenu *menu, QPoint) { shown << menu; });
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::MetaModifier, f.at(f.row("B")));
    // Stops the test here if no menu came, because the next line reads the first element.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], &f.source.menu);
    EXPECT_EQ(f.names(), QStringLiteral("B")); // selects on right mouse down by default
    QTest::mouseClick(&f.view, Qt::RightButton, Qt::NoModifier, f.at(f.row("C")));
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(f.names(), QStringLiteral("C"));
}

TEST(OutlineViewMouseTest, WithoutSelectingOnRightClickTheRowIsMarkedOnlyWhileTheMenuIsUp)
{
    MouseOutline f(QStringLiteral("A B C"));
    f.view.setSelectsOnRightMouseDown(false);
    f.view.selectRow(f.row("A"));
    CVOutlineView::Item *marked = nullptr;
    // The mark is read inside the runner, as that is the only moment the menu counts as being up.
    // By the time the click returns it has been cleared again.
    CVOutlineView::setMenuRunner([&](QMenu *, QPoint) { marked = f.view.rightClickedItem(); });
    // Forgets the repaints caused by selecting A, so what is found afterwards comes from marking
    // and unmarking C.
    f.view.redisplayed.clear();
    QTest::mouseClick(&f.view, Qt::RightButton, Qt::NoModifier, f.at(f.row("C")));
    EXPECT_EQ(marked, f.rows.value(QStringLiteral("C")));
    EXPECT_EQ(f.view.rightClickedItem(), nullptr);
    EXPECT_EQ(f.names(), QStringLiteral("A"));
    EXPECT_FALSE(f.view.redisplayed.empty());
}

TEST(OutlineViewMouseTest, APressOnADragDecidingCellReleasedInPlaceSelectsNothingButFlushes)
{
    MouseOutline f(QStringLiteral("A B"));
    // The prototype changes after the first layout, so the data is reloaded and laid out again for
    // the rows to use the new cell.
    f.column->setDataCellPrototype(platform::make<DraggingCell>(14).get());
    f.view.reloadData();
    f.view.layoutCells();
    int drags = 0;
    CVOutlineView::setRowDragRunner([&](CVOutlineView *, const QImage &, const CVOutlineView::ItemList &) { ++drags; });
    const int flushes = f.source.flushes;
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("B")));
    // The cell left the press open as a possible drag, and the release in place ended it with
    // neither a selection nor a drag.
    EXPECT_EQ(f.names(), QString());
    EXPECT_EQ(drags, 0);
    EXPECT_GT(f.source.flushes, flushes);
    // Moving past the slop drags the row instead.
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("B")));
    // Thirty down from the pressed point is beyond the slop, so the pending press becomes exactly
    // one drag.
    QTest::mouseMove(&f.view, f.at(f.row("B")) + QPoint(0, 30));
    EXPECT_EQ(drags, 1);
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("B")) + QPoint(0, 30));
}

TEST(OutlineViewMouseTest, DraggingThreeRowsOneInsideAnotherDragsTheTwoTopItemsWithACountImage)
{
    MouseOutline f(QStringLiteral("A(B) C"));
    f.column->setDataCellPrototype(platform::make<DraggingCell>(14).get());
    f.view.reloadData();
    f.view.layoutCells();
    // All three rows are selected, although B lies inside A, so the drag has a nested row to leave
    // out.
    f.view.setSelectedItems({f.rows.value(QStringLiteral("A")), f.rows.value(QStringLiteral("B")),
                             f.rows.value(QStringLiteral("C"))});
    CVOutlineView::ItemList dragged;
    QImage image;
    CVOutlineView::setRowDragRunner([&](CVOutlineView *, const QImage &i, const CVOutlineView::ItemList &items) {
        // Both arguments are references owned by the caller, so they are copied for the checks
        // made after the drag has ended.
        dragged = items;
        image = i;
    });
    QTest::mousePress(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("C")));
    QTest::mouseMove(&f.view, f.at(f.row("C")) + QPoint(40, 30));
    QTest::mouseRelease(&f.view, Qt::LeftButton, Qt::NoModifier, f.at(f.row("C")) + QPoint(40, 30));
    EXPECT_EQ(dragged.size(), 2);
    EXPECT_TRUE(dragged.contains(f.rows.value(QStringLiteral("A"))));
    EXPECT_TRUE(dragged.contains(f.rows.value(QStringLiteral("C"))));
    // The label "2 rows", 12 wider and 6 higher than its text.
    EXPECT_FALSE(image.isNull());
    // The text's width depends on the font, so the test asks only for more than the 12 of padding,
    // which shows that there is text in the image.
    EXPECT_GT(image.width(), 12);
    // The view still counts all three selected rows as being dragged, while the runner was given
    // just the two top ones, A and C.
    EXPECT_EQ(f.view.draggingItems().size(), 3);
}

TEST(OutlineViewMouseTest, OneHoverBelowTheLastRowThatDoesNotRedraw)
{
    MouseOutline f(QStringLiteral("A B"));
    CVHoverDriver &driver = CVHoverDriver::shared();
    // The driver is shared by all views, so a hover left over from earlier is dropped before
    // anything is measured.
    driver.invalidateHover();
    f.view.redisplayed.clear();
    // Sends a move with no button down, so the view takes it as hovering and not as a drag.
    auto move = [&](QPoint at) {
        QMouseEvent event(QEvent::MouseMove, at, f.view.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.view, &event);
    };
    move(f.atY(200));
    CVHover *hover = driver.currentHover();
    ASSERT_NE(hover, nullptr);
    EXPECT_TRUE(hover->avoidRedrawOnInvalidate());
    const double bottom = f.row("B")->maxYPosition();
    EXPECT_DOUBLE_EQ(hover->validRect().top(), bottom);
    EXPECT_DOUBLE_EQ(hover->validRect().bottom(), f.view.visibleRect().bottom());
    // Moving inside it keeps the one hover.
    move(f.atY(220));
    // The same pointer shows that the hover was kept and not replaced by an equal one.
    EXPECT_EQ(driver.currentHover(), hover);
    driver.invalidateHover();
    EXPECT_TRUE(f.view.redisplayed.empty());
}

TEST(OutlineViewKeysTest, TheFixedKeysReachTheirCommands)
{
    MouseOutline f(QStringLiteral("A B"));
    f.view.selectRow(f.row("A"));
    // One key press and the single action it must send. The text is what the event carries as
    // typed input, and it is empty for keys that type nothing.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        const char *action;
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", "edit:"},
        {Qt::Key_E, Qt::NoModifier, "e", "edit:"},
        {Qt::Key_E, Qt::ShiftModifier, "E", "edit:"},
        {Qt::Key_G, Qt::ShiftModifier, "G", "group:"},
        {Qt::Key_U, Qt::ShiftModifier, "U", "ungroup:"},
        {Qt::Key_D, Qt::NoModifier, "d", "reorganizeDown:"},
        {Qt::Key_U, Qt::NoModifier, "u", "reorganizeUp:"},
        {Qt::Key_L, Qt::NoModifier, "l", "reorganizeLeft:"},
        {Qt::Key_R, Qt::NoModifier, "r", "reorganizeRight:"},
        {Qt::Key_A, Qt::MetaModifier, "", "moveToBeginningOfLine:"},
        {Qt::Key_E, Qt::MetaModifier, "", "moveToEndOfLine:"},
        // Home and End alone move the selection; with Ctrl they are the old scroll.
        {Qt::Key_Home, Qt::ControlModifier, "", "moveToBeginningOfDocument:"},
        {Qt::Key_End, Qt::ControlModifier, "", "moveToEndOfDocument:"},
        {Qt::Key_Left, Qt::NoModifier, "", "collapseSelectionOrParent:"},
        {Qt::Key_Left, Qt::AltModifier, "", "collapseSelectionOrParentCompletely:"},
        {Qt::Key_Right, Qt::NoModifier, "", "expandSelection:"},
        {Qt::Key_Right, Qt::AltModifier, "", "expandSelectionCompletely:"},
        // Only Alt counts beside the arrows: Ctrl+Left collapses, without a beep.
        {Qt::Key_Left, Qt::ControlModifier, "", "collapseSelectionOrParent:"},
        {Qt::Key_Right, Qt::ControlModifier, "", "expandSelection:"},
        // Not in the table: the key bindings take them.
        {Qt::Key_Up, Qt::NoModifier, "", "moveUp:"},
        {Qt::Key_Down, Qt::NoModifier, "", "moveDown:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        // Each case starts with an empty list, so a command sent twice or left over from the case
        // before would fail the comparison.
        f.recorder.actions.clear();
        const int flushes = f.source.flushes;
        f.key(c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(f.recorder.actions, QStringList{QString::fromLatin1(c.action)});
        EXPECT_GT(f.source.flushes, flushes);
    }
    // With a column selected, Left and Right walk the columns.
    f.view.selectColumnExtendSelection(f.column.get(), false);
    f.recorder.actions.clear();
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.recorder.actions, QStringList{QStringLiteral("selectPreviousColumn:")});
}

TEST(OutlineViewKeysTest, ANamedStyleKeyWinsOverTheTable)
{
    MouseOutline f(QStringLiteral("A B"));
    VSNamedStyleList *list = f.outline->styleContext()->namedStyleList();
    ASSERT_NE(list, nullptr);
    platform::Ref<VSNamedStyle> named =
        list->createNamedStylePatternIdentifierInsertAtIndex(QStringLiteral("Big"), nullptr, QString(), true, -1);
    // The binding is a process-wide setting, so it is saved here and put back at the end. The
    // ASSERT stands before the change, so stopping there leaves the setting untouched.
    const int binding = VSNamedStyleList::namedStyleKeyBinding();
    VSNamedStyleList::setNamedStyleKeyBinding(VSNamedStyleList::CommandDigitKeyBinding);
    f.view.selectRow(f.row("A"));
    const int flushes = f.source.flushes;
    f.key(Qt::Key_1, Qt::ControlModifier, QStringLiteral("1"));
    // Nothing reaches the recorder because the key was used up before the command table was asked.
    EXPECT_TRUE(f.recorder.actions.isEmpty());
    EXPECT_EQ(f.source.flushes, flushes); // applied by the style list, no flush
    // Without the binding the same key goes on to the key bindings.
    VSNamedStyleList::setNamedStyleKeyBinding(VSNamedStyleList::NoKeyBinding);
    f.key(Qt::Key_1, Qt::ControlModifier, QStringLiteral("1"));
    // Compares with the same count as before. The first press left it unchanged, so any increase
    // belongs to the second press.
    EXPECT_GT(f.source.flushes, flushes);
    VSNamedStyleList::setNamedStyleKeyBinding(binding);
}

TEST(OutlineViewKeysTest, RefusedKeysBeepWithoutAFlush)
{
    MouseOutline f(QStringLiteral("A B"));
    f.view.selectRow(f.row("A"));
    // With changes to the content forbidden, both a reorganising key and the check box key are
    // refused, one beep each, so the count goes 1, 2.
    f.view.setCanChangeOutlineContent(false);
    const int flushes = f.source.flushes;
    f.key(Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    EXPECT_EQ(f.beeps, 1);
    EXPECT_TRUE(f.recorder.actions.isEmpty());
    EXPECT_EQ(f.source.flushes, flushes);
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(f.beeps, 2);
    EXPECT_EQ(f.source.flushes, flushes);
}

TEST(OutlineViewKeysTest, SpaceTogglesOnlyTheBottomItemsOfTheSelection)
{
    MouseOutline f(QStringLiteral("P(X Y) Q"));
    f.view.setSelectedItems({f.rows.value(QStringLiteral("P")), f.rows.value(QStringLiteral("X")),
                             f.rows.value(QStringLiteral("Y"))});
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // P is selected as well, but X and Y below it are in the selection, so only those two are
    // toggled.
    EXPECT_EQ(f.source.toggled.size(), 2);
    EXPECT_TRUE(f.source.toggled.contains(f.rows.value(QStringLiteral("X"))));
    EXPECT_TRUE(f.source.toggled.contains(f.rows.value(QStringLiteral("Y"))));
    EXPECT_EQ(f.source.toggledColumn, f.outline->statusColumn());
    // Checkboxes hidden: refused.
    f.view.setIsStatusVisible(false);
    f.key(Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // The count is 1 and not 2, which also shows that the first Space was accepted without a beep.
    EXPECT_EQ(f.beeps, 1);
}

TEST(OutlineViewKeysTest, TheRowsAroundTheActionRowsSkipTheChildrenOfSelectedRows)
{
    MouseOutline f(QStringLiteral("A(B C) D E"));
    f.view.setSelectedItems({f.rows.value(QStringLiteral("A"))});
    // B and C come next on the screen, but they belong to the selected A, so the answer is D.
    EXPECT_EQ(f.view._nextVisibleUnselectedRow(f.row("A")), f.row("D"));
    EXPECT_EQ(f.view._closestItemAfterActionItems(), f.rows.value(QStringLiteral("D")));
    // Nothing before the first row: the closest before falls back to the one after.
    EXPECT_EQ(f.view._closestItemBeforeActionItems(), f.rows.value(QStringLiteral("D")));
    // E is the last row, so nothing follows it and the closest item after falls back to the one
    // before, D.
    f.view.setSelectedItems({f.rows.value(QStringLiteral("E"))});
    EXPECT_EQ(f.view._closestItemAfterActionItems(), f.rows.value(QStringLiteral("D")));
}

TEST(OutlineViewKeysTest, MovesBetweenEditableCellsBeepAtTheEnd)
{
    MouseOutline f(QStringLiteral("A B"));
    // Editing the last cell of the last row: nothing is after it.
    f.view.selectRow(f.row("B"));
    // Sets the edited cell directly, without opening an editor, so that only the search for the
    // next cell is tested.
    f.view.setEditingRowColumnForTesting(f.row("B"), f.column.get());
    f.view._moveInDirectionAvoidingColumn(CVOutlineView::CVMoveRight, nullptr);
    EXPECT_EQ(f.beeps, 1);
    // Leftwards from the first row's only cell: nothing before it either.
    f.view.setEditingRowColumnForTesting(f.row("A"), f.column.get());
    f.view._moveInDirectionAvoidingColumn(CVOutlineView::CVMoveLeft, nullptr);
    EXPECT_EQ(f.beeps, 2);
    // Rightwards from the first row reaches the next row's cell.
    f.view.setEditingRowColumnForTesting(f.row("A"), f.column.get());
    f.view._moveInDirectionAvoidingColumn(CVOutlineView::CVMoveRight, nullptr);
    // The count stays at 2: this move found a cell, so it did not beep, and editing has passed to
    // B.
    EXPECT_EQ(f.beeps, 2);
    EXPECT_EQ(f.view.editingRow(), f.row("B"));
}

} // namespace
