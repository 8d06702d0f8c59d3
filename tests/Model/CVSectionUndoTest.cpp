// Undo gives back exactly the section flags a structural edit changed.
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "RowTree.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rows by text, with S where a row's children are sections.
QString sections(CVItem *parent)
{
    // The walk goes depth first, so one string shows the flags at each level below the parent
    // passed in. That parent's own flag is not in the result: a change to the root's flag would go
    // unseen here.
    QStringList parts;
    for (const auto &child : parent->children()) {
        // The S stands before the parenthesis and belongs to the row in front of it: "P1S(AS(A1))"
        // means that P1 and A have the flag and A1 has not.
        QString part = rowtree::text(child.get()) + (child->childrenAreSections() ? QStringLiteral("S") : QString());
        if (child->hasChildren())
            part += QLatin1Char('(') + sections(child.get()) + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(SectionUndoTest, MovesAndTheirUndoRestoreSectionFlagsExactly)
{
    using Rows = QHash<QString, CVItem *>;
    struct Case {
        const char *name;
        std::function<void(CVOutline *, Rows &)> edit;
    };
    const Case cases[] = {
        {"move a section parent under a plain row",
         [](CVOutline *outline, Rows &rows) { outline->moveItemsToParentAtIndex({rows["A"]}, rows["P2"], 0); }},
        {"indent it under the plain row", [](CVOutline *outline, Rows &rows) {
             // P1 starts as the first row and has nothing to be indented under. Putting P2 at
             // index 0 gives it a previous sibling, and the indent then takes P1 below P2. Both
             // calls share one step, so one undo must take back both.
             outline->moveItemsToParentAtIndex({rows["P2"]}, outline->rootItem(), 0);
             outline->indentItems({rows["P1"]});
         }},
        {"remove and insert it elsewhere", [](CVOutline *, Rows &rows) {
             rows["P1"]->removeChildItem(rows["A"]);
             rows["B"]->addChildItem(rows["A"]);
         }},
        {"clear and set sections deep down", [](CVOutline *, Rows &rows) {
             rows["P1"]->setChildrenAreSections(false);
             rows["B"]->setChildrenAreSections(true);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        Rows rows = rowtree::build(outline.get(), QStringLiteral("P1(A(A1)) P2(B(B1))"));
        rows["A"]->setChildrenAreSections(true); // climbs: P1's children are sections too
        document.clearUndo();
        const QString before = sections(outline->rootItem());
        ASSERT_EQ(before, QStringLiteral("P1S(AS(A1)) P2(B(B1))"));

        // The hash holds plain pointers. This reference keeps A alive while the remove case has it
        // outside the tree.
        platform::Ref<CVItem> keep(rows["A"]);
        document.step([&] { c.edit(outline.get(), rows); });
        const QString after = sections(outline->rootItem());
        // An edit that changed no flag and no place would make the undo check below pass without
        // proving anything.
        ASSERT_NE(after, before);
        document.undoManager()->undo();
        EXPECT_EQ(sections(outline->rootItem()), before);
        document.undoManager()->redo();
        EXPECT_EQ(sections(outline->rootItem()), after);
    }
}
