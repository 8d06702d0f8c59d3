// In-place editing in a real document window: the outline view's two field
// editors over the window controller's columns and cells, committing into
// the model with undo.
#include "Attachments/CVAttachmentFieldEditor.h"
#include "Editing/CVKeyboardPreferences.h"
#include "Extensions/LayoutManagerExtensions.h"
#include "Interface/CVWindowController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/Attachments/CVURLTextAttachment.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTest>

#include "WindowCommandsSupport.h"

#include <gtest/gtest.h>

namespace {

// Counts what the view stores.
class CountingController : public CVWindowController {
public:
    // Counts before forwarding, so a store is counted even when the base class leaves the model as
    // it was. Tests can thus tell "stored an equal value" from "stored nothing".
    void outlineViewSetObjectValueForColumnByItem(CVOutlineView *view, const CVObjectValue &value, Item *column,
                                                  Item *item) override
    {
        ++stores;
        CVWindowController::outlineViewSetObjectValueForColumnByItem(view, value, column, item);
    }
    int stores = 0;
};

// Each test gets a fresh document with an outline column, a number column and a date column, and
// three top-level rows, "one", "two" and "three". Tests act through the view and check the model.
// The helpers look rows, columns and the editor up again on each call, since an edit can replace
// them.
class OutlineEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures this fixture, so TearDown must put the previous one back before the
        // fixture is destroyed.
        previousBeep = platform::setBeepHandler([this] { ++beeps; });
        document = platform::make<windowcommands::Document>();
        controller = platform::make<CountingController>();
        document->m_delegate = controller.get();
        CVOutline *o = outline();
        // Lasts to the end of SetUp, so neither the sample data nor the first layout leaves a step
        // on the undo stack.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        number = platform::make<CVColumn>(5, o, QString());
        date = platform::make<CVColumn>(2, o, QString());
        o->addColumn(number.get());
        o->addColumn(date.get());
        // Each row gets a text storage of its own. Live edits write straight into that storage, so
        // a shared one would change several rows at once.
        for (const char *name : {"one", "two", "three"}) {
            platform::Ref<CVItem> row = o->newItem();
            o->rootItem()->addChildItem(row.get());
            row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString::fromLatin1(name)).get()),
                                   o->outlineColumn());
        }
        // Goes through the column's own parser, as typed text would. Only the first row gets a
        // number. The other number cells and the whole date column start empty, which several
        // tests below rely on.
        row(0)->setValueForColumn(number->columnValueFromStringInItem(QStringLiteral("42"), row(0)), number.get());
        // The controller joins after the model is filled. The fixed window size and the explicit
        // layout then give the cells their places without waiting for a paint.
        document->addWindowController(controller.get());
        controller->window()->resize(700, 400);
        view()->layoutCells();
    }
    // The beep handler goes last, so a beep made while the window closes still reaches a live
    // counter.
    void TearDown() override
    {
        document->removeWindowController(controller.get());
        // A controller whose window was never loaded has nothing to close.
        if (controller->isWindowLoaded())
            controller->close();
        platform::setBeepHandler(previousBeep);
    }
    CVOutline *outline() const { return document->outline(); }
    CVOutlineView *view() const { return controller->outlineView(); }
    platform::UndoManager *undo() const { return document->undoManager(); }
    // The index counts top-level rows as they are now and isn't checked. After a delete or a merge
    // the same index can name another item, or none: with two rows left, row(2) is out of range.
    CVItem *row(int index) const { return outline()->rootItem()->children()[size_t(index)].get(); }
    // Gives the view's present row for the item, so comparisons stay valid when a rebuild has put
    // a new row object in place of the old one.
    CVOutlineRow *viewRow(int index) const { return view()->rowForItem(row(index)); }
    CVTableColumn *tableColumn(CVColumn *column) const { return view()->tableColumnWithIdentifier(column); }
    // Reads the model, not the editor. The two can differ during a regular edit, and also in
    // format: a stored 42 reads "42" here while its editor shows "42.00".
    QString text(int index, CVColumn *column) const { return row(index)->valueForColumn(column).stringValue(); }
    // For cells that use a field editor. The assertion inside leaves only this helper when it
    // fails, and the calling test goes on. Tests that expect no editor call the view directly
    // instead.
    void edit(int index, CVColumn *column)
    {
        view()->editRowColumnWithEvent(viewRow(index), tableColumn(column), nullptr);
        ASSERT_NE(view()->fieldEditor(), nullptr);
    }
    // Types into the field editor as keys do.
    void type(const QString &keys) { QTest::keyClicks(view()->fieldEditor(), keys); }
    // The editor is fetched for each press because the previous key may have moved the edit to
    // another cell. An editor must be open.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(view()->fieldEditor(), Qt::Key(key), modifiers);
    }
    // Keys sent by a test can leave undo groups open. This closes them from the innermost out, so
    // that a following undo() takes back a finished step and later changes start a group of their
    // own.
    void closeUndoGroups()
    {
        while (undo()->groupingLevel() > 0)
            undo()->endUndoGrouping();
    }

    platform::Ref<windowcommands::Document> document;
    platform::Ref<CountingController> controller;
    platform::Ref<CVColumn> number, date;
    // Raised by the handler set in SetUp. A test that compares it per case sets it back to zero
    // first.
    int beeps = 0;
    std::function<void()> previousBeep;
};

// Each case puts a known value in the cell, replaces the whole text in the editor, ends the edit
// and then compares the number of stores, the number of beeps and the value left in the model.
TEST_F(OutlineEditingTest, RegularEditsPushOnceAndNeverStoreARefusedValue)
{
    struct Case {
        const char *name;
        CVColumn *column;
        const char *initial;
        const char *typed; // replaces the whole text
        // Null stands for the text the cell had before the edit.
        const char *after;
        int stores;
        int beeps;
    };
    // The second and third cases both end at 42 but differ in stores. The editor opens with
    // "42.00", so typing just that is no change and stores nothing. "4x2" is a changed text that
    // parses to 42, so it is stored once, although the value is equal.
    const Case cases[] = {
        {"a new number", number.get(), "42", "17", "17", 1, 0},
        {"typed and deleted back", number.get(), "42", "42.00", "42", 0, 0},
        {"forgiving numbers read 4x2 as 42", number.get(), "42", "4x2", "42", 1, 0},
        {"refused text keeps the old value", date.get(), "1/15/27", "not a date", nullptr, 0, 1},
        {"empty text clears", number.get(), "42", "", "", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block ends the guard before the edit starts, so the edit itself runs with
            // undo registration on.
            platform::UndoManager::DisabledRegistration off(undo());
            row(0)->setValueForColumn(c.column->columnValueFromStringInItem(QString::fromLatin1(c.initial), row(0)),
                                      c.column);
        }
        // Read back from the model because the column may format a value otherwise than it was
        // typed in.
        const QString before = text(0, c.column);
        controller->stores = 0;
        beeps = 0;
        edit(0, c.column);
        // Number and date cells use the regular editor, which holds a text of its own until the
        // edit is pushed. That is what makes counting stores meaningful.
        EXPECT_FALSE(view()->isEditingDynamically());
        platform::TextView *editor = view()->fieldEditor();
        editor->setSelectedRange(platform::Range(0, editor->string().size()));
        // Typing an empty string sends no key and would leave the selected text in place, so the
        // empty case deletes the selection instead.
        if (QString::fromLatin1(c.typed).isEmpty())
            key(Qt::Key_Backspace);
        else
            type(QString::fromLatin1(c.typed));
        // Another row is clicked: the edit ends.
        view()->selectRow(viewRow(1));
        // The counts are compared after both the selection change and this call, so a value pushed
        // once by each would show up as two stores.
        view()->endEditing();
        EXPECT_FALSE(view()->isEditing());
        EXPECT_EQ(view()->fieldEditor(), nullptr);
        EXPECT_EQ(controller->stores, c.stores);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(text(0, c.column), c.after ? QString::fromLatin1(c.after) : before);
        if (c.beeps)
            EXPECT_FALSE(view()->lastRefusalReason().isEmpty());
    }
}

// The text goes from "42.00" to "42.009" and back, so ending the edit has no new value to store.
// Whatever is left on the stack afterwards could only come from the editor's own typing.
TEST_F(OutlineEditingTest, NothingOfTheRegularEditorStaysOnTheUndoStack)
{
    undo()->removeAllActions();
    edit(0, number.get());
    view()->fieldEditor()->setSelectedRange(platform::Range(view()->fieldEditor()->string().size(), 0));
    type(QStringLiteral("9"));
    key(Qt::Key_Backspace);
    closeUndoGroups(); // each key is an event of its own
    // Shows that the keys did register undo steps. Without this, the check after endEditing would
    // pass even if there had been nothing to remove.
    EXPECT_TRUE(undo()->canUndo());
    view()->endEditing();
    EXPECT_FALSE(undo()->canUndo());
}

// The counterpart of the regular editor: the five keys of " more" change the row's text at once,
// and a single undo must take all five back.
TEST_F(OutlineEditingTest, LiveTypingChangesTheModelAndUndoesAsOneStep)
{
    undo()->removeAllActions();
    edit(1, outline()->outlineColumn());
    EXPECT_TRUE(view()->isEditingDynamically());
    platform::TextView *editor = view()->fieldEditor();
    // Position 3 is the end of "two", so the typed text is appended.
    editor->setSelectedRange(platform::Range(3, 0));
    type(QStringLiteral(" more"));
    // Every key went straight into the model's own text.
    EXPECT_EQ(text(1, outline()->outlineColumn()), QStringLiteral("two more"));
    view()->endEditing();
    closeUndoGroups();
    ASSERT_TRUE(undo()->canUndo());
    undo()->undo();
    EXPECT_EQ(text(1, outline()->outlineColumn()), QStringLiteral("two"));
}

// Giving the first row a child turns its number cell into a summary cell. With the hidden summary
// class there is no value to show there, so the view must decline to open an editor.
TEST_F(OutlineEditingTest, ANonLeafRowInAColumnWithoutSummariesIsNotEdited)
{
    {
        platform::UndoManager::DisabledRegistration off(undo());
        number->setSummaryClass(CVHiddenSummary::shared());
        platform::Ref<CVItem> child = outline()->newItem();
        row(0)->addChildItem(child.get());
        row(0)->setIsExpanded(true);
    }
    // The child and the summary class reach the view as queued notifications. They have to be
    // delivered before the layout, or the view would still treat the row as a leaf.
    outline()->flushQueuedNotifications();
    view()->layoutCells();
    ASSERT_FALSE(tableColumn(number.get())->shouldShowSummaryValues());
    // Called directly because edit() asserts that a field editor appeared, which here must not
    // happen.
    view()->editRowColumnWithEvent(viewRow(0), tableColumn(number.get()), nullptr);
    EXPECT_FALSE(view()->isEditing());
    EXPECT_EQ(view()->fieldEditor(), nullptr);
}

// Saving needs the typed date in the model, but the user has to be able to go on typing. So the
// value is stored while the editor, and the column being edited, stay as they are.
TEST_F(OutlineEditingTest, PushingPartialEditsForSavingKeepsTheEditorOpen)
{
    edit(2, date.get());
    type(QStringLiteral("1/15/27"));
    view()->pushPartialEditsForSaving();
    EXPECT_TRUE(row(2)->valueForColumn(date.get()).isDate()) << view()->lastRefusalReason().toStdString();
    EXPECT_TRUE(view()->isEditing());
    EXPECT_NE(view()->fieldEditor(), nullptr);
    EXPECT_EQ(view()->editingColumn(), tableColumn(date.get()));
}

TEST_F(OutlineEditingTest, RowsRebuiltDuringAnEditKeepTheEdit)
{
    // Does by hand what a model change makes the view do: reload the item, reload the root's
    // children (the empty path), tidy the selection and lay out again. The path is worked out
    // first, while the item's old row is still in place.
    auto rebuild = [&](int index) {
        const auto path = controller->outlineViewPathToItem(view(), row(index));
        view()->updateItemAtPath(*path);
        view()->updateChildrenOfItemAtPath({});
        view()->_cleanSelection();
        view()->layoutCells();
    };
    // A number edit stays, with its caret.
    edit(0, number.get());
    view()->fieldEditor()->setSelectedRange(platform::Range(1, 0));
    rebuild(0);
    ASSERT_TRUE(view()->isEditing());
    // Compares items rather than row objects, since the rebuild may have made a new row for the
    // same item.
    EXPECT_EQ(view()->editingRow()->item(), row(0));
    ASSERT_NE(view()->fieldEditor(), nullptr);
    // The caret was put after the "4" of "42.00". An editor merely reopened on the cell might have
    // placed it elsewhere.
    EXPECT_EQ(view()->fieldEditor()->selectedRange(), platform::Range(1, 0));
    EXPECT_TRUE(view()->isRowSelected(view()->editingRow()));
    view()->endEditing();
    // A rich-text edit goes on in the same column.
    edit(1, outline()->outlineColumn());
    rebuild(1);
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow()->item(), row(1));
    EXPECT_EQ(view()->editingColumn(), tableColumn(outline()->outlineColumn()));
}

// The texts are short enough that each cell has one line. One press is therefore already at the
// cell's edge, and each Down or Up from there moves a whole row.
TEST_F(OutlineEditingTest, VerticalMovesLeaveTheCellOnlyAtItsEdges)
{
    edit(0, outline()->outlineColumn());
    // Up in the first row is not handled: the editor keeps its caret.
    view()->fieldEditor()->setSelectedRange(platform::Range(2, 0));
    key(Qt::Key_Up);
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    // Down leaves for the row below, in the same column.
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(1));
    EXPECT_EQ(view()->editingColumn(), tableColumn(outline()->outlineColumn()));
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(2));
    key(Qt::Key_Up);
    EXPECT_EQ(view()->editingRow(), viewRow(1));
}

TEST_F(OutlineEditingTest, DownEntersAnOpenInlineNoteFromTheOutlineColumnAndLeavesItForTheNextRow)
{
    {
        platform::UndoManager::DisabledRegistration off(undo());
        row(0)->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("a note")).get()),
                                  outline()->noteColumn());
        // The note has to be expanded in the model and inline notes have to be switched on in the
        // view. The assertion after the layout checks that both took effect on the view's row.
        row(0)->setNoteExpanded(true);
    }
    outline()->flushQueuedNotifications();
    view()->setShouldDrawNotesInline(true);
    view()->layoutCells();
    ASSERT_TRUE(viewRow(0)->noteExpanded());
    // From the outline column: into the note below.
    edit(0, outline()->outlineColumn());
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    EXPECT_TRUE(view()->isEditingNote());
    // From the note: on to the next row.
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(1));
    EXPECT_FALSE(view()->isEditingNote());
    // From another column only when notes span the view.
    edit(0, number.get());
    // While notes don't span the view, the open note isn't below the number cell, so Down skips it
    // and goes to the second row.
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(1));
    view()->endEditing();
    // Ending the edit first lets the new note geometry be laid out with no editor open. Now the
    // note lies under the number column too, and the same key enters it.
    view()->setInlineNotesSpanView(true);
    view()->layoutCells();
    edit(0, number.get());
    key(Qt::Key_Down);
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    EXPECT_TRUE(view()->isEditingNote());
    // Up from the note goes back to the row's own cell, keeping the x of the last vertical move.
    key(Qt::Key_Up);
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    EXPECT_FALSE(view()->isEditingNote());
}

// One preference decides what plain Return does in a row, and Alt gives the opposite. With the
// preference on, Return at the end of "one" adds a line break, and Alt-Return must not add a
// second.
TEST_F(OutlineEditingTest, ReturnInARowFollowsThePreferenceAndAltInvertsIt)
{
    CVKeyboardPreferences::setReturnInRowInsertsNewline(true);
    edit(0, outline()->outlineColumn());
    view()->fieldEditor()->setSelectedRange(platform::Range(3, 0));
    key(Qt::Key_Return);
    EXPECT_EQ(text(0, outline()->outlineColumn()), QStringLiteral("one\n"));
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    key(Qt::Key_Return, Qt::AltModifier);
    // Return no longer inserts: the text stays and the row's edit is over.
    EXPECT_EQ(text(0, outline()->outlineColumn()), QStringLiteral("one\n"));
    // Both outcomes count as right: no edit at all, or an edit that has moved on to another row.
    EXPECT_FALSE(view()->isEditing() && view()->editingRow() == viewRow(0));
    // The preference is set through a static call and outlives the fixture, so it is put back for
    // the tests that follow.
    CVKeyboardPreferences::setReturnInRowInsertsNewline(false);
}

// Return in a number or a date stores the value and adds a row: two steps,
// the new row undone first and the typed value next. Undo and Redo, sent as
// the Edit menu sends them, leave no cell editor open behind them.
TEST_F(OutlineEditingTest, ReturnStoresATypedValueAsAStepOfItsOwnAndUndoEndsTheEdit)
{
    // The menu actions below are sent without a target and have to find their receiver through the
    // active window, so the window must be shown and active first.
    controller->window()->show();
    controller->window()->activateWindow();
    QApplication::setActiveWindow(controller->window());
    QApplication::processEvents();
    struct Case {
        const char *name;
        CVColumn *column;
        const char *typed;
    };
    for (const Case &c : {Case{"number", number.get(), "17"}, Case{"date", date.get(), "3/4/27"}}) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case. It is 3 both times, because the undos at the end of a case
        // bring the outline back to its three rows.
        const size_t rows = outline()->rootItem()->children().size();
        undo()->removeAllActions();
        // The second row has neither a number nor a date, so undoing the typed value must leave an
        // empty cell.
        edit(1, c.column);
        type(QString::fromLatin1(c.typed));
        key(Qt::Key_Return);
        // Closes what Return left open, so that the row and the value can be undone as finished
        // steps.
        closeUndoGroups();
        ASSERT_EQ(outline()->rootItem()->children().size(), rows + 1) << "Return added a row";
        const QString stored = text(1, c.column);
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Add Item"));
        ASSERT_TRUE(view()->isEditing()) << "the new row is edited";

        // A null target sends the action along the responder chain, as a menu item does. Calling
        // the undo manager directly would bypass the view's handling, which is what ends the edit.
        auto menu = [&](const char *action) {
            platform::Application::shared()->sendActionToFrom(QString::fromLatin1(action), nullptr, nullptr);
            closeUndoGroups();
        };
        // Undoing the new row puts the caret back where Return was pressed.
        menu("undo:");
        EXPECT_EQ(outline()->rootItem()->children().size(), rows) << "the row went";
        EXPECT_EQ(text(1, c.column), stored) << "the value stays";
        EXPECT_EQ(undo()->undoActionName(), QStringLiteral("Typing"));
        // An editor left open over an undone value would take the next key into the old text.
        for (const char *action : {"undo:", "redo:"}) {
            menu(action);
            EXPECT_FALSE(view()->isEditing()) << action;
            EXPECT_EQ(view()->fieldEditor(), nullptr) << action;
            EXPECT_EQ(text(1, c.column), QString::fromLatin1(action) == QLatin1String("undo:") ? QString() : stored);
        }
        EXPECT_EQ(outline()->rootItem()->children().size(), rows);
        // Takes the redone value out again, so the next case starts from the same outline.
        undo()->undo();
        closeUndoGroups();
    }
}

TEST_F(OutlineEditingTest, AnEmptyRowMeasuresAndDrawsAlikeWhetherItHoldsAnEmptyTextOrNone)
{
    // A new row has no text yet; typing in it and undoing leaves an empty one.
    CVOutline *o = outline();
    // The first row is never given a value, while the second holds a text of length zero. They
    // follow each other directly, which the last check depends on.
    platform::Ref<CVItem> none = o->newItem();
    o->rootItem()->addChildItem(none.get());
    platform::Ref<CVItem> empty = o->newItem();
    o->rootItem()->addChildItem(empty.get());
    empty->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString()).get()), o->outlineColumn());
    o->flushQueuedNotifications();
    view()->layoutCells();
    CVOutlineRow *a = view()->rowForItem(none.get());
    CVOutlineRow *b = view()->rowForItem(empty.get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->heightForAllComponents(), b->heightForAllComponents());
    const QRectF fa = a->dataCellFrameInColumn(view()->outlineColumn());
    const QRectF fb = b->dataCellFrameInColumn(view()->outlineColumn());
    EXPECT_EQ(fa.height(), fb.height());
    // For adjacent rows the distance between the cell tops is the first row's full height. The
    // equation would fail if either cell were offset differently inside its row.
    EXPECT_EQ(fb.y() - fa.y(), a->heightForAllComponents());
}

// The columns lie in the order outline, number, date, so two Tabs from the outline column reach
// the date and one step back reaches the number.
TEST_F(OutlineEditingTest, TabMovesToTheNextCellAndThenTheNextRow)
{
    // Tab moves between cells when the keyboard preference says so; otherwise it indents.
    CVKeyboardPreferences::setTabShouldNavigateCells(true);
    edit(0, outline()->outlineColumn());
    key(Qt::Key_Tab);
    EXPECT_EQ(view()->editingColumn(), tableColumn(number.get()));
    key(Qt::Key_Tab);
    EXPECT_EQ(view()->editingColumn(), tableColumn(date.get()));
    // Qt delivers Shift-Tab as a key of its own, Key_Backtab, rather than as Key_Tab with a
    // modifier.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view()->editingColumn(), tableColumn(number.get()));
    CVKeyboardPreferences::setTabShouldNavigateCells(false);
}

TEST_F(OutlineEditingTest, DeleteInAnEmptyRowDeletesItAndEditsTheRowAbove)
{
    // With splitting on, Backspace at the start of a row would merge it into the row above, which
    // is a different path from deleting an empty row.
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
    {
        platform::UndoManager::DisabledRegistration off(undo());
        // The third row has no number or date, so clearing its outline text makes the whole row
        // empty, the condition for deleting it.
        row(2)->setValueForColumn(CVObjectValue(), outline()->outlineColumn());
    }
    outline()->flushQueuedNotifications();
    undo()->removeAllActions();
    edit(2, outline()->outlineColumn());
    key(Qt::Key_Backspace);
    EXPECT_EQ(outline()->rootItem()->children().size(), 2u);
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow()->item(), row(1));
    // The last editable cell of the row above, caret at the end.
    EXPECT_EQ(view()->editingColumn(), view()->lastEditableColumnInRow(viewRow(1)));
    // Finishes the deletion's step before endEditing, so that whatever ending the edit registers
    // doesn't join it. The second call then closes anything opened in between.
    closeUndoGroups();
    view()->endEditing();
    closeUndoGroups();
    undo()->undo();
    outline()->flushQueuedNotifications();
    EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
}

// Both the text and the row count must change together: "two" and "three" become "twothree" in the
// second row and the third row goes. One undo has to restore both texts, the row and the caret.
TEST_F(OutlineEditingTest, DeleteAtTheStartOfARowMergesItIntoTheOneAboveWhenSplitting)
{
    CVKeyboardPreferences::setSplitWhenCreatingItem(true);
    undo()->removeAllActions();
    edit(2, outline()->outlineColumn());
    view()->fieldEditor()->setSelectedRange(platform::Range(0, 0));
    key(Qt::Key_Backspace);
    EXPECT_EQ(outline()->rootItem()->children().size(), 2u);
    EXPECT_EQ(text(1, outline()->outlineColumn()), QStringLiteral("twothree"));
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow()->item(), row(1));
    EXPECT_EQ(view()->fieldEditor()->selectedRange(), platform::Range(3, 0)); // where the texts meet
    closeUndoGroups();
    view()->endEditing();
    undo()->undo();
    outline()->flushQueuedNotifications();
    EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
    EXPECT_EQ(text(1, outline()->outlineColumn()), QStringLiteral("two"));
    EXPECT_EQ(text(2, outline()->outlineColumn()), QStringLiteral("three"));
    // Undo put the caret back at the start of the second row.
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow()->item(), row(2));
    EXPECT_EQ(view()->fieldEditor()->selectedRange(), platform::Range(0, 0));
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
}

// The caret's range decides what Backspace does at position 0. With length 0 there is nothing to
// delete, and the edit moves to the cell before. With length 2 the selected "42" is deleted, and
// ".00" stays in the same cell.
TEST_F(OutlineEditingTest, DeleteAtACellsStartWithoutSplittingMovesToThePreviousCell)
{
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
    edit(0, number.get());
    view()->fieldEditor()->setSelectedRange(platform::Range(0, 0));
    key(Qt::Key_Backspace);
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow(), viewRow(0));
    EXPECT_EQ(view()->editingColumn(), tableColumn(outline()->outlineColumn()));
    EXPECT_EQ(view()->fieldEditor()->selectedRange(), platform::Range(3, 0)); // at the end of "one"
    // With text selected from the start, the text goes.
    edit(0, number.get());
    view()->fieldEditor()->setSelectedRange(platform::Range(0, 2));
    key(Qt::Key_Backspace);
    EXPECT_EQ(view()->editingColumn(), tableColumn(number.get()));
    EXPECT_EQ(view()->fieldEditor()->string(), QStringLiteral(".00"));
}

// The mirror of Backspace at a row's start: the row being edited takes in the next one. The caret
// stays at 3, now between "two" and "three".
TEST_F(OutlineEditingTest, ForwardDeleteAtTheEndMergesTheNextRowOrMovesOn)
{
    CVKeyboardPreferences::setSplitWhenCreatingItem(true);
    edit(1, outline()->outlineColumn());
    view()->fieldEditor()->setSelectedRange(platform::Range(3, 0));
    key(Qt::Key_Delete);
    EXPECT_EQ(outline()->rootItem()->children().size(), 2u);
    EXPECT_EQ(text(1, outline()->outlineColumn()), QStringLiteral("twothree"));
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow()->item(), row(1));
    EXPECT_EQ(view()->fieldEditor()->selectedRange(), platform::Range(3, 0));
    // The last row has nothing after it to merge: the caret goes to the next cell.
    view()->fieldEditor()->setSelectedRange(platform::Range(8, 0));
    key(Qt::Key_Delete);
    EXPECT_EQ(outline()->rootItem()->children().size(), 2u);
    EXPECT_EQ(view()->editingColumn(), tableColumn(number.get()));
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
}

// An empty outline cell alone isn't enough to delete a row. The 5 in the number column keeps this
// one, so Backspace only moves the edit backwards.
TEST_F(OutlineEditingTest, DeleteInAnEmptyCellOfARowWithOtherValuesOnlyMoves)
{
    CVKeyboardPreferences::setSplitWhenCreatingItem(false);
    {
        platform::UndoManager::DisabledRegistration off(undo());
        row(1)->setValueForColumn(CVObjectValue(), outline()->outlineColumn());
        row(1)->setValueForColumn(number->columnValueFromStringInItem(QStringLiteral("5"), row(1)), number.get());
    }
    outline()->flushQueuedNotifications();
    edit(1, outline()->outlineColumn());
    key(Qt::Key_Backspace);
    EXPECT_EQ(outline()->rootItem()->children().size(), 3u);
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->editingRow(), viewRow(0)); // the previous editable cell: the row above's last
    EXPECT_EQ(view()->editingColumn(), view()->lastEditableColumnInRow(viewRow(0)));
}

TEST_F(OutlineEditingTest, DeleteOnACheckboxEditedWithoutAFieldEditorUnchecksIt)
{
    // This column is added by the test alone. Its table column can be looked up only once the
    // queued notification has been delivered and the view has laid out.
    auto box = platform::make<CVColumn>(1, outline(), QString());
    {
        platform::UndoManager::DisabledRegistration off(undo());
        outline()->addColumn(box.get());
        row(0)->setValueForColumn(CVObjectValue::checkbox(2), box.get());
    }
    outline()->flushQueuedNotifications();
    view()->layoutCells();
    CVTableColumn *column = tableColumn(box.get());
    ASSERT_NE(column, nullptr);
    // The premise of the test: the cell can be the one being edited while the view has no field
    // editor.
    ASSERT_FALSE(column->usesFieldEditor());
    view()->editRowColumnWithEvent(viewRow(0), column, nullptr);
    ASSERT_TRUE(view()->isEditing());
    EXPECT_EQ(view()->fieldEditor(), nullptr);
    // There is no field editor to send a key to, so the delete command is called on the view
    // itself. It must bring the state from 2 to 0.
    view()->_deleteInNonLiveEditingCell(nullptr);
    EXPECT_EQ(row(0)->stateInColumn(box.get()), 0);
}

// A request only marks the font panel as due. The update runs on the next pass of the event loop,
// and only if the view still has the focus by then.
TEST_F(OutlineEditingTest, TwoFontPanelRequestsGiveOneUpdateOnTheNextPass)
{
    view()->selectRow(viewRow(0));
    controller->window()->show();
    QApplication::setActiveWindow(controller->window());
    QCoreApplication::processEvents();
    view()->setFocus();
    QCoreApplication::processEvents();
    // Read after the events above have run, so updates caused by the selection and focus changes
    // are already in the count.
    const int before = view()->fontPanelUpdateCount();
    // Without the focus, or without a style for the selection, no update would be made, and the
    // later checks would fail for a reason that has nothing to do with joining requests.
    ASSERT_EQ(controller->window()->focusWidget(), view()) << (controller->window()->focusWidget() ? controller->window()->focusWidget()->metaObject()->className() : "none");
    ASSERT_NE(view()->styleForSelection(view()->firstEffectiveSelection()), nullptr);
    view()->_needsFontPanelUpdate();
    view()->_needsFontPanelUpdate();
    EXPECT_EQ(view()->fontPanelUpdateCount(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(view()->fontPanelUpdateCount(), before + 1);
    // No longer first responder by then: nothing.
    view()->_needsFontPanelUpdate();
    // The focus leaves after the request but before the event loop runs, so the pending update
    // finds the view no longer in charge and is dropped.
    view()->clearFocus();
    controller->window()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(view()->fontPanelUpdateCount(), before + 1);
}

} // namespace

// The editor lays the text out as the cell does: a right-aligned number is
// edited at the right edge, a centred one in the middle, in the regular
// editor and in the live one, with text and when it starts empty.
TEST_F(OutlineEditingTest, TheFieldEditorTakesTheCellsAlignment)
{
    struct Case {
        const char *name;
        bool live;
        int row;
        CVTextAlignment alignment;
    };
    // The row picks the content. The first row has a number and a text, the second has no number,
    // and the third is given an empty text just below. The live cases use the outline column, the
    // others the number column.
    const Case cases[] = {
        {"number, right", false, 0, CVTextAlignment::Right},
        {"number, centre", false, 0, CVTextAlignment::Center},
        {"number, left", false, 0, CVTextAlignment::Left},
        {"empty number, right", false, 1, CVTextAlignment::Right},
        {"empty number, centre", false, 1, CVTextAlignment::Center},
        {"empty text, right", true, 2, CVTextAlignment::Right},
        {"empty text, centre", true, 2, CVTextAlignment::Center},
        {"text, right", true, 0, CVTextAlignment::Right},
    };
    CVColumn *topic = outline()->outlineColumn();
    row(2)->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString()).get()), topic);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CVColumn *column = c.live ? topic : number.get();
        column->setAlignment(c.alignment);
        // The alignment is set on the model column. The table column takes it over through the
        // controller, so this and the layout must come before the editor opens.
        controller->updateTableColumnFromModelColumnForView(tableColumn(column), column, view());
        view()->layoutCells();
        edit(c.row, column);
        EXPECT_EQ(view()->isEditingDynamically(), c.live);
        platform::TextView *editor = view()->fieldEditor();
        // An empty text has no glyphs to measure. One typed character also shows that text entered
        // into an empty cell takes the alignment.
        if (editor->string().isEmpty())
            type(QStringLiteral("7"));
        platform::LayoutManager *layout = editor->layoutManager();
        const QRectF used = layout->usedRectForTextContainer(editor->textContainer());
        const double width = editor->textContainer()->containerSize().width();
        // The limits below need some room. In a container 100 wide, right-aligned text must start
        // after 10 and end beyond 96, centred text must have its middle within 4 of 50, and
        // left-aligned text must start before 6.
        ASSERT_GT(width, 20);
        const QString where = QStringLiteral("%1..%2 of %3").arg(used.left()).arg(used.right()).arg(width);
        switch (c.alignment) {
        case CVTextAlignment::Right:
            EXPECT_GT(used.left(), 10) << where.toStdString();
            EXPECT_GT(used.right(), width - 4) << where.toStdString();
            break;
        case CVTextAlignment::Center:
            EXPECT_NEAR(used.center().x(), width * 0.5, 4) << where.toStdString();
            break;
        default:
            EXPECT_LT(used.left(), 6) << where.toStdString();
            break;
        }
        // Drops the typed "7" of a regular edit, so the empty number cell is still empty for the
        // next case.
        view()->abortEditing();
        // A live edit has already written the "7" into the model's text, so the third row gets a
        // new empty text for the next case.
        if (c.live && c.row == 2)
            row(2)->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QString()).get()), topic);
    }
}

// The live editor lets go of a cell without taking its spelling marks along.
TEST_F(OutlineEditingTest, TheCellKeepsItsSpellingMarksWhenTheLiveEditorLetsGo)
{
    controller->setContinuousSpellCheckingEnabled(true);
    // Both ways of leaving the cell are tried, since each has to detach the editor from the text's
    // layout.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "ended" : "aborted");
        row(0)->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(QStringLiteral("teh qiuck fox")).get()),
                                  outline()->outlineColumn());
        controller->outlineViewFlushQueuedNotifications(view()); // the row is rebuilt now, not when the edit ends
        view()->layoutCells();
        edit(0, outline()->outlineColumn());
        ASSERT_TRUE(view()->isEditingDynamically());
        platform::TextView *editor = view()->fieldEditor();
        // Keeps the layout manager alive after the editor has let go of it, so that its marks can
        // still be read.
        platform::Ref<platform::LayoutManager> layout(editor->layoutManager());
        editor->setContinuousSpellCheckingEnabled(false); // the marks are the test's, not a dictionary's
        // In "teh qiuck fox" these ranges cover "teh" (0 to 3) and "qiuck" (4 to 9).
        const QList<platform::Range> marks{platform::Range(0, 3), platform::Range(4, 5)};
        ext::setMisspelledRanges(layout.get(), marks);
        editor->setSelectedRange(platform::Range(6, 0)); // the caret inside a marked word
        if (commit)
            view()->endEditing();
        else
            view()->abortEditing();
        // The editor has really been detached, so the marks compared next belong to the cell's
        // layout and no longer to the editor.
        EXPECT_EQ(editor->textContainer(), nullptr);
        EXPECT_EQ(ext::misspelledRanges(layout.get()), std::optional<QList<platform::Range>>(marks));
    }
    controller->setContinuousSpellCheckingEnabled(false);
}

namespace {

// The URL editor of an attachment: only URLs pass.
class URLDelegate : public CVAttachmentFieldEditor::Delegate {
public:
    // An invalid QVariant means the text is refused. Otherwise the parsed URL itself is returned
    // as the value.
    QVariant validateFieldEditor(CVAttachmentFieldEditor *editor) override
    {
        const QUrl url = CVAttachmentFieldEditor::urlFromString(editor->string());
        return url.isValid() ? QVariant(url) : QVariant();
    }
};

} // namespace

// An attachment's URL being edited must be stored before the view does
// anything else; text that is no URL is refused with the alert's reasons.
TEST_F(OutlineEditingTest, AnAttachmentEditorHoldingNoURLRefusesToStopAndSaysWhy)
{
    EXPECT_TRUE(view()->stopEditingAnyAttachments()); // no attachment editor: nothing to stop
    platform::Ref<CVURLTextAttachment> attachment =
        CVURLTextAttachment::create(nullptr, QUrl(QStringLiteral("https://example.org/")), document.get());
    ASSERT_TRUE(attachment);
    std::vector<platform::Alert> shown;
    // Stands in for the alert's dialog: it records the alert and answers at once, so the test
    // doesn't wait for a click. It captures a local list by reference, so the previous driver must
    // be restored before the test returns.
    auto previous = platform::Alert::setDriver([&](const platform::Alert &alert) -> std::optional<int> {
        shown.push_back(alert);
        return platform::Alert::DefaultReturn;
    });
    // A local object handed over as a plain pointer. It outlives the editor, which is deleted at
    // the end of the test body.
    URLDelegate delegate;
    auto *editor = new CVAttachmentFieldEditor(attachment.get(), CVAttachmentFieldEditor::Field::URL, view());
    editor->setDelegate(&delegate);
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(view()->focusedAttachmentFieldEditor(), editor);

    struct Case {
        const char *typed;
        bool stops;
    };
    // The refused texts come first, because a successful stop ends the edit and leaves nothing to
    // refuse. They fail for different reasons: whitespace, a missing scheme and braces.
    const Case cases[] = {{"two words", false}, {"no-scheme", false}, {"https://example.org/{x}", false},
                          {"https://example.org/notes", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        editor->setString(QString::fromLatin1(c.typed));
        // Leaves the list holding the alerts of this case alone, so exactly one is expected for a
        // refusal and none for a success.
        shown.clear();
        EXPECT_EQ(view()->stopEditingAnyAttachments(), c.stops);
        if (c.stops) {
            EXPECT_TRUE(shown.empty());
            EXPECT_EQ(attachment->externalURL(), QUrl(QString::fromLatin1(c.typed)));
            EXPECT_FALSE(editor->isEditing());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].title(), QStringLiteral("This attachment's contents could not be changed, because the "
                                                       "text entered is not a valid URL."));
            EXPECT_EQ(shown[0].message(),
                      QStringLiteral("A URL attachment's content cannot include whitespace or special characters."));
            EXPECT_EQ(shown[0].defaultButton(), QStringLiteral("OK"));
            // A refusal changes nothing: the attachment keeps the URL it was created with, and the
            // editor stays open for a correction.
            EXPECT_EQ(attachment->externalURL(), QUrl(QStringLiteral("https://example.org/")));
            EXPECT_TRUE(editor->isEditing());
        }
    }
    // Once stopped it is no longer an edit the view waits for.
    EXPECT_EQ(view()->focusedAttachmentFieldEditor(), nullptr);
    EXPECT_TRUE(view()->stopEditingAnyAttachments());

    // Saving takes a valid value in without an alert; a refused one stays typed.
    auto *nameEditor = new CVAttachmentFieldEditor(attachment.get(), CVAttachmentFieldEditor::Field::Name, view());
    nameEditor->show();
    nameEditor->setFocus(Qt::OtherFocusReason);
    nameEditor->setString(QStringLiteral("Notes"));
    // This editor has no delegate set, and its text still has to reach the attachment. The call
    // pushes the value without being asked to end the edit.
    view()->pushPartialEditsForSaving();
    EXPECT_EQ(attachment->name(), QStringLiteral("Notes"));
    // The list was last cleared before the accepted URL, so this covers that stop, the one with no
    // editor and the push for saving.
    EXPECT_TRUE(shown.empty());
    platform::Alert::setDriver(previous);
    delete nameEditor;
    delete editor;
}
