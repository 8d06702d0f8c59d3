// The column header: geometry, hit testing, sort indicators and drawing.
#include "Extensions/Views/DrawingUtilities.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Model/CVColumn.h"
#include "OutlineTestSupport.h"
#include "ReferenceImage.h"
#include "Varn/AppKit/VAImage.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

class PrintingView : public RecordingOutlineView {
public:
    using RecordingOutlineView::RecordingOutlineView;
    bool isDrawingToScreen() const override { return false; }
};

// An outline column ("Topic", 120 wide) with the model's outline column as
// identifier, a number column ("Cost", 80) and, when asked, the note column.
struct Header {
    explicit Header(bool withNote = false, RecordingOutlineView *printing = nullptr) : f(QStringLiteral("A"))
    {
        (void)printing;
        // The sort and drag tests act on the model's columns and look for the effect on the
        // table's columns; the identifier ties the two together.
        f.column->setIdentifier(f.outline->outlineColumn());
        f.column->setTitle(QStringLiteral("Topic"));
        f.column->setWidth(120);
        cost = platform::make<CVColumn>(CVNumberColumnType, f.outline.get(), QString());
        f.outline->addColumn(cost.get());
        costColumn = platform::make<CVTableColumn>(&f.view);
        costColumn->setIdentifier(cost.get());
        costColumn->setTitle(QStringLiteral("Cost"));
        costColumn->setWidth(80);
        // The fixed positions matter: the tests address topic, cost and note as columns 0, 1 and
        // 2.
        f.view.insertColumnAtIndexLoadData(costColumn.get(), 1, false);
        if (withNote) {
            noteColumn = platform::make<CVTableColumn>(&f.view);
            noteColumn->setIsNoteColumn(true);
            noteColumn->setWidth(60);
            f.view.insertColumnAtIndexLoadData(noteColumn.get(), 2, false);
        }
        // Lays the view out before the header is taken and sized, so that the column positions the
        // tests read are up to date.
        f.view.layoutCells();
        header = f.view._headerViewField();
        header->resize(300, 20);
    }
    // Calls drawRect directly on a white image of the header's own size, so no window has to be
    // shown and whatever the header leaves undrawn stays white. The hover state stays set on the
    // header afterwards.
    QImage render(bool hovering = false)
    {
        header->setMouseHovering(hovering);
        QImage image(300, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        header->drawRect(&painter, QRectF(0, 0, 300, 20));
        return image;
    }
    FakeOutline f;
    platform::Ref<CVColumn> cost;
    platform::Ref<CVTableColumn> costColumn, noteColumn;
    CVHeaderView *header = nullptr;
};

// Reads the width from the loaded image set, so the expectations follow the images' real size. The
// descending image stands for both directions, which means the ascending cases hold only while a
// set's two images are equally wide.
double sortImageWidth(const char *infix = "")
{
    CVSortImageSet set;
    _CVSortImageSetLoad(set, QString(), QLatin1String(infix));
    return set.descending->size().width();
}

} // namespace

TEST(HeaderView, FramesAndHitTesting)
{
    Header h(true);
    const auto &columns = h.f.view.tableColumns();
    ASSERT_EQ(columns.size(), 3u);
    const double x0 = columns[0]->xPosition(), x1 = columns[1]->xPosition(), x2 = columns[2]->xPosition();
    // The first column's frame starts one point left of the column and is one point wider to make
    // up for it: 120 + 1 = 121. The cell frames below add one more point on the right, for the
    // separator, which gives 122 and 81.
    EXPECT_EQ(h.header->headerCellFrameForTableColumn(columns[0].get()), QRectF(x0 - 1, 0, 121, 20));
    EXPECT_EQ(h.header->headerCellFrameForTableColumn(columns[1].get()), QRectF(x1, 0, 80, 20));
    EXPECT_EQ(h.header->headerCellFrameForTableColumn(nullptr), QRectF());
    EXPECT_EQ(h.header->cellFrameAtIndex(0), QRectF(x0 - 1, 0, 122, 20));
    EXPECT_EQ(h.header->cellFrameAtIndex(1), QRectF(x1, 0, 81, 20));

    // The resize bands are measured from the header cell frames, without the extra separator
    // point. For the first column the edge is x0 - 1 + 121 = x0 + 120.
    const double e0 = h.header->headerCellFrameForTableColumn(columns[0].get()).right();
    const double e1 = h.header->headerCellFrameForTableColumn(columns[1].get()).right();
    const double e2 = h.header->headerCellFrameForTableColumn(columns[2].get()).right();
    struct Case {
        double x;
        qsizetype index, resize;
        CVTableColumn *column;
    };
    // Column and resize lookups may disagree at one point: e1 + 2 already lies in the note column,
    // index 2, but still resizes the cost column, index 1.
    const Case cases[] = {
        {x0 + 10, 0, CVHeaderView::NotFound, columns[0].get()},
        {e0 - 2, 0, 0, columns[0].get()}, // the band reaches 2 points left of the edge
        {e0 - 3, 0, CVHeaderView::NotFound, columns[0].get()},
        {x1 + 10, 1, CVHeaderView::NotFound, columns[1].get()},
        {e1 + 2, 2, 1, columns[2].get()}, // and 2 points right of it
        {e2, 2, CVHeaderView::NotFound, columns[2].get()}, // the note column does not resize
        {e2 + 200, CVHeaderView::NotFound, CVHeaderView::NotFound, columns[2].get()}, // past the end: the last
    };
    (void)x2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        // The three lookups are asked at the same point because they treat the end differently:
        // past the last column the index is NotFound, while tableColumnAtPoint still gives a
        // column.
        EXPECT_EQ(h.header->columnIndexAtPoint(QPointF(c.x, 5)), c.index);
        EXPECT_EQ(h.header->columnToResizeAtPoint(QPointF(c.x, 5)), c.resize);
        EXPECT_EQ(h.header->tableColumnAtPoint(QPointF(c.x, 5)), c.column);
    }
}

TEST(HeaderView, SortIndicatorsTakeTheirSpaceFromTheTitle)
{
    const double image = sortImageWidth(), statusImage = sortImageWidth("Status");
    struct Case {
        const char *name;
        int topic, status, cost;
        int topicIndicators, costIndicators;
    };
    // The first three numbers are sort orders, with zero for unsorted; the last two say how many
    // images the topic and cost cells show. Status has no table column of its own here, so its
    // order adds an image to the topic.
    const Case cases[] = {
        {"unsorted", 0, 0, 0, 0, 0},
        {"descending cost", 0, 0, 1, 0, 1},
        {"ascending topic", -1, 0, 0, 1, 0},
        {"topic and status", 1, -1, 0, 2, 0},
        {"status alone shows on the topic", 0, 1, -1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new header for each case keeps the sort orders of one from reaching the next.
        Header h;
        h.f.outline->outlineColumn()->setSortOrder(c.topic);
        h.f.outline->statusColumn()->setSortOrder(c.status);
        h.cost->setSortOrder(c.cost);
        const auto &columns = h.f.view.tableColumns();
        for (int i = 0; i < 2; ++i) {
            const QRectF cell = h.header->cellFrameAtIndex(i);
            // No painter is needed, as only the returned rectangle, the space left for the title,
            // is of interest.
            const QRectF left = h.header->processSortIndicators(columns[size_t(i)].get(), nullptr, cell);
            // Each image sits 3 points inside what is left; the status image comes second.
            double taken = 0;
            // With topic 1 and status -1 the first column loses image + 3 and then statusImage +
            // 3, while an unsorted column loses nothing.
            if (i == 1)
                taken = c.cost ? image + 3 : 0;
            else
                taken = (c.topic ? image + 3 : 0) + (c.status ? statusImage + 3 : 0);
            EXPECT_DOUBLE_EQ(left.right(), cell.right() - taken) << i;
            const int count = i == 0 ? c.topicIndicators : c.costIndicators;
            // Keeps the table consistent: the counts written in a case have to follow from its
            // sort orders, at most one for cost and two for topic.
            EXPECT_EQ(count, int(c.cost != 0 && i == 1) + int(i == 0) * (int(c.topic != 0) + int(c.status != 0)));
            const QRectF cellFrame = h.header->headerCellFrameForTableColumn(columns[size_t(i)].get());
            // The title also stays 3 points clear of the frame's edge, on top of what the images
            // take; the small allowance absorbs rounding.
            EXPECT_LE(h.header->titleFrameForColumn(i).right(), cellFrame.right() - 3 - taken + 0.001) << i;
        }
    }
}

TEST(HeaderView, ModeTwoHidesTheHeaderOfTopicAndNoteOnly)
{
    Header plain(true);
    plain.f.view.setHeaderDisplayMode(2);
    EXPECT_NE(plain.f.view.headerView(), nullptr); // topic, cost, note
    // Taking out the cost column leaves only topic and note. The mode is not set again, so the
    // removal itself has to make the view decide anew about its header.
    plain.f.view.removeColumnAtIndex(1);
    EXPECT_EQ(plain.f.view.headerView(), nullptr);
    // The columns are still topic and note, so from here on the mode alone decides: 0 brings the
    // header back and 1 removes it.
    plain.f.view.setHeaderDisplayMode(0);
    EXPECT_NE(plain.f.view.headerView(), nullptr);
    plain.f.view.setHeaderDisplayMode(1);
    EXPECT_EQ(plain.f.view.headerView(), nullptr);
}

TEST(HeaderView, HoverShowsSeparatorsWithoutAGridColour)
{
    Header h;
    const auto &columns = h.f.view.tableColumns();
    // The separator is the last pixel column of the cell frame, so it lies one point inside the
    // right edge.
    const int separatorX = int(h.header->cellFrameAtIndex(0).right() - 1);
    const QColor baseline = h.f.view.headerBaselineColor();
    // Height 8 is well above the bottom of the header, where the baseline itself would show the
    // same colour and spoil the comparison.
    EXPECT_NE(h.render(false).pixelColor(separatorX, 8), baseline);
    EXPECT_EQ(h.render(true).pixelColor(separatorX, 8), baseline);
    (void)columns;
}

TEST(HeaderView, DrawingMatchesReference)
{
    Header h;
    h.cost->setSortOrder(1);
    h.costColumn->setIsSelected(true);
    const QImage image = h.render(true);
    // The comparison gives an empty string on a match and a description of the difference
    // otherwise, so the string serves as the failure message too.
    const QString difference = compareWithReference(image, QStringLiteral("header-sorted-selected"));
    EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    // The descending image is drawn 3 points inside the column's right edge.
    const double image_ = sortImageWidth();
    const QRectF cell = h.header->cellFrameAtIndex(1);
    bool drawnInside = false;
    // Each pixel in the image's place is compared with the one at right - 2 on the same row. That
    // pixel lies in the 3-point gap, just before the separator at right - 1, so a background that
    // changes from row to row does not count as drawing. Rows 0, 1, 18 and 19 are left out to
    // avoid the lines along the edges.
    for (int x = int(cell.right() - 3 - image_); x < int(cell.right() - 3); ++x)
        for (int y = 2; y < 18; ++y)
            drawnInside = drawnInside || image.pixelColor(x, y) != image.pixelColor(int(cell.right() - 2), y);
    EXPECT_TRUE(drawnInside);
}

namespace {

// The header of a printed page.
class PrintingHeader : public CVHeaderView {
public:
    // The answer is overridden because the test paints into an ordinary image, which would not by
    // itself tell the header that it is printing.
    bool isDrawingToScreen() const override { return false; }
};

} // namespace

TEST(HeaderView, PrintedTitlesAreBoxedInTheGridColoursWithoutBaselineOrIndicators)
{
    Header h;
    h.cost->setSortOrder(1);
    h.f.view.setVerticalGridColor(QColor(0, 0, 200));
    h.f.view.setHorizontalGridColor(QColor(0, 160, 0));
    PrintingHeader printed;
    // This second header shares the view with the header that the fixture already has, so it draws
    // the same columns, sort order and grid colours.
    printed.setOutlineView(&h.f.view);
    printed.resize(300, 20);
    QImage image(300, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        printed.drawRect(&painter, QRectF(0, 0, 300, 20));
    }
    EXPECT_EQ(compareWithReference(image, QStringLiteral("header-printed")), QString());
    const QRectF cost = printed.cellFrameAtIndex(1);
    // A line along the top of every title and separators at the box's sides.
    EXPECT_EQ(image.pixelColor(int(cost.center().x()), 0), QColor(0, 160, 0));
    // Height 10 is clear of the line along the top, so only the vertical grid colour can be there.
    EXPECT_EQ(image.pixelColor(0, 10), QColor(0, 0, 200));
    EXPECT_EQ(image.pixelColor(int(cost.right() - 1), 10), QColor(0, 0, 200));
    // No baseline at the bottom, no sort image at the right.
    EXPECT_NE(image.pixelColor(int(cost.center().x()), 19), h.f.view.headerBaselineColor());
    const double imageWidth = sortImageWidth();
    // Covers the whole place where the sort image would be. The cost column is sorted, so white
    // here shows that printing leaves the image out and not that there was none to draw. The first
    // wrong pixel ends the test, which avoids hundreds of messages.
    for (int x = int(cost.right() - 3 - imageWidth); x < int(cost.right() - 3); ++x)
        for (int y = 2; y < 18; ++y)
            ASSERT_EQ(image.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    // Detaches the header from the view while both still exist.
    printed.setOutlineView(nullptr);
}

// A style dragged over the header marks where it will land: the column it
// will style in the strong highlight, the other selected columns greyed
// (strong too when the target is itself selected), and no column at all when
// it will land on a row.
TEST(HeaderView, AStyleDragMarksItsTargetColumn)
{
    Header h;
    h.costColumn->setIsSelected(true);
    // The selection is switched off just for this picture and put back before the lambda returns.
    // The result is the ground that an unmarked column has to match, even a column that is
    // selected outside the drag.
    const QImage plain = [&] {
        h.costColumn->setIsSelected(false);
        QImage image = h.render();
        h.costColumn->setIsSelected(true);
        return image;
    }();
    const QImage selected = h.render();
    const QColor strong = h.f.view.palette().color(QPalette::Active, QPalette::Highlight);
    const QPoint topicPoint(int(h.header->cellFrameAtIndex(0).center().x()), 4);
    const QPoint costPoint(int(h.header->cellFrameAtIndex(1).center().x()), 4);
    // Each channel may be off by up to 39, so a highlight that is blended or shaded in drawing
    // still counts: 200 against 239 passes and 200 against 240 does not.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    // Channels less than 12 apart count as grey. The limit on red keeps out white, whose channels
    // are equal too.
    auto grey = [](QColor c) { return std::abs(c.red() - c.blue()) < 12 && std::abs(c.red() - c.green()) < 12 && c.red() < 240; };

    enum class Mark { None, Strong, Grey };
    struct Case {
        const char *name;
        CVSelection destination;
        Mark topic, cost;
        const char *reference;
    };
    // A destination on a column has no row, and a destination on a row has no column. Cost is
    // selected throughout, so it turns grey when topic is the target and strong when it is the
    // target itself.
    const Case cases[] = {
        {"onto an unselected column", CVSelection(nullptr, h.f.outline->outlineColumn(), 0), Mark::Strong, Mark::Grey,
         "header-style-drag-onto-column"},
        {"onto the selected column", CVSelection(nullptr, h.cost.get(), 0), Mark::None, Mark::Strong, nullptr},
        {"onto a row", CVSelection(h.f.nodes.value(QStringLiteral("A")), 0), Mark::None, Mark::None, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.f.view._setStyleDragDestination(c.destination);
        // Destination and flag are both set before drawing and both cleared right after, so that
        // each case and the final comparison start without a drag.
        h.f.view._setIsDraggingStyleDestination(true);
        const QImage image = h.render();
        h.f.view._setIsDraggingStyleDestination(false);
        h.f.view._setStyleDragDestination(CVSelection());
        const auto check = [&](QPoint at, Mark mark) {
            const QColor colour = image.pixelColor(at);
            switch (mark) {
            case Mark::None:
                EXPECT_EQ(colour, plain.pixelColor(at)) << "unmarked";
                break;
            case Mark::Strong:
                EXPECT_TRUE(near(colour, strong)) << colour.name().toStdString();
                break;
            case Mark::Grey:
                // A header may be greyish without a mark, so the colour also has to differ from
                // the unselected picture at the same point.
                EXPECT_TRUE(grey(colour) && colour != plain.pixelColor(at)) << colour.name().toStdString();
                break;
            }
        };
        check(topicPoint, c.topic);
        check(costPoint, c.cost);
        // Cases without a reference name are judged by the two sampled pixels alone.
        if (c.reference)
            EXPECT_EQ(compareWithReference(image, QString::fromLatin1(c.reference)), QString());
    }
    // After the drag the selection shows as before.
    EXPECT_EQ(h.render(), selected);
}
