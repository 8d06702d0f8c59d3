/*
 * Exercises the summaries that give a parent row its value in a column, from the static rules and
 * lookups up to live rows in an outline. Rows are added or edited, the outline's queued
 * notifications are flushed, and then the parent's cell is read; before the flush a parent may
 * still hold its old value. The fixture shares one document, one outline and one number column
 * between its helpers, and tests of other column types add their own. The later tests compare the
 * incremental update with a full recount, and one also limits how many rows the update may visit.
 */
#include "Model/CVValue.h"
#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVGenericItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
#include "Model/Summaries/CVAverageSummary.h"
#include "Model/Summaries/CVHiddenSummary.h"
#include "Model/Summaries/CVMaximumSummary.h"
#include "Model/Summaries/CVMinimumSummary.h"
#include "Model/Summaries/CVStateSummary.h"
#include "Model/Summaries/CVTotalSummary.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using platform::DecimalNumber;
using platform::Ref;

namespace {

// Keeps the order of the list it is given, so comparing the result with a literal checks both
// which summaries are offered and in what order.
QStringList names(const std::vector<const CVSummary *> &summaries)
{
    QStringList result;
    for (const CVSummary *s : summaries)
        result.append(s->humanReadableName());
    return result;
}

// Goes through decimal text rather than a double, so "0.1" enters the column as exactly one tenth.
// The exact total of 0.3 checked below depends on it.
CVObjectValue number(const char *text)
{
    return CVObjectValue(DecimalNumber::fromString(QString::fromLatin1(text)));
}

// Members are destroyed in reverse order of declaration, so the references to column and outline
// are let go before the document the outline was built on. Keep document first.
class SummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        column = platform::make<CVColumn>(CVNumberColumnType, outline.get(), QString());
        outline->addColumn(column.get());
        // Drops whatever undo the setup registered, so a test's undo counts and undo calls start
        // from its own edits.
        document.clearUndo();
    }
    // A value of none leaves the cell unset, which is how the tests make parents and empty leaves.
    // The row joins the tree before its value is set, so the change happens to a row that already
    // has a parent.
    Ref<CVItem> add(CVItem *parent, const CVObjectValue &value = CVObjectValue())
    {
        auto row = outline->newItem();
        parent->addChildItem(row.get());
        if (!value.isNone())
            row->setValueForColumn(value, column.get());
        return row;
    }
    // Summaries are brought up to date by the flush of queued notifications.
    void flush()
    {
        // The queue is opened only to be flushed: edits made earlier with no queue open still have
        // their summaries worked out here.
        outline->startQueuingNotifications();
        outline->flushQueuedNotifications();
    }
    // Swaps the summary and flushes, so the caller can read the parents' cells straight away.
    void summarise(const CVSummary *summary)
    {
        column->setSummaryClass(summary);
        flush();
    }

    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> column;
};

} // namespace

// Lookups by XML name and script code are compared by pointer with each kind's shared() object, so
// a kind has to be represented by that one instance wherever it is found.
TEST(SummaryRegistryTest, KindsByTypeNameAndCode)
{
    struct Case {
        int type;
        QStringList expected;
    };
    // Numbers and durations can be added up, so they offer totals and averages; dates and pop-up
    // members can only be ordered, so they get the two extremes. Hidden comes last for each type
    // listed.
    const Case cases[] = {
        {CVNumberColumnType, {"Total", "Minimum", "Maximum", "Average Leaves", "Hidden"}},
        {CVDurationColumnType, {"Total", "Minimum", "Maximum", "Average Leaves", "Hidden"}},
        {CVCheckboxColumnType, {"State", "Hidden"}},
        {CVRichTextColumnType, {"Hidden"}},
        {CVDateColumnType, {"Minimum", "Maximum", "Hidden"}},
        {CVPopUpListColumnType, {"Minimum", "Maximum", "Hidden"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(CVSummary::validSummariesForType(c.type)), c.expected) << "type " << c.type;

    // The XML name is not the displayed name: "Total" is stored as "sum", so "total" finds
    // nothing. Matching is case-sensitive, so "Sum" finds nothing either, and an unknown name
    // gives null.
    const std::pair<const char *, const CVSummary *> byName[] = {
        {"hidden", CVHiddenSummary::shared()},   {"state", CVStateSummary::shared()},
        {"sum", CVTotalSummary::shared()},       {"minimum", CVMinimumSummary::shared()},
        {"maximum", CVMaximumSummary::shared()}, {"average", CVAverageSummary::shared()},
        {"Sum", nullptr},                        {"total", nullptr},
    };
    for (const auto &[name, summary] : byName)
        EXPECT_EQ(CVSummary::summaryForXMLName(QString::fromLatin1(name)), summary) << name;

    // Given as a number so that one lookup does not depend on fourCharCode. The bytes run from the
    // highest down: 4F is O, 73 is s, 6D is m, 31 is 1.
    EXPECT_EQ(CVSummary::summaryForScriptCode(0x4F736D31), CVHiddenSummary::shared()); // 'Osm1'
    // Maximum has the lower code here although Minimum comes first in the lists by type, so the
    // codes cannot be derived from that order.
    EXPECT_EQ(CVSummary::summaryForScriptCode(CVSummary::fourCharCode("Osm4")), CVMaximumSummary::shared());
    EXPECT_EQ(CVSummary::summaryForScriptCode(CVSummary::fourCharCode("Osm5")), CVMinimumSummary::shared());
    EXPECT_EQ(CVSummary::summaryForScriptCode(CVSummary::fourCharCode("Osm9")), nullptr);
    EXPECT_EQ(CVSummary::summaries().size(), 6u);
}

// An average is taken over the leaves below a row, whatever their depth. Here a averages 1 and 2
// to 1.5; averaging that again with 6 would give 3.75, weighting the lone 6 as much as the other
// two leaves together.
TEST_F(SummaryTest, AverageCountsLeavesNotChildrensAverages)
{
    column->setSummaryClass(CVAverageSummary::shared());
    auto top = add(outline->rootItem());
    auto a = add(top.get());
    add(a.get(), number("1"));
    add(a.get(), number("2"));
    add(top.get(), number("6"));
    flush();
    EXPECT_EQ(a->valueForColumn(column.get()).decimalNumber(), DecimalNumber::fromString(u"1.5"));
    EXPECT_EQ(top->valueForColumn(column.get()).decimalNumber(), DecimalNumber(3)); // (1 + 2 + 6) / 3, not 3.75
    // The cell keeps total and count as well as the quotient, so levels can be combined without
    // loss: 3 over 2 leaves below a, plus 6 over 1, is 9 over 3. The cast is unchecked and needs a
    // row that really is a CVGenericItem.
    CVValue *cell = static_cast<CVGenericItem *>(top.get())->internalValueForColumn(column.get());
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(cell->isAverageValue());
    DecimalNumber total;
    quint32 count = 0;
    cell->getTotalCount(&total, &count);
    EXPECT_EQ(total, DecimalNumber(9));
    EXPECT_EQ(count, 3u);
}

// In binary floating point 0.1 + 0.2 comes out slightly above 0.3, so both the equality and the
// printed text would show a sum that had passed through doubles.
TEST_F(SummaryTest, TotalIsExactAndEmptyChildrenGiveNothing)
{
    auto parent = add(outline->rootItem());
    add(parent.get(), number("0.1"));
    add(parent.get(), number("0.2"));
    // This parent has two children but neither has a value, so there is nothing to summarise. The
    // result must be none, not a zero that looks like a real total.
    auto empty = add(outline->rootItem());
    add(empty.get());
    add(empty.get());

    summarise(CVTotalSummary::shared());
    EXPECT_EQ(parent->valueForColumn(column.get()).decimalNumber(), DecimalNumber::fromString(u"0.3"));
    EXPECT_EQ(parent->valueForColumn(column.get()).decimalNumber().toString(), QStringLiteral("0.3"));

    // The casts give the braced list a single element type, since each shared() is converted to
    // the base pointer before the list is formed.
    for (const CVSummary *summary : {static_cast<const CVSummary *>(CVTotalSummary::shared()),
                                     static_cast<const CVSummary *>(CVMinimumSummary::shared()),
                                     static_cast<const CVSummary *>(CVMaximumSummary::shared()),
                                     static_cast<const CVSummary *>(CVAverageSummary::shared())}) {
        summarise(summary);
        EXPECT_TRUE(empty->valueForColumn(column.get()).isNone()) << summary->xmlName().toStdString();
    }
    // Hidden empties the parent's cell even though its children have values. The leaf's own 0.1
    // must come through all these changes of summary untouched.
    summarise(CVHiddenSummary::shared());
    EXPECT_TRUE(parent->valueForColumn(column.get()).isNone());
    EXPECT_EQ(parent->children().front()->valueForColumn(column.get()).decimalNumber(), DecimalNumber::fromString(u"0.1"));
}

// The summary of a pop-up column is one of the members themselves, so the results are compared by
// pointer. Comparing by name would swap them: "Alpha" would be the minimum, but it has the higher
// sort value.
TEST_F(SummaryTest, MinimumAndMaximumOfPopUpMembersGoBySortValue)
{
    auto popup = platform::make<CVColumn>(CVPopUpListColumnType, outline.get(), QString());
    outline->addColumn(popup.get());
    CVEnumeration *list = popup->enumeration();
    ASSERT_NE(list, nullptr);
    // The list's order gives the sort values; names sort the other way round.
    auto low = platform::make<CVEnumerationMember>(QStringLiteral("Zulu"));
    auto high = platform::make<CVEnumerationMember>(QStringLiteral("Alpha"));
    list->addMember(low.get());
    list->addMember(high.get());
    // Checks the premise. If the sort values did not follow the order of adding, the expectations
    // below would prove nothing.
    ASSERT_LT(low->sortValue(), high->sortValue());
    auto parent = add(outline->rootItem());
    for (CVEnumerationMember *member : {low.get(), high.get()}) {
        auto row = add(parent.get());
        row->setValueForColumn(CVObjectValue(member), popup.get());
    }
    popup->setSummaryClass(CVMinimumSummary::shared());
    flush();
    EXPECT_EQ(parent->valueForColumn(popup.get()).member(), low.get());
    popup->setSummaryClass(CVMaximumSummary::shared());
    flush();
    EXPECT_EQ(parent->valueForColumn(popup.get()).member(), high.get());
}

// Children with state N are ignored. If the rest agree, the parent takes their state; if they
// differ, it is indeterminate. With nobody left to ask the parent keeps its state, except that
// indeterminate falls back to unchecked, and a parent that is itself N stays N.
TEST_F(SummaryTest, StateMergeTable)
{
    const int U = CVItemStateUnchecked, I = CVItemStateIndeterminate, C = CVItemStateChecked, N = CVItemStateNone;
    struct Case {
        int current;
        std::vector<int> children;
        int expected;
    };
    const Case cases[] = {
        {U, {C, C, N}, C}, {U, {C, U}, I}, {C, {N, N}, C},  {I, {N}, U},  {I, {}, U},
        {C, {}, C},        {N, {C, C}, N}, {N, {}, N},      {C, {U, U}, U}, {U, {I}, I},
    };
    for (const Case &c : cases) {
        // The order of the children must not matter: {C, C, N} reversed puts the ignored N first,
        // and the answer is still C.
        std::vector<int> reversed(c.children.rbegin(), c.children.rend());
        EXPECT_EQ(CVStateSummary::combinedState(c.current, c.children), c.expected);
        EXPECT_EQ(CVStateSummary::combinedState(c.current, reversed), c.expected);
    }
}

TEST_F(SummaryTest, SummariesRecomputeAtTheFlushButNotWhileUndoing)
{
    column->setSummaryClass(CVTotalSummary::shared());
    auto parent = add(outline->rootItem());
    auto child = add(parent.get(), number("4"));
    flush();
    document.clearUndo();
    ASSERT_EQ(parent->valueForColumn(column.get()).decimalNumber(), DecimalNumber(4));

    // The edit and the flush run inside one step, so the recomputed parent is registered together
    // with the child's change.
    document.step([&] {
        outline->startQueuingNotifications();
        child->setValueForColumn(number("5"), column.get());
        EXPECT_EQ(parent->valueForColumn(column.get()).decimalNumber(), DecimalNumber(4)); // not yet
        outline->flushQueuedNotifications();
    });
    EXPECT_EQ(parent->valueForColumn(column.get()).decimalNumber(), DecimalNumber(5));
    // Exactly one undo step for both cells; were the parent's total registered separately, a
    // single undo would leave the parent and child out of agreement.
    EXPECT_EQ(document.undoManager()->undoCount(), 1);

    // Undo restores both cells through their own inverses; a flush while
    // undoing must not recompute (and register) anything of its own.
    int recomputedWhileUndoing = 0;
    // Gives the test a way to flush in the middle of the undo, at the moment the undo manager is
    // about to close a group.
    const auto token = platform::NotificationCenter::defaultCenter().addObserver(
        this, platform::UndoManager::WillCloseUndoGroupNotification, document.undoManager(),
        [&](const platform::Notification &) {
            if (document.undoManager()->isUndoing()) {
                const QString before = parent->valueForColumn(column.get()).decimalNumber().toString();
                flush();
                // Adds one if the flush changed the parent's text. Comparing before with after
                // works whichever of the two cells the undo has restored by then.
                recomputedWhileUndoing += parent->valueForColumn(column.get()).decimalNumber().toString() != before;
            }
        });
    document.undoManager()->undo();
    // The block captures locals by reference, so it has to be taken off before the test returns.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(recomputedWhileUndoing, 0);
    EXPECT_EQ(child->valueForColumn(column.get()).decimalNumber(), DecimalNumber(4));
    EXPECT_EQ(parent->valueForColumn(column.get()).decimalNumber(), DecimalNumber(4));
    EXPECT_TRUE(document.undoManager()->canRedo());
}

// All three dates are the same instant, 1000 seconds after the reference date, so the zone shows
// which child won. For the minimum and the maximum alike the last child's zone is expected; a
// strict comparison would keep the first child's, +3600.
TEST_F(SummaryTest, OnATieTheLaterChildStays)
{
    // Equal instants in different zones compare equal yet can be told apart.
    auto dates = platform::make<CVColumn>(CVDateColumnType, outline.get(), QString());
    outline->addColumn(dates.get());
    auto parent = add(outline->rootItem());
    const QTimeZone zones[] = {QTimeZone(3600), QTimeZone(7200), QTimeZone(-3600)};
    for (const QTimeZone &zone : zones) {
        auto row = add(parent.get());
        row->setValueForColumn(CVObjectValue(platform::CalendarDate::dateWithTimeIntervalSinceReferenceDate(1000, zone)),
                               dates.get());
    }
    for (const CVSummary *summary : {static_cast<const CVSummary *>(CVMinimumSummary::shared()),
                                     static_cast<const CVSummary *>(CVMaximumSummary::shared())}) {
        dates->setSummaryClass(summary);
        flush();
        EXPECT_EQ(parent->valueForColumn(dates.get()).calendarDate().timeZone(), QTimeZone(-3600))
            << summary->xmlName().toStdString();
    }
}

// A parent's state read in place, stopping at the first disagreement, against
// its children's states counted whole after each edit of a long list.
TEST_F(SummaryTest, StateAfterEachEditEqualsARecountOfTheChildren)
{
    const int U = CVItemStateUnchecked, I = CVItemStateIndeterminate, C = CVItemStateChecked, N = CVItemStateNone;
    auto box = platform::make<CVColumn>(CVCheckboxColumnType, outline.get(), QString());
    outline->addColumn(box.get());
    box->setSummaryClass(CVStateSummary::shared());
    auto parent = add(outline->rootItem());
    std::vector<Ref<CVItem>> rows;
    for (int i = 0; i < 60; ++i) {
        rows.push_back(add(parent.get()));
        rows.back()->setValueForColumn(CVObjectValue::checkbox(U), box.get());
    }
    // Rows added or removed mark their parent's summary only in an outline in use.
    outline->finishedLoadingIntoDocument();
    flush();
    ASSERT_EQ(parent->stateInColumn(box.get()), U);

    enum Kind { Set, Add, Remove };
    struct Edit {
        Kind kind;
        int row; // an index among the children; -1 the last
        int state;
        int expected;
    };
    // Each edit starts from the list the previous one left. The last row turns to N in the fourth
    // edit and stays so until the eleventh checks it, which is why it then disagrees with the
    // others; removing it leaves 59 unchecked rows.
    const Edit edits[] = {
        {Set, 0, C, I},   {Set, 0, U, U},   {Set, -1, C, I}, {Set, -1, N, U}, {Set, 30, I, I},
        {Set, 30, U, U},  {Add, -1, C, I},  {Remove, -1, 0, U}, {Add, 0, N, U}, {Remove, 0, 0, U},
        {Set, 59, C, I},  {Remove, 59, 0, U},
    };
    int step = 0;
    for (const Edit &e : edits) {
        ++step;
        const auto &children = parent->children();
        const qsizetype at = e.row < 0 ? qsizetype(children.size()) - 1 : e.row;
        if (e.kind == Set) {
            children[at]->setValueForColumn(CVObjectValue::checkbox(e.state), box.get());
        } else if (e.kind == Add) {
            auto row = outline->newItem();
            // The state is set before the row is inserted, so it is the insertion itself that has
            // to bring the parent up to date.
            row->setValueForColumn(CVObjectValue::checkbox(e.state), box.get());
            parent->insertChildItemAtIndex(row.get(), e.row < 0 ? qsizetype(children.size()) : at);
        } else {
            parent->removeChildItem(children[at].get());
        }
        flush();
        std::set<int> states;
        for (const auto &child : parent->children())
            if (child->stateInColumn(box.get()) != N)
                states.insert(child->stateInColumn(box.get()));
        // One distinct state is the answer, more than one is indeterminate. An empty set would
        // also give indeterminate, but the edits leave unchecked rows in place throughout.
        const int recount = states.size() == 1 ? *states.begin() : I;
        const int state = parent->stateInColumn(box.get());
        EXPECT_EQ(state, e.expected) << "edit " << step;
        EXPECT_EQ(state, recount) << "edit " << step;
    }
}

// The row states of a list of many top rows after each edit, flushed as the
// window does: equal to what working out every row again gives, and the walk
// that brought them up to date visits the rows the edit touched, not the
// siblings of the row (a Return among 100,000 rows read every one of them).
TEST_F(SummaryTest, RowStatesAfterEachEditVisitOnlyTheRowsItTouched)
{
    const int U = CVItemStateUnchecked, C = CVItemStateChecked;
    CVColumn *status = outline->statusColumn();
    ASSERT_NE(status, nullptr);
    CVItem *root = outline->rootItem();
    const int siblings = 2000;
    for (int i = 0; i < siblings; ++i)
        add(root);
    // Held by pointer because its index moves: deleting top(3) shifts it from 5 to 4 until the
    // undo.
    CVItem *parent = root->children()[5].get();
    for (int i = 0; i < 3; ++i)
        add(parent)->setStateInColumn(U, status);
    outline->finishedLoadingIntoDocument();
    flush();
    // The first change under the root counts its children's states once.
    root->children()[0]->setStateInColumn(C, status);
    flush();
    root->children()[0]->setStateInColumn(U, status);
    flush();
    document.clearUndo();
    ASSERT_EQ(root->stateInColumn(status), U);

    // Looks the row up when called, so the indices in the table refer to the list as earlier edits
    // left it.
    auto top = [&](int i) { return root->children()[size_t(i)].get(); };
    struct Edit {
        const char *name;
        std::function<void()> run;
        bool undoing = false;
    };
    // Keeps the deleted child alive, so the pointer passed to removeChildItem does not depend on
    // the list that is letting the row go.
    Ref<CVItem> removed;
    // The order matters. Indenting top(21) makes it the last child of top(20), which the next two
    // edits rely on. The two undos near the end take back the last two deletions, newest first,
    // and the redo repeats the older one.
    const Edit edits[] = {
        {"add after a top row",
         [&] {
             auto row = outline->newItem();
             root->insertChildItemAtIndex(row.get(), 11);
         }},
        {"check a top row", [&] { top(3)->setStateInColumn(C, status); }},
        {"delete the checked row", [&] { root->removeChildItem(top(3)); }},
        {"undo the deletion", [&] { document.undoManager()->undo(); }, true},
        {"uncheck it", [&] { top(3)->setStateInColumn(U, status); }},
        {"add a checked child", [&] {
             auto row = outline->newItem();
             row->setStateInColumn(C, status);
             parent->addChildItem(row.get());
         }},
        {"check the parent's first child", [&] { parent->children()[0]->setStateInColumn(C, status); }},
        {"check every child", [&] { parent->children()[2]->setStateInColumn(C, status); }},
        {"indent a top row", [&] { outline->indentItems({top(21)}); }},
        {"check the indented row", [&] { top(20)->children().back()->setStateInColumn(C, status); }},
        {"outdent it", [&] { outline->outdentItems({top(20)->children().back().get()}); }},
        {"move a top row into the parent", [&] { outline->moveItemsToParentAtIndex({top(30)}, parent, 0); }},
        {"move a top row down", [&] { outline->moveDownItems({top(40)}); }},
        {"collapse the parent", [&] { parent->setIsExpanded(false); }},
        {"expand the parent", [&] { parent->setIsExpanded(true); }},
        {"delete the parent's first child", [&] {
             removed = parent->children()[0];
             parent->removeChildItem(removed.get());
         }},
        {"delete a top row", [&] { root->removeChildItem(top(50)); }},
        {"undo", [&] { document.undoManager()->undo(); }, true},
        {"undo again", [&] { document.undoManager()->undo(); }, true},
        {"redo", [&] { document.undoManager()->redo(); }, true},
    };
    for (const Edit &edit : edits) {
        // The counter runs on across edits, and the full recalculation below may move it too, so
        // it is read afresh for each edit and only the difference counts.
        const quint64 before = CVItem::summaryRowsVisitedForTesting();
        // Undo and redo run outside document.step, which is for new edits; their summaries are
        // flushed afterwards.
        if (edit.undoing) {
            edit.run();
            flush();
        } else {
            document.step([&] {
                outline->startQueuingNotifications();
                edit.run();
                outline->flushQueuedNotifications();
            });
        }
        const quint64 visited = CVItem::summaryRowsVisitedForTesting() - before;
        // Far below the 2000 siblings, so a walk that reads the whole top level fails, while the
        // touched rows and their ancestors leave some slack.
        EXPECT_LE(visited, 40u) << edit.name << ": rows the summary walk visited";

        // Every parent's state against its children's read one by one, and
        // every row's state against every row worked out again.
        std::vector<std::pair<CVItem *, int>> states;
        int unlike = 0;
        std::function<void(CVItem *)> collect = [&](CVItem *row) {
            const int state = row->stateInColumn(status);
            states.emplace_back(row, state);
            std::vector<int> children;
            for (const auto &child : row->children()) {
                children.push_back(child->stateInColumn(status));
                collect(child.get());
            }
            // A state is right if merging the children into it changes nothing. Childless rows are
            // skipped, as they have no children to agree with.
            unlike += !children.empty() && CVStateSummary::combinedState(state, children) != state;
        };
        collect(root);
        EXPECT_EQ(unlike, 0) << edit.name << ": parents whose state is not their children's";
        // The full recalculation must leave no undo of its own, or the later undo and redo edits
        // would act on it instead of on the edits in the table.
        document.undoManager()->disableUndoRegistration();
        root->recalculateSummaryValuesForColumnOnlyIfParentForceRecalculation(status, false, true);
        document.undoManager()->enableUndoRegistration();
        int differing = 0;
        for (const auto &[row, state] : states)
            differing += row->stateInColumn(status) != state;
        EXPECT_EQ(differing, 0) << edit.name;
    }
}
