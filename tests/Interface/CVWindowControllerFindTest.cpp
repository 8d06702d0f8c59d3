/*
 * Checks searching, replacing and spell checking across the cells and notes of an outline window.
 * A search starts at the caret of the edited cell, or else at the selected row, goes on through
 * the row's other cells and its note to the next row, and wraps at the end; hoisting narrows it to
 * the hoisted row's descendants. The fixture spreads "cat" over topics, an extra column and a
 * note, so that each stop has a known offset. Results are read from where the editor ends up,
 * which means an open edit left by one search is the starting point of the next.
 */
#include "Interface/WindowCommandsSupport.h"

#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/SpellingPanel.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Varn/Foundation/VAFindPattern.h"

using namespace windowcommands;

namespace {

class FindTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The numbers are levels, so "cat kid" is the child of "dog" and is reached as row({1,
        // 0}).
        build({{1, "cat and cat"}, {1, "dog"}, {2, "cat kid"}, {1, "catalog"}});
        extra = addColumn(0, QStringLiteral("Extra"));
        {
            // Kept off the undo stack, because the test of the read-only outline expects that
            // there is nothing to undo.
            platform::UndoManager::DisabledRegistration off(document->undoManager());
            setText(row({1}), extra, QStringLiteral("the cat"));
            setText(row({1}), outline()->noteColumn(), QStringLiteral("a cat naps"));
        }
        outline()->flushQueuedNotifications();
        open();
    }
    bool findNext(const QString &string, bool backwards = false)
    {
        // The direction goes both into the pattern and into the call, and the two must agree.
        // Wrapping is on for every search made here.
        auto pattern = platform::make<VAFindPattern>(string, true, false, backwards);
        return controller->findPatternBackwardsWrap(pattern.get(), backwards, true);
    }
    // Where the last find left the user: the edited cell and its selection.
    struct Place {
        CVItem *item;
        CVColumn *column;
        qsizetype location;
        qsizetype length;
        // Lets a test compare cell and selection in one check.
        bool operator==(const Place &) const = default;
    };
    Place place() const
    {
        platform::TextView *editor = controller->fieldEditor();
        // Without an open editor the place is null with -1 offsets, which equals no real match, so
        // a comparison fails cleanly instead of reading a missing row.
        if (!editor)
            return {nullptr, nullptr, -1, -1};
        return {dynamic_cast<CVItem *>(view()->editingRow()->item()),
                dynamic_cast<CVColumn *>(view()->editingColumn()->identifier()), editor->selectedRange().location,
                editor->selectedRange().length};
    }
    QString text(CVItem *item, CVColumn *column) const { return item->stringValueForColumn(column); }

    CVColumn *extra = nullptr;
};

TEST_F(FindTest, FindNextGoesOnInTheCellThenTheFollowingCellsAndNotes)
{
    CVColumn *topic = outline()->outlineColumn();
    select({row({0})});
    // The caret at 4 in "cat and cat" is past the first match at 0, so the next one is at 8.
    controller->beginEditing(row({0}), topic, platform::Range{4, 0});
    // Starting the edit is recorded too. The list is emptied so that later entries come from the
    // search alone.
    controller->edits.clear();

    ASSERT_TRUE(findNext(QStringLiteral("cat")));
    EXPECT_EQ(place(), (Place{row({0}), topic, 8, 3})) << "later in the same cell first";
    EXPECT_TRUE(controller->edits.empty());

    ASSERT_TRUE(findNext(QStringLiteral("cat")));
    // "dog" has no match, so the search goes on to the extra column, where "the cat" has it at 4.
    EXPECT_EQ(place(), (Place{row({1}), extra, 4, 3})) << "the next row's other cells before its note";
    EXPECT_EQ(view()->selectedItems(), CVOutlineView::ItemList{row({1})});

    ASSERT_TRUE(findNext(QStringLiteral("cat")));
    ASSERT_EQ(controller->noteEdits, std::vector<CVItem *>{row({1})}) << "then the row's note, opened";
    // In "a cat naps" the match starts at 2. Notes have an editor of their own, so place() can't
    // be used for them.
    EXPECT_EQ(controller->noteEditor->selectedRange().location, 2);
    EXPECT_EQ(controller->noteEditor->selectedRange().length, 3);

    // Backwards from the child: the parent's note comes last in its row, so first.
    controller->noteEdits.clear();
    controller->beginEditing(row({1, 0}), topic, platform::Range{0, 0});
    ASSERT_TRUE(findNext(QStringLiteral("cat"), true));
    EXPECT_EQ(controller->noteEdits, std::vector<CVItem *>{row({1})});
}

TEST_F(FindTest, WrappingReachesThePartOfTheEditedCellBeforeTheCaret)
{
    CVColumn *topic = outline()->outlineColumn();
    controller->beginEditing(row({2}), topic, platform::Range{5, 0}); // "catal|og"
    controller->edits.clear();
    // "log" starts at 4, before the caret at 5. The search has to run through all the other cells
    // and come back to this one to find it.
    ASSERT_TRUE(findNext(QStringLiteral("log")));
    EXPECT_EQ(place(), (Place{row({2}), topic, 4, 3}));
    EXPECT_TRUE(controller->edits.empty()) << "no other cell was opened";

    EXPECT_FALSE(findNext(QStringLiteral("zebra")));
}

TEST_F(FindTest, ASelectedRowIsSearchedFromItsFirstCellAndHoistingLimitsTheScan)
{
    select({row({2})});
    ASSERT_TRUE(findNext(QStringLiteral("catalog")));
    EXPECT_EQ(place(), (Place{row({2}), outline()->outlineColumn(), 0, 7}));

    // Hoisted on "dog": only its child takes part; the hoisted row's own cells do not.
    controller->outlineViewEndEditingForTesting();
    outline()->hoistItem(row({1}));
    outline()->flushQueuedNotifications();
    // With no edit and no selection left, the search has nothing to start from but the top of the
    // hoisted rows.
    view()->deselectAll();
    ASSERT_TRUE(findNext(QStringLiteral("cat")));
    EXPECT_EQ(place().item, row({1, 0}));
    controller->noteEdits.clear();
    ASSERT_TRUE(findNext(QStringLiteral("cat"))); // wraps to the same child, never the hoisted row
    EXPECT_EQ(place().item, row({1, 0}));
    EXPECT_TRUE(controller->noteEdits.empty());

    // Replace All while hoisted changes only the subtree, in one step.
    controller->outlineViewEndEditingForTesting();
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("cat"), true, false, false);
    pattern->setReplacementString(QStringLiteral("owl"));
    document->step([&] { controller->replaceAllOfPattern(pattern.get()); });
    EXPECT_EQ(text(row({1, 0}), outline()->outlineColumn()), QStringLiteral("owl kid"));
    // The hoisted row's own cell has a match as well, but it is not among the rows shown below it,
    // so it stays.
    EXPECT_EQ(text(row({1}), extra), QStringLiteral("the cat"));
    EXPECT_EQ(text(row({0}), outline()->outlineColumn()), QStringLiteral("cat and cat"));
}

TEST_F(FindTest, ReplaceAllIsOneUndoStepAndAReadOnlyOutlineChangesNothing)
{
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("cat"), true, false, false);
    pattern->setReplacementString(QStringLiteral("owl"));

    view()->setCanChangeOutlineContent(false);
    int beeps = 0;
    auto old = platform::setBeepHandler([&beeps] { ++beeps; });
    document->step([&] { controller->replaceAllOfPattern(pattern.get()); });
    // A read-only cell can still be opened and its text selected; it is the replacement that is
    // refused. Together with the refused Replace All this makes two beeps.
    controller->beginEditing(row({0}), outline()->outlineColumn(), platform::Range{0, 3});
    controller->replaceSelectionWithString(QStringLiteral("owl"));
    platform::setBeepHandler(old);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(controller->fieldEditor()->string(), QStringLiteral("cat and cat"));
    EXPECT_EQ(text(row({0}), outline()->outlineColumn()), QStringLiteral("cat and cat"));
    EXPECT_FALSE(document->undoManager()->canUndo());

    view()->setCanChangeOutlineContent(true);
    // The refused replacement left the selection on the first "cat", so the same call can now be
    // tried again.
    EXPECT_EQ(controller->selectedString(), QStringLiteral("cat"));
    controller->replaceSelectionWithString(QStringLiteral("owl"));
    // This text is still in the editor and not yet in the cell when Replace All begins.
    EXPECT_EQ(controller->fieldEditor()->string(), QStringLiteral("owl and cat"));

    document->step([&] { controller->replaceAllOfPattern(pattern.get()); });
    EXPECT_EQ(controller->fieldEditor(), nullptr) << "the edit was ended first";
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Replace All"));
    // Ending the edit stores "owl and cat", and the replacement then finds the second "cat". The
    // single undo below brings back "cat and cat", so the stored edit belongs to the same step.
    EXPECT_EQ(text(row({0}), outline()->outlineColumn()), QStringLiteral("owl and owl"));
    EXPECT_EQ(text(row({1}), extra), QStringLiteral("the owl"));
    EXPECT_EQ(text(row({1}), outline()->noteColumn()), QStringLiteral("a owl naps"));
    // Matches inside a word are replaced too.
    EXPECT_EQ(text(row({2}), outline()->outlineColumn()), QStringLiteral("owlalog"));
    document->undoManager()->undo();
    EXPECT_EQ(text(row({0}), outline()->outlineColumn()), QStringLiteral("cat and cat"));
    EXPECT_EQ(text(row({1}), outline()->noteColumn()), QStringLiteral("a cat naps"));
    EXPECT_EQ(text(row({2}), outline()->outlineColumn()), QStringLiteral("catalog"));
}

class SpellingTest : public WindowFixture {};

TEST_F(SpellingTest, SpellingVisitsEachMisspellingAcrossRowsThenLeavesAnEmptyWord)
{
    platform::SpellChecker *checker = platform::SpellChecker::sharedSpellChecker();
    // A missing dictionary fails the test rather than skipping it, and FAIL returns before any
    // window is opened.
    if (!checker || !checker->isAvailable())
        FAIL() << "no en_US dictionary (hunspell-en-us)";
    build({{1, "the quik fox"}, {1, "fine words"}, {1, "a smal bird"}});
    open();
    auto word = [] { return platform::SpellingPanel::sharedSpellingPanel()->misspelledWord(); };
    controller->checkSpelling(nullptr);
    EXPECT_EQ(word(), QStringLiteral("quik"));
    ASSERT_NE(controller->fieldEditor(), nullptr);
    EXPECT_EQ(controller->fieldEditor()->selectedRange().location, 4);
    // The second call goes on from the word just found. "fine words" has no mistake, so it ends in
    // the third row.
    controller->checkSpelling(nullptr);
    EXPECT_EQ(word(), QStringLiteral("smal"));
    EXPECT_EQ(view()->editingRow()->item(), row({2}));

    // The editor is still open on the third row with the old text, so it is closed before the
    // cells are corrected.
    controller->outlineViewEndEditingForTesting();
    view()->deselectAll();
    setText(row({0}), outline()->outlineColumn(), QStringLiteral("the quick fox"));
    setText(row({2}), outline()->outlineColumn(), QStringLiteral("a small bird"));
    controller->checkSpelling(nullptr);
    EXPECT_EQ(word(), QString());
}

} // namespace
