/*
 * Runs the outline's structural commands on small trees written as text and compares the resulting
 * shape with an expected one. The fixture builds the rows and then empties the undo history, so
 * the first undo in a test takes back the edit and not the building. The table test also compares
 * full snapshots after undo and redo. Other tests cover refused moves, splitting across columns,
 * hoisting, checkbox states and the row filters. The last one works without a document, and so
 * without the fixture.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Model/CVTextStorage.h"
#include "NotificationRecorder.h"
#include "Platform/Foundation/Exception.h"
#include "RowTree.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;
using Rows = QHash<QString, CVItem *>;

namespace {

class StructuralEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        document.clearUndo();
    }
    platform::UndoManager *um() { return document.undoManager(); }
    QString shape() { return rowtree::shape(outline->rootItem()); }
    // The returned pointers own nothing; the tree or the undo history has to keep the rows alive.
    // The keys are the texts at build time and stay the same when a test changes a row's text
    // later.
    Rows build(const QString &layout)
    {
        Rows rows = rowtree::build(outline.get(), layout);
        document.clearUndo();
        return rows;
    }
    // The order of the names is kept, so a test can hand over rows out of tree order. A name that
    // is not in the hash gives a null pointer.
    static QList<CVItem *> pick(const Rows &rows, const QStringList &names)
    {
        QList<CVItem *> picked;
        for (const QString &name : names)
            picked.append(rows.value(name));
        return picked;
    }

    // Declared before the outline, which is made with a pointer to it: members are destroyed in
    // reverse order, so the outline goes first.
    TestDocument document;
    Ref<CVOutline> outline;
};

} // namespace

// Each edit runs as one undo step on its own tree. The shape gives a readable expectation, while
// the snapshots before and after must come back exactly through undo and redo.
TEST_F(StructuralEditTest, EditsUndoToTheSnapshotAndRedoToTheEdit)
{
    using Edit = std::function<void(CVOutline *, const Rows &)>;
    struct Case {
        const char *what;
        const char *tree;
        Edit edit;
        const char *expected;
    };
    auto rows = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names)
            list.append(QString::fromLatin1(name));
        return list;
    };
    // Several cases pass rows out of order, or a row along with its own descendant. Grouping D and
    // B gives (B D), in tree order, and indenting B2 and B moves B alone with its children intact.
    // A target index counts the places before the move: A to index 2 of A B C D lands in front of
    // C, giving B A C D, and index 4 is the end. Outdenting B from P(A B C) takes its follower C
    // along as a child, while moving left leaves C with P.
    const Case cases[] = {
        {"delete a row with its descendant", "A B(B1) C",
         [&](CVOutline *o, const Rows &r) { o->deleteItems(pick(r, rows({"B1", "B"}))); }, "A C"},
        {"group across the tree", "A B C D", [&](CVOutline *o, const Rows &r) { o->groupItems(pick(r, rows({"D", "B"}))); },
         "A C (B D)"},
        {"group from different parents", "A(A1) B", [&](CVOutline *o, const Rows &r) { o->groupItems(pick(r, rows({"A1", "B"}))); },
         "A (A1 B)"},
        {"ungroup keeps the row", "A X(X1 X2) B", [&](CVOutline *o, const Rows &r) { o->ungroupItems(pick(r, rows({"X"}))); },
         "A X X1 X2 B"},
        {"indent a first child", "A B", [&](CVOutline *o, const Rows &r) { o->indentItems(pick(r, rows({"A"}))); }, "A B"},
        {"indent two siblings", "A B C", [&](CVOutline *o, const Rows &r) { o->indentItems(pick(r, rows({"C", "B"}))); }, "A(B C)"},
        {"indent a row and its child", "A B(B1 B2)", [&](CVOutline *o, const Rows &r) { o->indentItems(pick(r, rows({"B2", "B"}))); },
         "A(B(B1 B2))"},
        {"outdent a top-level row", "A B", [&](CVOutline *o, const Rows &r) { o->outdentItems(pick(r, rows({"B"}))); }, "A B"},
        {"outdent the middle child", "P(A B C)", [&](CVOutline *o, const Rows &r) { o->outdentItems(pick(r, rows({"B"}))); },
         "P(A) B(C)"},
        {"move left leaves followers", "P(A B C)", [&](CVOutline *o, const Rows &r) { o->moveLeftItems(pick(r, rows({"B"}))); },
         "P(A C) B"},
        {"move up the first two", "A B C", [&](CVOutline *o, const Rows &r) { o->moveUpItems(pick(r, rows({"A", "B"}))); }, "B A C"},
        {"move down past a sibling", "A B C", [&](CVOutline *o, const Rows &r) { o->moveDownItems(pick(r, rows({"A"}))); }, "B A C"},
        {"move down an only child", "P(A)", [&](CVOutline *o, const Rows &r) { o->moveDownItems(pick(r, rows({"A"}))); }, "P(A)"},
        {"move rows to their own place", "A B C D",
         [&](CVOutline *o, const Rows &r) { o->moveItemsToParentAtIndex(pick(r, rows({"C", "D"})), o->rootItem(), 2); }, "A B C D"},
        {"move to the end", "A B C D",
         [&](CVOutline *o, const Rows &r) { o->moveItemsToParentAtIndex(pick(r, rows({"A"})), o->rootItem(), 4); }, "B C D A"},
        {"move to position 2", "A B C D",
         [&](CVOutline *o, const Rows &r) { o->moveItemsToParentAtIndex(pick(r, rows({"A"})), o->rootItem(), 2); }, "B A C D"},
        {"move into another parent", "A(A1) B C",
         [&](CVOutline *o, const Rows &r) { o->moveItemsToParentAtIndex(pick(r, rows({"C", "B"})), r.value("A"), 0); }, "A(B C A1)"},
        {"split Hello world at 5", "X Helloworld",
         [&](CVOutline *o, const Rows &r) {
             // A space separates rows in the layout text, so the row is built without one and gets
             // its real text here, inside the undo step. Splitting at 5 leaves "Hello" and gives
             // the new row " world" with its leading space, hence the two spaces in the expected
             // shape.
             CVItem *row = r.value("Helloworld");
             rowtree::setText(row, QStringLiteral("Hello world"));
             o->splitItemColumnAtIndexAddNewItemToChildren(row, o->outlineColumn(), 5, false);
         },
         "X Hello  world"},
        {"split into the children", "Helloworld(Y)",
         [&](CVOutline *o, const Rows &r) {
             // With true as the last argument the new row becomes the first child, ahead of the
             // existing Y, instead of the next sibling.
             CVItem *row = r.value("Helloworld");
             rowtree::setText(row, QStringLiteral("Hello world"));
             o->splitItemColumnAtIndexAddNewItemToChildren(row, o->outlineColumn(), 5, true);
         },
         "Hello( world Y)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share the document and its undo manager but not the outline. The history is
        // therefore emptied in build() and again after a case that was undone and redone.
        outline = platform::make<CVOutline>(&document);
        const Rows r = build(QString::fromLatin1(c.tree));
        const QString before = rowtree::snapshot(outline.get());
        document.step([&] { c.edit(outline.get(), r); });
        EXPECT_EQ(shape(), QString::fromLatin1(c.expected));
        // An edit must not leave the outline's mark in use when it returns.
        EXPECT_FALSE(outline->isUsingMark());
        const QString after = rowtree::snapshot(outline.get());
        // Edits without effect, such as indenting a first child, may register nothing, and then
        // there is nothing to undo. If a group was registered all the same, the case goes on and
        // undoing it must leave the snapshot equal.
        if (before == after && !um()->canUndo())
            continue;
        um()->undo();
        EXPECT_EQ(rowtree::snapshot(outline.get()), before);
        um()->redo();
        EXPECT_EQ(rowtree::snapshot(outline.get()), after);
        document.clearUndo();
    }
}

// B and D leave A C (B D), so C's previous sibling is A when C is indented. A must then be
// expanded, which keeps the moved row in view. An empty list makes no group and answers null.
TEST_F(StructuralEditTest, GroupAndIndentExpandAndAnswerTheGroup)
{
    Rows r = build(QStringLiteral("A B C D"));
    CVItem *group = outline->groupItems({r.value("B"), r.value("D")});
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(group->isCurrentlyInOutline());
    EXPECT_EQ(outline->groupItems({}), nullptr);
    outline->indentItems({r.value("C")});
    EXPECT_TRUE(r.value("A")->isExpanded());
    EXPECT_FALSE(r.value("C")->hasBeenIndented());
}

// The split column is cut at the index, and the values of the columns after it go to the new row.
// The note column comes before it, so the note stays. In the old row the moved text then reads as
// an empty string and the moved number as no value.
TEST_F(StructuralEditTest, SplitCarriesLaterColumnsAndClearsOthers)
{
    auto second = platform::make<CVColumn>(CVRichTextColumnType, outline.get(), QString());
    auto number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
    outline->addColumn(second.get());
    outline->addColumn(number.get());
    Rows r = build(QStringLiteral("R"));
    CVItem *row = r.value("R");
    rowtree::setText(row, QStringLiteral("Hello world"));
    row->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("later")), second.get());
    row->setValueForColumn(platform::DecimalNumber(7), number.get());
    row->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("note")), outline->noteColumn()); // before the topic

    CVItem *added = outline->splitItemColumnAtIndexAddNewItemToChildren(row, outline->outlineColumn(), 5, false);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(row->stringValueForOutlineColumn(), QStringLiteral("Hello"));
    EXPECT_EQ(added->stringValueForOutlineColumn(), QStringLiteral(" world"));
    EXPECT_EQ(row->stringValueForColumn(second.get()), QString());
    EXPECT_EQ(added->stringValueForColumn(second.get()), QStringLiteral("later"));
    EXPECT_TRUE(row->valueForColumn(number.get()).isNone());
    EXPECT_EQ(added->valueForColumn(number.get()).decimalNumber(), platform::DecimalNumber(7));
    EXPECT_EQ(row->stringValueForNoteColumn(), QStringLiteral("note"));
    EXPECT_EQ(added->stringValueForNoteColumn(), QString());
    EXPECT_FALSE(outline->isQueuingNotifications()); // splitting flushes

    // At the end of the text the row keeps its text and the new row gets none.
    CVItem *tail = outline->splitItemColumnAtIndexAddNewItemToChildren(row, outline->outlineColumn(), 5, false);
    // The row now holds "Hello", so 5 is exactly its length and still a valid place to split.
    // Without a column nothing is split and the answer is null.
    EXPECT_EQ(row->stringValueForOutlineColumn(), QStringLiteral("Hello"));
    EXPECT_EQ(tail->stringValueForOutlineColumn(), QString());
    EXPECT_EQ(outline->splitItemColumnAtIndexAddNewItemToChildren(row, nullptr, 0, false), nullptr);
}

// A refusal has to come before the first change. Otherwise the tree, the undo history or the
// postponed sorting would be left half way, and these are checked after each case.
TEST_F(StructuralEditTest, InvalidMovesAreRefusedBeforeAnyChange)
{
    Rows r = build(QStringLiteral("A(A1(A2)) B"));
    // Made by the outline but never added to it, so it has no place in the tree. The reference
    // keeps it alive for all the cases.
    auto stray = outline->newItem();
    rowtree::setText(stray.get(), QStringLiteral("S"));
    document.clearUndo();
    const QString before = shape();
    // Two cases put the valid row B in front of the invalid one. They fail if rows are moved while
    // the list is still being checked, because B would already have left its place.
    struct Case {
        const char *what;
        std::function<void()> edit;
    } cases[] = {
        {"into itself", [&] { outline->moveItemsToParentAtIndex({r.value("A")}, r.value("A"), 0); }},
        {"into a descendant", [&] { outline->moveItemsToParentAtIndex({r.value("B"), r.value("A")}, r.value("A2"), 0); }},
        {"a row outside the tree", [&] { outline->moveItemsToParentAtIndex({stray.get()}, outline->rootItem(), 0); }},
        {"to a parent outside the tree", [&] { outline->moveItemsToParentAtIndex({r.value("B")}, stray.get(), 0); }},
        {"deleting the root", [&] { outline->deleteItems({outline->rootItem()}); }},
        {"indenting a stray row", [&] { outline->indentItems({r.value("B"), stray.get()}); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The group is opened and closed by hand around the try block, so it is closed after the
        // exception has been caught. Whether undo is possible then tells if the refused edit
        // registered anything.
        um()->beginUndoGrouping();
        try {
            c.edit();
            ADD_FAILURE() << "not refused";
        } catch (const platform::Exception &e) {
            EXPECT_EQ(e.name(), platform::Exception::InvalidArgumentException);
        }
        um()->endUndoGrouping();
        EXPECT_EQ(shape(), before);
        EXPECT_FALSE(um()->canUndo());
        // The count must be back at zero even when the edit ends with an exception, or sorting
        // would stay postponed.
        EXPECT_EQ(outline->temporaryPostponeSortingCount(), 0u);
    }
}

// Hoisting A and then C makes a stack of two. Deleting B takes C out of the tree with it, so C's
// entry has to go while A's stays.
TEST_F(StructuralEditTest, DeletingTheHoistedRowOrItsAncestorUnhoistsUndoably)
{
    Rows r = build(QStringLiteral("A(B(C)) D"));
    outline->hoistItem(r.value("A"));
    outline->hoistItem(r.value("C"));
    document.clearUndo();
    // Created after the hoists, so it records only what the deletion causes: one change of the
    // root item.
    NotificationRecorder recorder(outline.get(), CVOutlineDidChangeNotification);

    document.step([&] { outline->deleteItems({r.value("B")}); });
    EXPECT_EQ(outline->hoistedItems(), (QList<CVItem *>{r.value("A")}));
    EXPECT_EQ(recorder.operations(), QStringList{CVOutlineChangeRootItem});
    document.step([&] { outline->deleteItems({r.value("D")}); }); // unrelated: the stack stays
    EXPECT_EQ(outline->hoistedItems().size(), 1);

    // The first undo brings back D and the second brings back B with C below it, together with C's
    // entry on the hoist stack. The redo then deletes B again, and A is once more the hoisted
    // root.
    um()->undo();
    um()->undo();
    EXPECT_EQ(shape(), QStringLiteral("A(B(C)) D"));
    EXPECT_EQ(outline->hoistedItems(), (QList<CVItem *>{r.value("A"), r.value("C")}));
    um()->redo();
    EXPECT_EQ(outline->hoistedRootItem(), r.value("A"));
    EXPECT_FALSE(r.value("C")->isCurrentlyInOutline());
}

// The calls pass a parent together with one of its children, and C2 or C1, left out in turn, shows
// whether the state spreads to rows that were not given.
TEST_F(StructuralEditTest, CheckboxStatesOfSeveralRows)
{
    Rows r = build(QStringLiteral("P(C1 C2)"));
    CVColumn *status = outline->statusColumn();
    outline->setStateForItemsColumn(CVItemStateChecked, {r.value("P"), r.value("C1")}, status);
    EXPECT_EQ(r.value("C1")->stateInColumn(status), CVItemStateChecked);
    EXPECT_EQ(r.value("C2")->stateInColumn(status), CVItemStateUnchecked); // the parent was not set
    // Unlike the checked state above, this one must also reach P, although its child is in the
    // same list.
    outline->setStateForItemsColumn(CVItemStateNone, {r.value("P"), r.value("C1")}, status);
    EXPECT_EQ(r.value("P")->stateInColumn(status), CVItemStateNone);
    EXPECT_EQ(r.value("C1")->stateInColumn(status), CVItemStateNone);

    // C2 goes from unchecked to checked. C1 has no state and keeps it, so toggling P along with C2
    // does not touch the other child.
    outline->toggleStateOfItemsColumn({r.value("P"), r.value("C2")}, status);
    EXPECT_EQ(r.value("C2")->stateInColumn(status), CVItemStateChecked);
    EXPECT_EQ(r.value("C1")->stateInColumn(status), CVItemStateNone);
    EXPECT_EQ(outline->temporaryPostponeSortingCount(), 0u);
}

TEST_F(StructuralEditTest, FiltersAndOrdering)
{
    Rows r = build(QStringLiteral("A(A1(A2)) B"));
    // A2 is given twice and below A, which is given too. The top filter drops A2 because its
    // ancestor is in the list, and the bottom filter drops A because its descendant is. Both keep
    // the given order and name a row once. Sorting by position also removes the duplicate.
    const QList<CVItem *> given{r.value("A2"), r.value("B"), r.value("A"), r.value("A2")};
    EXPECT_EQ(outline->topItemsFromArray(given), (QList<CVItem *>{r.value("B"), r.value("A")}));
    EXPECT_EQ(outline->bottomItemsFromArray(given), (QList<CVItem *>{r.value("A2"), r.value("B")}));
    EXPECT_EQ(outline->itemsSortedByPosition(given), (QList<CVItem *>{r.value("A"), r.value("A2"), r.value("B")}));
    // The rows must come back unmarked, or a later edit could take an old mark for its own.
    for (CVItem *row : given)
        EXPECT_FALSE(row->isMarked());
    EXPECT_TRUE(outline->topItemsFromArray({}).isEmpty());
}

TEST(StructuralEditsWithoutDocument, RowsSurviveTheirMoves)
{
    // Nothing but the tree holds the rows here: a move must keep them alive in between.
    auto outline = platform::make<CVOutline>(nullptr);
    // The tree goes from A B C to A(B) C, then C A(B). Index 2 is behind A itself, so that move
    // leaves A where it is, and ungrouping gives C A B. Each row pointer is used again after
    // earlier moves, so a row freed on the way would be noticed.
    Rows r = rowtree::build(outline.get(), QStringLiteral("A B C"));
    outline->indentItems({r.value("B")});
    outline->moveUpItems({r.value("C")});
    outline->moveItemsToParentAtIndex({r.value("A")}, outline->rootItem(), 2);
    outline->ungroupItems({r.value("A")});
    EXPECT_EQ(rowtree::shape(outline->rootItem()), QStringLiteral("C A B"));
}
