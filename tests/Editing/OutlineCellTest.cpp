/*
 * Exercises the cell that draws an outline row: where its handle, checkbox, heading and title go,
 * what a press or hover does, and how it looks on screen and on paper. The tests build a Topic,
 * which ties a cell to a stub view and a stub row, change the stubs or the cell, then work within
 * one frame. For a press, the hit test comes first and leaves the area in the cell's tag; the
 * tracking call follows with the same point and frame. Drawing is checked against a reference
 * image, by counting dark pixels, or through a PDF.
 */
#include "Editing/CVCheckboxCell.h"
#include "Editing/CVLiveTextFieldCell.h"
#include "Editing/CVOutlineCell.h"
#include "Editing/CVOutlineCellHandles.h"
#include "Platform/AppKit/MouseTracking.h"

#include "CellTestSupport.h"
#include "ReferenceImage.h"
#include "StubOutlineView.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

using platform::make;
using platform::Ref;

namespace {

struct Topic {
    CellTexts texts;
    StubOutlineView view;
    StubOutlineRow row{&view};
    Ref<CVOutlineCell> cell = make<CVOutlineCell>();

    // Margin 10 plus indent 20 puts the handle at x = 30, the number the geometry cases count
    // from. A null title gives a topic without text.
    Topic(const QString &title = QStringLiteral("Topic title"))
    {
        view.leftMargin = 10;
        row.indent = 20;
        cell->setRow(&row);
        cell->setShouldDrawTitle(true);
        cell->bindObjectValue(CVObjectValue(texts.text(title)), texts.base.get(), nullptr);
    }
    // The cell is reference counted and could outlive the topic through another Ref, while the row
    // is a plain member, so the cell must let go of it here.
    ~Topic() { cell->setRow(nullptr); }
    // The height is the one the cell asks for in its present state; settings changed afterwards do
    // not reach a frame already returned.
    QRectF laidFrame(double width = 300)
    {
        const double height = cell->heightForWidthYPositionInOutlineView(width, 0, &view);
        return QRectF(0, 0, width, height);
    }
};

platform::Event pressAt(QPointF point)
{
    platform::Event event;
    event.location = point;
    return event;
}

} // namespace

// Modes 0 and 2 reserve the handle's width, mode 1 reserves none. A status box widens the gutter
// by its own width, plus one point when a handle stands before it: mode 0 gives 30 + handle + 1 +
// box, mode 1 just 30 + box.
TEST(OutlineCell, GeometryByHandleModeAndStatus)
{
    const QSizeF handle = CVOutlineCellHandles::defaultOutlineHandles()->rowHandleSize();
    const QSizeF box = CVOutlineCell::checkboxCellSize();
    ASSERT_FALSE(handle.isEmpty());
    struct Case {
        int mode;
        bool status;
        double gutter;
        double handleWidth;
        double checkboxX; // -1: empty
    } cases[] = {
        {0, true, 30 + handle.width() + 1 + box.width(), handle.width(), 30 + handle.width() + 1},
        {0, false, 30 + handle.width(), handle.width(), -1},
        {1, true, 30 + box.width(), 0, 30},
        {1, false, 30, 0, -1},
        {2, true, 30 + handle.width() + 1 + box.width(), handle.width(), 30 + handle.width() + 1},
        {2, false, 30 + handle.width(), handle.width(), -1},
    };
    for (const Case &c : cases) {
        Topic t;
        t.row.status = c.status;
        t.cell->setHandleDrawingMode(c.mode);
        const QRectF frame(0, 0, 300, 40);
        const std::string label = "mode " + std::to_string(c.mode) + (c.status ? " with status" : " without");
        EXPECT_DOUBLE_EQ(t.cell->gutterWidthInView(&t.view), c.gutter) << label;
        const QRectF handleRect = t.cell->_handleRectForBoundsInView(frame, &t.view);
        EXPECT_EQ(handleRect.x(), 30) << label;
        EXPECT_EQ(handleRect.width(), c.handleWidth) << label;
        const QRectF checkbox = t.cell->_checkboxRectForBoundsInView(frame, &t.view);
        if (c.checkboxX < 0) {
            EXPECT_TRUE(checkbox.isEmpty()) << label;
        } else {
            EXPECT_EQ(checkbox.x(), c.checkboxX) << label;
            EXPECT_EQ(checkbox.size(), box) << label;
        }
        const QRectF title = t.cell->_titleRectForBoundsInView(frame, &t.view);
        EXPECT_EQ(title, QRectF(c.gutter, 0, 300 - c.gutter, 40)) << label;
        // A one-line title in a tall frame: handle and checkbox follow its first line.
        const double centre = t.cell->firstLineCenterlineOffset(frame);
        // The handle's top is rounded and kept from rising above the frame: with a centre of 8 and
        // a handle 20 high, 8 - 10 = -2 becomes 0. The checkbox is only rounded.
        if (c.handleWidth > 0)
            EXPECT_EQ(handleRect.y(), std::max(0.0, std::rint(centre - handle.height() / 2))) << label;
        if (c.checkboxX >= 0)
            EXPECT_EQ(checkbox.y(), std::rint(centre - box.height() / 2)) << label;
    }
}

TEST(OutlineCell, EmptyHeightKeepsSixteenAndTheChitOnScreen)
{
    Topic t{QString()};
    EXPECT_GE(t.cell->heightWhenEmpty(), 16);
    // The minimum is static and so shared by all cells. It goes back to 0 at the end, or it would
    // raise empty rows in later tests.
    CVOutlineCell::setRowStylesMinimumHeight(21);
    EXPECT_EQ(t.cell->heightWhenEmpty(), 21);
    // Off screen the style minimum of 21 no longer counts, but the floor of 16 does.
    t.view.toScreen = false;
    EXPECT_LT(t.cell->heightWhenEmpty(), 21);
    EXPECT_GE(t.cell->heightWhenEmpty(), 16);
    CVOutlineCell::setRowStylesMinimumHeight(0);
}

TEST(OutlineCell, HandlePressDragsWhenMovedAndActsWhenReleased)
{
    Topic t;
    const QRectF frame = t.laidFrame();
    const QPointF onHandle = t.cell->_handleRectForBoundsInView(frame, &t.view).center();
    // The hit test stores the area under the point. The cases below track without testing again,
    // so the tag stays HandleArea through all three.
    ASSERT_EQ(t.cell->shouldTrackMouseFromPointInViewCellFrame(onHandle, &t.view, frame), CVCellShouldTrackMouse);
    EXPECT_EQ(t.cell->tag(), CVOutlineCell::HandleArea);
    struct Case {
        int moved;
        CVCellTrackingResult result;
    } cases[] = {{0, CVCellTrackingActed}, {1, CVCellTrackingDragBegan}, {2, CVCellTrackingDragBegan}};
    for (const Case &c : cases) {
        // The view's answer decides the outcome: 0 acts on the handle, 1 and 2 both begin a drag.
        // The view's offset has to come back through the pointer argument.
        t.view.trackAnswer = c.moved;
        t.view.trackOffset = QPointF(0, -5);
        QPointF offset;
        EXPECT_EQ(t.cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(onHandle), &t.view, frame, &offset, nullptr),
                  c.result);
        EXPECT_EQ(t.view.lastSlop, QSizeF(5, 5));
        EXPECT_EQ(offset, QPointF(0, -5));
    }
    // The left margin selects rows and leaves the tag alone.
    EXPECT_EQ(t.cell->shouldTrackMouseFromPointInViewCellFrame(QPointF(5, 5), &t.view, frame), CVCellShouldSelectRows);
    EXPECT_EQ(t.cell->tag(), CVOutlineCell::HandleArea);
    // Mode 1: no handle is hit; the click falls to the title.
    t.cell->setHandleDrawingMode(CVOutlineCell::HandleNever);
    t.cell->shouldTrackMouseFromPointInViewCellFrame(QPointF(31, frame.height() / 2), &t.view, frame);
    EXPECT_EQ(t.cell->tag(), CVOutlineCell::TitleArea);
}

TEST(OutlineCell, StatusCheckboxTogglesThroughTheTopicCell)
{
    Topic t;
    t.row.status = true;
    const QRectF frame = t.laidFrame();
    const QPointF onBox = t.cell->_checkboxRectForBoundsInView(frame, &t.view).center();
    // A press leads from 1 to 2, then between 2 and 0, so state 1 can be left by a press but is
    // not reached by one here.
    struct Case {
        int from;
        int to;
    } cases[] = {{1, 2}, {2, 0}, {0, 2}};
    for (const Case &c : cases) {
        t.cell->setCheckState(c.from);
        ASSERT_EQ(t.cell->shouldTrackMouseFromPointInViewCellFrame(onBox, &t.view, frame), CVCellShouldTrackMouse);
        EXPECT_EQ(t.cell->tag(), CVOutlineCell::CheckboxArea);
        // The script is a local registered by address, so the source is set back to null before
        // this pass ends and the script is destroyed.
        platform::ScriptedMouseTracking script;
        script.release(onBox);
        platform::MouseTrackingSource::setCurrent(&script);
        t.view.trackAnswer = 0;
        EXPECT_EQ(t.cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(onBox), &t.view, frame, nullptr, nullptr),
                  CVCellTrackingActed);
        platform::MouseTrackingSource::setCurrent(nullptr);
        EXPECT_EQ(t.cell->checkState(), c.to) << c.from;
    }
    // State 3 takes no press: the same point now selects rows.
    t.cell->setCheckState(3);
    EXPECT_EQ(t.cell->shouldTrackMouseFromPointInViewCellFrame(onBox, &t.view, frame), CVCellShouldSelectRows);
    // Moved before the release: a row drag.
    t.cell->setCheckState(0);
    t.cell->shouldTrackMouseFromPointInViewCellFrame(onBox, &t.view, frame);
    // The drag ends the press before the checkbox is tracked, so no script is needed and the state
    // stays 0.
    t.view.trackAnswer = 1;
    EXPECT_EQ(t.cell->trackMouseInViewCellFrameDragOffsetColumn(pressAt(onBox), &t.view, frame, nullptr, nullptr),
              CVCellTrackingDragBegan);
    EXPECT_EQ(t.cell->checkState(), 0);
}

TEST(OutlineCell, HoverOverTheGutterShowsTheHandleOnlyInHoverMode)
{
    Topic t;
    t.cell->setHandleDrawingMode(CVOutlineCell::HandleOnHover);
    const QRectF frame = t.laidFrame();
    // x = 32 is inside the gutter, just past the 30 of margin and indent. The hover is valid over
    // the whole gutter and row height, not only over the handle.
    Ref<CVHover> hover = t.cell->createHoverForPointInRectOfView(QPointF(32, 5), frame, &t.view);
    ASSERT_TRUE(hover);
    EXPECT_EQ(hover->tag(), unsigned(CVOutlineCell::HandleArea));
    EXPECT_EQ(hover->validRect(), QRectF(0, 0, t.cell->gutterWidthInView(&t.view), frame.height()));
    EXPECT_TRUE(t.cell->isHoveringOverHandle());
    hover->invalidate();
    EXPECT_FALSE(t.cell->isHoveringOverHandle());
    // Over the title: the title's own hover.
    hover = t.cell->createHoverForPointInRectOfView(QPointF(60, 5), frame, &t.view);
    ASSERT_TRUE(hover);
    EXPECT_NE(hover->target(), static_cast<CVHoverTarget *>(t.cell.get()));
}

TEST(OutlineCell, HeadingIsFourPointsWiderThanItsTextAndEmptyRemovesIt)
{
    Topic t;
    t.cell->setHeading(QStringLiteral("1.2"));
    ASSERT_TRUE(t.cell->headingCell());
    const QSizeF size = t.cell->actualHeadingSize();
    EXPECT_GT(size.width(), 4);
    EXPECT_EQ(t.cell->heading(), QStringLiteral("1.2"));
    // The rendering width is supplied from outside; here it is the heading's own. The heading then
    // ends 2 points past the gutter: with a gutter of 45, at 47.
    t.cell->setHeadingRenderingWidth(size.width());
    const QRectF frame = t.laidFrame();
    const QRectF heading = t.cell->headingRectForBoundsInView(frame, &t.view);
    EXPECT_DOUBLE_EQ(heading.right(), t.cell->gutterWidthInView(&t.view) + 2);
    t.cell->setHeading(QString());
    // A null string drops the heading cell, and the size becomes a default QSizeF, which is
    // invalid rather than zero by zero.
    EXPECT_FALSE(t.cell->headingCell());
    EXPECT_EQ(t.cell->actualHeadingSize(), QSizeF());
}

TEST(OutlineCell, CopiesShareRowAndHandlesButOwnTheirCells)
{
    Topic t;
    t.cell->setHeading(QStringLiteral("A"));
    Ref<CVOutlineCell> copy = platform::static_ref_cast<CVOutlineCell>(t.cell->copy());
    EXPECT_EQ(copy->row(), t.cell->row());
    EXPECT_EQ(copy->handles(), t.cell->handles());
    EXPECT_NE(copy->checkboxCell(), t.cell->checkboxCell());
    EXPECT_NE(copy->titleCell(), t.cell->titleCell());
    EXPECT_FALSE(copy->headingCell());
    // Topic's destructor detaches only its own cell, so the copy has to release the row by hand.
    copy->setRow(nullptr);
}

TEST(OutlineCell, TopicCellsDrawnAsTheReferences)
{
    struct RowCase {
        bool expandable;
        bool expanded;
        int state;
        const char *heading;
        const char *title;
    } rows[] = {{false, false, 0, nullptr, "Leaf row"},
                {true, false, 2, "1.2", "Collapsed row with a heading"},
                {true, true, 1, nullptr, "Expanded row"}};
    // Rows start at 0, 24 and 48 whatever height they measure, so a change in one row's height
    // does not move the rows below it.
    const QImage image = reference::render(QSizeF(260, 3 * 24), [&](QPainter &p) {
        double y = 0;
        for (const RowCase &r : rows) {
            Topic t(QString::fromLatin1(r.title));
            t.row.expandable = r.expandable;
            t.row.expanded = r.expanded;
            t.row.status = true;
            t.row.indent = 0;
            t.cell->setCheckState(r.state);
            if (r.heading) {
                t.cell->setHeading(QString::fromLatin1(r.heading));
                t.cell->setHeadingRenderingWidth(t.cell->actualHeadingSize().width());
            }
            const double height = t.cell->heightForWidthYPositionInOutlineView(260, y, &t.view);
            t.cell->drawWithFrameInViewRowColumn(&p, QRectF(0, y, 260, height), &t.view, &t.row, nullptr);
            y += 24;
        }
    });
    EXPECT_TRUE(reference::matches(image, QStringLiteral("topic-cells")));
}

TEST(OutlineCell, PrintedRowsShowTheLeafHandleAndTheirTitles)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("rows.pdf"));
    const char *titles[] = {"Printed leaf", "Printed collapsed", "Printed expanded"};
    {
        // Leaving this block ends the painter and then the printer, which completes the PDF before
        // the tools below read it.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setFullPage(true);
        QPainter painter(&printer);
        // Scaling by resolution / 72 makes one unit one point, and the full page puts the origin
        // at the paper's corner, so positions convert directly to pixels below.
        const double scale = printer.resolution() / 72.0;
        painter.scale(scale, scale);
        for (int i = 0; i < 3; ++i) {
            Topic t(QString::fromLatin1(titles[i]));
            t.view.toScreen = false;
            t.row.expandable = i > 0;
            t.row.expanded = i == 2;
            t.row.indent = 0;
            const double height = t.cell->heightForWidthYPositionInOutlineView(300, 0, &t.view);
            t.cell->drawWithFrameInViewRowColumn(&painter, QRectF(40, 40 + 30 * i, 300, height), &t.view, &t.row,
                                                 nullptr);
        }
    }
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // pdftotext and pdftoppm have to be on the path: waitForFinished returns false when a program
    // cannot start.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString shown = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *title : titles)
        EXPECT_TRUE(shown.contains(QString::fromLatin1(title))) << title << " in " << shown.toStdString();

    // The handles of all three rows look alike on paper: the leaf handle.
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                  pdf, dir.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(30000));
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    page.copy(0, 0, 800, 300).save(qEnvironmentVariable("CORVEL_BINARY_DIR") + QStringLiteral("/cell-printed-rows.png"));
    ASSERT_FALSE(page.isNull());
    const QSizeF handle = CVOutlineCellHandles::defaultOutlineHandles()->rowHandleSize();
    auto handleAt = [&](int i) {
        // The handle's box, give or take the first-line placement: the whole band left of the title.
        return page.copy(QRect(int((40 + 10) * 2), int((40 + 30 * i) * 2), int(handle.width() * 2), 32));
    };
    const QImage leaf = handleAt(0);
    // The leaf has to show ink first, since three blank bands would also compare equal.
    int inked = 0;
    for (int y = 0; y < leaf.height(); ++y)
        for (int x = 0; x < leaf.width(); ++x)
            inked += qGray(leaf.pixel(x, y)) < 200;
    EXPECT_GT(inked, 4) << "the leaf handle is printed";
    EXPECT_EQ(handleAt(1), leaf);
    EXPECT_EQ(handleAt(2), leaf);
}

TEST(OutlineCell, HoverModeDrawsTheHandleOnlyWhileHovering)
{
    Topic t;
    t.row.expandable = true;
    t.cell->setHandleDrawingMode(CVOutlineCell::HandleOnHover);
    const QRectF frame = t.laidFrame(200);
    const QRect handle = t.cell->_handleRectForBoundsInView(frame, &t.view).toRect();
    // Draws the cell in its present state and counts the dark pixels within the handle.
    // Coordinates are doubled because the image is read at two pixels a point.
    auto inkInHandle = [&] {
        const QImage image = reference::render(frame.size(), [&](QPainter &p) {
            t.cell->drawWithFrameInViewRowColumn(&p, frame, &t.view, &t.row, nullptr);
        });
        int inked = 0;
        for (int y = handle.top() * 2; y < handle.bottom() * 2; ++y)
            for (int x = handle.left() * 2; x < handle.right() * 2; ++x)
                inked += qGray(image.pixel(x, y)) < 200;
        return inked;
    };
    // The frame is the same before, during and after the hover, so only the hover can account for
    // the ink.
    EXPECT_EQ(inkInHandle(), 0);
    Ref<CVHover> hover = t.cell->createHoverForPointInRectOfView(QPointF(handle.center()), frame, &t.view);
    EXPECT_GT(inkInHandle(), 0);
    hover->invalidate();
    EXPECT_EQ(inkInHandle(), 0);
}
