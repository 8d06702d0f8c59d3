/*
 * Drives the selection of a real outline view and checks two things after each step: which rows
 * are selected and how often the change was announced. A fixture opens an expanded outline,
 * listens for the view's notification and reads the selection back in two ways, from the selected
 * rows and from the selected items. The two must agree, although the items come sorted by address
 * and the rows in outline order. Clean-up after a collapse is deferred, so its tests depend on
 * whether a query or the event loop runs first.
 */
#include "RealOutline.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// A real outline, every parent expanded, counting selection announcements.
struct Selecting {
    // Rows are expanded before the view opens, so nested rows exist from the start. The observer
    // is added last and only for this view, so neither the opening nor another fixture in the same
    // test adds to the count.
    explicit Selecting(const QString &layout) : f(layout)
    {
        for (CVItem *item : std::as_const(f.rows))
            item->setIsExpanded(true);
        f.open();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            this, CVOutlineViewSelectionDidChangeNotification, static_cast<const void *>(&f.view),
            [this](const platform::Notification &) { ++posts; });
    }
    // The callback captures this struct, so it has to be removed before the struct goes away.
    ~Selecting() { platform::NotificationCenter::defaultCenter().removeObserver(token); }
    CVOutlineRow *row(const char *name) { return f.row(QString::fromLatin1(name)); }
    CVOutlineView::Item *item(const char *name) { return f.rows.value(QString::fromLatin1(name)); }
    // The selected rows' names in outline order.
    QString names()
    {
        QStringList list;
        for (CVOutlineRow *row : f.view.sortedSelectedRows())
            list << rowtree::text(static_cast<CVItem *>(row->item()));
        return list.join(QLatin1Char(' '));
    }
    // selectedItems() in address order (what the walks over a large
    // selection need), as the selected rows' names in outline order.
    QString itemNames()
    {
        // One call is used for both the order check and the reading, so both look at the same
        // answer.
        const CVOutlineView::ItemList items = f.view.selectedItems();
        EXPECT_TRUE(std::is_sorted(items.begin(), items.end(), std::less<>())) << "by address";
        QList<CVOutlineRow *> rows;
        for (CVOutlineView::Item *item : items)
            rows << f.view.rowForItem(item);
        // Address order says nothing about the place on screen, so the rows are sorted by their
        // vertical position before the names are joined.
        std::sort(rows.begin(), rows.end(), [](CVOutlineRow *a, CVOutlineRow *b) { return a->yPosition() < b->yPosition(); });
        QStringList list;
        for (CVOutlineRow *row : rows)
            list << rowtree::text(static_cast<CVItem *>(row->item()));
        return list.join(QLatin1Char(' '));
    }
    // Closes the item in the model and tells the view, but does not clean the selection itself.
    // Selected rows that are now hidden stay until a query or the event loop brings the clean-up.
    void collapse(const char *name)
    {
        static_cast<CVItem *>(item(name))->setIsExpanded(false);
        f.update(QString::fromLatin1(name));
    }
    // Appends behind the columns already there. The reference kept in the list holds the column
    // for the life of the fixture, so the returned pointer can be used freely in a test.
    CVTableColumn *addColumn(double width)
    {
        auto column = platform::make<CVTableColumn>(&f.view);
        column->setWidth(float(width));
        f.view.insertColumnAtIndexLoadData(column.get(), int(f.view.tableColumns().size()), false);
        extra.push_back(column);
        return column.get();
    }

    RealOutline f;
    int posts = 0;
    platform::NotificationCenter::Token token{};
    std::vector<platform::Ref<CVTableColumn>> extra;
};

// The action does its own preparation, and every announcement since the fixture was built counts
// unless it sets the counter back to 0.
struct Case {
    const char *name;
    const char *layout;
    std::function<void(Selecting &)> act;
    const char *selected; // rows in outline order afterwards
    int posts;
};

TEST(OutlineViewSelectionTest, OperationsAnswerAndAnnounceAsExpected)
{
    const std::vector<Case> cases = {
        {"the root row selects nothing and announces once", "A B",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("A"));
             s.posts = 0;
             s.f.view.selectRow(s.f.view.rootRow());
         },
         "", 1},
        {"no row selects nothing and announces once", "A B", [](Selecting &s) { s.f.view.selectRow(nullptr); }, "", 1},
        {"a hidden row selects its visible ancestor", "A(A1(A11)) B",
         [](Selecting &s) {
             // The row is fetched while it is still visible, because the point of the case is to
             // pass in a row that has since been hidden.
             CVOutlineRow *hidden = s.row("A11");
             s.collapse("A");
             s.f.view.selectRowExtendSelection(hidden, true);
         },
         "A", 1},
        {"extending with a hidden row whose ancestor is selected adds nothing", "A(A1) B",
         [](Selecting &s) {
             CVOutlineRow *hidden = s.row("A1");
             s.collapse("A");
             s.f.view.selectRow(s.row("A"));
             s.f.view.selectRowExtendSelection(hidden, true);
         },
         "A", 2},
        {"a gradient view keeps one row when extending", "A B C",
         [](Selecting &s) {
             s.f.view.setDrawsGradientSelection(true);
             s.f.view.selectRow(s.row("A"));
             s.f.view.selectRowExtendSelection(s.row("C"), true);
             // Even a range from C to B leaves a single row, its end B. The three calls make three
             // announcements.
             s.f.view.selectRangeFromRowToRow(s.row("C"), s.row("B"));
         },
         "B", 3},
        {"a range downwards", "A B C D E",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("B"));
             // Selecting B is one announcement and the whole range is the second, however many
             // rows it adds.
             s.f.view.selectRangeFromRowToRow(s.row("B"), s.row("D"));
         },
         "B C D", 2},
        {"a range upwards", "A B C D E",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("D"));
             s.f.view.selectRangeFromRowToRow(s.row("D"), s.row("B"));
         },
         "B C D", 2},
        {"shift extends from the first selected row", "A B(B1) C D",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("B"));
             // B1 lies between B and C on the screen, so the range takes it in.
             s.f.view.selectRowWithModifiers(s.row("C"), Qt::ShiftModifier);
         },
         "B B1 C", 2},
        {"control toggles a row", "A B C",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("A"));
             s.f.view.selectRowWithModifiers(s.row("C"), Qt::ControlModifier);
             // The selection goes A, then A C, then C, with one announcement for each step.
             s.f.view.selectRowWithModifiers(s.row("A"), Qt::ControlModifier);
         },
         "C", 3},
        {"a range from a hidden anchor selects only the rows between", "A B(B1 B2) C D E",
         [](Selecting &s) {
             s.f.view.selectRow(s.row("B2"));
             // Collapsed but not yet cleaned: the anchor is hidden.
             static_cast<CVItem *>(s.item("B"))->setIsExpanded(false);
             // The model item and the view's row are both marked closed, without the usual update,
             // so the old row of B2 can still be fetched as the anchor.
             s.row("B")->setIsExpanded(false);
             CVOutlineRow *anchor = s.row("B2");
             s.f.view.selectRangeFromRowToRow(anchor, s.row("D"));
         },
         "C D", 3},
        {"the same item set announces nothing", "A B",
         [](Selecting &s) {
             s.f.view.setSelectedItems({s.item("A")});
             s.posts = 0;
             s.f.view.setSelectedItems({s.item("A")});
         },
         "A", 0},
        {"deselecting all with nothing selected announces nothing", "A B", [](Selecting &s) { s.f.view.deselectAll(); },
         "", 0},
        {"deselecting children of a row, each level announcing", "A(A1(A11) A2) B",
         [](Selecting &s) {
             s.f.view.selectRows({s.row("A"), s.row("A1"), s.row("A11"), s.row("A2")});
             s.posts = 0;
             // A1 and A2 are one level and A11 is another, which makes two announcements for three
             // rows.
             s.f.view.deselectChildrenOfRow(s.row("A"));
         },
         "A", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh outline for each case, so no selection or count is carried over.
        Selecting s(QString::fromLatin1(c.layout));
        c.act(s);
        EXPECT_EQ(s.names(), QString::fromLatin1(c.selected));
        EXPECT_EQ(s.posts, c.posts);
        EXPECT_EQ(s.itemNames(), s.names()) << "the walks over the selection read the same rows";
    }
}

TEST(OutlineViewSelectionTest, CollapsingAParentDropsItsSelectedRowsOnceOnTheNextPass)
{
    Selecting s(QStringLiteral("A(A1 A2) B"));
    s.f.view.selectRows({s.row("A1"), s.row("A2"), s.row("B")});
    s.posts = 0;
    s.collapse("A");
    EXPECT_EQ(s.posts, 0) << "nothing until the clean-up runs";
    // Asking for the count runs the clean-up early: A1 and A2 drop out together, B stays, and that
    // is the one announcement.
    EXPECT_EQ(s.f.view.selectedRowCount(), 1) << "a query cleans first";
    EXPECT_EQ(s.posts, 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.posts, 1) << "one announcement in all";

    // The same collapse, but nothing asks about the selection, so the event loop has to bring the
    // clean-up.
    Selecting t(QStringLiteral("A(A1 A2) B"));
    t.f.view.selectRows({t.row("A1"), t.row("A2")});
    t.posts = 0;
    t.collapse("A");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.posts, 1) << "the deferred pass announces";
    EXPECT_EQ(t.names(), QString());
}

TEST(OutlineViewSelectionTest, ColumnsAndStylesExcludeRowsAndEachOther)
{
    Selecting s(QStringLiteral("A B"));
    CVTableColumn *a = s.addColumn(40), *b = s.addColumn(40);
    s.f.view.selectRow(s.row("A"));
    // The columns are passed against their order in the view, so the two questions below have
    // different answers: b was named first, while a comes first in the view.
    s.f.view.selectColumns({b, a});
    EXPECT_EQ(s.f.view.selectedRowCount(), 0);
    EXPECT_EQ(s.f.view.selectedColumn(), b) << "the first element ends last";
    EXPECT_EQ(s.f.view.firstSelectedColumn(), a) << "in the view's order";
    EXPECT_TRUE(a->isSelected() && b->isSelected());
    // A column selection has no item; it is known by the column's identifier alone.
    EXPECT_EQ(s.f.view.firstEffectiveSelection(), CVSelection(nullptr, a->identifier(), 0));

    // Setting the same items again still clears the columns.
    s.f.view.setSelectedItems({});
    EXPECT_EQ(s.f.view.selectedColumnCount(), 0);
    EXPECT_FALSE(a->isSelected());

    s.f.view.selectStyleForOpaqueItemDepthExtendSelection(s.item("A"), 0, false);
    s.f.view.selectStyleForOpaqueItemDepthExtendSelection(s.item("B"), 0, true);
    s.posts = 0;
    s.f.view.selectStyleForOpaqueItemDepthExtendSelection(s.item("A"), 0, false);
    EXPECT_EQ(s.posts, 0) << "an already selected style changes nothing";
    EXPECT_TRUE(s.f.view.isStyleSelectedForOpaqueItemDepth(s.item("B"), 0)) << "and keeps the others";
    // Only depth 0 was selected for A, so depth 1 of the same item is a different selection and
    // removing it does nothing.
    s.f.view.deselectStyleForItemDepth(s.item("A"), 1);
    EXPECT_EQ(s.posts, 0) << "removing what is not selected says nothing";
    EXPECT_EQ(s.f.view.firstEffectiveSelection(), CVSelection(s.item("A"), 0));
    s.f.view.selectRow(s.row("B"));
    EXPECT_FALSE(s.f.view.hasStyleSelection());
}

TEST(OutlineViewSelectionTest, ActionItemsFollowAContextClickUntilTheNextChange)
{
    Selecting s(QStringLiteral("A B C"));
    s.f.view.selectRow(s.row("A"));
    s.f.view._setRightClickedRow(s.row("C"));
    // The right-clicked row stands in for the selection when commands ask for their rows, but the
    // selection itself remains A.
    EXPECT_EQ(s.f.view.actionItems(), CVOutlineView::ItemList{s.item("C")});
    EXPECT_EQ(s.f.view.selectedItems(), CVOutlineView::ItemList{s.item("A")});
    EXPECT_TRUE(s.f.view.hasActionItem());
    s.f.view.selectRow(s.row("B"));
    EXPECT_EQ(s.f.view.actionItems(), CVOutlineView::ItemList{s.item("B")});
    EXPECT_EQ(s.f.view.rightClickedRow(), nullptr);
}

TEST(OutlineViewSelectionTest, SelectionsHashByTheirThreeFields)
{
    // Only the addresses matter for these objects, so an empty counted type is enough.
    struct Thing : platform::RefCounted {};
    auto item = platform::make<Thing>();
    auto column = platform::make<Thing>();
    QSet<CVSelection> set{CVSelection(item.get(), 0), CVSelection(item.get(), 1), CVSelection(nullptr, column.get(), 0)};
    EXPECT_EQ(set.size(), 3);
    // The form without a column and the form with a null column must compare and hash alike. The
    // last check pairs an item and a column that were each stored, but never together.
    EXPECT_TRUE(set.contains(CVSelection(item.get(), nullptr, 1)));
    EXPECT_FALSE(set.contains(CVSelection(item.get(), column.get(), 0)));
}

} // namespace

// Many selected rows are read off the shown rows in order, a few are found by
// their items: both answer the outline's order.
TEST(OutlineViewSelectionTest, FirstLastAndOrderedRowsOfSmallAndLargeSelections)
{
    // The names are picked out of order, so the expected first and last rows cannot simply follow
    // the order of selecting.
    struct Order {
        std::vector<const char *> select;
        const char *names, *first, *last;
    };
    // The outline shows 12 rows. The first case selects six of them and the second only two, so
    // that both ways of finding the rows are exercised.
    for (const Order &o : {Order{{"G", "D", "A11", "C", "B1", "A2"}, "A11 A2 B1 C D G", "A11", "G"},
                           Order{{"H", "B1"}, "B1 H", "B1", "H"}}) {
        Selecting s(QStringLiteral("A(A1(A11) A2) B(B1) C D E F G H"));
        CVOutlineView::ItemList items;
        for (const char *name : o.select)
            items.append(s.item(name));
        s.f.view.setSelectedItems(items);
        EXPECT_EQ(s.names(), QString::fromLatin1(o.names));
        EXPECT_EQ(s.f.view.firstSelectedRow(), s.row(o.first));
        EXPECT_EQ(s.f.view.lastSelectedRow(), s.row(o.last));
    }
}

// Select All over many rows, then the changes that follow it: each answer of
// selectedItems() holds the rows selected at that moment, by address.
TEST(OutlineViewSelectionTest, SelectAllAndLaterChangesHandOutTheSelectedRowsByAddress)
{
    QStringList tops, shown;
    // Each of the 60 tops brings five rows, 300 in all, and the second list names them in the
    // order in which the expanded outline shows them.
    for (int i = 0; i < 60; ++i) {
        const QString top = QStringLiteral("T%1").arg(i);
        tops << QStringLiteral("%1(%1a %1b(%1b1) %1c)").arg(top);
        shown << top << top + QLatin1Char('a') << top + QLatin1Char('b') << top + QStringLiteral("b1")
              << top + QLatin1Char('c');
    }
    Selecting s(tops.join(QLatin1Char(' ')));
    s.f.view.selectAll(nullptr);
    EXPECT_EQ(s.f.view.selectedRowCount(), shown.size());
    EXPECT_EQ(s.itemNames(), shown.join(QLatin1Char(' ')));

    s.collapse("T7");
    // The collapse hides four rows, one of them a grandchild, while T7 itself stays selected: 296
    // are left.
    for (const char *hidden : {"T7a", "T7b", "T7b1", "T7c"})
        shown.removeOne(QString::fromLatin1(hidden));
    EXPECT_EQ(s.itemNames(), shown.join(QLatin1Char(' '))) << "the collapse's clean-up";

    // Only this row goes. Its child T3b1 stays selected, which leaves 295.
    s.f.view.deselectRow(s.row("T3b"));
    shown.removeOne(QStringLiteral("T3b"));
    EXPECT_EQ(s.itemNames(), shown.join(QLatin1Char(' ')));

    s.f.view.selectRowExtendSelection(s.row("T3b"), true);
    s.f.view.deselectChildrenOfRow(s.row("T0"));
    // T3b goes back in front of its child, its place in the outline, because the lists are
    // compared in order. With T3b back and four rows below T0 gone, 292 remain.
    shown.insert(shown.indexOf(QStringLiteral("T3b1")), QStringLiteral("T3b"));
    for (const char *child : {"T0a", "T0b", "T0b1", "T0c"})
        shown.removeOne(QString::fromLatin1(child));
    EXPECT_EQ(s.itemNames(), shown.join(QLatin1Char(' ')));

    // Replaces the large selection with two items given in reverse, and the names still come back
    // in outline order.
    s.f.view.setSelectedItems({s.item("T9c"), s.item("T1")});
    EXPECT_EQ(s.itemNames(), QStringLiteral("T1 T9c"));
    s.f.view.deselectAll();
    EXPECT_EQ(s.itemNames(), QString());
}
