// The style palette lists the base, column and root level styles; every
// change of that list tells the style context to reload it.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "NotificationRecorder.h"
#include "TestDocument.h"
#include "Varn/Style/VSStyleContext.h"

#include <gtest/gtest.h>

#include <functional>

using platform::Ref;

TEST(ApplicationDefinedStylesTest, ColumnChangesAndLevelStyleGenerationReloadThePalette)
{
    struct Case {
        const char *name;
        std::function<void(CVOutline *, CVColumn *)> edit;
    };
    // Each edit gets the outline and the extra column already in it. The two edits that bring a
    // new column hold it only in a temporary Ref, so from then on it lives by the outline's own
    // reference.
    const Case cases[] = {
        {"insert a column", [](CVOutline *o, CVColumn *) { o->insertColumnAtIndex(platform::make<CVColumn>(0, o, QString()).get(), 1); }},
        {"add a column", [](CVOutline *o, CVColumn *) { o->addColumn(platform::make<CVColumn>(5, o, QString()).get()); }},
        {"remove a column", [](CVOutline *o, CVColumn *extra) { o->removeColumn(extra); }},
        {"move a column", [](CVOutline *o, CVColumn *extra) { o->moveColumnToIndex(extra, 0); }},
        {"change the note column", [](CVOutline *o, CVColumn *extra) { o->setNoteColumn(extra); }},
        {"change the outline column", [](CVOutline *o, CVColumn *extra) { o->setOutlineColumn(extra); }},
        {"stop generating level styles", [](CVOutline *o, CVColumn *) { o->setAutogenerateLevelStyles(false); }},
    };
    // Document, outline and column are made anew for each case, so an edit such as removing the
    // extra column cannot affect the next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        auto extra = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(extra.get());
        outline->finishedLoadingIntoDocument();
        // The recorder starts after the set-up, so notifications sent while adding the extra
        // column or finishing the load cannot satisfy the check below.
        NotificationRecorder recorder(outline->styleContext(), VSStyleContextApplicationDefinedStylesChanged);
        document.step([&] { c.edit(outline.get(), extra.get()); });
        // This asks only that something was announced, not how often. The style count checked next
        // follows the edit: one more column means one more style expected.
        EXPECT_FALSE(recorder.names.isEmpty());
        // What the palette asks again matches the outline's columns.
        EXPECT_EQ(int(outline->styleContext()->applicationDefinedStyles().size()),
                  1 + int(outline->columnCount()) + outline->rootItem()->currentlyDefinedStyleDepth());
    }
}
