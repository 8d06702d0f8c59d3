/*
 * Exercises a pop-up column's list of members: order, names, sort values and the undo steps its
 * edits leave behind. A fixture builds an outline with one pop-up column holding a, b, c and d,
 * then counts the outline's change notifications. Most edits run through step(), undo() and
 * redo(), which reset the counters and demand exactly one "will" and one "did", so a compound edit
 * that reported piecemeal would fail. Lists without a column are tested as well, and these record
 * no undo.
 */
#include "Model/CVColumn.h"
#include "Model/CVEnumeration.h"
#include "Model/CVEnumerationMember.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "TestDocument.h"

#include <gtest/gtest.h>

using platform::Ref;

namespace {

class EnumerationTest : public ::testing::Test {
protected:
    // The order matters: the list is filled and the undo history cleared before the observers are
    // registered, so neither the counters nor the undo stack contain anything from the setup.
    void SetUp() override
    {
        outline = platform::make<CVOutline>(&document);
        column = platform::make<CVColumn>(CVPopUpListColumnType, outline.get(), QString());
        outline->addColumn(column.get());
        outline->finishedLoadingIntoDocument();
        list()->addMembersWithNamesFromArray({"a", "b", "c", "d"});
        document.clearUndo();
        auto &center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, CVOutlineWillChangeNotification, outline.get(), [this](const platform::Notification &) { ++wills; });
        // Counts a "did" only when its operation is CVOutlineChangeColumnType, whereas every
        // "will" of the outline is counted. An edit that also announced some other change with its
        // own "will" would therefore show up as an extra one.
        center.addObserver(this, CVOutlineDidChangeNotification, outline.get(), [this](const platform::Notification &n) {
            if (n.userInfo.value(CVOutlineChangeOperationKey) == CVOutlineChangeColumnType)
                ++dids;
        });
    }
    // The observers capture `this`, and the fixture is destroyed after its test. Left registered,
    // they would write to counters that no longer exist.
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeObserver(this); }

    CVEnumeration *list() const { return column->enumeration(); }
    platform::UndoManager *um() { return document.undoManager(); }
    CVEnumerationMember *member(const char *name) const { return list()->memberForString(QString::fromLatin1(name)); }
    QStringList names() const { return list()->memberNames(); }
    std::vector<double> sortValues() const
    {
        std::vector<double> values;
        for (const auto &m : list()->members())
            values.push_back(m->sortValue());
        return values;
    }
    // The expected sort values: 0, 1, 2 and so on in list order. Comparing them with sortValues()
    // checks that members were renumbered to match their positions.
    std::vector<double> ordinals() const
    {
        std::vector<double> values;
        for (qsizetype i = 0; i < list()->memberCount(); ++i)
            values.push_back(double(i));
        return values;
    }
    // Runs one step and checks that the column heard one will and one did.
    template <class F>
    void step(F &&edit, const char *what)
    {
        wills = dids = 0;
        document.step(edit);
        EXPECT_EQ(wills, 1) << what;
        EXPECT_EQ(dids, 1) << what;
    }
    void undo(const char *what)
    {
        wills = dids = 0;
        um()->undo();
        EXPECT_EQ(wills, 1) << "undo " << what;
        EXPECT_EQ(dids, 1) << "undo " << what;
    }
    void redo(const char *what)
    {
        wills = dids = 0;
        um()->redo();
        EXPECT_EQ(wills, 1) << "redo " << what;
        EXPECT_EQ(dids, 1) << "redo " << what;
    }

    // Declared before the outline and column, so it is destroyed after them; the outline was built
    // with a pointer to it.
    TestDocument document;
    Ref<CVOutline> outline;
    Ref<CVColumn> column;
    int wills = 0;
    int dids = 0;
};

} // namespace

// Checks that a move renumbers the sort values from 0, and that undo and redo restore names and
// values together.
TEST_F(EnumerationTest, MovesRenumberAndUndoRedoExactly)
{
    struct Case {
        QStringList moved;
        qsizetype index;
        QStringList expected;
    };
    // The index is a gap in the list as it stood before the move. Moving b to 3 in a, b, c, d puts
    // it before d, giving a, c, b, d; counting after b was taken out would give a, c, d, b. An
    // index of -1 means the end. Moved members land in the order passed, not their list order: d,
    // b to 1 gives a, d, b, c.
    const Case cases[] = {
        {{"c", "d"}, 0, {"c", "d", "a", "b"}},
        {{"a", "b"}, 4, {"c", "d", "a", "b"}},
        {{"b"}, 3, {"a", "c", "b", "d"}},
        {{"d", "a"}, -1, {"b", "c", "d", "a"}},
        {{"d", "b"}, 1, {"a", "d", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.moved.join(',').toStdString() + " to " + std::to_string(c.index));
        const QStringList before = names();
        const auto beforeValues = sortValues();
        QList<CVEnumerationMember *> moved;
        for (const QString &name : c.moved)
            moved.append(list()->memberForString(name));
        step([&] { list()->moveMembersToIndex(moved, c.index); }, "move");
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(sortValues(), ordinals());
        undo("move");
        EXPECT_EQ(names(), before);
        EXPECT_EQ(sortValues(), beforeValues);
        redo("move");
        EXPECT_EQ(names(), c.expected);
        EXPECT_EQ(sortValues(), ordinals());
        // Puts the list back to a, b, c, d, which the next row's expected order assumes; clearing
        // the history afterwards also drops the pending redo.
        undo("move");
        document.clearUndo();
    }
}

// Takes the list through removal, renaming and sorting. Each part undoes its edit and clears the
// history, so the next begins with a, b, c, d.
TEST_F(EnumerationTest, RemoveRenameAndSortUndoAndRedo)
{
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    row->setValueForColumn(CVObjectValue(member("b")), column.get());
    document.clearUndo();
    // Holds the member while it is outside the list, so that the checks after undo can compare
    // against a live object.
    Ref<CVEnumerationMember> b(member("b"));

    step([&] { list()->removeMember(b.get()); }, "remove");
    EXPECT_EQ(names(), (QStringList{"a", "c", "d"}));
    // A removed member loses its link to the list, even though a reference to it is still held
    // here.
    EXPECT_EQ(b->enumeration(), nullptr);
    EXPECT_TRUE(row->valueForColumn(column.get()).isNone()) << "the cells that held it are emptied";
    EXPECT_EQ(sortValues(), ordinals());
    um()->undo();
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    // Undo must put back the very same object, not a new member with an equal name, and the
    // emptied cell must point to it again.
    EXPECT_EQ(member("b"), b.get());
    EXPECT_EQ(row->valueForColumn(column.get()).member(), b.get());
    um()->redo();
    EXPECT_EQ(names(), (QStringList{"a", "c", "d"}));
    um()->undo();
    document.clearUndo();

    step([&] { member("c")->setName(QStringLiteral("z")); }, "rename");
    // A rename keeps the position. Lookup follows it: the old name finds nothing and the new one
    // does, and undo reverses both.
    EXPECT_EQ(names(), (QStringList{"a", "b", "z", "d"}));
    EXPECT_EQ(member("c"), nullptr);
    ASSERT_NE(member("z"), nullptr);
    undo("rename");
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(member("z"), nullptr);
    EXPECT_NE(member("c"), nullptr);
    redo("rename");
    EXPECT_NE(member("z"), nullptr);
    um()->undo();
    document.clearUndo();

    // Sorting by name is one undoable step: order and sort values come back together.
    document.step([&] { list()->moveMembersToIndex({member("d"), member("b")}, 0); });
    // Forgets the shuffle, leaving the order d, b, a, c as the starting point, with the sort as
    // the sole step to undo.
    document.clearUndo();
    ASSERT_EQ(names(), (QStringList{"d", "b", "a", "c"}));
    step([&] { list()->sortMembersByName(); }, "sort");
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(sortValues(), ordinals());
    undo("sort");
    EXPECT_EQ(names(), (QStringList{"d", "b", "a", "c"}));
    // In the restored order d has 0, b 1, a 2 and c 3. Undoing the order without the values would
    // leave d with 3 and a with 0.
    EXPECT_EQ(sortValues(), ordinals()) << "the order and the sort values agree after undo";
    redo("sort");
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(sortValues(), ordinals());
}

// Covers how a list keeps names distinct: a number is appended to the newcomer, and the member
// already holding the name is left alone.
TEST_F(EnumerationTest, NamesStayUnique)
{
    auto empty = platform::make<CVEnumeration>();
    auto unnamed = platform::make<CVEnumerationMember>();
    empty->addMember(unnamed.get());
    // An empty name is numbered from 1 even in an empty list, while a clash with a taken name
    // starts at 2, as "a #2" below shows.
    EXPECT_EQ(unnamed->name(), QStringLiteral("Untitled #1"));
    auto unnamed2 = platform::make<CVEnumerationMember>();
    empty->addMember(unnamed2.get());
    EXPECT_EQ(unnamed2->name(), QStringLiteral("Untitled #2"));

    // The same name through addMemberWithName adds nothing; through addMember it is numbered.
    CVEnumerationMember *existing = list()->addMemberWithName(QStringLiteral("a"));
    // Returns the member already in the list, so the caller gets a usable result even though
    // nothing was added.
    EXPECT_EQ(existing, member("a"));
    EXPECT_EQ(list()->memberCount(), 4);
    auto second = platform::make<CVEnumerationMember>(QStringLiteral("a"));
    auto third = platform::make<CVEnumerationMember>(QStringLiteral("a"));
    list()->addMember(second.get());
    list()->addMember(third.get());
    EXPECT_EQ(second->name(), QStringLiteral("a #2"));
    EXPECT_EQ(third->name(), QStringLiteral("a #3"));
    // Renaming onto a taken name, or to nothing, numbers too; a base holding "%1" stays as typed.
    member("b")->setName(QStringLiteral("c"));
    // The renamed member gets the suffix and stays at index 1; the original "c" at index 2 keeps
    // its plain name.
    EXPECT_EQ(names().at(1), QStringLiteral("c #2"));
    member("d")->setName(QString());
    // Numbering is per list: "Untitled #1" is free here although the other enumeration above has
    // one.
    EXPECT_EQ(names().at(3), QStringLiteral("Untitled #1"));
    auto odd = platform::make<CVEnumerationMember>(QStringLiteral("%1"));
    list()->addMember(odd.get());
    auto odd2 = platform::make<CVEnumerationMember>(QStringLiteral("%1"));
    list()->addMember(odd2.get());
    // Guards the way the name is composed. If the base were part of a QString::arg pattern, its
    // "%1" would be taken for a placeholder and replaced.
    EXPECT_EQ(odd2->name(), QStringLiteral("%1 #2"));
    // A member in no list takes any name.
    auto loose = platform::make<CVEnumerationMember>(QStringLiteral("a"));
    loose->setName(QString());
    EXPECT_TRUE(loose->name().isEmpty());
}

// Checks that an edit adding several members still makes one notification pair and one undo step.
TEST_F(EnumerationTest, InsertingAtAnIndexAndCompoundAdditionsReportOnce)
{
    auto x = platform::make<CVEnumerationMember>(QStringLiteral("x"));
    auto y = platform::make<CVEnumerationMember>(QStringLiteral("y"));
    // Members inserted together take consecutive places, x at 1 and y at 2, which pushes b from 1
    // to 3.
    step([&] { list()->insertMembersAtIndex({x.get(), y.get()}, 1); }, "insert");
    EXPECT_EQ(names(), (QStringList{"a", "x", "y", "b", "c", "d"}));
    EXPECT_EQ(sortValues(), ordinals());
    undo("insert");
    EXPECT_EQ(names(), (QStringList{"a", "b", "c", "d"}));
    redo("insert");
    EXPECT_EQ(names(), (QStringList{"a", "x", "y", "b", "c", "d"}));

    step([&] { list()->addMembersWithNamesFromArray({"e", "a", "f"}); }, "add names");
    // "a" is already present and is skipped, so three names add two members: the count goes from 6
    // to 8, and a single undo takes it back to 6.
    EXPECT_EQ(names().mid(6), (QStringList{"e", "f"}));
    undo("add names");
    EXPECT_EQ(list()->memberCount(), 6);
}

TEST_F(EnumerationTest, NeighboursCopiesLookupsAndErrors)
{
    EXPECT_EQ(member("a")->nextMember(), member("b"));
    EXPECT_EQ(member("b")->previousMember(), member("a"));
    // There is no wrap-around: the last member has no next and the first no previous, so callers
    // must expect null at the ends.
    EXPECT_EQ(member("d")->nextMember(), nullptr);
    EXPECT_EQ(member("a")->previousMember(), nullptr);
    EXPECT_EQ(member("c")->stringValue(), QStringLiteral("c"));
    EXPECT_LT(member("a")->compare(member("b")), 0);
    EXPECT_GT(member("b")->compareByName(member("a")), 0);
    EXPECT_EQ(list()->memberForString(QStringLiteral("A")), nullptr) << "lookup is exact";

    auto copy = member("c")->copy();
    EXPECT_EQ(copy->name(), QStringLiteral("c"));
    // The copy takes over the name but not the place: c had the sort value 2, the copy has 0 and
    // belongs to no list.
    EXPECT_EQ(copy->sortValue(), 0);
    EXPECT_EQ(copy->enumeration(), nullptr);

    // With four members the valid indexes are 0 to 3. Here -1 raises, unlike in
    // moveMembersToIndex, where it means the end.
    EXPECT_THROW(list()->memberAtIndex(4), platform::Exception);
    EXPECT_THROW(list()->memberAtIndex(-1), platform::Exception);
    // A null member is ignored without raising, and the count stays at 4.
    list()->insertMemberAtIndex(nullptr, 0);
    EXPECT_EQ(list()->memberCount(), 4);

    // A list without a column records nothing.
    auto free = platform::make<CVEnumeration>();
    free->addMembersWithNamesFromArray({"q", "p"});
    free->sortMembersByName();
    EXPECT_EQ(free->memberNames(), (QStringList{"p", "q"}));
    EXPECT_EQ(free->sortedMemberNames(), (QStringList{"p", "q"}));
    // The document's history is still empty: edits to the free list left no step there, and
    // neither did the two failed lookups or the ignored insertion.
    EXPECT_EQ(um()->undoCount(), 0);
    // The compound edits above must leave coalescing switched off again, otherwise later changes
    // would be held back.
    EXPECT_FALSE(free->isCoalescingNotifications());
}
