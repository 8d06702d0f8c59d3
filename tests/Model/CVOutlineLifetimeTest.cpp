// Rows and columns that undo steps keep outlive their outline (revert and
// reload release outlines with live undo stacks): they must forget it, and
// their inverses then do nothing.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;

TEST(OutlineLifetimeTest, KeptRowsAndColumnsForgetAReleasedOutlineAndTheirUndoDoesNothing)
{
    // What a case hands back to outlive the outline. Each case fills one of the two and leaves the
    // other null.
    struct Kept {
        Ref<CVItem> row;
        Ref<CVColumn> column;
    };
    struct Case {
        const char *name;
        // Edits the outline in undo steps; answers what the test keeps.
        std::function<Kept(TestDocument &, CVOutline *)> edit;
    };
    const Case cases[] = {
        {"a row given text, then deleted",
         [](TestDocument &document, CVOutline *outline) {
             // The reference is returned in Kept, so the row stays alive after the lambda ends and
             // after the outline is gone.
             Ref<CVItem> row = outline->newItem();
             document.step([&] { outline->rootItem()->addChildItem(row.get()); });
             document.step([&] { row->setStringForColumn(QStringLiteral("gone"), outline->outlineColumn()); });
             // Three steps now hold on to this row: its insertion, its text and its deletion.
             document.step([&] { outline->deleteItems({row.get()}); });
             return Kept{row, nullptr};
         }},
        {"a row with a child, removed from its parent",
         [](TestDocument &document, CVOutline *outline) {
             Ref<CVItem> parent = outline->newItem();
             Ref<CVItem> child = outline->newItem();
             document.step([&] {
                 outline->rootItem()->addChildItem(parent.get());
                 parent->addChildItem(child.get());
             });
             // The child is kept, not the parent, so the row under test has already lost its
             // parent when the outline goes.
             document.step([&] { parent->removeChildItem(child.get()); });
             return Kept{child, nullptr};
         }},
        {"a row never inserted, given text",
         [](TestDocument &document, CVOutline *outline) {
             Ref<CVItem> row = outline->newItem();
             // The row is in no tree, so the outline cannot reach it through its root row.
             document.step([&] { row->setStringForColumn(QStringLiteral("loose"), outline->outlineColumn()); });
             return Kept{row, nullptr};
         }},
        {"a column renamed, then removed",
         [](TestDocument &document, CVOutline *outline) {
             Ref<CVColumn> column = platform::make<CVColumn>(CVNumberColumnType, outline, QString());
             document.step([&] { outline->addColumn(column.get()); });
             document.step([&] { column->setTitle(QStringLiteral("Cost")); });
             // Once removed, the column is no longer in the outline's list, while the undo steps
             // and the returned reference still hold it.
             document.step([&] { outline->removeColumn(column.get()); });
             return Kept{nullptr, column};
         }},
        {"a column never added, renamed",
         [](TestDocument &document, CVOutline *outline) {
             Ref<CVColumn> column = platform::make<CVColumn>(CVNumberColumnType, outline, QString());
             // The rename is a step of a column that the outline never listed.
             document.step([&] { column->setTitle(QStringLiteral("Loose")); });
             return Kept{nullptr, column};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so no steps carry over. It is declared before the
        // outline and therefore outlives it.
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        // Drops anything registered while setting up, so the loops below run just the steps of the
        // case.
        document.clearUndo();
        const Kept kept = c.edit(document, outline.get());
        // Gives up the test's reference while the undo stack is still full. From here the kept row
        // or column must answer null for its outline.
        outline = nullptr;
        if (kept.row)
            EXPECT_EQ(kept.row->outline(), nullptr);
        if (kept.column)
            EXPECT_EQ(kept.column->outline(), nullptr);
        // Taken after the release and before any undo, so the checks at the end show whether
        // running the steps changed the kept object. For the renamed column the title is "Cost"
        // and must stay so.
        const QString title = kept.column ? kept.column->title() : QString();
        const qsizetype children = kept.row ? qsizetype(kept.row->children().size()) : 0;
        // Undoing every step reaches nothing that died (the sanitizers watch).
        while (document.undoManager()->canUndo())
            document.undoManager()->undo();
        // Redo runs whatever the undo pass registered, so the inverses are tried in both
        // directions.
        while (document.undoManager()->canRedo())
            document.undoManager()->redo();
        if (kept.column)
            EXPECT_EQ(kept.column->title(), title) << "an orphan's inverse does nothing";
        if (kept.row)
            EXPECT_EQ(qsizetype(kept.row->children().size()), children);
    }
}
