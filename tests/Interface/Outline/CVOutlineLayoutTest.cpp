/*
 * Checks the numbers an outline view arrives at when it lays out rows, columns, printed pages and
 * page bands. Most tests build an outline from a short text in which parentheses hold children,
 * and look its rows up by the names in that text. A row's height is a sum of stored components,
 * which change in steps: a style or text is set, the row is marked by update or dataChanged,
 * layoutCells runs, and the row is measured before its heights are read. Column tests use whole
 * widths, so the one-point grid lines can be counted in the results.
 */
#include "RealOutline.h"

#include "Editing/CVOutlineCell.h"
#include "Interface/Outline/CVPageRow.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/LogCapture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using C = CVOutlineRow;

// One outline serves the whole test, so what an early step sets still counts later: the 5 points
// given to C before its children and the 7 given to D before its note matter again in the totals
// further down.
TEST(RowLayoutTest, GapsRoundingAndCountingRules)
{
    RealOutline f(QStringLiteral("A B C(C1) D"));
    f.rows.value(QStringLiteral("C"))->setIsExpanded(true);
    f.open();
    for (const char *name : {"A", "B", "C", "C1", "D"})
        f.measured(QString::fromLatin1(name));
    CVOutlineRow *a = f.row(QStringLiteral("A")), *b = f.row(QStringLiteral("B"));
    EXPECT_EQ(a->yPosition(), 0);
    EXPECT_EQ(a->storedHeight(C::CVOutlineRowPreGapComponentIndex), 1);
    // A's height already holds its own pre gap, so the distance left between the end of A and the
    // data of B is B's gap alone.
    EXPECT_EQ(b->yPositionForComponent(C::CVOutlineRowDataComponentIndex) - (a->yPosition() + a->heightForAllComponents()), 1)
        << "the default pre gap puts rows 1 point apart";

    struct Case {
        const char *row;
        const VSStyleAttribute *attribute;
        double value;
        int component;
        float stored;
    };
    const std::vector<Case> cases = {
        {"A", CVPreItemSpaceStyleAttribute, 2, C::CVOutlineRowPreGapComponentIndex, 2},
        {"B", CVPreItemSpaceStyleAttribute, 4, C::CVOutlineRowPreGapComponentIndex, 4},
        {"B", CVPostItemSpaceStyleAttribute, 6, C::CVOutlineRowPostGapComponentIndex, 6},
        {"C", CVItemPreChildrenSpaceStyleAttribute, 5, C::CVOutlineRowChildrenPreGapComponentIndex, 5},
        {"D", CVItemToNoteSpaceStyleAttribute, 7, C::CVOutlineRowNotePreGapComponentIndex, 7},
    };
    for (const Case &c : cases) {
        // The order matters: the style goes in first, update tells the view about the row, the
        // layout runs, and then the row is measured. Read before that, the stored height may still
        // be the old one.
        f.setStyle(QString::fromLatin1(c.row), c.attribute, c.value);
        f.update(QString::fromLatin1(c.row));
        f.view.layoutCells();
        f.measured(QString::fromLatin1(c.row));
        EXPECT_EQ(f.row(QString::fromLatin1(c.row))->storedHeight(c.component), c.stored) << c.row << " " << c.value;
    }
    // Stored heights are whole points, halves to even (the model's gaps are whole already).
    const std::vector<std::pair<double, float>> rounding = {{2.5, 2}, {3.5, 4}, {0.5, 0}, {7.49, 7}};
    for (auto [given, stored] : rounding) {
        // Written straight into the component, past styles, update and layout, so the figure read
        // back shows the rounding of the setter alone: 2.5 goes down to 2 while 3.5 goes up to 4.
        a->_setHeightForComponent(given, C::CVOutlineRowPostGapComponentIndex);
        EXPECT_EQ(a->storedHeight(C::CVOutlineRowPostGapComponentIndex), stored) << given;
    }
    a->_setHeightForComponent(0, C::CVOutlineRowPostGapComponentIndex);
    CVOutlineRow *c = f.row(QStringLiteral("C")), *d = f.row(QStringLiteral("D"));
    // D stores the 7 point note gap set above, yet its total is the pre gap of 1 and 14 of data,
    // 15 and not 22.
    EXPECT_EQ(d->heightForAllComponents(), 1 + 14) << "a note gap without a note does not count";
    const double expanded = c->heightForAllComponents();
    EXPECT_EQ(expanded, 1 + 14 + 5 + f.row(QStringLiteral("C1"))->heightForAllComponents());
    // No layout runs between this and the next check, so the total has to follow the expanded
    // state at once.
    c->setIsExpanded(false);
    EXPECT_EQ(c->heightForAllComponents(), 1 + 14) << "collapsing drops the children and their gap";
    // A row expanded without children has no children gap.
    CVOutlineRow *leaf = f.row(QStringLiteral("C1"));
    f.setStyle(QStringLiteral("C1"), CVItemPreChildrenSpaceStyleAttribute, 5);
    leaf->dataChanged();
    leaf->setIsExpanded(true);
    f.view.layoutCells();
    f.measured(QStringLiteral("C1"));
    EXPECT_EQ(leaf->heightForAllComponents(), 1 + 14);
    // The total height of the view is the root's plus one.
    f.scroll->size = QSizeF(400, 10);
    f.view.layoutCells();
    f.view._adjustHeight();
    EXPECT_EQ(f.view.frame().height(), f.view.rootRow()->heightForAllComponents() + 1);
}

// Space for an inline note depends on three things here: the note is expanded on its item, the
// view draws notes inline, and the note has text or is being edited. The first two hold
// throughout, so the heights turn on the third.
TEST(RowLayoutTest, EmptyNotesTakeNoSpaceUnlessEdited)
{
    RealOutline f(QStringLiteral("A B"));
    f.rows.value(QStringLiteral("A"))->setNoteExpanded(true);
    f.setStyle(QStringLiteral("A"), CVItemToNoteSpaceStyleAttribute, 3);
    f.view.setShouldDrawNotesInline(true);
    f.open();
    f.measured(QStringLiteral("A"));
    CVOutlineRow *a = f.row(QStringLiteral("A"));
    ASSERT_TRUE(a->shouldDrawInlineNote());
    EXPECT_EQ(a->heightFromComponentToComponent(2, 3), 0) << "no note, no gap";
    f.view.setEditingRowColumnForTesting(a, f.note.get());
    // The heights were stored before the edit began, so the row is marked and laid out again to
    // take the edited note into account.
    a->dataChanged();
    f.view.layoutCells();
    f.measured(QStringLiteral("A"));
    const double note = a->storedHeight(C::CVOutlineRowNoteComponentIndex);
    EXPECT_GT(note, 0) << "one line while edited";
    EXPECT_EQ(a->heightFromComponentToComponent(2, 3), 3 + note);
    f.view.setEditingRowColumnForTesting(nullptr, nullptr);
}

namespace {
// A topic cell that measures shorter than its handles.
class ShortTopicCell : public CVOutlineCell {
public:
    ShortTopicCell() = default;
    ShortTopicCell(const ShortTopicCell &other) : CVOutlineCell(other) {}
    // The override keeps the class through copying; a copy made as a plain CVOutlineCell would not
    // have the fixed height below.
    platform::Ref<platform::Cell> copy() const override
    {
        return platform::Ref<platform::Cell>::adopt(new ShortTopicCell(*this));
    }
    double heightForWidthYPositionInOutlineView(double, double, CVOutlineViewCellHost *) override { return 2; }
};

// A topic cell whose first line centre a test can move. A negative centerline means the middle of
// the frame, 20 for a frame of 40; other values are offsets from its top. Rows work on copies of
// the column's prototype, so a value changed there counts once a reload has made the cells again.
class CentredTopicCell : public FixedCell {
public:
    using FixedCell::FixedCell;
    // A copy constructor written by hand copies just what it lists, so centerline has to be named
    // here or copies would fall back to -1.
    CentredTopicCell(const CentredTopicCell &other) : FixedCell(other), centerline(other.centerline) {}
    platform::Ref<platform::Cell> copy() const override
    {
        return platform::Ref<platform::Cell>::adopt(new CentredTopicCell(*this));
    }
    double firstLineCenterlineOffset(QRectF frame) override { return centerline < 0 ? frame.height() / 2 : centerline; }
    double centerline = -1;
};
} // namespace

TEST(RowLayoutTest, DataIsNeverBelowTheHandleHeight)
{
    RealOutline f(QStringLiteral("A"));
    f.column->setDataCellPrototype(platform::make<ShortTopicCell>().get());
    f.open();
    f.measured(QStringLiteral("A"));
    const double handle = f.view.rowHandleSize().height();
    ASSERT_GT(handle, 2);
    // nearbyint rounds halves to even in the default rounding mode, the same rule the stored
    // heights follow, so a handle of fractional height compares equal too.
    EXPECT_EQ(f.row(QStringLiteral("A"))->storedHeight(C::CVOutlineRowDataComponentIndex), std::nearbyint(handle));
}

TEST(RowLayoutTest, CheckboxCentring)
{
    RealOutline f(QStringLiteral("Ah=40"));
    auto topic = platform::make<CentredTopicCell>(14);
    f.column->setDataCellPrototype(topic.get());
    auto boxes = platform::make<CVTableColumn>(&f.view);
    auto box = platform::make<FixedCell>(12);
    box->fixedSize = true;
    boxes->setDataCellPrototype(box.get());
    boxes->setWidth(30);
    f.view.insertColumnAtIndexLoadData(boxes.get(), 1, false);
    f.view.repositionColumns();
    f.open();
    struct Case {
        double centerline;
        double expectedOffset; // from the data frame's top
    };
    // Frame height 40, box 12: centred at 14 (within 2 points of 20 counts as centred).
    const std::vector<Case> cases = {{-1, 14}, {18.5, 14}, {7, 1}, {30, 24}};
    for (const Case &c : cases) {
        topic->centerline = c.centerline;
        f.view.reloadData();
        f.view.layoutCells();
        CVOutlineRow *a = f.row(QStringLiteral("Ah=40"));
        f.view.ensureRowMeasured(a);
        const QRectF data = a->cellFrameFromComponentToComponentInColumn(1, 1, boxes.get());
        const QRectF frame = a->dataCellFrameInColumn(boxes.get());
        EXPECT_EQ(frame.y() - data.y(), c.expectedOffset) << c.centerline;
        // The column is 30 wide and the box 12, which leaves (30 - 12) / 2 = 9 on either side.
        EXPECT_EQ(frame.x(), boxes->xPosition() + 9) << "centred across";
        EXPECT_EQ(frame.size(), QSizeF(12, 12));
    }
}

TEST(RowLayoutTest, MovesRedrawOldAndNewPlacesAndHitTests)
{
    RealOutline f(QStringLiteral("Ah=20 B C"));
    f.open();
    for (const char *n : {"Ah=20", "B", "C"})
        f.measured(QString::fromLatin1(n));
    CVOutlineRow *a = f.row(QStringLiteral("Ah=20")), *b = f.row(QStringLiteral("B"));
    const double oldY = b->yPosition(), height = b->heightForAllComponents();
    f.view.setEditingRowColumnForTesting(b, f.column.get());
    f.view.redisplayed.clear();
    // The text changes while the node stays under its old name in f.rows, so the calls after this
    // still say Ah=20. The height goes from 20 to 50, which moves B down by 30.
    rowtree::setText(f.rows.value(QStringLiteral("Ah=20")), QStringLiteral("Ah=50"));
    f.update(QStringLiteral("Ah=20"));
    f.view.layoutCells();
    const double newY = b->yPosition();
    EXPECT_EQ(newY, oldY + 30);
    auto covers = [&](double y, double h) {
        for (const QRectF &r : f.view.redisplayed)
            if (r.top() <= y && r.bottom() >= y + h)
                return true;
        return false;
    };
    EXPECT_TRUE(covers(oldY - 1, height + 2)) << "old place, editing row grown by a point each side";
    EXPECT_TRUE(covers(newY - 1, height + 2)) << "new place";
    f.view.setEditingRowColumnForTesting(nullptr, nullptr);
    // Hit tests: above the first row answers it; below every row nothing.
    EXPECT_EQ(f.view.rowAtPoint(QPointF(5, -20)), a);
    EXPECT_EQ(f.view.rowAtPoint(QPointF(5, b->yPosition() + 3)), b);
    EXPECT_EQ(f.view.rowAtPoint(QPointF(5, f.view.rootRow()->heightForAllComponents() + 5)), nullptr);
}

// The root keeps one heading width for its children, so a wider heading on B alone changes the
// room of A and C too, and their heights have to be worked out again.
TEST(RowLayoutTest, HeadingWidthChangeRelaysAllSiblings)
{
    struct HeadingSource : TestOutlineDataSource {
        using TestOutlineDataSource::TestOutlineDataSource;
        QHash<void *, QString> headings;
        std::optional<platform::AttributedString> outlineViewHeadingForItem(CVOutlineView *, Item *item) override
        {
            const QString text = headings.value(item);
            return text.isEmpty() ? std::nullopt : std::optional(platform::AttributedString(text));
        }
    };
    RealOutline f(QStringLiteral("A B C"));
    HeadingSource source(f.outline.get());
    source.headings.insert(f.rows.value(QStringLiteral("A")), QStringLiteral("1."));
    f.view.setDataSource(&source);
    f.view.layoutCells();
    for (const char *n : {"A", "B", "C"})
        f.view.ensureRowMeasured(f.row(QString::fromLatin1(n)));
    const float narrow = f.view.rootRow()->childHeadingWidth();
    EXPECT_GT(narrow, 0);
    f.view.redisplayed.clear();
    source.headings.insert(f.rows.value(QStringLiteral("B")), QStringLiteral("10000."));
    f.view.updateItemAtPath({f.rows.value(QStringLiteral("B"))});
    EXPECT_GT(f.view.rootRow()->childHeadingWidth(), narrow);
    for (const char *n : {"A", "B", "C"})
        EXPECT_FALSE(f.row(QString::fromLatin1(n))->isDataAndNoteHeightValid()) << n << " re-lays";
    f.view.layoutCells();
    for (const char *n : {"A", "C"})
        EXPECT_TRUE(f.row(QString::fromLatin1(n))->isDataAndNoteHeightValid());
    EXPECT_FALSE(f.view.redisplayed.empty());
    // source is declared after f and so is destroyed first; the view must let go of it before
    // that.
    f.view.setDataSource(nullptr);
}

TEST(RowLayoutTest, ManyInvalidationsRunOnePass)
{
    RealOutline f(QStringLiteral("A(A1 A2(A2a)) B C"));
    f.open();
    // Runs a layout that opening left waiting, so it is not counted with the pass measured below.
    QCoreApplication::processEvents();
    const int passes = f.view.layoutPassCount();
    for (const char *n : {"A2a", "A1", "C", "B", "A2a"})
        f.row(QString::fromLatin1(n))->dataChanged();
    f.view.rootRow()->invalidateLayout();
    EXPECT_TRUE(f.view.flags().needsLayout);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.view.layoutPassCount(), passes + 1);
    EXPECT_FALSE(f.view.flags().needsLayout);
}

// ---- View layout and tiling

TEST(ViewLayoutTest, ColumnsAreFittedAndPlaced)
{
    RealOutline f(QStringLiteral("A"));
    auto b = platform::make<CVTableColumn>(&f.view), c = platform::make<CVTableColumn>(&f.view);
    f.column->setWidth(100);
    b->setWidth(50);
    c->setWidth(30);
    f.view.insertColumnAtIndexLoadData(b.get(), 1, false);
    f.view.insertColumnAtIndexLoadData(c.get(), 2, false);
    // One point of grid line stands before the first column and after each one: 1, then 1 + 100 +
    // 1 = 102, 102 + 50 + 1 = 153, and 153 + 30 + 1 = 184 for the whole.
    EXPECT_EQ(f.view.repositionColumns(), 184);
    EXPECT_EQ(f.column->xPosition(), 1);
    EXPECT_EQ(b->xPosition(), 102);
    EXPECT_EQ(c->xPosition(), 153);

    c->setWidth(50);
    b->setWidth(100);
    f.scroll->size = QSizeF(400, 300);
    f.view.sizeToFitAutomaticallyStretching(false);
    // The topic column takes what the others leave: 400 less 150 for them and 4 for the grid lines
    // is 246.
    EXPECT_EQ(f.column->width(), 246);
    EXPECT_EQ(f.view.frame().width(), 400);
    EXPECT_FALSE(f.scroll->hasHorizontalScroller()) << "only when strictly wider";
    // Whole-point widths over a content width in fractions of a point: what
    // rounding adds is no overflow.
    for (double width : {400.25, 400.5, 400.75}) {
        f.scroll->size = QSizeF(width, 300);
        f.view.sizeToFitAutomaticallyStretching(false);
        EXPECT_FALSE(f.scroll->hasHorizontalScroller()) << width;
    }
    f.scroll->size = QSizeF(400, 300);
    f.column->setMinimumWidth(300);
    f.view.sizeToFitAutomaticallyStretching(false);
    // The minimum wins over fitting, and 300 + 150 + 4 = 454 is wider than 400, so the scroller
    // appears.
    EXPECT_EQ(f.column->width(), 300);
    EXPECT_TRUE(f.scroll->hasHorizontalScroller());

    // After a manual change the view stops following the scroll view and stands at its columns'
    // 454 points; a scroll view of just that width needs no scroller.
    f.view.sizeToFitManualColumnWidthChange(false);
    EXPECT_FALSE(f.view.isTrackingScrollviewWidth());
    EXPECT_EQ(f.view.frame().width(), 454);
    f.scroll->size = QSizeF(454, 300);
    f.view.sizeToFitManualColumnWidthChange(false);
    EXPECT_FALSE(f.scroll->hasHorizontalScroller());
}

TEST(ViewLayoutTest, HeightsPassesAndLiveResize)
{
    {
        RealOutline f(QStringLiteral(""));
        f.open();
        f.scroll->size = QSizeF(400, 333);
        f.view._adjustHeight();
        EXPECT_EQ(f.view.frame().height(), 333) << "no rows: as tall as the scroll view";
    }
    {
        CVOutlineView bare;
        bare.scheduleLayout();
        bare.layoutCellsIfNecessary();
        EXPECT_FALSE(bare.flags().needsLayout) << "no root row still clears the flag";
    }
    // The setting is shared by the whole process, so it is removed at the end for the tests that
    // run later.
    platform::UserDefaults::standardUserDefaults().setBoolForKey(true, QStringLiteral("CVOutlineViewShouldUseLiveResizing"));
    struct FollowingView : RecordingOutlineView {
        using RecordingOutlineView::RecordingOutlineView;
        void _updateFieldEditorFrame() override { ++follows; }
        int follows = 0;
    };
    auto *view = new FollowingView(QRectF(0, 0, 400, 300));
    {
        RealOutline f(QStringLiteral("A B"), view);
        f.open();
        f.view.setEditingRowColumnForTesting(f.row(QStringLiteral("A")), f.column.get());
        f.view.viewWillStartLiveResize();
        f.row(QStringLiteral("B"))->dataChanged();
        f.view.scheduleLayout();
        const int passes = f.view.layoutPassCount();
        // During a live resize this call leaves the layout waiting and the pass count as it was,
        // but still moves the field editor; the end of the resize then clears the waiting layout.
        f.view.layoutCellsIfNecessary();
        EXPECT_TRUE(f.view.flags().needsLayout) << "layout waits for the end of the resize";
        EXPECT_EQ(f.view.layoutPassCount(), passes);
        EXPECT_GT(view->follows, 0) << "the field editor follows its cell";
        f.view.viewDidEndLiveResize();
        EXPECT_FALSE(f.view.flags().needsLayout);
        f.view.setEditingRowColumnForTesting(nullptr, nullptr);
    }
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("CVOutlineViewShouldUseLiveResizing"));
}

TEST(ViewLayoutTest, PrintingWidths)
{
    CVOutlineView view;
    auto make = [&](float width, bool prints = true) {
        auto column = platform::make<CVTableColumn>(&view);
        column->setWidth(width);
        column->setPrints(prints);
        return column;
    };
    using R = CVOutlineView::PageRecord;
    auto same = [](const std::vector<R> &a, const std::vector<std::pair<float, float>> &b) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].start != b[i].first || a[i].width != b[i].second)
                return false;
        return true;
    };
    {
        auto a = make(200), b = make(200), hidden = make(300, false), c = make(200);
        // The first page holds a and b: 1 + 200 + 1 + 200 + 1 = 403, and c would bring it to 604.
        // The second starts at 402, one point back, so the grid line between b and c lies on both
        // pages. The column that does not print takes no room and gets location -1.
        auto records = CVOutlineView::calculatePrintingWidths({a.get(), b.get(), hidden.get(), c.get()}, 500);
        EXPECT_TRUE(same(records, {{0, 403}, {402, 202}}));
        EXPECT_EQ(a->printLocation(), 1);
        EXPECT_EQ(b->printLocation(), 202);
        EXPECT_EQ(c->printLocation(), 1);
        EXPECT_EQ(hidden->printLocation(), -1);
        EXPECT_EQ(a->pageBreakOffsetCount(), 0u);
        EXPECT_EQ(b->pageBreakOffsetAtIndex(0), 403);
        EXPECT_EQ(c->pageBreakOffsetAtIndex(0), 202);
    }
    {
        auto wide = make(1200);
        // 1200 and two grid lines make 1202, cut at 500 and 1000 with 202 left. The breaks stand
        // one point short of 500, 1000 and 1202.
        auto records = CVOutlineView::calculatePrintingWidths({wide.get()}, 500);
        EXPECT_TRUE(same(records, {{0, 500}, {500, 500}, {1000, 202}}));
        EXPECT_EQ(wide->pageBreakOffsetAtIndex(0), 499);
        EXPECT_EQ(wide->pageBreakOffsetAtIndex(1), 999);
        EXPECT_EQ(wide->pageBreakOffsetAtIndex(2), 1201);
    }
    {
        // No page width, or a fraction of a point: no pages at all.
        auto column = make(200);
        // A mark that would be overwritten if the column were placed in spite of there being no
        // page.
        column->setPrintLocation(7);
        for (double width : {0.0, 0.25})
            EXPECT_TRUE(CVOutlineView::calculatePrintingWidths({column.get()}, width).empty());
        EXPECT_EQ(column->printLocation(), 7);
    }
}

// ---- Columns of the view

TEST(ViewColumnsTest, MembershipLookupAndNavigation)
{
    struct CountingView : RecordingOutlineView {
        using RecordingOutlineView::RecordingOutlineView;
        void endEditing() override
        {
            ++ends;
            RecordingOutlineView::endEditing();
        }
        int ends = 0;
    };
    auto *view = new CountingView(QRectF(0, 0, 400, 300));
    RealOutline f(QStringLiteral("A B"), view);
    f.rows.value(QStringLiteral("B"))->setNoteExpanded(true);
    f.view.setShouldDrawNotesInline(true);
    f.open();
    auto second = platform::make<CVTableColumn>(&f.view);
    second->setWidth(50);
    f.view.insertColumnAtIndexLoadData(second.get(), 1, true);
    f.view.layoutCells();
    CVOutlineRow *a = f.row(QStringLiteral("A")), *b = f.row(QStringLiteral("B"));
    CVTableColumn *first = f.column.get(), *note = f.note.get();
    f.view.repositionColumns();

    EXPECT_EQ(f.view.columnAtPointInRow(QPointF(first->xPosition() + first->width(), 5), nullptr), nullptr)
        << "the grid line between columns";
    EXPECT_EQ(f.view.columnAtPointInRow(QPointF(second->xPosition(), 5), nullptr), second.get());
    EXPECT_EQ(f.view.columnAtPointInRow(QPointF(1000, 5), nullptr), nullptr);
    EXPECT_EQ(f.view.columnAfterColumnWrap(second.get(), true), first);
    EXPECT_EQ(f.view.columnAfterColumnWrap(second.get(), false), nullptr);
    EXPECT_EQ(f.view.columnBeforeColumnWrap(first, true), second.get());
    EXPECT_EQ(f.view.tableColumnWithIdentifier(f.outline->outlineColumn()), first);

    // The note stands after the last column in rows whose note is open.
    EXPECT_EQ(f.view.editableColumnInRowAfterColumnWrap(b, second.get(), false), note);
    EXPECT_EQ(f.view.lastEditableColumnInRow(b), note);
    EXPECT_EQ(f.view.lastEditableColumnInRow(a), second.get());
    EXPECT_EQ(f.view.editableColumnInRowBeforeColumnWrap(b, note, false), second.get());
    // A has no open note, so its last column leads on to the first of B; B ends the outline with
    // its note, after which there is no place to go.
    auto location = f.view.nextVisibleEditableLocation({a, second.get()});
    ASSERT_TRUE(location);
    EXPECT_EQ(location->row, b);
    EXPECT_EQ(location->column, first);
    EXPECT_FALSE(f.view.nextVisibleEditableLocation({b, note}));
    auto back = f.view.previousVisibleEditableLocation({b, first});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->column, second.get());

    // Moves keep the rows' cells in step with the columns.
    CVOutlineViewCellProtocol *topic = f.view.cellAtRowColumn(a, first);
    f.view._setColumnDragInProgress(true);
    f.view.moveColumnAtIndexToIndex(0, 1);
    EXPECT_EQ(f.view.tableColumns()[0].get(), first) << "no move during a column drag";
    f.view._setColumnDragInProgress(false);
    f.view.moveColumnAtIndexToIndex(0, 1);
    EXPECT_EQ(f.view.tableColumns()[1].get(), first);
    EXPECT_EQ(a->dataCells()[1].get(), topic);
    EXPECT_EQ(f.view.cellAtRowColumn(a, first), topic);
    f.view.removeColumnAtIndex(0);
    EXPECT_EQ(f.view.cellAtRowColumn(a, first), topic);
    EXPECT_EQ(a->dataCells().size(), 1u);

    // The calls above may have ended edits of their own, so the count starts afresh.
    view->ends = 0;
    f.view.removeAllTableColumns();
    EXPECT_EQ(view->ends, 1);
    f.view.removeAllTableColumns();
    EXPECT_EQ(view->ends, 1) << "nothing to remove: not even the edit ends";

    // Two columns in a scroll view track its width whatever their widths.
    auto x = platform::make<CVTableColumn>(&f.view), y = platform::make<CVTableColumn>(&f.view);
    x->setWidth(900);
    y->setWidth(900);
    f.view.insertColumnAtIndexLoadData(x.get(), 0, false);
    f.view.insertColumnAtIndexLoadData(y.get(), 1, false);
    f.view.initializeIsTrackingScrollviewWidth();
    EXPECT_TRUE(f.view.isTrackingScrollviewWidth());
}

// ---- Page bands

TEST(PageRowsTest, BandsAreMadeOnDemand)
{
    struct PagedView : RecordingOutlineView {
        using RecordingOutlineView::RecordingOutlineView;
        double maximumHeightForPage(int) const override { return pageHeight; }
        double pageHeight = 700.8;
    } view;
    CVPageRow *first = view.pageRowContainingYPositionCreateIfNecessary(0, true);
    ASSERT_TRUE(first);
    // 700.8 is cut to 700, not rounded to 701. Bands follow one another without gaps, and a
    // position on a border belongs to the later band.
    EXPECT_EQ(first->height(), 700);
    EXPECT_EQ(view.pageRowContainingYPositionCreateIfNecessary(700, true)->yPosition(), 700) << "the end starts a band";
    CVPageRow *far = view.pageRowContainingYPositionCreateIfNecessary(3000, true);
    // 3000 lies in the fifth band, from 4 * 700 = 2800 to 3500, and the ones between are made on
    // the way.
    EXPECT_EQ(far->yPosition(), 2800);
    EXPECT_EQ(view.pageRows().size(), 5u);
    view.terminateCurrentPageAtYPosition(5000);
    EXPECT_EQ(view.currentPageRow()->height(), 700) << "beyond the end changes nothing";
    view.terminateCurrentPageAtYPosition(3100);
    EXPECT_EQ(view.currentPageRow()->height(), 300);

    LogCapture log;
    view.pageHeight = 0.4; // margins taller than the paper
    // The old bands must go first, as they were made with the old height. A height of 0.4 cut to 0
    // would give bands that never reach 5, so a band is at least 1 high, and six of them cover 0
    // to 6.
    view.clearPageRowsFromIndex(0);
    CVPageRow *tiny = view.pageRowContainingYPositionCreateIfNecessary(5, true);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->height(), 1);
    EXPECT_EQ(view.pageRows().size(), 6u);
    EXPECT_TRUE(log.contains(QStringLiteral("points high")));

    CVOutlineView screen;
    CVPageRow *band = screen.pageRowContainingYPositionCreateIfNecessary(0, true);
    // The two points are one apart, less than a float can tell at this size, so the end of the
    // band has to be compared in double.
    EXPECT_EQ(screen.pageRowContainingYPosition(99999999), band);
    EXPECT_EQ(screen.pageRowContainingYPosition(1e8), nullptr);
}

// Where the horizontal scroller takes the height that calls for the vertical
// one and the vertical one the width that calls for the horizontal one, the
// two swapped for ever (a hang seen with the drawer at 760 by 520): after
// coming and going twice at one size the horizontal scroller stays, and a new
// size of the scroll view lets it go again.
TEST(ViewLayoutTest, TheHorizontalScrollerStopsSwappingAtOneSize)
{
    CVScrollView scroll;
    scroll.setAttribute(Qt::WA_DontShowOnScreen);
    scroll.resize(400, 300);
    scroll.show();
    QCoreApplication::processEvents();
    // Both rounds work as asked; the third removal at the same size is the one that is refused.
    for (int i = 0; i < 2; ++i) {
        scroll.setHasHorizontalScroller(true);
        scroll.setHasHorizontalScroller(false);
        EXPECT_FALSE(scroll.hasHorizontalScroller());
    }
    scroll.setHasHorizontalScroller(true);
    scroll.setHasHorizontalScroller(false);
    EXPECT_TRUE(scroll.hasHorizontalScroller());
    scroll.resize(420, 300);
    // The resize has to be delivered before the next call, since the new size is what lifts the
    // refusal.
    QCoreApplication::processEvents();
    scroll.setHasHorizontalScroller(false);
    EXPECT_FALSE(scroll.hasHorizontalScroller());
}
