/*
 * Drives a window controller's sorting, column type and summary commands through menu items and
 * checks the results in the outline, the item states and the undo names. Two fixtures build a
 * small outline, open its window and give the tests helpers that send an item's action to the
 * controller inside a document step. The sorting menus must be filled before their items are
 * looked up, and filled again before checkmarks are read after a change. Items also serve as
 * senders, so their contents tell the controller what was chosen. Refusals are observed by
 * counting beeps through a temporary handler.
 */
#include "Interface/WindowCommandsSupport.h"

#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItemSorter.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"

using namespace windowcommands;

namespace {

// Flattens a menu into one list so that order and separators can be compared in a single
// expectation; a separator becomes "-".
QStringList titles(const platform::Menu &menu)
{
    QStringList list;
    for (platform::MenuItem *item : menu.items())
        list.append(item->isSeparator() ? QStringLiteral("-") : item->title());
    return list;
}

// Rows are given as level and topic, so the outline starts as pear (fig, apple), kiwi (date,
// banana), cherry. No level is in A-Z order, which makes a sort visible at both depths.
class SortingTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        build({{1, "pear"}, {2, "fig"}, {2, "apple"}, {1, "kiwi"}, {2, "date"}, {2, "banana"}, {1, "cherry"}});
        open();
    }
    // Sends an item's action the way a click does, as one undo step.
    void click(platform::MenuItem *item)
    {
        // A null item ends this helper but not the calling test, because a fatal assertion returns
        // just from the function it stands in.
        ASSERT_NE(item, nullptr);
        document->step([&] { platform::Application::shared()->sendActionToFrom(item->action(), controller.get(), item); });
    }
    // A missing title is reported with its text and null is returned, so a failed lookup names the
    // item that was expected.
    platform::MenuItem *itemTitled(platform::Menu &menu, const QString &title)
    {
        platform::MenuItem *item = menu.itemWithTitle(title);
        EXPECT_NE(item, nullptr) << title.toStdString();
        return item;
    }
    // The item must not be null. Its target is set to the controller first, so that validation is
    // asked with that controller as the item's receiver.
    bool validate(platform::MenuItem *item)
    {
        item->setTarget(controller.get());
        return platform::Application::shared()->validateItem(*item);
    }
    // Both menus belong to the fixture and are new for each test. They hold no sorting items until
    // updateSortingMenus() fills them, and the two are filled together.
    platform::Menu keepSorted;
    platform::Menu sortOnce;
};

TEST_F(SortingTest, MenusCommandsAndTheirUndoNames)
{
    CVColumn *due = addColumn(2, QStringLiteral("Due"));
    addColumn(0);
    CVColumn *third = addColumn(0);
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));

    // A date column: labelled items in the application menus, plain ones with "None" in its header menu.
    EXPECT_TRUE(keepSorted.itemWithTitle(QStringLiteral("Due, Earliest to Latest")));
    EXPECT_TRUE(keepSorted.itemWithTitle(QStringLiteral("Due, Latest to Earliest")));
    EXPECT_TRUE(sortOnce.itemWithTitle(QStringLiteral("Due, Earliest to Latest")));
    EXPECT_FALSE(keepSorted.itemWithTitle(QStringLiteral("Due, None")));
    platform::Menu header;
    // The last two arguments leave the column label out and add the "None" choice, the reverse of
    // what the application menus show for the same column.
    EXPECT_FALSE(CVWindowController::addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(
        &header, due, QStringLiteral("changeColumnSortOrder:"), false, true));
    EXPECT_EQ(titles(header), (QStringList{"Earliest to Latest", "Latest to Earliest", "None"}));
    // The tags carry the same values that sortOrder() reports: -1 for the first direction, 1 for
    // the reverse and 0 for no sorting. "None" is therefore the checked item while the column is
    // unsorted.
    EXPECT_EQ(header.itemAtIndex(0)->tag(), -1);
    EXPECT_EQ(header.itemAtIndex(1)->tag(), 1);
    EXPECT_EQ(header.itemAtIndex(2)->tag(), 0);
    EXPECT_EQ(header.itemAtIndex(2)->state(), platform::ControlState::On);

    // The untitled third user column, after the note and the topic columns.
    EXPECT_EQ(third->label(), QStringLiteral("Column #5"));
    EXPECT_TRUE(keepSorted.itemWithTitle(QStringLiteral("Column #5, A-Z")));
    // The order: postpone, clear, separator, status, then a separator and each column.
    EXPECT_EQ(titles(keepSorted).mid(0, 5),
              (QStringList{"Postpone Sorting", "Clear Sorting", "-", "Status, Unchecked to Checked",
                           "Status, Checked to Unchecked"}));

    // With nothing sorted both are disabled.
    EXPECT_FALSE(validate(itemTitled(keepSorted, QStringLiteral("Postpone Sorting"))));
    EXPECT_FALSE(validate(itemTitled(keepSorted, QStringLiteral("Clear Sorting"))));

    // Keep sorted by the topic, A-Z: every level is sorted.
    const QString topicLabel = outline()->outlineColumn()->label();
    click(itemTitled(keepSorted, QStringLiteral("%1, A-Z").arg(topicLabel)));
    EXPECT_EQ(outline()->outlineColumn()->sortOrder(), -1);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Sort Order"));
    EXPECT_EQ(topics(outline()->rootItem()), (QStringList{"cherry", "kiwi", "pear"}));
    // Row paths count from zero and follow the current order. After the sort, path 2 is pear,
    // which was at path 0 before, so its children are apple and fig.
    EXPECT_EQ(topics(row({2})), (QStringList{"apple", "fig"}));

    // Refilled: the item is checked; Postpone and Clear are enabled; the
    // keep-sorted column's Sort Once items are disabled.
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    // The item is looked up again after the refill, since the checkmark belongs to the newly
    // filled menu.
    platform::MenuItem *checked = itemTitled(keepSorted, QStringLiteral("%1, A-Z").arg(topicLabel));
    EXPECT_EQ(checked->state(), platform::ControlState::On);
    EXPECT_TRUE(validate(itemTitled(keepSorted, QStringLiteral("Postpone Sorting"))));
    EXPECT_TRUE(validate(itemTitled(keepSorted, QStringLiteral("Clear Sorting"))));
    EXPECT_FALSE(validate(itemTitled(sortOnce, QStringLiteral("%1, Z-A").arg(topicLabel))));
    EXPECT_TRUE(validate(itemTitled(sortOnce, QStringLiteral("Due, Latest to Earliest"))));

    // Postponed: Clear is disabled and Postpone checked; keep-sorted items are disabled.
    click(itemTitled(keepSorted, QStringLiteral("Postpone Sorting")));
    EXPECT_TRUE(outline()->userPostponedSorting());
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    platform::MenuItem *postpone = itemTitled(keepSorted, QStringLiteral("Postpone Sorting"));
    EXPECT_TRUE(validate(postpone));
    EXPECT_EQ(postpone->state(), platform::ControlState::On);
    EXPECT_FALSE(validate(itemTitled(keepSorted, QStringLiteral("Clear Sorting"))));
    EXPECT_FALSE(validate(itemTitled(keepSorted, QStringLiteral("%1, Z-A").arg(topicLabel))));
    // The same command works as a toggle: sending it a second time resumes sorting.
    click(postpone);
    EXPECT_FALSE(outline()->userPostponedSorting());

    // Choosing the checked item turns sorting by that column off.
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    click(itemTitled(keepSorted, QStringLiteral("%1, A-Z").arg(topicLabel)));
    EXPECT_EQ(outline()->outlineColumn()->sortOrder(), 0);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Change Sort Order"));

    // Clear Sorting sets every order back to none.
    due->setSortOrder(1);
    click(itemTitled(keepSorted, QStringLiteral("Clear Sorting")));
    EXPECT_EQ(due->sortOrder(), 0);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Clear Sort Ordering"));
}

// With no row selected, the command takes the whole outline as its range. One undo must bring back
// both levels, which shows that the sort is registered as a single step.
TEST_F(SortingTest, SortOnceWithoutSelectionSortsEveryRowBelowTheHoistedRow)
{
    row({1})->setIsExpanded(false); // collapsed rows are sorted too
    outline()->flushQueuedNotifications();
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    const QString label = outline()->outlineColumn()->label();
    click(itemTitled(sortOnce, QStringLiteral("%1, A-Z").arg(label)));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Sort Rows"));
    EXPECT_EQ(topics(outline()->rootItem()), (QStringList{"cherry", "kiwi", "pear"}));
    EXPECT_EQ(topics(row({1})), (QStringList{"banana", "date"}));
    EXPECT_EQ(topics(row({2})), (QStringList{"apple", "fig"}));
    EXPECT_EQ(outline()->outlineColumn()->sortOrder(), 0); // sorting once keeps the column's order
    document->undoManager()->undo();
    EXPECT_EQ(topics(outline()->rootItem()), (QStringList{"pear", "kiwi", "cherry"}));
    EXPECT_EQ(topics(row({1})), (QStringList{"date", "banana"}));

    // Hoisted: only the hoisted row's subtree.
    outline()->hoistItem(row({1}));
    outline()->flushQueuedNotifications();
    click(itemTitled(sortOnce, QStringLiteral("%1, A-Z").arg(label)));
    EXPECT_EQ(topics(row({1})), (QStringList{"banana", "date"}));
    EXPECT_EQ(topics(outline()->rootItem()), (QStringList{"pear", "kiwi", "cherry"}));
}

// Keeping an outline sorted costs each layout pass what changed: a pass
// with nothing changed visits no row, and a changed value sends the walk
// down to its parent alone.
TEST_F(SortingTest, KeptSortedLayoutPassesWalkOnlyToChangedRows)
{
    {
        // Building the rows is kept out of the undo stack. The guard lasts until the enclosing
        // block closes, so registration is back on before the sort command is sent.
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        for (int t = 0; t < 20; ++t) {
            platform::Ref<CVItem> top = outline()->newItem();
            outline()->rootItem()->addChildItem(top.get());
            // The numbers fall as rows are added, here from 99 to 80, so every added level starts
            // in reverse order. In all this adds 20 + 100 + 500 = 620 rows, enough to tell a full
            // walk from a short one.
            setText(top.get(), outline()->outlineColumn(), QStringLiteral("top %1").arg(99 - t));
            for (int m = 0; m < 5; ++m) {
                platform::Ref<CVItem> mid = outline()->newItem();
                top->addChildItem(mid.get());
                setText(mid.get(), outline()->outlineColumn(), QStringLiteral("mid %1").arg(9 - m));
                for (int l = 0; l < 5; ++l) {
                    platform::Ref<CVItem> leaf = outline()->newItem();
                    mid->addChildItem(leaf.get());
                    setText(leaf.get(), outline()->outlineColumn(), QStringLiteral("leaf %1").arg(9 - l));
                }
                mid->setIsExpanded(true);
            }
            top->setIsExpanded(true);
        }
        outline()->flushQueuedNotifications();
    }
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    click(itemTitled(keepSorted, QStringLiteral("%1, A-Z").arg(outline()->outlineColumn()->label())));
    // The first pass runs before any counting, so its work stays out of the figures below.
    view()->layoutCells();
    // cherry, kiwi and pear sort before the added rows, so index 5 is "top 82". Index 2 beneath it
    // is "mid 7".
    CVItem *top = outline()->rootItem()->children()[5].get();
    CVItem *mid = top->children()[2].get();
    ASSERT_EQ(topics(mid), (QStringList{"leaf 5", "leaf 6", "leaf 7", "leaf 8", "leaf 9"}));

    // The counter is shared by the sorter class and keeps running, so the test compares
    // differences and not totals.
    quint64 before = CVItemSorter::visitedRowCount();
    view()->scheduleLayout();
    view()->layoutCells();
    EXPECT_EQ(CVItemSorter::visitedRowCount() - before, 0u) << "nothing changed, nothing walked";

    CVItem *leaf = mid->children()[4].get();
    // The last leaf, "leaf 9", becomes "leaf 0" and must move to the front of its siblings. No
    // layout is scheduled by hand here: the edit alone has to make the next layoutCells() call
    // sort again.
    document->step([&] { setText(leaf, outline()->outlineColumn(), QStringLiteral("leaf 0")); });
    before = CVItemSorter::visitedRowCount();
    view()->layoutCells();
    EXPECT_EQ(topics(mid), (QStringList{"leaf 0", "leaf 5", "leaf 6", "leaf 7", "leaf 8"}));
    EXPECT_EQ(CVItemSorter::visitedRowCount() - before, 3u) << "the root, the top row and the changed row's parent";

    // A further pass visits nothing, which shows that the previous one used up the record of the
    // change.
    before = CVItemSorter::visitedRowCount();
    view()->scheduleLayout();
    view()->layoutCells();
    EXPECT_EQ(CVItemSorter::visitedRowCount() - before, 0u);
}

TEST_F(SortingTest, ClosingTheWindowEmptiesItsMenusAndAGoneColumnIsRefused)
{
    CVColumn *extra = addColumn(5, QStringLiteral("Cost"));
    ASSERT_TRUE(controller->updateSortingMenus(keepSorted, sortOnce));
    // The item is fetched while its column still exists, and the menus are not refilled after the
    // removal. It thus stands for a menu that is behind the outline.
    platform::MenuItem *stale = itemTitled(keepSorted, QStringLiteral("Cost, Lowest to Highest"));
    {
        platform::UndoManager::DisabledRegistration off(document->undoManager());
        outline()->removeColumn(extra);
    }
    int beeps = 0;
    // The handler is global and the lambda refers to a local counter, so the previous handler is
    // put back before the counter goes out of scope.
    auto old = platform::setBeepHandler([&beeps] { ++beeps; });
    click(stale);
    platform::setBeepHandler(old);
    EXPECT_EQ(beeps, 1);

    // Passing false empties both menus, so the item pointer taken earlier must not be used after
    // this call.
    CVWindowController::_updateSortingMenuForOutline(&keepSorted, &sortOnce, false, outline());
    EXPECT_EQ(keepSorted.numberOfItems(), 0);
    EXPECT_EQ(sortOnce.numberOfItems(), 0);
}

// ---- Column types and summaries

class ColumnTypeTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        build({{1, "one"}, {1, "two"}});
        open();
    }
    // The view selects its own table columns, so each outline column is first translated to the
    // table column that has it as identifier.
    void selectColumns(std::initializer_list<CVColumn *> columns)
    {
        std::vector<CVTableColumn *> tableColumns;
        for (CVColumn *column : columns)
            tableColumns.push_back(view()->tableColumnWithIdentifier(column));
        view()->selectColumns(tableColumns);
    }
    // The action is given by name because the items here are built one at a time and not taken
    // from a filled menu. The item is still passed as sender, since it carries the chosen type or
    // summary.
    void send(const QString &action, platform::MenuItem *item)
    {
        document->step([&] { platform::Application::shared()->sendActionToFrom(action, controller.get(), item); });
    }
};

QStringList memberNames(CVColumn *column)
{
    QStringList names;
    CVEnumeration *enumeration = column->enumeration();
    // A column without an enumeration gives an empty list: the pointer is tested before the member
    // count is read.
    for (qsizetype i = 0; enumeration && i < enumeration->memberCount(); ++i)
        names.append(enumeration->memberAtIndex(i)->name());
    return names;
}

TEST_F(ColumnTypeTest, TypeChangesFillNewPopUpListsAndChangeSelectedColumnsInOneStep)
{
    CVColumn *a = addColumn(0, QStringLiteral("A"));
    CVColumn *b = addColumn(0, QStringLiteral("B"));
    selectColumns({a});
    // The caller owns the item returned, hence the unique_ptr. Its checkmark reflects the column's
    // type when it was made, so a second item is built after the change to see it turn on.
    std::unique_ptr<platform::MenuItem> popUp(CVWindowController::_columnTypeMenuItem(a, 4));
    EXPECT_EQ(popUp->title(), QStringLiteral("Pop-up List"));
    EXPECT_EQ(popUp->state(), platform::ControlState::Off);
    send(QStringLiteral("changeColumnType:"), popUp.get());
    EXPECT_EQ(a->typeCode(), 4);
    EXPECT_EQ(memberNames(a), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Column Type Change"));
    std::unique_ptr<platform::MenuItem> current(CVWindowController::_columnTypeMenuItem(a, 4));
    EXPECT_EQ(current->state(), platform::ControlState::On);

    // Away and back: the members stay, no second set is added.
    std::unique_ptr<platform::MenuItem> text(CVWindowController::_columnTypeMenuItem(a, 0));
    send(QStringLiteral("changeColumnType:"), text.get());
    send(QStringLiteral("changeColumnType:"), popUp.get());
    EXPECT_EQ(memberNames(a), (QStringList{"One", "Two", "Three"}));

    // Two columns at once, one undo step.
    selectColumns({a, b});
    // The item is made for the first column, yet both change: the selection decides which columns
    // are affected and the item supplies just the type.
    std::unique_ptr<platform::MenuItem> number(CVWindowController::_columnTypeMenuItem(a, 5));
    send(QStringLiteral("changeColumnType:"), number.get());
    EXPECT_EQ(a->typeCode(), 5);
    EXPECT_EQ(b->typeCode(), 5);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Column Type Change"));
    // The columns had different types before, 4 and 0, so one undo must restore each column's own
    // value and not a common one.
    document->undoManager()->undo();
    EXPECT_EQ(a->typeCode(), 4);
    EXPECT_EQ(b->typeCode(), 0);

    // No selected column: a beep and nothing else.
    view()->deselectAll();
    int beeps = 0;
    auto old = platform::setBeepHandler([&beeps] { ++beeps; });
    send(QStringLiteral("changeColumnType:"), number.get());
    platform::setBeepHandler(old);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(b->typeCode(), 0);
}

TEST_F(ColumnTypeTest, SummaryMenusOfferTheKindsOfTheTypeAndInvalidKindsAreRefused)
{
    CVColumn *text = addColumn(0, QStringLiteral("Text"));
    CVColumn *number = addColumn(5, QStringLiteral("Number"));
    // Lists the choices as a menu would show them, with "*" after the checked one. The leading
    // null stands for "None", and each item must also give back the summary it was made from.
    auto menuTitles = [](CVColumn *column) {
        QStringList list;
        std::vector<const CVSummary *> kinds{nullptr};
        for (const CVSummary *summary : CVSummary::validSummariesForType(column->typeCode()))
            kinds.push_back(summary);
        for (const CVSummary *summary : kinds) {
            std::unique_ptr<platform::MenuItem> item(CVWindowController::_summaryTypeMenuItem(column, summary));
            list.append(item->title() + (item->state() == platform::ControlState::On ? QStringLiteral("*") : QString()));
            EXPECT_EQ(CVWindowController::summaryOfMenuItem(*item), summary);
        }
        return list;
    };
    EXPECT_EQ(menuTitles(text), (QStringList{"None*", "Hidden"}));
    EXPECT_EQ(menuTitles(number), (QStringList{"None*", "Total", "Minimum", "Maximum", "Average Leaves", "Hidden"}));

    selectColumns({number});
    // Total is at index 0 of the valid summaries but at index 1 of the listed titles, because
    // "None" comes first there.
    const CVSummary *total = CVSummary::validSummariesForType(5).at(0);
    std::unique_ptr<platform::MenuItem> totalItem(CVWindowController::_summaryTypeMenuItem(number, total));
    send(QStringLiteral("changeSummaryType:"), totalItem.get());
    EXPECT_EQ(number->summaryClass(), total);
    EXPECT_EQ(document->undoManager()->undoActionName(), QStringLiteral("Column Summary Change"));
    EXPECT_EQ(menuTitles(number).at(1), QStringLiteral("Total*"));

    // Total over a text column and a number column: refused as a whole with a beep.
    selectColumns({number, text});
    // "None" is accepted for both column types. It clears the earlier Total, so that a partly
    // applied change would be visible in the number column.
    std::unique_ptr<platform::MenuItem> none(CVWindowController::_summaryTypeMenuItem(number, nullptr));
    send(QStringLiteral("changeSummaryType:"), none.get());
    EXPECT_EQ(number->summaryClass(), nullptr);
    int beeps = 0;
    auto old = platform::setBeepHandler([&beeps] { ++beeps; });
    send(QStringLiteral("changeSummaryType:"), totalItem.get());
    platform::setBeepHandler(old);
    EXPECT_EQ(beeps, 1);
    // Total is valid for the number column on its own, yet it stays unset: one unsuitable column
    // in the selection keeps the change from all of them.
    EXPECT_EQ(number->summaryClass(), nullptr);
    EXPECT_EQ(text->summaryClass(), nullptr);
}

} // namespace
