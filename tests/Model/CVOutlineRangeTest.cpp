/*
 * Checks how ranges of text in an outline cell compare and live, and how a cell location holds the
 * view's objects. The range tests build an outline without a document, take rows and columns from
 * it, and compare ranges made from those parts. The location test needs no outline, since it works
 * with plain reference-counted objects and follows their retain count.
 */
#include "Model/CVCellLocation.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Adds nothing but the inherited constructors, so where it compares unequal with the same row,
// column and range, only its type can be the reason.
class DerivedRange : public CVOutlineRange {
public:
    using CVOutlineRange::CVOutlineRange;
};

// Stand-ins for the view's row and column objects.
class ViewRow : public platform::RefCounted {};
class ViewColumn : public platform::RefCounted {};

} // namespace

TEST(CVOutlineRange, EqualityByIdentityAndRangeOnly)
{
    auto outline = platform::make<CVOutline>(nullptr);
    auto row = outline->newItem();
    auto other = outline->newItem();
    CVColumn *topic = outline->outlineColumn();
    CVColumn *note = outline->noteColumn();
    auto range = platform::make<CVOutlineRange>(row.get(), topic, platform::Range(3, 5));

    // The check after the loop picks the subclass entry by position, as cases[5], so new entries
    // belong after it.
    struct Case {
        const char *what;
        Ref<CVOutlineRange> candidate;
        bool equal;
    } cases[] = {
        {"made separately", platform::make<CVOutlineRange>(row.get(), topic, platform::Range(3, 5)), true},
        {"other row", platform::make<CVOutlineRange>(other.get(), topic, platform::Range(3, 5)), false},
        {"other column", platform::make<CVOutlineRange>(row.get(), note, platform::Range(3, 5)), false},
        {"other location", platform::make<CVOutlineRange>(row.get(), topic, platform::Range(4, 5)), false},
        {"other length", platform::make<CVOutlineRange>(row.get(), topic, platform::Range(3, 4)), false},
        {"subclass", platform::make<DerivedRange>(row.get(), topic, platform::Range(3, 5)), false},
        {"nothing", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(range->isEqual(c.candidate.get()), c.equal);
        if (c.candidate && c.equal)
            EXPECT_EQ(range->hash(), c.candidate->hash());
    }
    EXPECT_FALSE(cases[5].candidate->isEqual(range.get())); // symmetric for the subclass too
}

TEST(CVOutlineRange, CopyIsTheSameObjectAndKeepsItsParts)
{
    // Both references are declared outside the block so that they outlive the outline and row
    // references made inside it.
    Ref<CVOutlineRange> range;
    Ref<CVOutlineRange> copy;
    {
        auto outline = platform::make<CVOutline>(nullptr);
        auto row = outline->newItem();
        range = platform::make<CVOutlineRange>(row.get(), outline->outlineColumn(), platform::Range(0, 2));
        copy = range->copy();
    }
    EXPECT_EQ(copy.get(), range.get());
    // The row and the column are retained beyond their outline.
    ASSERT_NE(range->item(), nullptr);
    ASSERT_NE(range->column(), nullptr);
    EXPECT_EQ(range->range(), platform::Range(0, 2));
    // The text gives location, then length: Range(0, 2) reads as {0, 2}.
    EXPECT_EQ(range->debugDictionary().value(QStringLiteral("range")).toString(), QStringLiteral("{0, 2}"));
}

TEST(CVCellLocation, RetainsAndAnswersTheViewsObjects)
{
    auto row = platform::make<ViewRow>();
    auto column = platform::make<ViewColumn>();
    auto location = platform::make<CVCellLocation>(row.get(), column.get());
    // One count belongs to the local reference and one to the location; clearing the location
    // below brings it back to 1.
    EXPECT_EQ(row->retainCount(), 2);
    EXPECT_EQ((location->row<ViewRow>()), row.get());
    EXPECT_EQ((location->column<ViewColumn>()), column.get());
    const QVariantMap debug = location->debugDictionary();
    EXPECT_EQ(debug.value(QStringLiteral("row")).toString(), QStringLiteral("0x%1").arg(quintptr(row.get()), 0, 16));
    location = nullptr;
    EXPECT_EQ(row->retainCount(), 1);
}
