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
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char *layout;
        int ordering;
        const char *sorted;
    };
    const Case cases[] = {
        {"zebra Émile apple", -1, "apple Émile zebra"},
        {"zebra Émile apple", 1, "zebra Émile apple"},
        {"b Ä a", -1, "a Ä b"},
        {"Zoe eve Adam", -1, "Adam eve Zoe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        TestDocument document;
        auto outline = platform::make<CVOutline>(&document);
        outline->finishedLoadingIntoDocument();
        rowtree::build(outline.get(), QString::fromUtf8(c.layout));
        document.step([&] { outline->outlineColumn()->setSortOrder(c.ordering); });
        EXPECT_EQ(rowtree::shape(outline->rootItem()), QString::fromUtf8(c.sorted));
    }
    QLocale::setDefault(previous);
}
