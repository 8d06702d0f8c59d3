/*
 * Checks the joining of two rows into one: which neighbour a row may join with, what the surviving
 * row ends up with, which joins are refused, and when a row counts as empty enough to delete. The
 * fixture adds a checkbox and a number column to a new outline, and rows are built from a layout
 * string such as "A(A1) B". Results are compared as the shape of the tree or as a snapshot of the
 * outline, the latter also across undo and redo.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/Exception.h"
#include "RowTree.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::DecimalNumber;
using platform::Ref;
using Rows = QHash<QString, CVItem *>;

namespace {

// The members are public because the setup functions in the first test are plain lambdas that
// reach the columns through a MergeTest pointer.
class MergeTest : public ::testing::Test {
public:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        checkbox = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(checkbox.get());
        outline->addColumn(number.get()); // note, topic, checkbox, number
        document.clearUndo();
    }
    Rows build(const QString &layout)
    {
        Rows rows = rowtree::build(outline.get(), layout);
        // The search for a neighbour passes over rows hidden in a collapsed parent, so all rows
        // start expanded.
        for (CVItem *row : rows)
            row->setIsExpanded(true);
        // Leaves nothing to undo from building; the test of refused joins relies on this when it
        // asks canUndo.
        document.clearUndo();
        return rows;
    }
    CVColumn *topic() { return outline->outlineColumn(); }
    QString shape() { return rowtree::shape(outline->rootItem()); }

    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> checkbox;
    Ref<CVColumn> number;
};

} // namespace

TEST_F(MergeTest, WhatStandsInTheWayOfAJoin)
{
    struct Case {
        const char *what;
        std::function<void(CVItem *above, CVItem *below, MergeTest *)> setup;
        bool backwardAllowed; // below joins into above from the topic column
        bool forwardAllowed;  // above takes in below from the topic column
    };
    // Columns run note, topic, checkbox, number, and a join goes from the end of above's topic to
    // the start of below's. What lies between them blocks it: a box or number in above, a note in
    // below. Values on the outer sides, such as above's note or below's box, do not, and neither
    // does above's status. A box of none counts as no value.
    const Case cases[] = {
        {"nothing", [](CVItem *, CVItem *, MergeTest *) {}, true, true},
        {"checked box above", [](CVItem *a, CVItem *, MergeTest *t) { a->setStateInColumn(CVItemStateChecked, t->checkbox.get()); },
         false, false},
        {"mixed box above", [](CVItem *a, CVItem *, MergeTest *t) { a->setStateInColumn(CVItemStateIndeterminate, t->checkbox.get()); },
         false, false},
        {"box of none above", [](CVItem *a, CVItem *, MergeTest *t) { a->setStateInColumn(CVItemStateNone, t->checkbox.get()); }, true,
         true},
        {"checked box below", [](CVItem *, CVItem *b, MergeTest *t) { b->setStateInColumn(CVItemStateChecked, t->checkbox.get()); },
         true, true},
        {"number above", [](CVItem *a, CVItem *, MergeTest *t) { a->setValueForColumn(DecimalNumber(4), t->number.get()); }, false,
         false},
        {"status above", [](CVItem *a, CVItem *, MergeTest *t) { a->setStateInColumn(CVItemStateChecked, t->outline->statusColumn()); },
         true, true},
        {"note below", [](CVItem *, CVItem *b, MergeTest *t) {
             b->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("n")), t->outline->noteColumn());
         },
         false, false},
        {"note above", [](CVItem *a, CVItem *, MergeTest *t) {
             a->setValueForColumn(platform::make<CVTextStorage>(QStringLiteral("n")), t->outline->noteColumn());
         },
         true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new outline for each case, so no value from the last one remains. The columns belong
        // to an outline, so both members are replaced with it; the setup functions read them from
        // the fixture.
        outline = platform::make<CVOutline>(&document);
        checkbox = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(checkbox.get());
        outline->addColumn(number.get());
        Rows r = build(QStringLiteral("above below"));
        c.setup(r.value("above"), r.value("below"), this);
        // Both directions are asked of the same pair. A blocked join answers null and does not
        // look for a row further away.
        EXPECT_EQ(r.value("below")->previousMergeableItemFromColumn(topic()), c.backwardAllowed ? r.value("above") : nullptr);
        EXPECT_EQ(r.value("above")->nextMergeableItemFromColumn(topic()), c.forwardAllowed ? r.value("below") : nullptr);
    }
}

TEST_F(MergeTest, NothingAboveTheFirstRowUnderTheHoistedRow)
{
    Rows r = build(QStringLiteral("A(A1 A2) B"));
    // The row above a first child is its parent, not a sibling.
    EXPECT_EQ(r.value("A1")->previousMergeableItemFromColumn(topic()), r.value("A"));
    outline->hoistItem(r.value("A"));
    // With A hoisted, A1 is the first row that can be joined and A2 the last, so A above and B
    // below are both out of reach.
    EXPECT_EQ(r.value("A1")->previousMergeableItemFromColumn(topic()), nullptr);
    EXPECT_EQ(r.value("A2")->nextMergeableItemFromColumn(topic()), nullptr);
    // Rows hidden in a collapsed parent are passed over.
    outline->unhoist();
    r.value("A")->setIsExpanded(false);
    // A2 is hidden now, so the row above B is A itself.
    EXPECT_EQ(r.value("B")->previousMergeableItemFromColumn(topic()), r.value("A"));
}

TEST_F(MergeTest, JoiningKeepsTheSurvivorsPlaceAndUndoesAsOne)
{
    // S and G differ in depth, and S1 stands between them. The survivor has to keep its place
    // under P and its own children first.
    Rows r = build(QStringLiteral("P(S(S1)) G(G1 G2) X"));
    // S has no number, so the 9 can reach it from G alone.
    r.value("G")->setValueForColumn(DecimalNumber(9), number.get());
    document.clearUndo();
    const QString before = rowtree::snapshot(outline.get());
    CVItem *survivor = nullptr;
    document.step([&] { survivor = r.value("S")->mergeNextItemInColumn(r.value("G"), topic()); });
    EXPECT_EQ(survivor, r.value("S"));
    // The topics are joined in order, S then G, and G's children follow S1.
    EXPECT_EQ(shape(), QStringLiteral("P(SG(S1 G1 G2)) X"));
    EXPECT_EQ(survivor->valueForColumn(number.get()).decimalNumber(), DecimalNumber(9));
    EXPECT_FALSE(r.value("G")->isCurrentlyInOutline());
    const QString after = rowtree::snapshot(outline.get());
    // One undo has to restore the text, the number, the moved children and the removed row
    // together.
    document.undoManager()->undo();
    EXPECT_EQ(rowtree::snapshot(outline.get()), before);
    document.undoManager()->redo();
    EXPECT_EQ(rowtree::snapshot(outline.get()), after);
}

TEST_F(MergeTest, TheSurvivorIsExpandedWhenEitherRowWas)
{
    struct Case {
        bool survivorExpanded;
        bool goingExpanded;
        bool expected;
    } cases[] = {{false, true, true}, {true, false, true}, {false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.survivorExpanded << c.goingExpanded);
        outline = platform::make<CVOutline>(&document);
        // build expands all rows, so both flags are set again below, after it.
        Rows r = build(QStringLiteral("A(A1) B(B1)"));
        r.value("A")->setIsExpanded(c.survivorExpanded);
        r.value("B")->setIsExpanded(c.goingExpanded);
        // Asked of the lower row, but the upper one survives: B's text and children go to A.
        CVItem *survivor = r.value("B")->mergePreviousItemInColumn(r.value("A"), topic());
        EXPECT_EQ(survivor, r.value("A"));
        EXPECT_EQ(survivor->isExpanded(), c.expected);
        EXPECT_EQ(shape(), QStringLiteral("AB(A1 B1)"));
    }
}

TEST_F(MergeTest, ImpossibleJoinsAreRefusedBeforeAnyChange)
{
    Rows r = build(QStringLiteral("A(A1) B"));
    const QString before = shape();
    // A lies above A1 as its parent, so taking it in would remove the row that holds the survivor.
    // The next line tries a row with itself.
    EXPECT_THROW(r.value("A1")->mergeNextItemInColumn(r.value("A"), topic()), platform::Exception);
    EXPECT_THROW(r.value("A")->mergeNextItemInColumn(r.value("A"), topic()), platform::Exception);
    EXPECT_EQ(shape(), before);
    // The throw alone is not enough: a refused join must leave no undo step behind either.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

TEST_F(MergeTest, EmptyEnoughToDelete)
{
    Rows r = build(QStringLiteral("A"));
    CVItem *row = r.value("A");
    const qsizetype topicIndex = outline->indexOfColumn(topic());
    // The topic holds "A", but the column at the given index is not counted.
    EXPECT_TRUE(row->isEmptyEnoughToDeleteExceptIndex(topicIndex));
    // Index 0 is the note column, so the topic's text counts now and the row is not empty.
    EXPECT_FALSE(row->isEmptyEnoughToDeleteExceptIndex(0));
    // A box set to none still counts as empty; a checked one, below, is content.
    row->setStateInColumn(CVItemStateNone, checkbox.get());
    EXPECT_TRUE(row->isEmptyEnoughToDeleteExceptIndex(topicIndex));
    row->setStateInColumn(CVItemStateChecked, checkbox.get());
    EXPECT_FALSE(row->isEmptyEnoughToDeleteExceptIndex(topicIndex));
}
