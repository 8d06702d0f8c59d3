/*
 * Checks the filtering data source that stands between an outline view and its real source when
 * rows are printed. A fake tree built from a layout string plays the wrapped source, with checkbox
 * states, refused actions and received calls that a test can set or read back. Each test wraps
 * that tree in a filter with a selection, a status mask and two expansion modes, then either walks
 * the filter into a string such as "A(A1) B" or calls it directly. The filter keeps asking the
 * tree while it is used, so the tree has to outlive it, and changes to the tree show through.
 */
#include "Interface/CVFilterDataSource.h"
#include "Interface/Outline/OutlineTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A tree whose rows carry checkbox states, and that answers the top rows of
// a list, validation and the sorting delay as a window would.
class StatedTree : public FakeTreeSource {
public:
    QHash<QString, Node *> nodes;
    // Rows without an entry read as state 0, which the masks treat as unchecked, so a test sets
    // only the states that matter to it.
    QHash<const Item *, int> states;
    QStringList refused;
    int sortingDelay = 0;
    QVariantMap variables;

    explicit StatedTree(const QString &layout) : FakeTreeSource(ownOutline().get()) { nodes = build(layout); }
    // The base class needs an outline before any member of this class exists, so it comes from a
    // function-local static, made on first use and shared by all trees in the program.
    static platform::Ref<CVOutline> &ownOutline()
    {
        static platform::Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
        return outline;
    }
    // An unknown name gives a null item instead of failing, so a misspelt name in a test shows up
    // only later.
    Item *item(const char *name) const { return nodes.value(QString::fromLatin1(name)); }
    void setState(const char *name, int state) { states.insert(item(name), state); }

    // The state lookup below ignores its column argument, so the root item serves as the status
    // column's identifier.
    Item *statusColumnIdentifierForOutlineView(CVOutlineView *) override { return root.get(); }
    int outlineViewStateForItemColumn(CVOutlineView *, Item *item, Item *) override { return states.value(item, 0); }
    ItemList outlineViewTopItemsFromArray(CVOutlineView *, const ItemList &items) override
    {
        // Keeps the items that have no ancestor in the same list, in the order given. For {A1, A,
        // C} the climb from A1 meets A, so A1 is dropped and {A, C} remains.
        ItemList top;
        for (Item *each : items) {
            bool under = false;
            for (Node *n = node(each)->parent; n && !under; n = n->parent)
                under = items.contains(n);
            if (!under)
                top.append(each);
        }
        return top;
    }
    bool outlineViewValidateAction(CVOutlineView *, const QString &action) override { return !refused.contains(action); }
    void outlineViewIncrementSortingDelay(CVOutlineView *) override { ++sortingDelay; }
    void outlineViewDecrementSortingDelay(CVOutlineView *) override { --sortingDelay; }
    void takeValueForVariableIdentifier(const QVariant &value, const QString &identifier) override
    {
        variables.insert(identifier, value);
    }
};

// The printed rows, depth first, children shown as "A(B C)"; a collapsed
// row's children are not walked.
QString printed(CVFilterDataSource &filter, StatedTree &tree, CVFilterDataSource::Item *item = nullptr)
{
    // A null item means the outermost call, which starts at the filter's own root; the recursion
    // passes real rows.
    if (!item)
        item = filter.rootItemForOutlineView(nullptr);
    QStringList names;
    for (int i = 0; i < filter.outlineViewNumberOfChildrenOfItem(nullptr, item); ++i) {
        auto *child = filter.outlineViewChildOfItemAtIndex(nullptr, item, i);
        QString name = FakeTreeSource::node(child)->name;
        // Both conditions are needed: a leaf that counts as expanded would otherwise print as
        // "B()".
        if (filter.outlineViewNumberOfChildrenOfItem(nullptr, child) > 0 && filter.outlineViewIsItemExpanded(nullptr, child))
            name += QLatin1Char('(') + printed(filter, tree, child) + QLatin1Char(')');
        names << name;
    }
    return names.join(QLatin1Char(' '));
}

} // namespace

TEST(CVFilterDataSource, StatusMasksLeaveOutRowsWithTheirSubtrees)
{
    // The masks used here pair state 0 with bit 1, state 2 with bit 4 and state 3 with bit 8, that
    // is 1 << state. A left-out row takes its children along whatever their state: mask 1 drops
    // unchecked B and with it checked B1, while A stays and loses only A1. State 40 has no bit in
    // these masks, so E always prints.
    struct Case {
        const char *name;
        unsigned mask;
        const char *expected;
    };
    // A checked with an unchecked child, B unchecked with a checked child,
    // C indeterminate, D with no checkbox, E outside the four states.
    const std::vector<Case> cases = {
        {"mask 0 prints every row", 0, "A(A1) B(B1) C D E"},
        {"mask 4 leaves out checked rows", 4, "B C D E"},
        {"mask 1 leaves out unchecked rows", 1, "A C D E"},
        {"mask 5 leaves out both", 5, "C D E"},
        {"mask 8 leaves out rows without a checkbox", 8, "A(A1) B(B1) C E"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatedTree tree(QStringLiteral("A(A1) B(B1) C D E"));
        tree.setState("A", 2);
        tree.setState("A1", 0);
        tree.setState("B", 0);
        tree.setState("B1", 2);
        tree.setState("C", 1);
        tree.setState("D", 3);
        tree.setState("E", 40);
        CVFilterDataSource filter(&tree, {}, c.mask, 0, 0);
        EXPECT_EQ(printed(filter, tree), QString::fromLatin1(c.expected));
    }
}

TEST(CVFilterDataSource, TheSelectionPrintsItsTopRowsWithAllTheirChildren)
{
    StatedTree tree(QStringLiteral("A(A1 A2) B C"));
    tree.setState("A2", 2);
    // A1 is listed before its parent, yet prints once, below A; B was not selected and is missing.
    CVFilterDataSource filter(&tree, {tree.item("A1"), tree.item("A"), tree.item("C")}, 0, 0, 0);
    EXPECT_EQ(printed(filter, tree), QStringLiteral("A(A1 A2) C"));

    // Filtered children under a selected row; every selected row left out.
    CVFilterDataSource checked(&tree, {tree.item("A")}, 4, 0, 0);
    // The mask also works below a selected row: A has state 0 and stays, while A2 has state 2 and
    // goes.
    EXPECT_EQ(printed(checked, tree), QStringLiteral("A(A1)"));
    CVFilterDataSource none(&tree, {tree.item("A2")}, 4, 0, 0);
    EXPECT_EQ(none.outlineViewNumberOfChildrenOfItem(nullptr, none.rootItemForOutlineView(nullptr)), 0);
}

TEST(CVFilterDataSource, ExpansionOfRowsAndNotesCanBeForced)
{
    StatedTree tree(QStringLiteral("A(A1(A11)) B"));
    // A starts collapsed in the tree, so mode 0, which follows the tree, prints "A B", and mode 1
    // has to override it to show A1 and A11.
    FakeTreeSource::node(tree.item("A"))->expanded = false;
    struct Case {
        int mode;
        const char *expected;
        bool notes;
    };
    for (const Case &c : {Case{0, "A B", false}, Case{1, "A(A1(A11)) B", true}, Case{2, "A B", false}}) {
        SCOPED_TRACE(c.mode);
        // One number drives both the row mode and the note mode; the two filters after the loop
        // set the row mode alone.
        CVFilterDataSource filter(&tree, {}, 0, c.mode, c.mode);
        EXPECT_EQ(printed(filter, tree), QString::fromLatin1(c.expected));
        EXPECT_EQ(filter.outlineViewIsNoteExpanded(nullptr, tree.item("B")), c.notes);
    }
    CVFilterDataSource all(&tree, {}, 0, 1, 0);
    EXPECT_TRUE(all.outlineViewIsItemExpanded(nullptr, tree.item("A1")));
    CVFilterDataSource closed(&tree, {}, 0, 2, 0);
    EXPECT_FALSE(closed.outlineViewIsItemExpanded(nullptr, tree.item("B")));
}

TEST(CVFilterDataSource, NothingDropsAndTheRestGoesToTheWrappedSource)
{
    StatedTree tree(QStringLiteral("A"));
    CVFilterDataSource filter(&tree, {}, 0, 0, 0);
    EXPECT_TRUE(filter.outlineViewAcceptedPasteboardTypes(nullptr).isEmpty());
    // The filter announces validation although the tree does not yet, because it answers for such
    // a source itself.
    EXPECT_EQ(filter.capabilities() & CVOutlineViewDatasourceProtocol::ValidateAction,
              unsigned(CVOutlineViewDatasourceProtocol::ValidateAction));

    // A source that validates is asked; one that does not allows everything.
    tree.refused << QStringLiteral("delete:");
    EXPECT_TRUE(filter.outlineViewValidateAction(nullptr, QStringLiteral("delete:")))
        << "the tree does not say it validates";
    // The flag is set after the filter was made and still takes effect, so the filter must read
    // the source's capabilities at each call and not keep a copy.
    tree.m_capabilities |= CVOutlineViewDatasourceProtocol::ValidateAction;
    EXPECT_FALSE(filter.outlineViewValidateAction(nullptr, QStringLiteral("delete:")));
    EXPECT_TRUE(filter.outlineViewValidateAction(nullptr, QStringLiteral("copy:")));

    // The calls must reach the tree in pairs: its counter goes from 0 to 1 and back to 0.
    filter.outlineViewIncrementSortingDelay(nullptr);
    EXPECT_EQ(tree.sortingDelay, 1);
    filter.outlineViewDecrementSortingDelay(nullptr);
    EXPECT_EQ(tree.sortingDelay, 0);
    filter.takeValueForVariableIdentifier(7, QStringLiteral("CVPageNumberVariable"));
    EXPECT_EQ(tree.variables.value(QStringLiteral("CVPageNumberVariable")).toInt(), 7);
}
