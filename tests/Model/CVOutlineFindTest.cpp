/*
 * Checks searching, replacing and spell checking across the cells of an outline. The fixture fills
 * a small table and keeps its rows and columns as two lists. The tests pass both lists to
 * CVOutlineFind and turn the cell range that comes back into a row and column index to compare. A
 * returned range can serve as the next starting point, so several tests chain calls to follow a
 * search through the table. The spelling tests need an en_US dictionary, except the last one,
 * which leaves out the parts that depend on it.
 */
#include "Model/CVOutlineFind.h"

#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVObjectValue.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineRange.h"
#include "Model/CVTextStorage.h"
#include "Platform/Foundation/DecimalNumber.h"
#include "Platform/Foundation/SpellChecker.h"
#include "Varn/Foundation/VAFindPattern.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using platform::Range;
using platform::Ref;

namespace {

// Three rows of a text column, a number column and a second text column.
class CVOutlineFindTest : public ::testing::Test {
protected:
    // The columns are made with the outline's pointer, so the outline has to exist first. The list
    // keeps bare pointers in index order; the local references end with this constructor, and from
    // then on the pointers depend on the outline holding the inserted columns.
    CVOutlineFindTest()
    {
        outline = platform::make<CVOutline>(&document);
        auto number = platform::make<CVColumn>(5, outline.get(), QString());
        auto second = platform::make<CVColumn>(0, outline.get(), QString());
        outline->insertColumnAtIndex(number.get(), 1);
        outline->insertColumnAtIndex(second.get(), 2);
        columns = {outline->outlineColumn(), number.get(), second.get()};
    }
    // Members go in reverse order, so the outline is released before the document. Clearing here
    // drops the undo steps while the outline still exists.
    ~CVOutlineFindTest() override { document.clearUndo(); }

    // Appends one row per inner list, which must hold a string for each of the three columns. A
    // second call adds more rows below the first ones, and items grows with them, so row indexes
    // go on counting.
    void build(const QList<QStringList> &texts)
    {
        for (const QStringList &rowTexts : texts) {
            Ref<CVItem> row = outline->newItem();
            outline->rootItem()->addChildItem(row.get());
            rowRefs.append(row);
            items.append(row.get());
            for (int c = 0; c < columns.size(); ++c) {
                // The middle column gets a number whatever the string is: text that does not parse
                // becomes 0. An empty string in a text column leaves the cell without a value, so
                // {"x ax", "1", ""} makes a row with no text storage in column 2.
                if (c == 1)
                    row->setValueForColumn(CVObjectValue(platform::DecimalNumber(qint64(rowTexts[c].toLongLong()))), columns[c]);
                else if (!rowTexts[c].isEmpty())
                    row->setValueForColumn(CVObjectValue(platform::make<CVTextStorage>(rowTexts[c])), columns[c]);
            }
        }
        // Building the rows must not count as an undo step, or the later checks of canUndo would
        // see it.
        document.clearUndo();
    }
    // A cell with no text storage and one with empty text both answer an empty string.
    QString textAt(int row, int column) const
    {
        CVTextStorage *text = items[row]->valueForColumn(columns[column]).textStorage();
        return text ? text->string() : QString();
    }
    // The default range is empty and sits at the start of the text, which is enough for calls
    // where just the cell matters.
    Ref<CVOutlineRange> cell(int row, int column, Range range = Range(0, 0)) const
    {
        return platform::make<CVOutlineRange>(items[row], columns[column], range);
    }
    // indexOf answers -1 for a row or column outside the lists, so a stray result shows up as a
    // failed comparison.
    std::pair<int, int> indexes(const CVOutlineRange *range) const
    {
        return {int(items.indexOf(range->item())), int(columns.indexOf(range->column()))};
    }

    // Declared first so that it is destroyed last, after the outline that was made with its
    // address.
    TestDocument document;
    Ref<CVOutline> outline;
    QList<CVColumn *> columns;
    QList<CVItem *> items;
    // Holds the rows alive for the test; items has bare pointers to the same rows in the same
    // order.
    QList<Ref<CVItem>> rowRefs;
};

using Visits = std::vector<std::pair<int, int>>;

TEST_F(CVOutlineFindTest, WalkVisitsCellsInOrderFromTheStart)
{
    build({{"a", "1", "b"}, {"c", "2", "d"}, {"e", "3", "f"}});
    struct Case {
        const char *name;
        int startRow, startColumn; // -1: no start
        bool forward, wrap;
        Visits visits;
    };
    // The start cell is visited first in both directions. With wrapping, each of the nine cells
    // comes up once: forward from (1, 1) takes five cells to the end, then four from the top, and
    // stops at (1, 0), just before the start.
    const Case cases[] = {
        {"no start", -1, -1, true, false, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"forward", 1, 1, true, false, {{1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}},
        {"forward wrap", 1, 1, true, true, {{1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {0, 0}, {0, 1}, {0, 2}, {1, 0}}},
        {"backward", 1, 0, false, false, {{1, 0}, {0, 2}, {0, 1}, {0, 0}}},
        {"backward wrap", 1, 0, false, true, {{1, 0}, {0, 2}, {0, 1}, {0, 0}, {2, 2}, {2, 1}, {2, 0}, {1, 2}, {1, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Visits visits;
        const Ref<CVOutlineRange> start = c.startRow < 0 ? Ref<CVOutlineRange>() : cell(c.startRow, c.startColumn);
        // The callback answers false for every cell, so nothing counts as found and the walk runs
        // its full length; the result must then be null.
        const auto found = CVOutlineFind::iterateCells(
            [&](CVItem *item, CVColumn *column) {
                visits.emplace_back(int(items.indexOf(item)), int(columns.indexOf(column)));
                return false;
            },
            items, columns, start.get(), c.forward, c.wrap);
        EXPECT_FALSE(found);
        EXPECT_EQ(visits, c.visits);
    }
    // A start outside the rows, and empty lists, find nothing at once.
    auto stranger = outline->newItem();
    // The row was made by the outline but never added to items, so the walk has no place to begin.
    auto outside = platform::make<CVOutlineRange>(stranger.get(), columns[0], Range(0, 0));
    int calls = 0;
    // The comma expression counts the call and still answers false, so a wrongly visited cell
    // would show up in calls.
    auto count = [&](CVItem *, CVColumn *) { return ++calls, false; };
    EXPECT_FALSE(CVOutlineFind::iterateCells(count, items, columns, outside.get(), true, true));
    EXPECT_FALSE(CVOutlineFind::iterateCells(count, {}, columns, nullptr, true, true));
    EXPECT_FALSE(CVOutlineFind::iterateCells(count, items, {}, nullptr, true, true));
    EXPECT_EQ(calls, 0);
}

TEST_F(CVOutlineFindTest, FindHonoursStartIgnoreDirectionAndWrapAndSkipsNumberCells)
{
    build({{"a x", "1", "b"}, {"c", "1", "d x"}, {"e", "1", "x f"}});
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("x"), false, false, false);
    struct Case {
        const char *name;
        int startRow, startColumn;
        bool ignore, forward, wrap;
        int row, column; // -1: nothing
    };
    // From (0, 0) with the start ignored, the walk passes the number, "b", "c" and the next number
    // before "d x" at (1, 2). From the last cell there is a hit just when wrapping leads back to
    // "a x" at (0, 0).
    const Case cases[] = {
        {"start cell itself", 0, 0, false, true, false, 0, 0},
        {"start cell ignored", 0, 0, true, true, false, 1, 2},
        {"last cell, no wrap", 2, 2, true, true, false, -1, -1},
        {"last cell, wrap", 2, 2, true, true, true, 0, 0},
        {"backward into the previous row", 2, 0, true, false, false, 1, 2},
        {"backward from the first cell, no wrap", 0, 0, true, false, false, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary start range lives until the whole call has returned, so passing its bare
        // pointer is enough here.
        auto found = CVOutlineFind::findCellWithPattern(pattern.get(), items, columns,
                                                        cell(c.startRow, c.startColumn).get(), c.ignore, c.forward,
                                                        c.wrap);
        // An expected miss ends the case early, because the checks below read the found range.
        if (c.row < 0) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(indexes(found.get()), std::make_pair(c.row, c.column));
    }
    // All three number cells hold 1 and no text cell contains that digit, so a hit could come only
    // from searching numbers. Both the single search and the listing must pass them by.
    auto one = platform::make<VAFindPattern>(QStringLiteral("1"), false, false, false);
    EXPECT_FALSE(CVOutlineFind::findCellWithPattern(one.get(), items, columns, nullptr, false, true, true));
    EXPECT_TRUE(CVOutlineFind::rangesMatchingPattern(one.get(), items, columns).isEmpty());
}

TEST_F(CVOutlineFindTest, FindNextGoesOnInsideTheStartingCellThenWrapsToItsStart)
{
    build({{"x1 x2 x3", "1", "b"}, {"c", "1", "d"}});
    // The last argument makes the pattern a regular expression: x followed by a digit, so the
    // matches stand at 0, 3 and 6, each two characters long.
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("x\\d"), false, false, false, true);
    // From the second match: the third, then (wrapping past the other cells) the first.
    auto third = CVOutlineFind::findNextOfPattern(pattern.get(), items, columns, cell(0, 0, Range(3, 2)).get(), true, true);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->range(), Range(6, 2));
    auto first = CVOutlineFind::findNextOfPattern(pattern.get(), items, columns, third.get(), true, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range(), Range(0, 2));
    // The third match is the last one in the table, so without wrapping there is nothing left to
    // find.
    EXPECT_FALSE(CVOutlineFind::findNextOfPattern(pattern.get(), items, columns, third.get(), true, false));
    // Going backward, the search looks before the given range in the same cell: from 6 it reaches
    // the match at 3 and needs no wrap.
    auto back = CVOutlineFind::findNextOfPattern(pattern.get(), items, columns, third.get(), false, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->range(), Range(3, 2));
}

TEST_F(CVOutlineFindTest, ListingGivesMatchesInOrderAndEndsOnEmptyMatches)
{
    build({{"x ax", "1", ""}, {"none", "2", "xx"}});
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("x"), false, false, false);
    const auto ranges = CVOutlineFind::rangesMatchingPattern(pattern.get(), items, columns);
    std::vector<std::tuple<int, int, Range>> got;
    for (const auto &r : ranges)
        got.emplace_back(indexes(r.get()).first, indexes(r.get()).second, r->range());
    // In "x ax" the matches are at 0 and 3. In "xx" the two neighbours count as separate matches
    // at 0 and 1, because the search goes on right where the last match ended.
    const std::vector<std::tuple<int, int, Range>> want = {
        {0, 0, Range(0, 1)}, {0, 0, Range(3, 1)}, {1, 2, Range(0, 1)}, {1, 2, Range(1, 1)}};
    EXPECT_EQ(got, want);

    // "x*" matches nothing between the x's: the listing steps over and ends.
    auto star = platform::make<VAFindPattern>(QStringLiteral("x*"), false, false, false, true);
    const auto starRanges = CVOutlineFind::rangesMatchingPattern(star.get(), items, columns);
    // The checks below take the first and last elements, so an empty list has to stop the test
    // here.
    ASSERT_FALSE(starRanges.isEmpty());
    // A text of n characters has n + 1 places where a match can begin. The cells "x ax", "none"
    // and "xx" give at most 5 + 5 + 3 = 13 matches; a listing that stuck on an empty match would
    // go past that.
    EXPECT_LE(starRanges.size(), 4 + 1 + 4 + 1 + 2 + 1);
    EXPECT_EQ(starRanges.first()->range(), Range(0, 1));
    // The last match ends at 2, the end of "xx", whether it covers both letters or is the empty
    // one after them.
    EXPECT_EQ(starRanges.last()->range().location + starRanges.last()->range().length, 2);
}

TEST_F(CVOutlineFindTest, ReplaceAllSkipsTheIgnoredCellAndOneUndoRevertsIt)
{
    build({{"x ax", "1", "x"}, {"box", "2", "x end"}});
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("x"), false, false, false);
    pattern->setReplacementString(QStringLiteral("yy"));
    // The replacements and the action name belong to one step, so a single undo takes back all the
    // changed cells together.
    document.step([&] {
        // The last argument names the cell to leave alone: "x end" at (1, 2) keeps its x although
        // it matches.
        CVOutlineFind::replaceAllOfPattern(pattern.get(), items, columns, cell(1, 2).get());
        document.undoManager()->setActionName(QStringLiteral("Replace All"));
    });
    // The replacement is longer than the match, so the second x, first at 3, has moved to 4 by the
    // time the text is done.
    EXPECT_EQ(textAt(0, 0), QStringLiteral("yy ayy"));
    EXPECT_EQ(textAt(0, 2), QStringLiteral("yy"));
    EXPECT_EQ(textAt(1, 0), QStringLiteral("boyy"));
    EXPECT_EQ(textAt(1, 2), QStringLiteral("x end"));
    EXPECT_EQ(document.undoManager()->undoActionName(), QStringLiteral("Replace All"));
    document.undoManager()->undo();
    EXPECT_EQ(textAt(0, 0), QStringLiteral("x ax"));
    EXPECT_EQ(textAt(0, 2), QStringLiteral("x"));
    EXPECT_EQ(textAt(1, 0), QStringLiteral("box"));
    // Nothing is left after one undo, so the three changed cells did not make steps of their own.
    EXPECT_FALSE(document.undoManager()->canUndo());
}

// An empty match ending one cell must not make the next cell skip its own.
TEST_F(CVOutlineFindTest, ReplaceAllOfAnEmptyMatchReachesEveryCell)
{
    build({{"x", "1", "y"}, {"box", "2", ""}});
    // As a regular expression this matches the empty place at the start of a text, so the
    // replacement is inserted and no character is lost.
    auto pattern = platform::make<VAFindPattern>(QStringLiteral("^"), false, false, false, true);
    pattern->setReplacementString(QStringLiteral("> "));
    document.step([&] { CVOutlineFind::replaceAllOfPattern(pattern.get(), items, columns, nullptr); });
    EXPECT_EQ(textAt(0, 0), QStringLiteral("> x"));
    EXPECT_EQ(textAt(0, 2), QStringLiteral("> y"));
    EXPECT_EQ(textAt(1, 0), QStringLiteral("> box"));
}

// Adds the shared spell checker to the fixture. A fatal failure in SetUp keeps the test body from
// running, so the tests can use checker without testing it for null.
class CVOutlineSpellingTest : public CVOutlineFindTest {
protected:
    void SetUp() override
    {
        checker = platform::SpellChecker::sharedSpellChecker();
        if (!checker || !checker->setLanguage(QStringLiteral("en_US")))
            FAIL() << "no en_US dictionary";
    }
    platform::SpellChecker *checker = nullptr;
};

TEST_F(CVOutlineSpellingTest, FindsTheMisspelledWordInTheThirdTextCellAndSkipsNumbers)
{
    build({{"hello world", "12345", "good day"}, {"see teh cat", "777", "fine"}});
    auto found = CVOutlineFind::checkSpellingOfItems(items, columns, nullptr, false, checker);
    ASSERT_TRUE(found);
    EXPECT_EQ(indexes(found.get()), std::make_pair(1, 0));
    // "teh" begins after "see ", at 4, and is three letters long.
    EXPECT_EQ(found->range(), Range(4, 3));
    // Ignoring that cell, the walk wraps round and finds nothing else.
    EXPECT_FALSE(CVOutlineFind::checkSpellingOfItems(items, columns, found.get(), true, checker));
}

TEST_F(CVOutlineSpellingTest, ACellWithTwoMisspellingsYieldsBothInTurn)
{
    build({{"wrold and teh end", "1", "fine"}, {"also mispeled", "2", "good"}});
    auto first = CVOutlineFind::nextMisspelling(items, columns, nullptr, checker);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range(), Range(0, 5));
    // Passing the first result goes on behind it in the same cell: "wrold" ends at 5, and "teh"
    // follows at 10.
    auto second = CVOutlineFind::nextMisspelling(items, columns, first.get(), checker);
    ASSERT_TRUE(second);
    EXPECT_EQ(indexes(second.get()), std::make_pair(0, 0));
    EXPECT_EQ(second->range(), Range(10, 3));
    auto third = CVOutlineFind::nextMisspelling(items, columns, second.get(), checker);
    ASSERT_TRUE(third);
    EXPECT_EQ(indexes(third.get()), std::make_pair(1, 0));
    auto again = CVOutlineFind::nextMisspelling(items, columns, third.get(), checker);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->range(), Range(0, 5)); // round to the first cell's first word
}

} // namespace

// A null answer says why: nothing misspelt, or no dictionary to check with.
TEST_F(CVOutlineFindTest, SpellingTellsNoDictionaryFromNothingMisspelt)
{
    build({{"hello world", "1", "good day"}, {"see the cat", "2", "fine"}});
    QTemporaryDir empty;
    // The one folder given holds no files, so this checker has no dictionary to load.
    platform::SpellChecker without(QStringList{empty.path()});
    ASSERT_FALSE(without.isAvailable());
    platform::SpellChecker *shared = platform::SpellChecker::sharedSpellChecker();
    // Evaluated left to right: the language is set just when there is a shared checker.
    const bool haveDictionary = shared && shared->setLanguage(QStringLiteral("en_US"));

    using Outcome = CVOutlineFind::SpellingOutcome;
    struct Case {
        const char *name;
        platform::SpellChecker *checker;
        Outcome expected;
    };
    const Case cases[] = {
        {"no dictionary", &without, Outcome::NoDictionary},
        {"nothing misspelt", haveDictionary ? shared : nullptr, Outcome::NothingMisspelt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.checker)
            continue; // no en_US dictionary on this machine
        // Set beforehand to an answer neither case expects, so a call that left the outcome
        // untouched would fail the check.
        Outcome outcome = Outcome::FoundMisspelling;
        EXPECT_FALSE(CVOutlineFind::checkSpellingOfItems(items, columns, nullptr, false, c.checker, &outcome));
        EXPECT_EQ(outcome, c.expected);
        outcome = Outcome::FoundMisspelling;
        EXPECT_FALSE(CVOutlineFind::nextMisspelling(items, columns, nullptr, c.checker, &outcome));
        EXPECT_EQ(outcome, c.expected);
    }
    if (haveDictionary) {
        // Adds a third row below the two correct ones, giving the same outline one misspelt word.
        build({{"see teh cat", "1", "fine"}});
        Outcome outcome = Outcome::NoDictionary;
        EXPECT_TRUE(CVOutlineFind::checkSpellingOfItems(items, columns, nullptr, false, shared, &outcome));
        EXPECT_EQ(outcome, Outcome::FoundMisspelling);
    }
}
