/*
 * Checks the tree of rows an outline view keeps beside the items of its data source: how rows are
 * matched, dropped, walked and numbered, and how little is built for rows out of sight.
 * FakeOutline makes nodes, source and view from a text in which parentheses hold children. Tests
 * change the nodes directly and then call updateChildren, or reloadData followed by layoutCells,
 * to make the rows catch up. Tests that swap in a source of their own take it out again before it
 * is destroyed.
 */
#include "OutlineTestSupport.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

using platform::Ref;
using Node = FakeTreeSource::Node;

namespace {

// Gives the row order by node name, taken from loadedChildren rather than children(), which would
// load missing rows before the comparison.
QStringList names(CVOutlineRow *row)
{
    QStringList out;
    for (auto &child : row->loadedChildren())
        out.append(FakeTreeSource::node(child->item())->name);
    return out;
}

} // namespace

// Re-matching children: kept rows by pointer, which changes invalidate the
// children height, and the area of a row that goes.
TEST(OutlineRowTest, UpdateChildrenRematchesByPointer)
{
    struct Case {
        const char *name;
        std::function<void(FakeTreeSource &, QHash<QString, Node *> &)> change;
        QStringList expected;
        bool heightInvalidated;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](FakeTreeSource &, QHash<QString, Node *> &) {}, {"A", "B", "C"}, false},
        {"a child moves within its parent",
         [](FakeTreeSource &s, QHash<QString, Node *> &) { std::swap(s.root->children[0], s.root->children[2]); },
         {"C", "B", "A"},
         true},
        {"a new child at the end",
         [](FakeTreeSource &s, QHash<QString, Node *> &) {
             auto d = platform::make<Node>(QStringLiteral("D"));
             d->parent = s.root.get();
             s.root->children.push_back(d);
         },
         {"A", "B", "C", "D"},
         true},
        {"an equal but distinct item replaces B",
         [](FakeTreeSource &s, QHash<QString, Node *> &) {
             // The name is the same but the node is another object, so matching by name or
             // equality would keep the old row.
             auto twin = platform::make<Node>(QStringLiteral("B"));
             twin->parent = s.root.get();
             s.root->children[1] = twin;
         },
         {"A", "B", "C"},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeOutline f(QStringLiteral("A B(B1) C"));
        CVRootRow *root = f.root();
        // Addresses alone are kept, for comparison; a row that the update drops may be gone by
        // then, so they are not followed.
        std::vector<CVOutlineRow *> before;
        for (auto &child : root->loadedChildren())
            before.push_back(child.get());
        c.change(f.source, f.nodes);
        // Sets the flag to valid first, so that finding it cleared afterwards can be put down to
        // updateChildren.
        root->_setChildrenHeightValid();
        root->updateChildren();
        EXPECT_EQ(names(root), c.expected);
        EXPECT_EQ(!root->isChildrenHeightValid(), c.heightInvalidated);
        // Rows whose item is still a child are the same objects.
        for (auto &child : root->loadedChildren()) {
            auto *node = FakeTreeSource::node(child->item());
            // Lookup by name gives the node built at the start. The twin of B is a different
            // pointer and D is not there at all, so both are passed over here.
            if (f.nodes.value(node->name) == node) {
                auto it = std::find(before.begin(), before.end(), child.get());
                EXPECT_NE(it, before.end()) << node->name.toStdString() << " kept its row";
            }
            EXPECT_EQ(child->parent(), root);
        }
    }
}

TEST(OutlineRowTest, RemovedCollapsedRowIsDetachedAndItsAreaRedrawn)
{
    FakeOutline f(QStringLiteral("A B(B1 B2) C"));
    f.nodes.value(QStringLiteral("B"))->expanded = false;
    f.view.reloadData();
    f.view.layoutCells();
    // The Ref keeps the row alive after the tree lets go of it, so its parent and index can still
    // be read.
    Ref<CVOutlineRow> b(f.row(QStringLiteral("B")));
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->isExpanded());
    f.view.ensureRowMeasured(b.get());
    // Read while B is still in place, since its position in the outline means nothing once it is
    // detached.
    const double y = b->yPosition(), height = b->_currentTotalHeight();
    f.view.redisplayed.clear();
    f.source.root->children.erase(f.source.root->children.begin() + 1);
    f.root()->updateChildren();
    EXPECT_EQ(names(f.root()), (QStringList{"A", "C"}));
    EXPECT_EQ(b->parent(), nullptr);
    EXPECT_EQ(b->indexInParent(), -1);
    // The area grows by one point above and below, hence y - 1 and two more in height.
    EXPECT_TRUE(f.view.redisplayedExactly(y - 1, height + 2));
    EXPECT_EQ(f.view.rowForItem(f.nodes.value(QStringLiteral("B"))), nullptr);
}

TEST(OutlineRowTest, ThrowingDataSourceKeepsTheRowsReadBefore)
{
    LogCapture log;
    FakeOutline f(QStringLiteral("A B C D"));
    f.source.throwUnder = f.source.root.get();
    // Children 0 and 1 are read before the source throws at 2, so A and B stay and C and D go.
    f.source.throwAtIndex = 2;
    f.root()->updateChildren();
    EXPECT_EQ(names(f.root()), (QStringList{"A", "B"}));
    f.root()->updateChildren();
    EXPECT_EQ(log.lines.size(), 1) << "logged once";
    EXPECT_TRUE(log.contains(QStringLiteral("data source failed")));
    // Rows C and D are detached, not dangling: navigation ends at B.
    EXPECT_EQ(f.row(QStringLiteral("B"))->nextVisibleRow(), nullptr);
}

TEST(OutlineRowTest, NilChildrenAndOutOfRangeCountsShowFewerRows)
{
    FakeOutline f(QStringLiteral("A B"));
    struct LyingSource : FakeTreeSource {
        using FakeTreeSource::FakeTreeSource;
        // Claims five children under the root where two exist, so the row must cope with being
        // given fewer than the count promised.
        int outlineViewNumberOfChildrenOfItem(CVOutlineView *v, Item *item) override
        {
            return FakeTreeSource::outlineViewNumberOfChildrenOfItem(v, item) + 3;
        }
    } lying(f.outline.get());
    lying.root = f.source.root;
    f.view.setDataSource(&lying);
    f.view.layoutCells();
    EXPECT_EQ(names(f.root()), (QStringList{"A", "B"}));
    // lying is declared after f and destroyed before it, so the view has to drop it here.
    f.view.setDataSource(nullptr);
}

TEST(OutlineRowTest, HasChildrenOnlyAfterChildrenLoad)
{
    FakeOutline f(QStringLiteral("A(A1 A2)"));
    f.nodes.value(QStringLiteral("A"))->expanded = false;
    f.view.reloadData();
    f.view.layoutCells();
    CVOutlineRow *a = f.root()->loadedChildren().front().get();
    // Whether a row can be expanded is known before its children are loaded, while hasChildren
    // waits until children() has brought them in; a lookup with false as its second argument finds
    // none until then.
    EXPECT_TRUE(a->isExpandable());
    EXPECT_FALSE(a->hasChildren());
    EXPECT_EQ(a->childRowForItemCreateIfNecessary(f.nodes.value(QStringLiteral("A1")), false), nullptr);
    EXPECT_EQ(a->children().size(), 2u);
    EXPECT_TRUE(a->hasChildren());
}

// Navigation over three levels, both directions, and the leaf variants.
TEST(OutlineRowTest, NavigationTable)
{
    FakeOutline f(QStringLiteral("A(A1(A1a A1b) A2) B(B1) C"));
    f.nodes.value(QStringLiteral("B"))->expanded = false;
    f.view.reloadData();
    f.view.layoutCells();
    auto name = [](CVOutlineRow *row) { return row ? FakeTreeSource::node(row->item())->name : QStringLiteral("nil"); };
    struct Case {
        const char *from;
        const char *next, *previous, *nextVisible, *previousVisible, *nextLeaf, *previousLeaf;
    };
    // The plain walk enters B1 although B is collapsed, the visible one goes from B straight to C,
    // and the leaf walk also leaves out B, so A2 leads to C. The order of the cases matters: C
    // finds B1 before it because the case of B has loaded it.
    const std::vector<Case> cases = {
        {"A", "A1", "nil", "A1", "nil", "A1a", "nil"},
        {"A1", "A1a", "A", "A1a", "A", "A1a", "nil"},
        {"A1b", "A2", "A1a", "A2", "A1a", "A2", "A1a"},
        {"A2", "B", "A1b", "B", "A1b", "C", "A1b"},
        {"B", "B1", "A2", "C", "A2", "C", "A2"},
        {"C", "nil", "B1", "nil", "B", "nil", "A2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from);
        CVOutlineRow *row = f.row(QString::fromLatin1(c.from));
        ASSERT_TRUE(row);
        if (QLatin1String(c.from) == QLatin1String("B"))
            row->children(); // the collapsed row's children count for the plain walk once loaded
        EXPECT_EQ(name(row->nextRow()), QLatin1String(c.next));
        EXPECT_EQ(name(row->previousRow()), QLatin1String(c.previous));
        EXPECT_EQ(name(row->nextVisibleRow()), QLatin1String(c.nextVisible));
        EXPECT_EQ(name(row->previousVisibleRow()), QLatin1String(c.previousVisible));
        EXPECT_EQ(name(row->nextVisibleLeafRow()), QLatin1String(c.nextLeaf));
        EXPECT_EQ(name(row->previousVisibleLeafRow()), QLatin1String(c.previousLeaf));
    }
    // Paths, numbers, ordering.
    EXPECT_EQ(f.row(QStringLiteral("A"))->itemPath()->size(), 1);
    EXPECT_TRUE(f.root()->itemPath()->isEmpty());
    unsigned counter = 0;
    // Counts from the root at 0 through the visible rows. B1 is hidden and takes no number, so C
    // is 7, and its display index, which leaves out the root, is 6.
    f.root()->updateRowNumber(&counter);
    EXPECT_EQ(f.root()->rowNumber(), 0u);
    EXPECT_EQ(f.row(QStringLiteral("A"))->rowNumber(), 1u);
    EXPECT_EQ(f.row(QStringLiteral("A1"))->rowNumber(), 2u);
    EXPECT_EQ(f.row(QStringLiteral("A1a"))->rowNumber(), 3u);
    EXPECT_EQ(f.row(QStringLiteral("C"))->rowNumber(), 7u);
    EXPECT_EQ(f.row(QStringLiteral("C"))->displayIndex(), 6);
    CVOutlineRow *a = f.row(QStringLiteral("A")), *c = f.row(QStringLiteral("C"));
    EXPECT_EQ(a->compareYPosition(c), -1);
    EXPECT_EQ(c->compareYPosition(a), 1);
    EXPECT_EQ(a->compareYPosition(a), 1) << "never equal";
}

TEST(OutlineRowTest, RootIgnoresCollapsingAndRepeatedStatesMarkNothing)
{
    FakeOutline f(QStringLiteral("A(A1) B"));
    f.root()->setIsExpanded(false);
    EXPECT_TRUE(f.root()->isExpanded());
    EXPECT_FALSE(f.root()->isHidden());
    f.view.layoutCells();
    CVOutlineRow *a = f.row(QStringLiteral("A"));
    f.view.ensureRowMeasured(a);
    // Settles what measuring may have marked, so that the setters below start from a valid layout
    // and a mark found afterwards is theirs.
    f.view.layoutCells();
    ASSERT_TRUE(a->isDataAndNoteHeightValid());
    f.view.redisplayed.clear();
    a->setIsExpanded(true);
    a->setNoteExpanded(false);
    a->setShouldDrawStatusRecursively(a->shouldDrawStatus(), false);
    a->setIsExpandable(true);
    EXPECT_TRUE(a->isDataAndNoteHeightValid());
    EXPECT_TRUE(f.root()->isChildrenHeightValid());
    EXPECT_TRUE(f.view.redisplayed.empty());
    EXPECT_FALSE(f.view.flags().needsLayout);
}

// Opening a large outline makes skeleton rows only: no cell for a row never
// shown, and a row found by its item without asking for siblings.
TEST(OutlineRowTest, HundredThousandRowsStaySkeletons)
{
    QString layout;
    // 1000 parents with 99 children each make 1000 + 99000 = 100000 rows.
    for (int i = 0; i < 1000; ++i) {
        layout += QStringLiteral("P%1(").arg(i);
        for (int j = 0; j < 99; ++j)
            layout += QStringLiteral("R%1_%2 ").arg(i).arg(j);
        layout += QStringLiteral(") ");
    }
    FakeOutline f(layout);
    f.view.layoutCells();
    EXPECT_EQ(f.view.rootRow()->childMap()->totalCount(), 100000);
    const quint64 realized = f.view.realizedRowCount();
    EXPECT_LT(realized, 200u) << "only the rows around the visible area have cells";
    // Taken before the lookup, so that equal counts after it show the source was not asked again.
    const int childCalls = f.source.childCalls, countCalls = f.source.numberOfChildrenCalls;
    CVOutlineRow *last = f.view.rowForItem(f.nodes.value(QStringLiteral("R999_98")));
    ASSERT_TRUE(last);
    EXPECT_EQ(f.source.childCalls, childCalls) << "no sibling is asked for";
    EXPECT_EQ(f.source.numberOfChildrenCalls, countCalls);
    EXPECT_EQ(last, f.view.lastVisibleRow());
    EXPECT_EQ(f.view.realizedRowCount(), realized);
    EXPECT_EQ(last->displayIndex(), 99999);
    EXPECT_EQ(f.view.rowAtDisplayIndex(99999), last);
}

// Attachments in a row's live text cells take the form the data source names
// (the window's tags or links), not the live cell's own default of links.
TEST(OutlineRowTest, LiveCellsAskTheDataSourceHowAttachmentsShow)
{
    struct TagsSource : FakeTreeSource {
        using FakeTreeSource::FakeTreeSource;
        int outlineViewAttachmentCellStyleForCell(CVOutlineView *, platform::TextAttachmentCell *) override { return 2; }
    };
    FakeOutline f(QStringLiteral("A"));
    CVOutlineRow *row = f.row(QStringLiteral("A"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->capabilities() & CVLiveTextFieldCellDelegate::AttachmentCellStyleForCell);
    EXPECT_EQ(row->cellAttachmentCellStyleForCell(nullptr, nullptr), 1) << "the test source's links";
    TagsSource tags(f.outline.get());
    tags.build(QStringLiteral("A"));
    f.view.setDataSource(&tags);
    f.view.layoutCells();
    // An empty list gives null here and fails the ASSERT, where front() on it would be undefined.
    CVOutlineRow *tagged = f.view.rootRow()->loadedChildren().empty() ? nullptr
                                                                       : f.view.rootRow()->loadedChildren().front().get();
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->cellAttachmentCellStyleForCell(nullptr, nullptr), 2);
    // tags is destroyed before f, so the view is handed back its first source.
    f.view.setDataSource(&f.source);
}

// A parent's children taller than 2^24 points (about 800,000 ordinary rows)
// still add up to the point: the row after them starts where they end.
TEST(OutlineRowTest, ChildrenPastTwoToTheTwentyFourPointsKeepEveryPoint)
{
    // Three rows of six million points go past 2^24 = 16777216, beyond which a float has no room
    // for odd whole numbers. A sum kept in float would be a point off here, and D would not start
    // where the children end.
    FakeOutline f(QStringLiteral("P(A B C) D"), 6000000);
    // Runs slice after slice until the call reports nothing left to do; the sums below need
    // measured heights, not estimates.
    while (f.view.runIdleMeasuringSlice(0.05)) {
    }
    CVOutlineRow *p = f.row(QStringLiteral("P"));
    double children = 0;
    for (const char *name : {"A", "B", "C"}) {
        CVOutlineRow *child = f.row(QString::fromLatin1(name));
        ASSERT_TRUE(child->isMeasured());
        children += child->heightForAllComponents();
    }
    ASSERT_GT(children, double(1 << 24));
    ASSERT_EQ(std::fmod(children, 2.0), 1.0) << "an odd total, which a float cannot hold";
    EXPECT_EQ(p->storedHeight(CVOutlineRow::CVOutlineRowChildrenComponentIndex), children);
    EXPECT_EQ(f.row(QStringLiteral("D"))->yPosition(), p->yPositionForComponent(CVOutlineRow::CVOutlineRowChildrenComponentIndex) + children);
    EXPECT_EQ(f.view.rootRow()->heightForAllComponents(), p->heightForAllComponents() + f.row(QStringLiteral("D"))->heightForAllComponents());
}
