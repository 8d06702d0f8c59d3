/*
 * Calls the enumeration editor's outline view data source methods directly, with the view the
 * editor itself owns, and checks the result mainly by reading the member names back from the
 * model. Every test starts from a fresh document whose column lists One, Two and Three. Edits go
 * from the editor into that list, and the document's undo manager can take them back. The last
 * test runs the other way: the model changes first, and its queued notifications have to be
 * flushed before the view is asked for the new row.
 */
#include "Interface/Inspectors/CVEnumerationEditor.h"

#include "InspectorTestSupport.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Platform/AppKit/DraggingInfo.h"
#include "Platform/Foundation/Pasteboard.h"

#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

class EnumerationEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // Building the list is kept off the undo stack, so an undo in a test takes back that
            // test's own edit. The inner block ends before the editor is attached, and
            // registration is on again from there.
            platform::UndoManager::DisabledRegistration off(doc.undoManager());
            column = platform::make<CVColumn>(CVColumnTypeCode(4), doc.outline(), QString());
            doc.outline()->addColumn(column.get());
            list()->addMembersWithNamesFromArray({"One", "Two", "Three"});
        }
        editor.setEnumeration(list());
        view = editor.outlineView();
    }
    CVEnumeration *list() const { return column->enumeration(); }
    QStringList names() const { return list()->memberNames(); }
    // Looks the member up by its present position, so the same index can name another object after
    // an insertion, a move or a deletion. The index is not checked.
    CVEnumerationMember *member(int i) const { return list()->members()[size_t(i)].get(); }

    InspectorTestDocument doc;
    platform::Ref<CVColumn> column;
    // Declared after the document and the column, so it is destroyed before the list it shows.
    CVEnumerationEditor editor;
    CVOutlineView *view = nullptr;
};

TEST_F(EnumerationEditorTest, ListsTheMembersAsAFlatTree)
{
    EXPECT_EQ(editor.rootItemForOutlineView(view), list());
    EXPECT_EQ(editor.outlineViewNumberOfChildrenOfItem(view, list()), 3);
    EXPECT_EQ(editor.outlineViewNumberOfChildrenOfItem(view, member(0)), 0);
    EXPECT_EQ(editor.outlineViewChildOfItemAtIndex(view, list(), 1), member(1));
    // The list is the root and has no path, while a member's path holds the member alone, without
    // the root.
    EXPECT_FALSE(editor.outlineViewPathToItem(view, list()).has_value());
    EXPECT_EQ(*editor.outlineViewPathToItem(view, member(2)), CVOutlineViewDatasourceProtocol::ItemList{member(2)});
    EXPECT_EQ(editor.outlineViewObjectValueForColumnByItemCreate(view, nullptr, member(0), false).stringValue(), "One");
    EXPECT_TRUE(editor.outlineViewValidateAction(view, "reorganizeUp:"));
    EXPECT_FALSE(editor.outlineViewValidateAction(view, "indent:"));
}

TEST_F(EnumerationEditorTest, AddedMemberIsRenamedUniqueAndRenamingGoesToTheMember)
{
    // Index 1 puts the new member between One and Two, which is why member(1) must be the returned
    // object.
    auto *added = dynamic_cast<CVEnumerationMember *>(editor.outlineViewCreateChildOfItemAtIndexAddingBelow(view, list(), 1, true));
    ASSERT_NE(added, nullptr);
    EXPECT_FALSE(added->name().isEmpty());
    EXPECT_EQ(member(1), added);
    editor.outlineViewSetObjectValueForColumnByItem(view, CVObjectValue(platform::make<CVTextStorage>("Four")), nullptr, added);
    EXPECT_EQ(added->name(), "Four");
    // Members are leaves, so asking for a child of one creates nothing and returns null.
    EXPECT_EQ(editor.outlineViewCreateChildOfItemAtIndexAddingBelow(view, member(0), 0, true), nullptr);
}

TEST_F(EnumerationEditorTest, PastesLinesAsMembersAndAppendsForADropOnTheList)
{
    platform::Ref<platform::Pasteboard> board = platform::Pasteboard::pasteboardWithUniqueName();
    board->declareTypesOwner({platform::StringPboardType}, nullptr);
    board->setStringForType("Red\r\n\nBlue", platform::StringPboardType);
    // The text splits at each "\n" into three lines, inserted from index 1: One, Red, the
    // generated name, Blue, Two, Three.
    auto pasted = editor.outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(
        view, board.get(), nullptr, list(), 1, false);
    ASSERT_EQ(pasted.size(), 3);
    EXPECT_EQ(names().mid(0, 2), QStringList({"One", "Red"})); // "\r" dropped
    EXPECT_EQ(names().size(), 6);
    EXPECT_FALSE(names()[2].isEmpty()); // the empty line became a member with a unique name
    EXPECT_EQ(names()[3], "Blue");

    board->setStringForType("Green", platform::StringPboardType);
    // Child index -1 stands for a drop on the list itself and appends.
    editor.outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(view, board.get(), nullptr,
                                                                                        list(), -1, false);
    EXPECT_EQ(names().last(), "Green");
    // An index past the end still adds. The board holds Green again, a name already in the list,
    // and the count still goes from 7 to 8.
    editor.outlineViewPasteItemsFromPasteboardDraggingInfoParentItemChildDiscardStyles(view, board.get(), nullptr,
                                                                                        list(), 999, false);
    EXPECT_EQ(names().size(), 8);
}

TEST_F(EnumerationEditorTest, CopiesInSortValueOrder)
{
    platform::Ref<platform::Pasteboard> board = platform::Pasteboard::pasteboardWithUniqueName();
    // The members are passed as Three, One but come out as One, Three, so the order of the
    // selection does not matter. No newline follows the last name.
    EXPECT_TRUE(editor.outlineViewCopyItemsToPasteboardTypes(view, {member(2), member(0)}, board.get(),
                                                             {platform::StringPboardType}));
    EXPECT_EQ(board->stringForType(platform::StringPboardType), "One\nThree");
    EXPECT_FALSE(editor.outlineViewCopyItemsToPasteboardTypes(view, {member(0)}, board.get(), {"other"}));
}

TEST_F(EnumerationEditorTest, DropsOnlyBetweenMembers)
{
    QMimeData data;
    data.setText("Four");
    QDropEvent event(QPointF(1, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    platform::DraggingInfo info(event, view);
    // Index -1 proposes a drop onto the member itself, and 0 means that no drag operation is
    // allowed. Index 1 of the list, below, is the gap between One and Two.
    EXPECT_EQ(editor.outlineViewValidateDropProposedItemProposedChildIndex(view, &info, member(0), -1), 0u);
    EXPECT_NE(editor.outlineViewValidateDropProposedItemProposedChildIndex(view, &info, list(), 1), 0u);
}

TEST_F(EnumerationEditorTest, MoveUpAndDownStopAtTheEnds)
{
    // The cases share one list and depend on their order. The third leaves One, Three, Two, and
    // the fourth then moves Two up from index 2, which restores the first order.
    const struct {
        bool up;
        int index;
        QStringList after;
    } cases[] = {{true, 0, {"One", "Two", "Three"}},
                 {false, 2, {"One", "Two", "Three"}},
                 {false, 1, {"One", "Three", "Two"}},
                 {true, 2, {"One", "Two", "Three"}}};
    for (const auto &c : cases) {
        if (c.up)
            editor.outlineViewMoveUpItems(view, {member(c.index)});
        else
            editor.outlineViewMoveDownItems(view, {member(c.index)});
        EXPECT_EQ(names(), c.after) << c.up << c.index;
    }
}

TEST_F(EnumerationEditorTest, DeletesFromTheLastAndUndoRestores)
{
    // Both members are looked up before anything is deleted, so index 2 still means Three. The two
    // removals form one step, and a single undo brings both back to their old places.
    doc.step([&] { editor.outlineViewDeleteItems(view, {member(0), member(2)}); });
    EXPECT_EQ(names(), QStringList({"Two"}));
    doc.undoManager()->undo();
    EXPECT_EQ(names(), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(editor.undoManagerForOutlineView(view), doc.undoManager());
}

TEST_F(EnumerationEditorTest, ReadOnlyListIsShownButNotEditable)
{
    EXPECT_TRUE(view->canChangeOutlineContent());
    // Detaching first makes the later call with the same list a real change of enumeration, made
    // when the outline is already read-only.
    editor.setEnumeration(nullptr);
    doc.outline()->setIsEditable(false);
    editor.setEnumeration(list());
    EXPECT_FALSE(view->canChangeOutlineContent());
    EXPECT_FALSE(view->canChangeOutlineStructure());
    EXPECT_EQ(editor.outlineViewNumberOfChildrenOfItem(view, list()), 3);
}

TEST_F(EnumerationEditorTest, ModelChangesReachTheView)
{
    view->reloadData();
    platform::Ref<CVEnumerationMember> added;
    {
        platform::UndoManager::DisabledRegistration off(doc.undoManager());
        added = platform::Ref<CVEnumerationMember>(list()->addMemberWithName("Four"));
    }
    // Delivers the queued change without an event loop. The lookup below passes false so that it
    // does not create a row itself; a row it finds must come from this notification.
    doc.outline()->flushQueuedNotifications();
    // The new member has a row without a reload of the whole view.
    EXPECT_NE(view->rowForItemCreateIfNecessary(added.get(), false), nullptr);
}

} // namespace
