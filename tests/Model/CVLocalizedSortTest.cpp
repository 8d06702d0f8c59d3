// Rich text sorts as people read their language, case ignored.
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "RowTree.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <QLocale>

TEST(LocalizedSortTest, RichTextSortsByTheLocalesCollation)
{
    // A default-constructed QLocale takes the current default, which the loop replaces and the
    // last line puts back for later tests.
    const QLocale previous;
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    struct Case {
        QLocale locale;
        const char *layout;
        // In the cases below -1 sorts ascending and 1 descending.
        int ordering;
        const char *sorted;
    };
    // Words in a layout become rows in the order given. In the last case b and B count as equal,
    // so they must keep that order: "b Ä a B" ends as "a b B Ä".
    const Case cases[] = {
        {english, "zebra Émile apple", -1, "apple Émile zebra"},
        {english, "zebra Émile apple", 1, "zebra Émile apple"},
        {english, "b Ä a", -1, "a Ä b"},
        {english, "Zoe eve Adam", -1, "Adam eve Zoe"},
        // Swedish letters after z; case still ignored.
        {swedish, "Ärlig zebra apa Zeta", -1, "apa zebra Zeta Ärlig"},
        // The plain order: characters as they are, case ignored.
        {QLocale::c(), "b Ä a B", -1, "a b B Ä"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        // Set before the outline is created, so the whole of each case runs under its own locale.
        QLocale::setDefault(c.locale);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        rowtree::build(outline.get(), QString::fromUtf8(c.layout));
        document.step([&] { outline->outlineColumn()->setSortOrder(c.ordering); });
        EXPECT_EQ(rowtree::shape(outline->rootItem()), QString::fromUtf8(c.sorted));
    }
    QLocale::setDefault(previous);
}
