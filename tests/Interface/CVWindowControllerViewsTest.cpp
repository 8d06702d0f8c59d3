/*
 * Tests a real document window from the outside: its split view, notes pane, titles, saved editor
 * state, inspection, selection and ruler. WindowViewsTest opens a document with a controller
 * subclass that still runs the real code but records edits, ranges, palette selections and drawer
 * calls. Tests act on the model, the views or the controller, let Qt process its events, and then
 * compare widgets with model state. For persistence, reopen() writes the outline out, closes the
 * window and loads the result into the same fixture. After that, row(), outline() and state()
 * refer to the new document.
 */
#include "Editing/CVTextView.h"
#include "Interface/CVSplitView.h"
#include "Interface/CVStackViewSeparator.h"
#include "Interface/CVWindowController.h"
#include "Interface/CVWindowTextViewDelegate.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Interface/Outline/CVMeasureViewTarget.h"
#include "Interface/Ruler/CVMeasureMarkerType.h"
#include "Interface/Ruler/CVMeasureUnit.h"
#include "Interface/Ruler/CVMeasureView.h"
#include "Model/CVColumn.h"
#include "Model/CVEditorState.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineStyle.h"
#include "Model/CVTextStorage.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/AppKit/VAGroupedInspector.h"
#include "Varn/AppKit/VAInspectorRegistry.h"
#include "XML/CVXMLExporter.h"
#include "WindowCommandsSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <limits>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Watches the requests the controller hands the outline view and the drawer,
// and stands in for the view's field editor.
class ViewsWindowController : public CVWindowController {
public:
    // One request to edit a cell. The pointers are not owned and are only good while the window
    // that made them is open. A null item means the request came without a row.
    struct Edit {
        CVItem *item;
        CVTableColumn *column;
    };
    // Grows with each edit request, oldest first. Tests look at back() for the latest and at
    // empty() to prove that no cell was opened.
    std::vector<Edit> edits;
    // Keeps the ranges exactly as requested, including a NotFound location, before any text view
    // can adjust them.
    std::vector<platform::Range> fieldRanges;
    // One entry per call, so the tests can tell a missing call from a call with an empty list.
    std::vector<std::vector<VSStyle *>> paletteSelections;
    int drawerRestores = 0;
    int drawerSaves = 0;
    int pushedEdits = 0;
    bool autosaving = false;
    // Makes the palette call fail after it has been recorded, to show that the controller tidies
    // up when an exception passes through.
    bool paletteThrows = false;
    CVTextView *fieldEditor = nullptr; // a text view standing in for the cell's editor

    using CVWindowController::editTitle;

    bool documentIsAutosaving() const override { return autosaving; }
    platform::TextView *currentFieldEditor() const override
    {
        return outlineView() && outlineView()->editingColumn() ? fieldEditor : nullptr;
    }
    void outlineViewPushPartialEditsForSaving() override { ++pushedEdits; }
    void drawerRestoreEditorState() override { ++drawerRestores; }
    void drawerDocumentWillSave() override { ++drawerSaves; }
    void setPaletteSelectedStyles(const std::vector<VSStyle *> &styles) override
    {
        // Recorded before the possible throw, so even a failing call leaves its entry.
        paletteSelections.push_back(styles);
        if (paletteThrows)
            throw std::runtime_error("palette");
    }

protected:
    void outlineViewEditRowColumn(CVOutlineRow *row, CVTableColumn *column) override
    {
        edits.push_back({row ? dynamic_cast<CVItem *>(row->item()) : nullptr, column});
        CVWindowController::outlineViewEditRowColumn(row, column);
        // The cell's text goes into the stand-in editor.
        if (fieldEditor && row && column) {
            auto *item = dynamic_cast<CVItem *>(row->item());
            auto *model = dynamic_cast<CVColumn *>(column->identifier());
            if (item && model) {
                // Passing true lets a cell without a value get one, so an empty cell can be typed
                // into as well. Values that are not text have no text storage and leave the editor
                // as it was.
                if (CVTextStorage *text = item->valueForColumnCreateHasValue(model, true, nullptr).textStorage())
                    fieldEditor->replaceTextStorage(text);
            }
        }
    }
    void outlineViewSetFieldEditorSelectedRange(qsizetype location, qsizetype length) override
    {
        // Recorded whether or not an editor exists, so tests that open the window without one can
        // still check the range that was asked for.
        fieldRanges.push_back(platform::Range(location, length));
        if (fieldEditor)
            fieldEditor->setSelectedRange(platform::Range(location, length));
    }
};

// Appends a row to the parent and gives it a topic and, if one is passed, a note. The caller gets
// a plain pointer, which stays usable because the parent has taken the row in before the local
// reference ends.
CVItem *addRow(CVOutline *o, CVItem *parent, const QString &text, const QString &note = QString())
{
    platform::Ref<CVItem> row = o->newItem();
    parent->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(text).get()), o->outlineColumn());
    // An empty note sets no value at all. Tests rely on this to have rows without a note, such as
    // "two" in the standard outline.
    if (!note.isEmpty())
        row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(note).get()), o->noteColumn());
    return row.get();
}

// Owns one document and one controller at a time and can exchange them within a test through
// close() and open(). The standard outline has three rows: "one" and "three" with notes, "two"
// without.
class WindowViewsTest : public ::testing::Test {
public:
    void SetUp() override { open(platform::make<windowcommands::Document>(), true); }
    void TearDown() override { close(); }

    void open(platform::Ref<windowcommands::Document> doc, bool fill, bool withFieldEditor = false)
    {
        document = std::move(doc);
        controller = platform::make<ViewsWindowController>();
        // Must come before the window is loaded, because restoring a saved edit may need the
        // editor during loading.
        if (withFieldEditor)
            makeFieldEditor();
        document->m_delegate = controller.get();
        if (fill) {
            // Filling the outline is not a user action. With registration disabled for this block,
            // tests start without undo steps from it.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            CVOutline *o = outline();
            addRow(o, o->rootItem(), QStringLiteral("one"), QStringLiteral("first note"));
            addRow(o, o->rootItem(), QStringLiteral("two"));
            addRow(o, o->rootItem(), QStringLiteral("three"), QStringLiteral("third note"));
        }
        document->addWindowController(controller.get());
        QMainWindow *w = controller->window();
        w->resize(600, 500);
        w->show();
        w->activateWindow();
        // Showing and activating a window posts events. Processing them here gives the tests a
        // settled layout and focus.
        QApplication::processEvents();
    }
    // Takes everything down in an order that leaves no pointer behind, and can be called more than
    // once: tests close early, and TearDown then calls it again.
    void close()
    {
        // A test may already have released the controller itself, as the one about the focus at
        // quit does. There is nothing left to do then.
        if (!controller)
            return;
        delete fieldEditor;
        fieldEditor = nullptr;
        // The controller has its own pointer to the editor just deleted, so it is cleared before
        // the window closes and can ask for it.
        controller->fieldEditor = nullptr;
        document->removeWindowController(controller.get());
        // Asks first, since calling window() on a controller without one could load it just to
        // close it.
        if (controller->isWindowLoaded())
            controller->close();
        controller = nullptr;
        document = nullptr;
    }
    CVOutline *outline() const { return document->outline(); }
    CVEditorState *state() const { return outline()->editorState(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    // The index counts top-level rows from 0 and is not checked, so it must be below the number of
    // children.
    CVItem *row(int index) const { return outline()->rootItem()->children()[size_t(index)].get(); }
    CVSplitView *split() const { return controller->noteSplitView(); }
    QWidget *notePane() const { return controller->noteScrollView(); }
    double scale() const { return controller->pointScale(); }
    int headerPixels() const { return int(std::ceil(view()->headerView()->headerHeight() * scale())); }
    // Replaces the selection with the given rows and lets the events run, so that the notes pane
    // and the flags have caught up when it returns.
    void select(std::initializer_list<int> rows)
    {
        CVOutlineView::ItemList items;
        for (int index : rows)
            items.append(row(index));
        view()->setSelectedItems(items);
        QApplication::processEvents();
    }
    void showNotesInPane(quint32 height = 100)
    {
        // The height is stored before the pane appears, so the pane opens with it. It is given in
        // points and becomes pixels through scale().
        state()->setNoteHeight(height);
        controller->displayNotesInPane();
        QApplication::processEvents();
    }
    // Creates the editor without a parent, so the fixture owns it and close() deletes it. The
    // controller gets a second, non-owning pointer.
    CVTextView *makeFieldEditor()
    {
        fieldEditor = new CVTextView;
        controller->fieldEditor = fieldEditor;
        return fieldEditor;
    }

    platform::Ref<windowcommands::Document> document;
    platform::Ref<ViewsWindowController> controller;
    CVTextView *fieldEditor = nullptr;
};

// ---- Menus

TEST_F(WindowViewsTest, TheWindowCarriesTheApplicationsMenus)
{
    platform::MenuDescription edit;
    edit.title = QStringLiteral("Edit");
    edit.identifier = QStringLiteral("Edit");
    platform::MenuItemDescription undo;
    undo.title = QStringLiteral("Undo");
    undo.action = QStringLiteral("undo:");
    edit.items.append(undo);
    // The description is shared by the whole application, and SetUp has already opened a window
    // without it. That is why the window is closed and opened again afterwards.
    platform::MainMenu::setDescription({edit});
    close();
    open(platform::make<windowcommands::Document>(), false);
    const QList<QAction *> menus = controller->window()->menuBar()->actions();
    // Reset before the first check, so a failing ASSERT cannot leave the Edit menu behind for
    // other tests.
    platform::MainMenu::setDescription({});
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus.first()->text(), QStringLiteral("Edit"));
    ASSERT_NE(menus.first()->menu(), nullptr);
    EXPECT_EQ(menus.first()->menu()->actions().size(), 1);
}

// ---- The split view

TEST_F(WindowViewsTest, SplitViewDividerLimitsResizeAndCollapse)
{
    // A stored height of 100 points is the starting position for all that follows in this test.
    showNotesInPane(100);
    ASSERT_EQ(controller->stackView()->stackedSubviews().last(), split());
    ASSERT_EQ(split()->widget(0), controller->outlineScrollView());
    const int t = split()->handleWidth();
    const double s = scale();
    const int H = split()->height();
    // Points turn into whole pixels by rounding: at a scale of 1.25, 100 points are 125 pixels.
    EXPECT_EQ(split()->heightOfView(notePane()), int(std::lround(100 * s)));

    // Limits of the divider.
    EXPECT_DOUBLE_EQ(controller->splitViewConstrainMinCoordinate(split(), 0, 0),
                     (view()->headerView()->headerHeight() + 60) * s);
    // The upper limit leaves 80 points for the pane. With a height of 400 pixels and a scale of 1,
    // the divider stops at 320.
    EXPECT_DOUBLE_EQ(controller->splitViewConstrainMaxCoordinate(split(), H, 0), H - 80 * s);
    EXPECT_DOUBLE_EQ(controller->splitViewConstrainMaxCoordinate(split(), 5, 1), 5); // other dividers
    CVSplitView other;
    EXPECT_DOUBLE_EQ(controller->splitViewConstrainMinCoordinate(&other, 7, 0), 7); // other split views
    // A drag to position 2 lies far above the lower limit, so the divider must stop at the limit
    // instead of following the mouse.
    split()->dragDividerTo(1, 2, false);
    EXPECT_EQ(split()->sizes()[0], int(controller->splitViewConstrainMinCoordinate(split(), 0, 0)));

    // Window resizes: growth goes to the outline; shrinking takes from the
    // outline down to header + 60, then from the pane, never below 0.
    struct Case {
        int height;
        int note;
    };
    const int note = split()->heightOfView(notePane());
    // Rounded up because sizes are whole pixels and the outline must not get less than its header
    // plus 60 points.
    const int minimumOutline = int(std::ceil((view()->headerView()->headerHeight() + 60) * s));
    // With a header of 20, scale 1, divider 5 and note 100, the outline's minimum is 80. Heights
    // of H + 100 and 185 keep the note at 100, 135 leaves it 50, and 40 leaves it 0 with 35 pixels
    // for the outline.
    for (const Case &c : {Case{H + 100, note}, Case{minimumOutline + t + note, note},
                          Case{minimumOutline + t + note / 2, note - (note - note / 2)},
                          Case{minimumOutline / 2, 0}}) {
        SCOPED_TRACE(c.height);
        split()->resize(split()->width(), c.height);
        QApplication::processEvents();
        EXPECT_EQ(split()->heightOfView(notePane()), c.note);
        EXPECT_EQ(split()->sizes()[0], std::max(0, c.height - t) - c.note);
    }
    // The last case has squeezed the pane to nothing, so both the total height and the pane's
    // height are put back before the drags.
    split()->resize(split()->width(), H);
    split()->setHeightOfView(note, notePane());

    // A drag up stores a whole-number height; a drag past the limit collapses
    // the pane and stores it closed.
    split()->dragDividerTo(1, H / 2 + 3, true);
    EXPECT_TRUE(state()->isNoteExpanded());
    // The stored height is in whole points while the pane is measured in pixels, so the two may
    // differ by up to one point.
    EXPECT_NEAR(state()->noteHeight() * s, split()->heightOfView(notePane()), s); // whole points
    // One pixel from the bottom is well past the 80-point limit, which collapses the pane instead
    // of holding it at its smallest size.
    split()->dragDividerTo(1, H - 1, true);
    EXPECT_TRUE(split()->isSubviewCollapsed(notePane()));
    EXPECT_FALSE(state()->isNoteExpanded());
    // Collapsing marks the pane closed but must keep a usable height. The next double click is
    // expected to open the pane at exactly this value.
    const quint32 kept = state()->noteHeight();

    // Double clicks open at the stored height and close to 0, moving the focus.
    split()->doubleClickDivider();
    EXPECT_TRUE(state()->isNoteExpanded());
    EXPECT_EQ(split()->heightOfView(notePane()), int(std::lround(kept * s)));
    // The focus is put into the note on purpose: closing the pane would otherwise leave it in a
    // view that can no longer be seen.
    controller->noteTextView()->setFocus();
    QApplication::processEvents();
    split()->doubleClickDivider();
    EXPECT_FALSE(state()->isNoteExpanded());
    EXPECT_EQ(split()->heightOfView(notePane()), 0);
    EXPECT_TRUE(controller->isFirstResponder(view()));
}

// Works on a bare split view without a window controller, so the arithmetic of sharing space can
// be followed in round numbers.
TEST_F(WindowViewsTest, SetHeightOnACollapsedViewTakesFromTheViewsAfterThenBefore)
{
    CVSplitView split;
    // Declared after the split view, so they are destroyed before it and take themselves out of
    // it. In the other order the split view would delete widgets that live on the stack.
    QWidget a, b, c;
    split.addWidget(&a);
    split.addWidget(&b);
    split.addWidget(&c);
    // Room for the two dividers is added, so the three sizes always share exactly 300 pixels.
    split.resize(100, 300 + 2 * split.handleWidth());
    split.show();
    split.setSizes({150, 0, 150});
    QApplication::processEvents();
    ASSERT_TRUE(split.isSubviewCollapsed(&b));
    split.setHeightOfView(200, &b);
    // The middle view needs 200. The view after it gives its whole 150, and the one before it
    // gives the remaining 50, which leaves 100.
    EXPECT_EQ(split.sizes(), (QList<int>{100, 200, 0}));
    // Growing a view that is open takes from its neighbours the same way;
    // shrinking gives to the one after it.
    split.setHeightOfView(100, &b);
    // Shrinking from 200 to 100 frees 100 pixels, and all of them go to the view after it.
    EXPECT_EQ(split.sizes(), (QList<int>{100, 100, 100}));
    split.setHeightOfView(250, &a);
    // The first view grows by 150: its next neighbour gives its whole 100 and the last view gives
    // 50.
    EXPECT_EQ(split.sizes(), (QList<int>{250, 0, 50}));
    // Not a subview: nothing.
    QWidget stranger;
    split.setHeightOfView(10, &stranger);
    // A widget outside the split view changes no size, so callers need not check for membership
    // first.
    EXPECT_EQ(split.sizes(), (QList<int>{250, 0, 50}));
    EXPECT_EQ(split.totalDividerThickness(), 2 * split.handleWidth());
}

// ---- Notes

TEST_F(WindowViewsTest, TheNoteViewLosingTheFocusAfterTheControllerWentTellsNoOne)
{
    // As at quit: the window is closed (its delete deferred) and the
    // controller goes before the focus leaves the note it held.
    showNotesInPane();
    select({0});
    // QPointer turns null when the object is deleted, so the test can tell when the note view is
    // really gone.
    QPointer<CVTextView> note = controller->noteTextView();
    note->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(note->hasFocus());
    // The same order as at quit: the controller leaves the document, the window closes, and then
    // the last references are dropped while the note still has the focus.
    document->removeWindowController(controller.get());
    controller->close();
    controller = nullptr;
    document = nullptr;
    // The window's deletion is only scheduled, so the note view outlives the controller for a
    // while. That interval is what the test is about.
    ASSERT_FALSE(note.isNull());
    // Both delegate pointers must have been cleared by the controller, or the focus event below
    // would be delivered to an object that no longer exists.
    EXPECT_EQ(note->delegate(), nullptr);
    EXPECT_EQ(note->textViewDelegate(), nullptr);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(note, &out);
    // Deferred deletions are carried out by asking for that event type explicitly, so the test
    // need not wait for an event loop to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(note.isNull());
}

TEST_F(WindowViewsTest, SwitchingTheNotesModeKeepsTheFrameAndTheFocus)
{
    // Taken before the switch, so that the way back can be compared with the exact original
    // geometry.
    const QRect frame = controller->outlineScrollView()->geometry();
    view()->setFocus();
    QApplication::processEvents();
    showNotesInPane();
    // The outline's scroll view moves into the split view. Moving a widget to another parent can
    // cost it the focus, so the next check makes sure that the outline still has it.
    EXPECT_EQ(controller->outlineScrollView()->parentWidget(), split());
    EXPECT_TRUE(controller->isFirstResponder(view()));
    select({0});
    controller->noteTextView()->setFocus();
    QApplication::processEvents();
    // Back inline: the focused note view leaves, the outline takes the focus.
    controller->displayNotesInline();
    QApplication::processEvents();
    EXPECT_EQ(controller->outlineScrollView()->parentWidget(), controller->stackView());
    EXPECT_EQ(controller->outlineScrollView()->geometry(), frame);
    // Nothing else may stay in the stack, neither the split view nor an empty notes pane.
    EXPECT_EQ(controller->stackView()->stackedSubviews(), QList<QWidget *>{controller->outlineScrollView()});
    EXPECT_TRUE(controller->isFirstResponder(view()));
}

// Follows the pane through one row, several rows and a row without a note. The text storage is
// compared by address, since the pane must edit the model's own note and not a copy.
TEST_F(WindowViewsTest, ThePaneShowsTheNoteOfTheOneSelectedRow)
{
    showNotesInPane();
    CVTextView *note = controller->noteTextView();
    select({0});
    EXPECT_EQ(controller->noteItem(), row(0));
    EXPECT_EQ(note->string(), QStringLiteral("first note"));
    EXPECT_TRUE(note->isEditable());
    // "first note" has ten characters, so a caret at its end is location 10 with length 0.
    EXPECT_EQ(note->selectedRange(), platform::Range(10, 0)); // caret at the end
    // Typing edits the model's note under the document's undo manager.
    EXPECT_EQ(note->textStorage(), row(0)->valueForColumn(outline()->noteColumn()).textStorage());
    EXPECT_EQ(controller->textViewDelegate()->undoManagerForTextView(note), document->undoManager());

    select({0, 2});
    EXPECT_EQ(controller->noteItem(), nullptr);
    EXPECT_EQ(note->string(), QString());
    EXPECT_FALSE(note->isEditable());
    // With two rows selected there is no single note to show. The outline's shared blank storage
    // takes its place, and the view cannot be edited, so nothing can be typed into it.
    EXPECT_EQ(note->textStorage(), outline()->blankTextStorage());

    // A row without a note gets a fresh one to type into.
    select({1});
    EXPECT_TRUE(note->isEditable());
    // Row 1 was created without a note, so selecting it must have made one in the model and given
    // that same object to the view.
    EXPECT_EQ(note->textStorage(), row(1)->valueForColumn(outline()->noteColumn()).textStorage());
}

TEST_F(WindowViewsTest, ToggleEditingNoteWithSeveralRowsFlipsThemAllByTheFirst)
{
    // Row 2 starts open while row 0 is closed. If each row were flipped for itself, row 2 would
    // close, so this start tells the two behaviours apart.
    row(2)->setNoteExpanded(true);
    select({0, 1, 2});
    controller->toggleEditingNote();
    // Row 0 decides (it was folded): every row with a note opens.
    EXPECT_TRUE(row(0)->noteExpanded());
    // Row 1 has no note, so there is nothing to open, although it is selected with the others.
    EXPECT_FALSE(row(1)->noteExpanded());
    EXPECT_TRUE(row(2)->noteExpanded());
    EXPECT_TRUE(controller->edits.empty());
    // Row 0 is open now, so the same command closes every note in the selection.
    controller->toggleEditingNote();
    EXPECT_FALSE(row(0)->noteExpanded());
    EXPECT_FALSE(row(2)->noteExpanded());

    // Without notes among them: only the first stays selected and its note is edited.
    select({1});
    // Adds a second row without a note, so that the selection below contains no note at all.
    auto *extra = addRow(outline(), outline()->rootItem(), QStringLiteral("four"));
    view()->setSelectedItems({row(1), extra});
    controller->toggleEditingNote();
    EXPECT_EQ(view()->selectedRowCount(), 1);
    ASSERT_EQ(controller->edits.size(), 1u);
    EXPECT_EQ(controller->edits.back().item, row(1));
    // The edit must go to the note column of the first selected row, not to the topic.
    EXPECT_EQ(controller->edits.back().column, view()->noteTextColumn());
    EXPECT_EQ(controller->fieldRanges.back(), platform::Range(platform::Range::NotFound, 2));
}

TEST_F(WindowViewsTest, ToggleEditingNoteInThePaneOpensAndClosesIt)
{
    showNotesInPane();
    // The pane exists but is folded, which is the case where the command has to open it before it
    // can place the focus.
    state()->setIsNoteExpanded(false);
    QApplication::processEvents();
    select({0});
    controller->toggleEditingNote();
    EXPECT_TRUE(state()->isNoteExpanded());
    EXPECT_TRUE(controller->isFirstResponder(controller->noteTextView()));
    EXPECT_EQ(controller->noteTextView()->selectedRange(), platform::Range(10, 0));
    // The pane was opened by the command, so leaving the note closes it again.
    controller->toggleEditingNote();
    EXPECT_FALSE(state()->isNoteExpanded());
    // The focus may be on the outline view itself or on an editor inside it, since the command
    // goes on to edit the row.
    EXPECT_TRUE(controller->isFirstResponder(view()) || view()->isAncestorOf(QApplication::focusWidget()));
    ASSERT_FALSE(controller->edits.empty());
    EXPECT_EQ(controller->edits.back().item, row(0));
}

// ---- Titles

TEST_F(WindowViewsTest, WindowTitlesCarryTheirMarkers)
{
    // The row to be hoisted. Its topic is what mode 1 appends to the window title after " :: ".
    CVItem *budget = row(0);
    budget->setStringForColumn(QStringLiteral("Budget"), outline()->outlineColumn());
    // One combination of document and window state with the title it must produce. The flags are
    // applied in the loop, so the cases do not build on each other.
    struct Case {
        const char *name;
        bool readOnly;
        bool metadata;
        bool edited;
        int mode;
        bool hoisted;
        QString expected;
    };
    // The white diamond stands for unsaved view changes alone, the black one for view changes on
    // an edited document. A read-only outline shows neither and gets the words "(Read Only)"
    // instead.
    const QString white = QString(QChar(0x25C7)), black = QString(QChar(0x25C6));
    const Case cases[] = {
        {"plain", false, false, false, 0, false, QStringLiteral("Plans")},
        {"read only", true, true, true, 0, false, QStringLiteral("Plans (Read Only)")},
        {"scrolled", false, true, false, 0, false, white + QStringLiteral(" Plans")},
        {"scrolled and edited", false, true, true, 0, false, black + QStringLiteral(" Plans")},
        {"hoisted, mode 1", false, false, false, 1, true, QStringLiteral("Plans :: Budget")},
        {"hoisted, mode 1, scrolled", false, true, false, 1, true, white + QStringLiteral(" Plans :: Budget")},
        {"hoisted, mode 0", false, false, false, 0, true, QStringLiteral("Plans")},
        {"hoisted, mode 2", false, false, false, 2, true, QStringLiteral("Plans")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for every case, because the read-only case would otherwise lock the outline
        // for those after it.
        outline()->setIsEditable(!c.readOnly);
        state()->setTitleDisplayMode(c.mode);
        if (c.hoisted)
            outline()->hoistItem(budget);
        // Starts each case without a mark, since hoisting and changing the title mode can set it
        // themselves.
        controller->clearMetadataChanges();
        if (c.metadata)
            controller->metadataChanged();
        document->updateChangeCount(c.edited ? platform::Document::ChangeDone : platform::Document::ChangeCleared);
        if (c.metadata) // the edited state clears the mark when it turns off
            controller->metadataChanged();
        EXPECT_EQ(controller->windowTitleForDocumentDisplayName(QStringLiteral("Plans")), c.expected);
        // The next case may expect a title without a section, so the hoist is removed whether or
        // not this case made one.
        outline()->unhoistAll();
    }
}

TEST_F(WindowViewsTest, SectionNamesAreShortenedWholeCharactersAtATime)
{
    state()->setTitleDisplayMode(1);
    // A character outside the basic plane takes two UTF-16 units in a QString. Cutting between
    // them would leave half a character.
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\x85"); // one character, two code units
    struct Case {
        QString topic;
        QString shown;
    };
    const QString x33(33, QLatin1Char('x')), x34(34, QLatin1Char('x'));
    // Up to 33 units are shown in full. A longer name keeps 30 and gets three dots, so 34 becomes
    // 33. With 29 letters before the pair, a cut at 30 would split it, so only 29 remain. With 28,
    // the pair ends exactly at 30 and stays.
    const Case cases[] = {
        {x33, x33},
        {x34, QString(30, QLatin1Char('x')) + QStringLiteral("...")},
        {QString(29, QLatin1Char('x')) + pair + QStringLiteral("yyyy"), QString(29, QLatin1Char('x')) + QStringLiteral("...")},
        {QString(28, QLatin1Char('x')) + pair + QStringLiteral("yyyy"), QString(28, QLatin1Char('x')) + pair + QStringLiteral("...")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic.toStdString());
        row(0)->setStringForColumn(c.topic, outline()->outlineColumn());
        outline()->hoistItem(row(0));
        EXPECT_EQ(controller->_currentSectionTitleForDisplay(), c.shown);
        outline()->unhoistAll();
    }
}

TEST_F(WindowViewsTest, TitleModesShowAndHideTheSectionTitle)
{
    // Asks the stack view, because the title view can exist without being shown.
    auto shown = [&] {
        return controller->stackView()->stackedSubviews().contains(controller->sectionTitleTextView());
    };
    EXPECT_FALSE(shown()); // mode 0, nothing hoisted
    outline()->hoistItem(row(0));
    QApplication::processEvents();
    EXPECT_TRUE(shown());
    EXPECT_EQ(controller->sectionTitleTextView()->string(), QStringLiteral("one"));
    // Index 1 is directly below the title, where the separator line belongs.
    EXPECT_EQ(controller->stackView()->stackedSubviews().value(1), controller->sectionTitleSeparatorView());
    outline()->unhoistAll();
    QApplication::processEvents();
    EXPECT_FALSE(shown());

    state()->setTitleDisplayMode(1);
    outline()->hoistItem(row(0));
    QApplication::processEvents();
    EXPECT_FALSE(shown());
    // In mode 1 the section name is in the window title and the title view is hidden. Editing
    // brings it in for as long as the edit lasts.
    controller->editTitle();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(controller->isFirstResponder(controller->sectionTitleTextView()));
    // The whole name "one" is selected, three characters from 0, so that typing replaces it.
    EXPECT_EQ(controller->sectionTitleTextView()->selectedRange(), platform::Range(0, 3));
    view()->setFocus(); // ends the edit
    QApplication::processEvents();
    EXPECT_FALSE(controller->flags().isEditingTitle);
    // The view was there only for the edit, so it leaves again when the focus goes elsewhere,
    // although the row is still hoisted.
    EXPECT_FALSE(shown());
    outline()->unhoistAll();

    state()->setTitleDisplayMode(2);
    QApplication::processEvents();
    EXPECT_TRUE(shown());
    // The outline's own title: empty, still one line high.
    EXPECT_EQ(controller->sectionTitleTextView()->textStorage(), outline()->outlineTitle());
    EXPECT_GE(controller->sectionTitleTextView()->height(),
              int(controller->_minimumHeightForStorage(outline()->outlineTitle()) * scale()));
    EXPECT_GT(controller->_minimumHeightForStorage(outline()->outlineTitle()), 0);
    // No other case uses mode 7. An unknown number must hide the title instead of failing.
    state()->setTitleDisplayMode(7);
    QApplication::processEvents();
    EXPECT_FALSE(shown());
}

TEST_F(WindowViewsTest, ReturnInTheSectionTitleMakesTheNextSection)
{
    // Makes the top-level rows count as sections, so that Return in the title continues with
    // another section.
    outline()->rootItem()->setChildrenAreSections(true);
    outline()->hoistItem(row(1));
    QApplication::processEvents();
    controller->editTitle();
    EXPECT_TRUE(controller->sectionTitleDoCommandBySelector(QStringLiteral("insertNewline:")));
    ASSERT_EQ(outline()->rootItem()->children().size(), 4u);
    // Row 1 was hoisted, so the new section stands directly behind it at index 2, and the old
    // third row moves to index 3.
    CVItem *first = row(2);
    EXPECT_EQ(first->stringValueForOutlineColumn(), QStringLiteral("Untitled Section"));
    EXPECT_EQ(outline()->hoistedRootItem(), first);
    // The new section replaces the previous one as the hoisted row, so the list must not have
    // grown to two.
    EXPECT_EQ(outline()->hoistedItems().size(), 1);
    EXPECT_TRUE(controller->flags().isEditingTitle);
    EXPECT_EQ(controller->sectionTitleTextView()->string(), QStringLiteral("Untitled Section"));

    // The second of this window is numbered; Shift puts it before.
    EXPECT_TRUE(controller->sectionTitleDoCommandBySelector(QStringLiteral("insertNewline:")));
    // Row 2 is the hoisted section now, so the next one lands at index 3. It gets a number because
    // the plain name has been used once in this window.
    EXPECT_EQ(row(3)->stringValueForOutlineColumn(), QStringLiteral("Untitled Section 2"));
    EXPECT_EQ(controller->newTitledItemCount(), 2);

    // Read-only: only the focus moves.
    outline()->setIsEditable(false);
    const size_t count = outline()->rootItem()->children().size();
    // Returns true although no row is made: the command was handled by moving the focus, so the
    // text view must not insert a line break.
    EXPECT_TRUE(controller->sectionTitleDoCommandBySelector(QStringLiteral("insertNewline:")));
    EXPECT_EQ(outline()->rootItem()->children().size(), count);
    EXPECT_TRUE(controller->isFirstResponder(view()));
    // Commands the title has no special use for return false, which leaves them to the text view.
    EXPECT_FALSE(controller->sectionTitleDoCommandBySelector(QStringLiteral("moveLeft:")));
}

TEST_F(WindowViewsTest, ReturnWithNothingHoistedMovesTheFocusOnly)
{
    // Mode 2 shows a title without any hoisting, so there is no section for Return to follow on
    // from.
    state()->setTitleDisplayMode(2);
    QApplication::processEvents();
    controller->editTitle();
    EXPECT_TRUE(controller->isFirstResponder(controller->sectionTitleTextView()));
    EXPECT_TRUE(controller->sectionTitleDoCommandBySelector(QStringLiteral("insertNewline:")));
    EXPECT_TRUE(controller->isFirstResponder(view()));
    EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
    // Tab edits the first row's first editable column.
    controller->editTitle();
    // Tab also leaves the title, but it goes on to open a cell, which appears as a recorded edit
    // request.
    EXPECT_TRUE(controller->sectionTitleDoCommandBySelector(QStringLiteral("insertTab:")));
    ASSERT_FALSE(controller->edits.empty());
    EXPECT_EQ(controller->edits.back().item, row(0));
}

TEST_F(WindowViewsTest, ReplacingTheTitleTextKeepsAValidSelection)
{
    row(0)->setStringForColumn(QStringLiteral("a long section name"), outline()->outlineColumn());
    outline()->hoistItem(row(0));
    QApplication::processEvents();
    // The name has 19 characters, so location 5 with length 14 reaches exactly to its end. None of
    // that range would fit the new text.
    controller->sectionTitleTextView()->setSelectedRange(platform::Range(5, 14));
    outline()->setHoistedItems({row(1)});
    QApplication::processEvents();
    EXPECT_EQ(controller->sectionTitleTextView()->string(), QStringLiteral("two"));
    // "two" has three characters. The start is pulled back from 5 to 3 and nothing is left to
    // select, so the caret stands at the end.
    EXPECT_EQ(controller->sectionTitleTextView()->selectedRange(), platform::Range(3, 0));
}

// ---- Editor state

// Saves the outline through the native writer and opens what it wrote in a new window.
void reopen(WindowViewsTest &test, bool withFieldEditor);

TEST_F(WindowViewsTest, SavedWhileTypingInTheNotePaneReopensThere)
{
    showNotesInPane();
    select({0});
    controller->noteTextView()->setFocus();
    QApplication::processEvents();
    // A range in the middle of the note, neither at its start nor at its end, so a default
    // selection after reopening could not pass for a restored one.
    controller->noteTextView()->setSelectedRange(platform::Range(2, 3));
    controller->documentWillSave();
    EXPECT_EQ(controller->drawerSaves, 1);
    // While typing in the pane, the note column is saved as the selected column. That is how the
    // next window knows where to put the caret.
    EXPECT_EQ(state()->selectedColumnIDs(), QStringList{outline()->noteColumn()->identifier()});
    reopen(*this, false);
    EXPECT_FALSE(state()->notesDisplayedInline());
    EXPECT_EQ(controller->restoredTextView(), controller->noteTextView());
    // row(0) now belongs to the reopened document, so the row must have been found again through
    // its saved identifier.
    EXPECT_EQ(controller->noteItem(), row(0));
    EXPECT_EQ(controller->noteTextView()->selectedRange(), platform::Range(2, 3));
    EXPECT_TRUE(controller->isFirstResponder(controller->noteTextView()));
    EXPECT_EQ(controller->drawerRestores, 1);
    // Restoring selects, scrolls and moves the focus. None of that may count as a new change in a
    // window that has just been opened.
    EXPECT_FALSE(controller->flags().hasUnsavedMetadata);
}

TEST_F(WindowViewsTest, SavedWhileTypingInACellReopensInTheSameCell)
{
    close();
    open(platform::make<windowcommands::Document>(), true, true);
    select({1});
    controller->editItemColumn(row(1), outline()->outlineColumn());
    ASSERT_EQ(fieldEditor->string(), QStringLiteral("two"));
    // Marks "wo" in "two", which must come back as the same two characters in the new editor.
    fieldEditor->setSelectedRange(platform::Range(1, 2));
    controller->documentWillSave();
    // An ordinary save commits the half-typed cell first, so that the written outline contains the
    // current text.
    EXPECT_EQ(controller->pushedEdits, 1);
    reopen(*this, true);
    ASSERT_FALSE(controller->edits.empty());
    EXPECT_EQ(controller->edits.back().item, row(1));
    // The table column is new after reopening, so the comparison uses the model column that serves
    // as its identifier.
    EXPECT_EQ(controller->edits.back().column->identifier(), outline()->outlineColumn());
    EXPECT_EQ(controller->restoredTextView(), fieldEditor);
    EXPECT_EQ(fieldEditor->selectedRange(), platform::Range(1, 2));
}

// Stores ranges that cannot be right for the text, and opens a window on each. All of them must
// end with the whole text selected.
TEST_F(WindowViewsTest, RemembersRangesThatNoLongerFitSelectEverything)
{
    // The text "two" has length 3. The first range ends at 102, the second starts behind the end,
    // and the third has a sum beyond the largest index, so a plain test of location plus length
    // could be misled.
    const platform::Range cases[] = {
        platform::Range(2, 100),
        platform::Range(4, 0),
        platform::Range(platform::Range::NotFound - 1, 5), // would wrap past the end
        platform::Range(1, platform::Range::NotFound),
        platform::Range::notFound(),
    };
    for (platform::Range range : cases) {
        SCOPED_TRACE(range.location);
        close();
        auto doc = platform::make<windowcommands::Document>();
        {
            // The block ends before open(), so undo registration works again once the window uses
            // the document.
            platform::UndoManager::DisabledRegistration off(doc->undoManager());
            CVOutline *o = doc->outline();
            CVItem *item = addRow(o, o->rootItem(), QStringLiteral("two"));
            // One row and one column together name a single cell, which makes the window reopen it
            // for editing instead of just selecting it.
            o->editorState()->setSelectedItemIDs({item->identifier()});
            o->editorState()->setSelectedColumnIDs({o->outlineColumn()->identifier()});
            o->editorState()->setSelectedCharacterRange(range);
        }
        open(doc, false, true);
        EXPECT_EQ(controller->restoredTextView(), fieldEditor);
        // Location 0 with length 3 covers all of "two", whichever of the faulty ranges was stored.
        EXPECT_EQ(fieldEditor->selectedRange(), platform::Range(0, 3));
    }
}

TEST_F(WindowViewsTest, TwoRowsOrTwoColumnsAreRestoredAsSelections)
{
    // Adds a third table column, as the test needs two columns that are not next to each other.
    auto column = platform::make<CVColumn>(0, outline(), QStringLiteral("Extra"));
    outline()->addColumn(column.get());
    select({0, 2});
    controller->documentWillSave();
    reopen(*this, false);
    EXPECT_EQ(view()->sortedSelectedItems(), (CVOutlineView::ItemList{row(0), row(2)}));
    // Two rows do not identify one cell, so no editor may be opened.
    EXPECT_TRUE(controller->edits.empty());

    view()->deselectAll();
    view()->selectColumns({view()->tableColumns()[0].get(), view()->tableColumns()[2].get()});
    controller->documentWillSave();
    EXPECT_EQ(state()->selectedColumnIDs().size(), 2);
    reopen(*this, false);
    EXPECT_EQ(view()->selectedColumnCount(), 2);
    // The saved state held columns only. A row selection here would mean that the earlier one had
    // survived the save.
    EXPECT_EQ(view()->selectedRowCount(), 0);
    EXPECT_TRUE(controller->edits.empty());

    // Unknown identifiers are skipped.
    close();
    auto doc = platform::make<windowcommands::Document>();
    {
        platform::UndoManager::DisabledRegistration off(doc->undoManager());
        CVOutline *o = doc->outline();
        CVItem *item = addRow(o, o->rootItem(), QStringLiteral("kept"));
        // The unknown identifier comes first, so stopping at it would also lose the valid row
        // behind it.
        o->editorState()->setSelectedItemIDs({QStringLiteral("gone"), item->identifier()});
        o->editorState()->setSelectedColumnIDs({QStringLiteral("gone")});
        o->editorState()->setRulerMeasurementUnits(QStringLiteral("Furlongs"));
        o->editorState()->setRulerVisible(true);
        // An infinite width and a negative height cannot be used as they are. The checks at the
        // end expect a window that fits the screen and is not below its minimum.
        o->editorState()->setPreferredContentSize(QSizeF(std::numeric_limits<double>::infinity(), -5));
    }
    open(doc, false);
    EXPECT_EQ(view()->sortedSelectedItems(), CVOutlineView::ItemList{row(0)});
    ASSERT_NE(controller->measureView(), nullptr);
    // The stored unit name is not known, so the ruler falls back to points instead of having no
    // unit.
    EXPECT_EQ(controller->measureView()->measurementUnit(), CVMeasureUnit::points());
    EXPECT_EQ(controller->stackView()->stackedSubviews().first(), controller->measureView());
    // The size was bounded: at least the window's minimum, at most the screen.
    EXPECT_GE(controller->window()->height(), controller->window()->minimumHeight());
    EXPECT_LE(controller->window()->width(), controller->window()->screen()->availableGeometry().width());
}

TEST_F(WindowViewsTest, ViewChangesMarkTheTitleWithoutTheEditedMark)
{
    // Sets a file name so that the window title has a known document name behind the marks.
    document->setFileName(QStringLiteral("/tmp/Plans.cv3"));
    controller->clearMetadataChanges();
    EXPECT_FALSE(controller->window()->windowTitle().startsWith(QChar(0x25C7)));
    // Scrolling the outline is view state.
    controller->scrollViewWillScrollToPoint(controller->outlineScrollView(), QPointF(0, 40));
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    EXPECT_TRUE(controller->window()->windowTitle().startsWith(QString(QChar(0x25C7)) + QStringLiteral(" Plans")));
    // The position is view state, so it marks the title without making the document count as
    // edited.
    EXPECT_FALSE(document->isDocumentEdited());
    // Saving clears it, also when scrolled back exactly.
    platform::NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("CVDocumentWillSaveNotification"),
                                                                       static_cast<const void *>(static_cast<platform::Document *>(document.get())));
    // The save notification alone must clear the mark. Its sender is cast to the document base
    // class, as observers are matched by address.
    EXPECT_FALSE(controller->flags().hasUnsavedMetadata);
    EXPECT_FALSE(controller->window()->windowTitle().contains(QChar(0x25C7)));
    // Scrolling to the position already stored is no change, so the mark must stay off.
    controller->scrollViewWillScrollToPoint(controller->outlineScrollView(), state()->scrollPosition());
    EXPECT_FALSE(controller->flags().hasUnsavedMetadata);
    controller->scrollViewWillScrollToPoint(controller->outlineScrollView(), QPointF(0, 80));
    controller->scrollViewWillScrollToPoint(controller->outlineScrollView(), state()->scrollPosition());
    // Scrolling away and back sets the mark and leaves it set. Returning to the stored position
    // does not count as a save.
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    // Selecting and resizing are view state too.
    controller->clearMetadataChanges();
    select({1});
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    controller->clearMetadataChanges();
    // Only the width changes. The event loop has to run before the controller hears about the new
    // size.
    controller->window()->resize(controller->window()->size() + QSize(20, 0));
    QApplication::processEvents();
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
}

TEST_F(WindowViewsTest, AnAutosaveNeverCommitsAHalfTypedCell)
{
    // Saves twice under otherwise equal conditions. Only the second, ordinary save may take over
    // the text being typed, so the counter goes from 0 to 1.
    controller->autosaving = true;
    controller->documentWillSave();
    EXPECT_EQ(controller->pushedEdits, 0);
    controller->autosaving = false;
    controller->documentWillSave();
    EXPECT_EQ(controller->pushedEdits, 1);
}

// ---- Inspection and selection

TEST_F(WindowViewsTest, InspectorsSeeTheSelectionOrTheEditedCell)
{
    // Two rows, so the styles get the plural name and both items are offered in selection order.
    select({0, 1});
    VAInspectedObjects objects;
    controller->addInspectedObjects(objects);
    const QList<VSStyle *> styles = objects.objectsOfClass<VSStyle>();
    ASSERT_EQ(styles.size(), 2);
    for (VSStyle *style : styles)
        EXPECT_EQ(style->selectionRelativeName(), QStringLiteral("Selected rows"));
    EXPECT_EQ(objects.objectsOfClass<CVItem>(), (QList<CVItem *>{row(0), row(1)}));
    EXPECT_EQ(objects.objectsOfClass<CVOutline>(), QList<CVOutline *>{outline()});
    // The window controller and the outline are offered along with the selection, so inspectors
    // for the document as a whole always find their object.
    EXPECT_EQ(objects.objectsOfClass<CVWindowController>(), QList<CVWindowController *>{controller.get()});

    auto column = platform::make<CVColumn>(0, outline(), QStringLiteral("Extra"));
    outline()->addColumn(column.get());
    view()->deselectAll();
    view()->selectColumns({view()->tableColumns()[0].get(), view()->tableColumns()[2].get()});
    VAInspectedObjects columns;
    controller->addInspectedObjects(columns);
    for (VSStyle *style : columns.objectsOfClass<VSStyle>())
        EXPECT_EQ(style->selectionRelativeName(), QStringLiteral("Selected columns"));
    // The third column was added above, and columns 0 and 2 were selected, so exactly two model
    // columns are expected.
    EXPECT_EQ(columns.objectsOfClass<CVColumn>().size(), 2);

    // The edited cell wins over the selection.
    view()->setEditingRowColumnForTesting(view()->rowForItem(row(2)), view()->tableColumns()[0].get());
    VAInspectedObjects edited;
    controller->addInspectedObjects(edited);
    // Two columns are still selected at this point, but only the row and column of the edited cell
    // may be offered.
    EXPECT_EQ(edited.objectsOfClass<CVItem>(), QList<CVItem *>{row(2)});
    ASSERT_EQ(edited.objectsOfClass<CVColumn>().size(), 1);
    // Ends the simulated edit, so the next part cannot be mistaken for an edited cell.
    view()->setEditingRowColumnForTesting(nullptr, nullptr);

    // While the outline is replaced nothing is offered.
    controller->documentOutlineWillChange();
    VAInspectedObjects none;
    controller->addInspectedObjects(none);
    EXPECT_TRUE(none.isEmpty());
    // Pairs with the announcement above and lets the controller leave its in-between state before
    // the window is taken down.
    controller->documentOutlineDidChange();
}

TEST_F(WindowViewsTest, SelectionChangesReachThePaletteAndTheHoistPermission)
{
    int notices = 0;
    // The handler counts into a local variable by reference, so it has to be removed before the
    // test ends.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, VAInspectorSelectionDidChangeNotification, nullptr, [&](const platform::Notification &) { ++notices; });
    select({0});
    EXPECT_TRUE(controller->flags().canHoist);
    // More than zero is enough. How many notices one selection causes is not part of what is
    // checked.
    EXPECT_GT(notices, 0);
    EXPECT_TRUE(controller->paletteSelections.empty()); // a row's own style stays out of the palette
    select({0, 1});
    // Hoisting from the selection is allowed for exactly one row: two rows here, and none further
    // down, both switch the flag off.
    EXPECT_FALSE(controller->flags().canHoist);
    view()->deselectAll();
    QApplication::processEvents();
    EXPECT_FALSE(controller->flags().canHoist);

    view()->selectColumnExtendSelection(view()->tableColumns()[0].get(), false);
    ASSERT_EQ(controller->paletteSelections.size(), 1u);
    ASSERT_EQ(controller->paletteSelections.back().size(), 1u);
    // The style is identified by its owner, which must be the model column behind the table
    // column.
    EXPECT_EQ(controller->paletteSelections.back().front()->owner(),
              dynamic_cast<CVColumn *>(view()->tableColumns()[0]->identifier()));

    // A level style of the root row goes to the palette.
    view()->selectStyleForItemDepthExtendSelection(outline()->rootItem(), 1, false);
    ASSERT_EQ(controller->paletteSelections.size(), 2u);
    EXPECT_EQ(controller->paletteSelections.back().front()->owner(), outline()->rootItem());

    // A failing palette still leaves the flag cleared.
    controller->paletteThrows = true;
    // Calls the notification handler directly, so the exception arrives here and not in Qt's event
    // handling.
    EXPECT_THROW(controller->outlineViewSelectionDidChange(), std::runtime_error);
    // If the flag stayed set after the exception, the controller would go on believing that it is
    // changing the palette selection itself.
    EXPECT_FALSE(controller->flags().changingStylePaletteSelection);
    controller->paletteThrows = false;
    platform::NotificationCenter::defaultCenter().removeObserver(token);

    const auto info = controller->_computeSelectionInfo(
        {outline()->outlineColumn()->style(), row(0)->style(), outline()->baseStyle(), nullptr});
    // Four entries go in: a column style, a row style, the base style and null. Each style is
    // counted under its own kind and null under none, so three kinds remain.
    EXPECT_EQ(info.columnStyleCount, 1u);
    EXPECT_EQ(info.rowStyleCount, 1u);
    EXPECT_EQ(info.baseStyleCount, 1u);
    EXPECT_EQ(info.namedStyleCount, 0u);
    EXPECT_EQ(info.kindCount, 3u);
}

// ---- The ruler over the notes

// Clicks the ruler's band where a left tab would stand at `location` in its target.
void clickRulerBandAt(CVMeasureView *ruler, double location)
{
    const CVMeasureMarkerType *tab = CVMeasureMarkerType::leftTabMarkerType();
    // Called for its effect, not for its result: the conversion below depends on geometry that is
    // worked out here.
    ruler->markerRects(); // the band's geometry, with the target's span, is in place
    // The conversion gives the corner of the marker image. Adding the image's origin moves the
    // point to where the tab itself stands, and the middle of the band keeps the click inside it
    // vertically.
    const QPointF at(ruler->convertMarkerLocationToMarkerImageLocation(location, tab) + tab->imageOrigin().x(),
                     ruler->bandRect().center().y());
    // The ruler calculates in points, while mouse events carry pixels.
    const QPointF pos = at * ruler->pointScale();
    // A click needs both events. The held buttons differ: the left button is down during the press
    // and no longer down in the release.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, pos, ruler->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(ruler, &event);
    }
}

// Returns the position of the first left tab less than 3 points from the wanted place, or nothing.
// The margin allows for the rounding of a click to whole pixels or ruler steps: with 72 wanted, 74
// counts and 75 does not.
std::optional<double> leftTabNear(const QVariant &paragraphStyle, double location)
{
    // Text without a paragraph style gives a value that cannot be converted. That counts as having
    // no tab.
    if (!paragraphStyle.canConvert<platform::ParagraphStyle>())
        return std::nullopt;
    const platform::ParagraphStyle style = paragraphStyle.value<platform::ParagraphStyle>();
    for (const platform::TextTab &tab : style.tabStops())
        if (tab.tabStopType() == platform::LeftTabStopType && std::abs(tab.location() - location) < 3)
            return tab.location();
    return std::nullopt;
}

TEST_F(WindowViewsTest, TheNotesPaneDrivesTheRulerAndATabAddedThereIsOneUndoStep)
{
    showNotesInPane();
    controller->toggleRulerView(nullptr);
    CVMeasureView *ruler = controller->measureView();
    ASSERT_NE(ruler, nullptr);
    select({0});
    CVTextView *note = controller->noteTextView();
    note->setFocus();
    QApplication::processEvents();
    // Asks for the ruler's target at once instead of waiting for the next update.
    ruler->updateTarget();
    ASSERT_EQ(ruler->targetObject(), note) << "typing in the note, the ruler is the note's";
    EXPECT_TRUE(ruler->alignmentButton(0)->isEnabled());
    // The span is the note's text inside its padding, in the note's points.
    const _CVMeasureRange span = ruler->target()->measureViewRange(ruler);
    EXPECT_GT(span.start, 0);
    // The padding is the same on both sides, so left padding, span and right padding add up to the
    // view's width in points. One point of difference is allowed for rounding.
    EXPECT_NEAR(span.start + span.width + span.start, note->width() / note->pointScale(), 1);

    // Selects only "first", so the check on the last character can show that the tab applies to
    // the paragraph and not just to the selection.
    note->setSelectedRange(platform::Range(0, 5));
    // Closes undo groups still open from earlier steps. The click would otherwise join one of
    // them, and counting steps would prove nothing.
    platform::UndoManager::endTopLevelGroupings();
    const int steps = document->undoManager()->undoCount();
    clickRulerBandAt(ruler, 72);
    platform::UndoManager::endTopLevelGroupings();
    platform::TextStorage *text = note->textStorage();
    ASSERT_EQ(text, row(0)->valueForColumn(outline()->noteColumn()).textStorage());
    // Keeps the position really stored, since a click may not land on exactly 72. The ruler's
    // marker is compared with this value.
    const auto added = leftTabNear(text->attributeAtIndex(platform::ParagraphStyleAttributeName, 0), 72);
    ASSERT_TRUE(added.has_value()) << "the tab is in the note's paragraph style";
    EXPECT_TRUE(leftTabNear(text->attributeAtIndex(platform::ParagraphStyleAttributeName, text->length() - 1), 72))
        << "the whole paragraph takes it";
    EXPECT_TRUE(ruler->markers().contains(CVMeasureMarker(CVMeasureMarkerType::leftTabMarkerType(), float(*added))))
        << "the ruler shows what the text now says";
    EXPECT_EQ(document->undoManager()->undoCount(), steps + 1) << "one undo step";
    document->undoManager()->undo();
    EXPECT_FALSE(leftTabNear(text->attributeAtIndex(platform::ParagraphStyleAttributeName, 0), 72));
    // The undo takes back the tab alone and leaves the text untouched.
    EXPECT_EQ(note->string(), QStringLiteral("first note"));

    // With the caret alone, what is typed next takes the change.
    note->setSelectedRange(platform::Range(note->string().size(), 0));
    // The ruler has shown the state of the earlier selection, so its data is dropped before it is
    // clicked again.
    ruler->invalidateData();
    clickRulerBandAt(ruler, 144);
    // A bare caret has no characters to change, so the tab is looked for in the typing attributes.
    // It uses 144, so the tab at 72 that was undone cannot be confused with it.
    EXPECT_TRUE(leftTabNear(note->typingAttributes().value(platform::ParagraphStyleAttributeName), 144));

    // Back in the outline, the ruler is the outline's again.
    view()->setFocus();
    QApplication::processEvents();
    ruler->updateTarget();
    // The ruler follows the focus in both directions and must not stay with the note after it has
    // lost the focus.
    EXPECT_EQ(ruler->targetObject(), view());
}

// Writes the outline, closes the old window and opens the written form in the same fixture. What a
// test finds afterwards can only come from the saved data. The test must call documentWillSave()
// first, as nothing here gathers the window's state.
void reopen(WindowViewsTest &test, bool withFieldEditor)
{
    platform::Ref<platform::FileWrapper> wrapper;
    {
        // The inner block ends the exporter's life before the old document is closed, while the
        // finished wrapper lives on outside it.
        CVXMLExporter exporter(test.outline(), platform::Document::SaveOperationPlain);
        wrapper = exporter.writeToFileWrapper();
    }
    // A failed ASSERT leaves only this helper. The fixture then still holds the old window,
    // because close() comes after the checks.
    ASSERT_NE(wrapper.get(), nullptr);
    auto doc = platform::make<windowcommands::Document>(wrapper.get());
    ASSERT_TRUE(doc->loaded);
    test.close();
    // The outline is not filled again, since its rows come from the loaded document.
    test.open(doc, false, withFieldEditor);
}

} // namespace

namespace {

TEST_F(WindowViewsTest, TheTitleSeparatorIsDrawnInTheGridColour)
{
    // With the default title mode, a hoisted row brings in the title and with it the separator
    // that is to be drawn.
    outline()->hoistItem(row(0));
    QApplication::processEvents();
    CVStackViewSeparator *separator = controller->sectionTitleSeparatorView();
    ASSERT_NE(separator, nullptr);
    // Renders the separator and reads the middle pixel of its top row, so the test sees the colour
    // really painted and not just a stored value. An empty image gives an invalid colour, which
    // equals none of the expected ones.
    auto drawn = [&] {
        const QImage image = separator->grab().toImage();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, 0);
    };
    outline()->setHorizontalGridColor(QColor(Qt::red));
    QApplication::processEvents();
    EXPECT_EQ(drawn(), QColor(Qt::red));
    // A view configured afresh takes it too.
    separator->setColor(Qt::blue);
    // The separator was set to blue by hand just before. Configuring the outline view must bring
    // back the document's red in the separator as well.
    controller->configureViewWithDocumentProperties(view());
    EXPECT_EQ(drawn(), QColor(Qt::red));
    // An empty value means that the outline has no grid colour of its own, so the separator falls
    // back to the system's.
    outline()->setHorizontalGridColor(QVariant());
    QApplication::processEvents();
    EXPECT_EQ(drawn(), CVStackViewSeparator::systemGridColor());
    outline()->unhoistAll();
}

} // namespace
