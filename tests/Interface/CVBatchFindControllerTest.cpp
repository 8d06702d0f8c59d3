/*
 * Drives the batch find controller over a small outline, with a hand-moved clock in place of real
 * waiting. Setting a search string queues a search; pass() moves the clock and runs the idle
 * queue, and the search happens once the pause has been long enough. Tests then read the matches,
 * select rows in the results table and look at the window's selection, hoisting and editing. The
 * static search function is also called directly, where neither queue nor clock plays a part.
 */
#include "DrawerFixture.h"

#include "Interface/CVBatchFindController.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutlineRange.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationQueue.h"
#include "Platform/TextView/TextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

using namespace drawertest;

namespace {

// Overrides the two editing hooks, so a double click leaves a record of the item or note range and
// opens no editor.
class RecordingBatchFind : public CVBatchFindController {
public:
    std::vector<CVItem *> edited;
    std::vector<platform::Range> noteEdits;

protected:
    void editNoteAndSelectRange(platform::Range range) override { noteEdits.push_back(range); }
    void editCellAndSelectRange(CVItem *item, CVOutlineRange *) override { edited.push_back(item); }
};

// Builds "Alpha plan" with a note and the child "alphabet ALPHA", then "Beta" with 12 in a number
// column. A search for "alpha" therefore has four matches: one in the topic, one in the note and
// two in the child.
class BatchFindTest : public WindowFixture<> {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The shared clock is global and points at a member of this fixture, so TearDown has to
        // take it out before the fixture dies.
        platform::Clock::setShared(&clock);
        // Lasts to the end of SetUp, which keeps the rows and the column built here out of the
        // undo history.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        alpha = add(root(), QStringLiteral("Alpha plan"));
        child = add(alpha, QStringLiteral("alphabet ALPHA"));
        setNote(outline(), alpha, QStringLiteral("an alpha note"));
        beta = add(root(), QStringLiteral("Beta"));
        auto number = platform::make<CVColumn>(5, outline(), QString());
        outline()->addColumn(number.get());
        beta->setValueForColumn(number->columnValueFromStringInItem(QStringLiteral("12"), beta), number.get());
        bind();
        // Window and table are connected before awakeFromNib(), the order in which a loaded nib
        // would do it.
        find.setWindowController(controller.get());
        find.setResultsTableView(&table);
        find.awakeFromNib();
    }
    void TearDown() override
    {
        // The controller is shut down first, then the queue is drained, so that nothing posted by
        // this test is left for the next one.
        find.invalidate();
        platform::NotificationQueue::defaultQueue().postPendingNotifications();
        platform::Clock::setShared(nullptr);
        WindowFixture::TearDown();
    }
    // One pass of the idle queue after the clock moved on.
    void pass(double seconds = 0)
    {
        // The time has to move before the queue runs, since the controller judges the pause during
        // that run. Zero seconds just runs the queue once more.
        clock.advance(seconds);
        platform::NotificationQueue::defaultQueue().postPendingNotifications();
    }
    // Turns each match into matched text, "@" and the row's topic, with "/note" added for the note
    // column, as in "alpha@Alpha plan/note". The text is cut out with the match's own range, so a
    // wrong location or length shows up as a wrong word.
    QStringList found() const
    {
        QStringList out;
        for (const auto &range : find.matchingRanges()) {
            const QString text = range->item()->stringValueForColumn(range->column());
            out << text.mid(range->range().location, range->range().length) + QLatin1Char('@')
                       + range->item()->stringValueForOutlineColumn()
                       + (range->column()->isNoteColumn() ? QStringLiteral("/note") : QString());
        }
        return out;
    }

    platform::ManualClock clock;
    QTableView table;
    RecordingBatchFind find;
    CVItem *alpha = nullptr;
    CVItem *child = nullptr;
    CVItem *beta = nullptr;
};

TEST_F(BatchFindTest, HeadersCaseAndWordsNotesLastOnlyRichText)
{
    EXPECT_EQ(find.headerTitle(), QStringLiteral("Search Results"));
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    pass(0.4);
    // Case ignored, inside words, every occurrence; the note after the row's topic; depth first.
    EXPECT_EQ(found(), (QStringList{QStringLiteral("Alpha@Alpha plan"), QStringLiteral("alpha@Alpha plan/note"),
                                    QStringLiteral("alpha@alphabet ALPHA"), QStringLiteral("ALPHA@alphabet ALPHA")}));
    EXPECT_EQ(find.headerTitle(), QStringLiteral("4 matches"));
    EXPECT_EQ(table.model()->rowCount(), 4);
    EXPECT_EQ(table.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("4 matches"));

    find.setSearchStringFindScope(QStringLiteral("beta"), 0);
    pass(0.4);
    EXPECT_EQ(find.headerTitle(), QStringLiteral("1 match"));
    // Numbers are never searched; a pattern character is plain text.
    for (const char *text : {"12", "Alph.", "a.pha"}) {
        // "12" does stand in Beta's number cell, and the other two would match "Alpha" if the dot
        // were read as a pattern.
        find.setSearchStringFindScope(QString::fromLatin1(text), 0);
        pass(0.4);
        EXPECT_TRUE(find.matchingRanges().isEmpty()) << text;
        EXPECT_EQ(find.headerTitle(), QStringLiteral("0 matches"));
    }
}

TEST_F(BatchFindTest, ScopeOneSkipsTheHoistedRowAndBadScopesRaise)
{
    auto rows = CVBatchFindController::_rangesMatchingStringScopeInOutline(QStringLiteral("alpha"), 1, outline());
    EXPECT_EQ(rows.size(), 4); // nothing hoisted: the whole document
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        // Hoisting shows Alpha's subtree alone. Scope 1 then leaves out Alpha's own topic and
        // note, so just the child's two matches remain, while scope 0 still finds four.
        outline()->hoistItem(alpha);
    }
    rows = CVBatchFindController::_rangesMatchingStringScopeInOutline(QStringLiteral("alpha"), 1, outline());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->item(), child);
    EXPECT_EQ(CVBatchFindController::_rangesMatchingStringScopeInOutline(QStringLiteral("alpha"), 0, outline()).size(), 4);
    try {
        CVBatchFindController::_rangesMatchingStringScopeInOutline(QStringLiteral("alpha"), 7, outline());
        // Reached only if the call above did not raise.
        FAIL() << "no exception";
    } catch (const platform::Exception &e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInternalInconsistencyException"));
        EXPECT_EQ(e.reason(), QStringLiteral("Unrecognized find scope: 7"));
    }
}

TEST_F(BatchFindTest, SearchesOnlyAfterAQuietPauseAndKeepsTheSelection)
{
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    EXPECT_TRUE(find.isSearchQueued());
    EXPECT_TRUE(controller->flags().hasUnsavedMetadata);
    pass(0.2);
    EXPECT_TRUE(find.matchingRanges().isEmpty()); // too early: queued again
    EXPECT_TRUE(find.isSearchQueued());
    // The pause counts from the request, not from the last pass: 0.2 was too early, and 0.2 more
    // makes 0.4. If queuing again restarted the pause, this pass would be too early as well.
    pass(0.2);
    ASSERT_EQ(find.matchingRanges().size(), 4);
    EXPECT_FALSE(find.isSearchQueued());

    // Row 2 is the child's first match, after Alpha's topic and note.
    table.selectRow(2);
    // An edit while the results show: an input event since queuing delays it too.
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        add(root(), QStringLiteral("alpha again"));
    }
    find.childrenDidChange(root());
    // Half a second would be pause enough. Because of the key event the first pass merely queues
    // again; the second, with no newer input, searches and finds the fifth match.
    clock.advance(0.5);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&table, &key);
    pass(0);
    EXPECT_EQ(find.matchingRanges().size(), 4);
    EXPECT_TRUE(find.isSearchQueued());
    pass(0);
    EXPECT_EQ(find.matchingRanges().size(), 5);
    // The same result is still selected.
    ASSERT_NE(find._selectedFindRange(), nullptr);
    EXPECT_EQ(find._selectedFindRange()->item(), child);
    // The child matches twice, at 0 and at 9, so the item alone would not show that the same
    // result was kept.
    EXPECT_EQ(find._selectedFindRange()->range().location, 0);

    // Same string and scope: nothing asked.
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    EXPECT_FALSE(find.isSearchQueued());
}

TEST_F(BatchFindTest, AClickRunsThePendingSearchFirst)
{
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    pass(0.4);
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        add(root(), QStringLiteral("alpha four"));
    }
    find.childrenDidChange(root());
    ASSERT_TRUE(find.isSearchQueued());
    table.selectRow(0);
    // The clock has not moved since the edit, so the fifth match can come only from the search
    // being run at once, without its pause.
    find.selectMatchRange();
    EXPECT_FALSE(find.isSearchQueued());
    EXPECT_EQ(find.matchingRanges().size(), 5);
}

TEST_F(BatchFindTest, ShowingResultsRehoistsRevealsAndEdits)
{
    find.setSearchStringFindScope(QStringLiteral("beta"), 0);
    pass(0.4);
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline()->hoistItem(alpha);
    }
    // A result outside the hoisted rows changes the hoisting first.
    table.selectRow(0);
    // Beta lies outside Alpha's subtree and cannot be selected while Alpha is hoisted.
    EXPECT_FALSE(outline()->isHoisted());
    EXPECT_EQ(controller->outlineView()->selectedItems(), CVOutlineView::ItemList{beta});

    // A double click on a topic match edits that cell; on a note match the note.
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    pass(0.4);
    table.selectRow(0);
    find.selectAndEditMatchRange();
    EXPECT_EQ(find.edited, std::vector<CVItem *>{alpha});
    table.selectRow(1);
    find.selectAndEditMatchRange();
    ASSERT_EQ(find.noteEdits.size(), 1u);
    // In "an alpha note" the match starts at 3; the range is counted in the note's text.
    EXPECT_EQ(find.noteEdits[0].location, 3);
}

TEST_F(BatchFindTest, AResultWhoseRowLeftTheOutlineSearchesAgain)
{
    find.setSearchStringFindScope(QStringLiteral("alpha"), 0);
    pass(0.4);
    ASSERT_EQ(find.matchingRanges().size(), 4);
    // The results tab was hidden: the deletion never reached the list.
    outline()->deleteItems({child});
    // A selection model reports changes, so clearing it first makes sure that selecting row 2
    // counts as one. Nothing else is called here: the selection itself sets off the new search.
    table.selectionModel()->clear();
    table.selectRow(2); // the deleted row's first match
    EXPECT_TRUE(find.edited.empty());
    // Alpha's topic and note remain; the child took its two matches with it.
    EXPECT_EQ(find.matchingRanges().size(), 2);
    EXPECT_TRUE(controller->outlineView()->selectedItems().isEmpty());
}

} // namespace

namespace {

// The window's own editing, not a stand-in: a double-clicked topic match is
// edited with the match selected; a clicked note match with notes inline
// opens that row's note in place.
TEST_F(BatchFindTest, TheWindowEditsTopicMatchesAndOpensInlineNotes)
{
    QTableView plainTable;
    // The fixture's controller only records edits, so a plain one with its own table is tied to
    // the same window.
    CVBatchFindController plain;
    plain.setWindowController(controller.get());
    plain.setResultsTableView(&plainTable);
    plain.awakeFromNib();
    plain.setSearchStringFindScope(QStringLiteral("bet"), 0);
    pass(0.4);
    ASSERT_EQ(plain.matchingRanges().size(), 2); // "alphabet ALPHA" and "Beta"
    plainTable.selectRow(0);
    plain.selectAndEditMatchRange();
    platform::TextView *editor = controller->outlineView()->fieldEditor();
    ASSERT_NE(editor, nullptr);
    // "bet" starts at 5 in "alphabet", so the editor selects the match and not the whole cell.
    EXPECT_EQ(editor->selectedRange().location, 5);
    EXPECT_EQ(editor->selectedRange().length, 3);
    // Closes the cell editor before the way notes are shown is changed.
    controller->outlineView()->endEditing();

    controller->editorState()->setNotesDisplayedInline(true);
    plain.setSearchStringFindScope(QStringLiteral("note"), 0);
    pass(0.4);
    ASSERT_EQ(plain.matchingRanges().size(), 1);
    plainTable.selectRow(0);
    plain.selectMatchRange();
    ASSERT_NE(controller->outlineView()->autoExpandedNoteRow(), nullptr);
    EXPECT_EQ(controller->outlineView()->autoExpandedNoteRow()->item(), static_cast<platform::RefCounted *>(alpha));
    // This controller is a local and is gone before TearDown runs the queue, so it has to be shut
    // down here.
    plain.invalidate();
}

} // namespace
