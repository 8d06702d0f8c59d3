/*
 * Checks how an outline orders its rows by column values. The fixture builds a tree from a layout
 * string, sorts it and compares the tree written back as a string with the expected one. In
 * orderings, -1 is ascending and 1 descending. A sort is started directly on the root row or by
 * giving a column a sort order, which sorts at once unless sorting is postponed or vetoed; rows
 * then stay marked until a later sort finds them.
 */
#include "Extensions/AttributedStringExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItemSorter.h"
#include "Model/CVItemStyleAttributes.h"
#include "Varn/Style/VSStyle.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "NotificationRecorder.h"
#include "Model/CVOutlineNotifications.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "RowTree.h"
#include "TestDocument.h"
#include "Varn/Foundation/VFEnumNameTable.h"

#include <gtest/gtest.h>

#include <QCollator>

#include <algorithm>
#include <random>

using platform::DecimalNumber;
using platform::Ref;
using Rows = QHash<QString, CVItem *>;

namespace {

class SortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        number = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(number.get());
        document.clearUndo();
    }
    // The standard defaults outlive the fixture, so a preference left behind would move the empty
    // cells of later tests.
    void TearDown() override { platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVItemSorter::EmptyValueSortBehaviorKey); }
    platform::UndoManager *um() { return document.undoManager(); }
    QString shape() { return rowtree::shape(outline->rootItem()); }
    // Rows named by their text, each with a number ("-" for none).
    Rows build(const QString &layout, const QList<int> &numbers)
    {
        Rows rows = rowtree::build(outline.get(), layout);
        qsizetype i = 0;
        for (const auto &child : outline->rootItem()->children()) {
            // Numbers go to the top-level rows in order. A negative entry leaves its cell empty,
            // and so does a list that is too short: {} leaves every row without a number.
            if (i < numbers.size() && numbers[i] >= 0)
                child->setValueForColumn(DecimalNumber(numbers[i]), number.get());
            ++i;
        }
        document.clearUndo();
        return rows;
    }
    void sortBy(CVColumn *column, int ordering)
    {
        outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({column}, {ordering}, true);
    }

    // Members are destroyed in reverse order, so the document outlives the outline that was given
    // its address.
    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> number;
};

} // namespace

// The numbers hold two pairs of ties. Ascending gives b d (both 1), a c (both 2), then e.
// Descending is not that list reversed, which would be e c a d b: each pair keeps its order,
// giving e a c b d.
TEST_F(SortTest, StableInBothDirectionsAndUndoneExactly)
{
    build(QStringLiteral("a b c d e"), {2, 1, 2, 1, 3});
    const QString original = shape();
    document.step([&] { number->setSortOrder(-1); }); // sorts at once: sorting is allowed
    EXPECT_EQ(shape(), QStringLiteral("b d a c e"));
    EXPECT_FALSE(outline->rootItem()->childrenNeedSorting());
    document.step([&] { number->setSortOrder(1); });
    EXPECT_EQ(shape(), QStringLiteral("e a c b d")) << "ties keep the order they had";
    um()->undo();
    EXPECT_EQ(shape(), QStringLiteral("b d a c e"));
    um()->undo();
    EXPECT_EQ(shape(), original);
    um()->redo();
    EXPECT_EQ(shape(), QStringLiteral("b d a c e"));
}

// "end" and "beginning" hold the empty cell at one end whatever the direction. "high" and "low"
// treat it as the largest or smallest value, so it changes ends when the direction does. An
// unknown word and a missing preference both act as "end".
TEST_F(SortTest, EmptyValuesByBehaviourAndDirection)
{
    struct Case {
        const char *preference; // null: not set
        const char *ascending;
        const char *descending;
    } cases[] = {
        {"end", "one two none", "two one none"},
        {"beginning", "none one two", "none two one"},
        {"high", "one two none", "none two one"},
        {"low", "none one two", "two one none"},
        {"sideways", "one two none", "two one none"},
        {nullptr, "one two none", "two one none"},
    };
    build(QStringLiteral("none two one"), {-1, 2, 1});
    auto &defaults = platform::UserDefaults::standardUserDefaults();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.preference ? c.preference : "missing");
        if (c.preference)
            defaults.setStringForKey(QString::fromLatin1(c.preference), CVItemSorter::EmptyValueSortBehaviorKey);
        else
            defaults.removeObjectForKey(CVItemSorter::EmptyValueSortBehaviorKey);
        sortBy(number.get(), -1);
        EXPECT_EQ(shape(), QString::fromLatin1(c.ascending));
        sortBy(number.get(), 1);
        EXPECT_EQ(shape(), QString::fromLatin1(c.descending));
    }
}

// Rows b and a have no number, so the first key cannot part them and the outline column puts a
// before b. Row c comes first because empty cells go to the end by default.
TEST_F(SortTest, BothEmptyFallsToTheNextKeyAndStatusComesBeforeTheTopic)
{
    build(QStringLiteral("b a c"), {-1, -1, 1});
    outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({number.get(), outline->outlineColumn()}, {-1, -1}, false);
    EXPECT_EQ(shape(), QStringLiteral("c a b"));

    // Postponing keeps the two setSortOrder calls from sorting, as only the collected keys matter
    // here. The outline column gets its order first, yet the status column must lead the lists.
    outline->incrementTemporaryPostponeSortingCount();
    outline->outlineColumn()->setSortOrder(-1);
    outline->statusColumn()->setSortOrder(1);
    QList<CVColumn *> columns;
    QList<int> orderings;
    ASSERT_TRUE(CVItemSorter::buildSortOrderings(outline.get(), &columns, &orderings));
    EXPECT_EQ(columns, (QList<CVColumn *>{outline->statusColumn(), outline->outlineColumn()}));
    EXPECT_EQ(orderings, (QList<int>{1, -1}));
    outline->clearSortOrderings();
    EXPECT_FALSE(CVItemSorter::buildSortOrderings(outline.get(), &columns, &orderings));
}

// The row named unchecked gets no state in this test and still sorts first. Sorting by the row
// texts would give checked first, so the result can only come from the states.
TEST_F(SortTest, CheckboxStatesSortNumerically)
{
    Rows r = build(QStringLiteral("none checked unchecked mixed"), {});
    CVColumn *status = outline->statusColumn();
    r.value("none")->setValueForColumn(CVObjectValue::checkbox(CVItemStateNone), status);
    r.value("checked")->setValueForColumn(CVObjectValue::checkbox(CVItemStateChecked), status);
    r.value("mixed")->setValueForColumn(CVObjectValue::checkbox(CVItemStateIndeterminate), status);
    sortBy(status, -1);
    EXPECT_EQ(shape(), QStringLiteral("unchecked mixed checked none"));
}

// Sorting by columns of every kind agrees with the plain rule, applied cell
// by cell: the first key whose cells differ decides, empty cells go where the
// preference puts them, ties keep their order. Undo puts every row back and
// redo sorts again.
TEST_F(SortTest, AgreesWithTheRuleForEveryKindOfValue)
{
    std::mt19937 random(20261213);
    // Gives 0 to n - 1, so if (pick(5)) holds about four times in five and leaves roughly a fifth
    // of the cells unset.
    auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    auto column = [&](CVColumnTypeCode type) {
        auto made = platform::make<CVColumn>(type, outline.get(), QString());
        outline->addColumn(made.get());
        return made;
    };
    const Ref<CVColumn> date = column(CVDateColumnType), checkbox = column(CVCheckboxColumnType),
                        popUp = column(CVPopUpListColumnType), duration = column(CVDurationColumnType);
    QList<CVEnumerationMember *> members;
    // The value 2 appears twice and 0 equals -0.0, so different members of the column have equal
    // sort values.
    const double sortValues[] = {2, -1.5, 2, 0, -0.0, 1e300};
    for (double value : sortValues) {
        members.append(popUp->enumeration()->addMemberWithName(QStringLiteral("m%1").arg(members.size())));
        members.back()->setSortValue(value);
    }
    const QStringList texts = {QStringLiteral("apple"), QStringLiteral("Apple"), QStringLiteral("banana"), QString(),
                               QStringLiteral("b"), QStringLiteral("Zebra"), QStringLiteral("10"), QStringLiteral("9")};
    // One value in twenty is not a number. About a third of the others take a mantissa of 0 to 4,
    // which makes repeats and zeros likely; the rest go up to 99999.
    auto decimal = [&]() {
        if (pick(20) == 0)
            return DecimalNumber::notANumber();
        return DecimalNumber::decimalNumberWithMantissaExponentIsNegative(quint64(pick(3) == 0 ? pick(5) : pick(100000)),
                                                                          pick(9) - 4, pick(2) == 0);
    };
    const QList<CVColumn *> all = {outline->outlineColumn(), number.get(), date.get(), checkbox.get(), popUp.get(), duration.get()};
    for (int r = 0; r < 240; ++r) {
        auto row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        if (pick(5))
            row->setValueForColumn(platform::make<CVTextStorage>(texts[pick(int(texts.size()))]), outline->outlineColumn());
        if (pick(5))
            row->setValueForColumn(decimal(), number.get());
        if (pick(5))
            row->setValueForColumn(decimal(), duration.get());
        if (pick(5)) {
            const double seconds[] = {-86400.5, -0.0, 0, 1, 3600, 1e9};
            row->setValueForColumn(platform::CalendarDate::dateWithTimeIntervalSinceReferenceDate(seconds[pick(6)]), date.get());
        }
        row->setValueForColumn(CVObjectValue::checkbox(pick(4)), checkbox.get());
        if (pick(5))
            row->setValueForColumn(members[pick(int(members.size()))], popUp.get());
    }
    // From here on the undo stack should hold sorts alone, so that undo() in a trial never reaches
    // the building of the rows.
    document.clearUndo();

    auto &defaults = platform::UserDefaults::standardUserDefaults();
    const char *behaviors[] = {"end", "beginning", "high", "low"};
    const QCollator collator = ext::localizedCaseInsensitiveCollator();
    for (int trial = 0; trial < 24; ++trial) {
        // Takes the preferences in turn, six trials each. The rule below reads the number as 0
        // end, 1 beginning, 2 high, 3 low.
        const int behavior = trial % 4;
        defaults.setStringForKey(QString::fromLatin1(behaviors[behavior]), CVItemSorter::EmptyValueSortBehaviorKey);
        QList<CVColumn *> keys;
        QList<int> orderings;
        // Picks one to three keys. A column may be picked twice, but the repeat never decides: it
        // is reached only if the same two cells were equal or both empty before.
        for (int k = 1 + pick(3); k > 0; --k) {
            keys.append(all[pick(int(all.size()))]);
            orderings.append(pick(2) ? 1 : -1);
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << keys.size() << " keys, behaviour " << behaviors[behavior]);
        // The rule, read straight from the cells.
        auto before = [&](CVItem *a, CVItem *b) {
            // Answers "does a come before b" as std::stable_sort needs it, without calling
            // CVItemSorter, so the two results are reached separately.
            for (qsizetype k = 0; k < keys.size(); ++k) {
                const CVObjectValue x = a->valueForColumn(keys[k]), y = b->valueForColumn(keys[k]);
                const bool xEmpty = x.isNone() || x.isEmpty(), yEmpty = y.isNone() || y.isEmpty();
                if (xEmpty && yEmpty)
                    continue;
                int result = 0;
                bool final = false;
                if (!xEmpty && !yEmpty) {
                    result = x.isRichText() && y.isRichText()
                                 ? ext::localizedCaseInsensitiveCompareWithCollator(x.textStorage()->string(), y.textStorage()->string(), collator)
                                 : x.compare(y);
                } else {
                    // side is 1 when a is the empty one, which puts it after b. Under end this is
                    // final, so a descending key does not turn it round. Under high with ordering
                    // 1 it becomes -1 and the empty row goes first; under low it starts as -1,
                    // becomes 1, and the empty row goes last.
                    const int side = xEmpty ? 1 : -1;
                    result = behavior == 0 ? side : behavior == 1 ? -side : behavior == 2 ? side : -side;
                    final = behavior < 2;
                }
                if (result != 0)
                    return (orderings[k] == 1 && !final ? -result : result) < 0;
            }
            return false;
        };
        std::vector<CVItem *> original, expected;
        for (const auto &child : outline->rootItem()->children())
            original.push_back(child.get());
        expected = original;
        std::stable_sort(expected.begin(), expected.end(), before);

        auto children = [&] {
            std::vector<CVItem *> rows;
            for (const auto &child : outline->rootItem()->children())
                rows.push_back(child.get());
            return rows;
        };
        document.step([&] { outline->rootItem()->sortChildrenByColumnsOrderingsRecursively(keys, orderings, false); });
        ASSERT_EQ(children(), expected);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(outline->rootItem()->indexOfChild(expected[i]), qsizetype(i));
        // If the rows were already in order there is no move to take back, and undo() could reach
        // the sort of an earlier trial.
        if (expected != original) {
            um()->undo();
            ASSERT_EQ(children(), original);
            for (size_t i = 0; i < original.size(); ++i)
                ASSERT_EQ(outline->rootItem()->indexOfChild(original[i]), qsizetype(i));
            um()->redo();
            ASSERT_EQ(children(), expected);
        }
    }
}

// Postponements nest. With a count of 2, setting the sort order only marks the children; the first
// decrement moves nothing, and the second, reaching 0, sorts without a further call.
TEST_F(SortTest, PostponementSortsWhenTheLastOneEnds)
{
    build(QStringLiteral("b a"), {});
    outline->incrementTemporaryPostponeSortingCount();
    outline->incrementTemporaryPostponeSortingCount();
    outline->outlineColumn()->setSortOrder(-1);
    EXPECT_TRUE(outline->rootItem()->childrenNeedSorting());
    outline->decrementTemporaryPostponeSortingCount();
    EXPECT_EQ(shape(), QStringLiteral("b a"));
    outline->decrementTemporaryPostponeSortingCount();
    EXPECT_EQ(shape(), QStringLiteral("a b"));
    outline->decrementTemporaryPostponeSortingCount(); // at 0: nothing
    EXPECT_EQ(outline->temporaryPostponeSortingCount(), 0u);

    // The user's postponement and the delegate's veto hold sorting back too.
    outline->setUserPostponedSorting(true);
    EXPECT_FALSE(outline->allowSortingNow());
    outline->setUserPostponedSorting(false);
    document.testDelegate().shouldSort = false;
    EXPECT_FALSE(outline->allowSortingNow());
    auto late = outline->newItem();
    outline->rootItem()->addChildItem(late.get()); // empty text sorts last
    rowtree::setText(late.get(), QStringLiteral("0"));
    // The veto must not use up the mark. This call leaves the rows alone, and the same call after
    // the veto is lifted still finds them marked and moves 0 to the front.
    outline->rootItem()->sortChildrenIfNeededRecursively(true, true);
    EXPECT_EQ(shape(), QStringLiteral("a b 0"));
    document.testDelegate().shouldSort = true;
    outline->rootItem()->sortChildrenIfNeededRecursively(true, true);
    EXPECT_EQ(shape(), QStringLiteral("0 a b"));
}

// Sorting what needs it goes down only to the rows marked by a change, and a
// marked row moved elsewhere keeps its way marked.
TEST_F(SortTest, SortingWhatNeedsItWalksOnlyToMarkedRows)
{
    Rows r = build(QStringLiteral("a(a1(x y) a2(m n)) b(b1(p q)) c"), {});
    document.step([&] { outline->outlineColumn()->setSortOrder(-1); });
    ASSERT_EQ(shape(), QStringLiteral("a(a1(x y) a2(m n)) b(b1(p q)) c"));
    CVItem *root = outline->rootItem();
    // Returns how many rows one sort visited. The counter belongs to the sorter class and not to
    // this outline, so the difference of two readings is taken.
    auto walk = [&] {
        const quint64 before = CVItemSorter::visitedRowCount();
        root->sortChildrenIfNeededRecursively(true, true);
        return CVItemSorter::visitedRowCount() - before;
    };
    EXPECT_EQ(walk(), 0u);

    // A new text marks the parent a1 without sorting it yet. Its ancestors a and root get a
    // separate mark saying that something below needs sorting; b has neither, so the walk can pass
    // it by.
    document.step([&] { rowtree::setText(r.value("y"), QStringLiteral("w")); });
    EXPECT_TRUE(r.value("a1")->childrenNeedSorting());
    EXPECT_TRUE(root->descendantsNeedSorting());
    EXPECT_TRUE(r.value("a")->descendantsNeedSorting());
    EXPECT_FALSE(r.value("b")->descendantsNeedSorting());
    EXPECT_EQ(walk(), 3u) << "the root, a and a1";
    EXPECT_EQ(shape(), QStringLiteral("a(a1(w x) a2(m n)) b(b1(p q)) c"));
    EXPECT_FALSE(root->descendantsNeedSorting());
    EXPECT_EQ(walk(), 0u);

    // Marked while sorting is held back, then moved under another row.
    outline->incrementTemporaryPostponeSortingCount();
    // Renaming q to k leaves b1 with its children as p k, so b1 is already marked when it moves.
    // Its new ancestors must take that mark over, or a sort that follows the marks would not get
    // down to b1.
    document.step([&] {
        rowtree::setText(r.value("q"), QStringLiteral("k"));
        Ref<CVItem> b1(r.value("b1"));
        r.value("b")->removeChildItem(b1.get());
        r.value("a2")->addChildItem(b1.get());
    });
    outline->decrementTemporaryPostponeSortingCount();
    EXPECT_EQ(shape(), QStringLiteral("a(a1(w x) a2(b1(k p) m n)) b c"));
    EXPECT_EQ(walk(), 0u);

    // A detached row marked below, put back by undo (which marks nothing itself).
    Ref<CVItem> a1(r.value("a1"));
    document.step([&] { r.value("a")->removeChildItem(a1.get()); });
    {
        // With registration off the new text adds no undo step, so the undo() below puts a1 back
        // instead of reverting the text. The block ends first, which turns registration on again.
        platform::UndoManager::DisabledRegistration off(um());
        rowtree::setText(r.value("x"), QStringLiteral("e"));
    }
    EXPECT_TRUE(a1->childrenNeedSorting());
    um()->undo();
    ASSERT_EQ(a1->parent(), r.value("a"));
    // a1 was marked while it had no ancestors to tell. Putting it back must mark the way from the
    // root, so that the walk reaches it and turns w e into e w.
    EXPECT_TRUE(root->descendantsNeedSorting());
    walk();
    EXPECT_EQ(rowtree::shape(a1.get()), QStringLiteral("e w"));
}

TEST_F(SortTest, SortingSelectedRowsSortsAdjacentRunsOnly)
{
    // c a b stand together and become a b c. z is cut off from them by the unselected x and stays.
    // q and p are neighbours under z and become p q.
    Rows r = build(QStringLiteral("c a b x z(q p) y"), {});
    outline->rootItem()->sortItemsByColumnOrdering({r.value("c"), r.value("a"), r.value("b"), r.value("z"), r.value("q"), r.value("p")},
                                                   outline->outlineColumn(), -1);
    EXPECT_EQ(shape(), QStringLiteral("a b c x z(p q) y"));
}

TEST_F(SortTest, ComparatorIsAStrictTotalOrder)
{
    const unsigned seed = 20261212;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    auto text = platform::make<CVColumn>(CVRichTextColumnType, outline.get(), QString());
    outline->addColumn(text.get());
    std::vector<Ref<CVItem>> rows;
    for (int i = 0; i < 40; ++i) {
        auto row = outline->newItem();
        outline->rootItem()->addChildItem(row.get());
        // Each row gets its own sequence number. Number and text allow at most 25 combinations
        // (none or 0 to 3, times five words), so some of the 40 rows tie on both keys, and
        // compareRows must still not return 0 for them.
        row->setSequenceNumber(quint32(i));
        if (random() % 3)
            row->setValueForColumn(DecimalNumber(int(random() % 4)), number.get());
        static const char *const words[] = {"", "a", "B", "b", "c"};
        row->setValueForColumn(platform::make<CVTextStorage>(QString::fromLatin1(words[random() % 5])), text.get());
        rows.push_back(row);
    }
    for (int behavior : {CVEmptyValueSortAtEnd, CVEmptyValueSortAtBeginning, CVEmptyValueSortHigh, CVEmptyValueSortLow}) {
        platform::UserDefaults::standardUserDefaults().setStringForKey(CVItemSorter::emptyValueSortBehaviorTable()->nameForEnum(behavior),
                                                                       CVItemSorter::EmptyValueSortBehaviorKey);
        // Built after the preference is stored, so each round compares under its own behaviour:
        // number descending, then text ascending.
        const CVItemSorter::Context context{{number.get(), 1}, {text.get(), -1}};
        for (const auto &a : rows) {
            EXPECT_EQ(CVItemSorter::compareRows(a.get(), a.get(), context), 0);
            for (const auto &b : rows) {
                if (a == b)
                    continue;
                const int ab = CVItemSorter::compareRows(a.get(), b.get(), context);
                ASSERT_NE(ab, 0);
                // The swapped call must return exactly the negated number, not just one of the
                // opposite sign.
                ASSERT_EQ(ab, -CVItemSorter::compareRows(b.get(), a.get(), context));
                for (const auto &c : rows) {
                    // Being before must carry over from a to b to c. If c is a or b itself the
                    // second condition is false, so such triples check nothing.
                    if (ab < 0 && CVItemSorter::compareRows(b.get(), c.get(), context) < 0)
                        ASSERT_LT(CVItemSorter::compareRows(a.get(), c.get(), context), 0) << "behavior " << behavior;
                }
            }
        }
    }
}

namespace {

// A row whose cells cannot be read once the test says so.
class FailingItem : public CVGenericItem {
public:
    using CVGenericItem::CVGenericItem;
    CVObjectValue valueForColumnCreateHasValue(CVColumn *column, bool create, bool *hasValue) override
    {
        if (failing)
            platform::Exception::raise(platform::Exception::InternalInconsistencyException, QStringLiteral("unreadable"));
        return CVGenericItem::valueForColumnCreateHasValue(column, create, hasValue);
    }
    // One flag for all rows, because the outline makes them itself. It stays set until it is
    // cleared by hand.
    static inline bool failing = false;
};

Ref<CVItem> makeFailingItem(CVOutline *outline, const QString &identifier)
{
    return platform::make<FailingItem>(outline, identifier);
}

} // namespace

TEST(SortFailure, AFailedSortLeavesTheChildrenAsTheyWere)
{
    TestDocument document;
    auto outline = platform::make<CVOutline>(&document, &makeFailingItem);
    rowtree::build(outline.get(), QStringLiteral("c b a"));
    document.clearUndo();
    // Empties the queue after the rows are built, so a pending change found at the end can only
    // come from the failed sort.
    outline->startQueuingNotifications();
    outline->flushQueuedNotifications();
    FailingItem::failing = true;
    EXPECT_THROW(outline->rootItem()->sortChildrenByColumnsOrderingsRecursively({outline->outlineColumn()}, {-1}, false),
                 platform::Exception);
    // EXPECT_THROW catches the exception, so this line is reached. The flag has to be down before
    // the cells are read again.
    FailingItem::failing = false;
    EXPECT_EQ(rowtree::shape(outline->rootItem()), QStringLiteral("c b a"));
    EXPECT_FALSE(outline->rootItem()->hasPendingChildrenChange());
    EXPECT_FALSE(document.undoManager()->canUndo());
}

// The attribute covers the children of the row it is set on and nothing deeper: P keeps z before
// y, while z still turns n m into m n. P itself is sorted among its siblings and goes behind a, as
// case is ignored.
TEST_F(SortTest, AllowChildSortingNoKeepsTheChildrenButNotTheGrandchildren)
{
    Rows r = build(QStringLiteral("P(z(n m) y) a"), {});
    CVItem *p = r.value("P");
    p->style()->setValueForAttribute(false, CVAllowChildSortingStyleAttribute);
    document.clearUndo();
    outline->outlineColumn()->setSortOrder(-1);
    EXPECT_EQ(shape(), QStringLiteral("a P(z(m n) y)"));
    // Allowing it again sorts that row's children at once.
    p->style()->setValueForAttribute(true, CVAllowChildSortingStyleAttribute);
    EXPECT_EQ(shape(), QStringLiteral("a P(y z(m n))"));
}
