// Rows know their place among their siblings after every kind of edit.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "RowTree.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;

namespace {

// Every child's index, and both sibling steps, agree with the children array.
void expectPlacesKept(CVItem *parent)
{
    // The children array is the reference here. The walk recurses, so a row moved to a deeper
    // level is checked against its new siblings too.
    const auto &children = parent->children();
    for (size_t i = 0; i < children.size(); ++i) {
        CVItem *child = children[i].get();
        EXPECT_EQ(parent->indexOfChild(child), qsizetype(i));
        EXPECT_EQ(child->previousSibling(), i > 0 ? children[i - 1].get() : nullptr);
        EXPECT_EQ(child->nextSibling(), i + 1 < children.size() ? children[i + 1].get() : nullptr);
        expectPlacesKept(child);
    }
}

} // namespace

// The steps build on each other, so a wrong place left by one edit can also surface in a later
// one. Up to the sort the top level goes from d b e a c, with _ for a new row, to d b _ e a c, _ d
// b _ e a c, _ d _ e a c and _ _ d e a c. Then e goes under d, and y comes out to the front.
TEST(SiblingIndexTest, PlacesFollowInsertRemoveMoveSortAndTheirUndo)
{
    TestDocument document;
    auto outline = platform::make<CVOutline>(&document);
    outline->finishedLoadingIntoDocument();
    auto rows = rowtree::build(outline.get(), QStringLiteral("d(x y) b e a c"));
    CVItem *root = outline->rootItem();
    document.clearUndo();

    struct Step {
        const char *name;
        std::function<void()> edit;
    };
    const Step steps[] = {
        {"insert in the middle", [&] { root->insertChildItemAtIndex(outline->newItem().get(), 2); }},
        {"insert first", [&] { root->insertChildItemAtIndex(outline->newItem().get(), 0); }},
        {"remove", [&] { root->removeChildItem(rows[QStringLiteral("b")]); }},
        {"move down", [&] { outline->moveDownItems({rows[QStringLiteral("d")]}); }},
        {"indent", [&] { outline->indentItems({rows[QStringLiteral("e")]}); }},
        {"move under another parent", [&] { outline->moveItemsToParentAtIndex({rows[QStringLiteral("y")]}, root, 0); }},
        {"sort", [&] { outline->outlineColumn()->setSortOrder(-1); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        document.step(step.edit);
        expectPlacesKept(root);
    }
    // One undo for each step leads back to the starting layout only if an edit registers exactly
    // one undo group. Places are checked at the stops in between as well, since undo changes the
    // array too.
    for (size_t i = 0; i < std::size(steps); ++i) {
        document.undoManager()->undo();
        expectPlacesKept(root);
    }
    EXPECT_EQ(rowtree::shape(root), QStringLiteral("d(x y) b e a c"));
    document.undoManager()->redo();
    expectPlacesKept(root);
}

TEST(SiblingIndexTest, ARowOutsideTheArrayIsNotFoundEvenWithAStalePlace)
{
    TestDocument document;
    auto outline = platform::make<CVOutline>(&document);
    auto rows = rowtree::build(outline.get(), QStringLiteral("a b"));
    // The reference keeps b usable after its removal. It was at index 1, and the answers below
    // must come from the array as it is now, where a is the last row.
    Ref<CVItem> b(rows[QStringLiteral("b")]);
    outline->rootItem()->removeChildItem(b.get());
    EXPECT_EQ(outline->rootItem()->indexOfChild(b.get()), CVItem::NotFound);
    EXPECT_EQ(b->nextSibling(), nullptr);
    EXPECT_EQ(rows[QStringLiteral("a")]->nextSibling(), nullptr);
}
