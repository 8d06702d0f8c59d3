/*
 * Draws selection cells and gradient tables into in-memory images, then checks them in two ways:
 * whole images against stored references, and single pixels where an edge or colour must be exact.
 * The cell tests go through render(), which fixes the frame and the white ground, so a pixel
 * position means the same thing in each of them. The table test draws through a real widget whose
 * focus state is forced, and its sampled heights follow from the row height it sets.
 */
#include "Interface/Outline/CVGradientTableView.h"
#include "Interface/Outline/CVRowSelectionCell.h"
#include "Platform/Foundation/Exception.h"
#include "ReferenceImage.h"

#include <QPainter>
#include <QHeaderView>
#include <QStandardItemModel>

#include <gtest/gtest.h>

namespace {

const QColor Blue = QColor::fromRgbF(0.22f, 0.46f, 0.84f);

// Allows 2 steps of difference per channel out of 255, enough for rounding when a float colour
// becomes bytes. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// One frame drawn at a device scale, on white, so the edges can be seen.
QImage render(const CVRowSelectionCell &cell, int scale, const QRectF &frame = QRectF(2, 2, 36, 20))
{
    // The default frame covers x 2 to 38 and y 2 to 22 in points, so white is left on every side.
    // At scale 1 its first row of pixels is y 2 and its last is y 21; the checks at y 1 and y 22
    // rely on this.
    QImage image(40 * scale, 26 * scale, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Scaling the painter lets the frame stay in points: at scale 2 the same frame covers twice as
    // many pixels each way.
    painter.scale(scale, scale);
    cell.drawWithFrameInViewSelectionColor(&painter, frame, nullptr, Blue);
    return image;
}

} // namespace

TEST(RowSelectionCellTest, RendersLikeItsReferences)
{
    struct Case {
        const char *name;
        float alpha;
        float radius;
        int style;
    };
    // The two solid cases differ only in alpha, 1 against 1.2, so a value above 1 gets a reference
    // of its own.
    const std::vector<Case> cases = {
        {"outline", 0, 7, 0}, {"translucent", 0.2f, 7, 0}, {"solid", 1, 7, 0},
        {"solid-over", 1.2f, 7, 0}, {"tab-radius3", 1, 3, 1}, {"gradient-radius3", 0, 3, 0},
    };
    for (const Case &c : cases)
        for (int scale : {1, 2}) {
            // A new cell for each image, so that no alpha, radius or style carries over from the
            // case before.
            auto cell = platform::make<CVRowSelectionCell>(QString());
            cell->setFillAlpha(c.alpha);
            cell->setCurveRadius(c.radius);
            cell->setBottomStyle(c.style);
            const QImage image = render(*cell, scale);
            // An empty string is the passing result. The name carries case and scale, so "outline"
            // at scale 2 is looked up as selection-outline@2x.
            EXPECT_EQ(compareWithReference(image, QStringLiteral("selection-%1@%2x").arg(QLatin1String(c.name)).arg(scale)),
                      QString());
        }
}

TEST(RowSelectionCellTest, EdgesAndEmptyStyles)
{
    // The Ref keeps the cell alive for the whole test; the same cell is changed step by step, so
    // each check builds on the settings left by the ones before.
    auto cellRef = platform::make<CVRowSelectionCell>(QString());
    CVRowSelectionCell &cell = *cellRef;
    // Alpha 0: the stroke sits on pixel centres, one pixel wide and full strength.
    const QImage outline = render(cell, 1);
    EXPECT_TRUE(near(outline.pixelColor(20, 2), Blue)) << "top edge";
    EXPECT_EQ(outline.pixelColor(20, 3), QColor(Qt::white)) << "inside stays clear";
    EXPECT_EQ(outline.pixelColor(20, 1), QColor(Qt::white));
    // Alpha 1 and above: solid over the whole, uninset frame.
    for (float alpha : {1.0f, 1.2f}) {
        cell.setFillAlpha(alpha);
        const QImage solid = render(cell, 1);
        EXPECT_TRUE(near(solid.pixelColor(20, 2), Blue));
        EXPECT_TRUE(near(solid.pixelColor(20, 12), Blue));
        EXPECT_TRUE(near(solid.pixelColor(20, 21), Blue)) << "down to the frame's bottom";
        EXPECT_EQ(solid.pixelColor(20, 22), QColor(Qt::white));
    }
    // The tab keeps radius 7 at the top whatever the curve radius; its bottom is open.
    cell.setBottomStyle(1);
    // Alpha is still 1.2 from the last pass of the loop above. A radius of 3 is set so that pixel
    // (2, 3), one below the frame's top left corner, tells the two radii apart.
    cell.setCurveRadius(3);
    const QImage tab = render(cell, 1);
    EXPECT_EQ(tab.pixelColor(2, 3), QColor(Qt::white)) << "a radius-3 corner would fill this";
    cell.setBottomStyle(2);
    const QImage none = render(cell, 1);
    // QImage compares formats as well as pixels, so the blank has to be made in the format
    // render() uses. Bottom style 2 must leave the ground untouched, even with a solid alpha set.
    QImage blank(none.size(), QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(none, blank);
    EXPECT_THROW(CVRowSelectionCell::createImageCell(), platform::Exception);
}

TEST(GradientTableViewTest, GradientColours)
{
    // The saturation of 0.03 falls under the 0.04 limit, so the bottom colour must lose it
    // entirely, and the brightness of 0.9 is high enough for the top colour to reach the cap of 1.
    const auto plain = CVGradientTableView::gradientColors(QColor::fromHsvF(0.6f, 0.03f, 0.9f), false);
    EXPECT_EQ(plain.bottom.toHsv().hsvSaturationF(), 0) << "base saturation 0.04 or less";
    EXPECT_EQ(plain.top.toHsv().valueF(), 1) << "brightness capped";
    const auto grey = CVGradientTableView::gradientColors(Blue, true);
    for (const QColor &c : {grey.base, grey.top, grey.bottom})
        EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue());
}

TEST(GradientTableViewTest, RunsOfSelectedRowsRenderAsGradients)
{
    QStandardItemModel model(10, 1);
    for (int i = 0; i < 10; ++i)
        model.setItem(i, 0, new QStandardItem(QString()));
    // Overrides the focus answer, so both colourings can be drawn whatever window really has the
    // focus.
    struct Table : CVGradientTableView {
        bool focused = false;
        bool drawsAsFocused() const override { return focused; }
    };
    for (bool focused : {true, false}) {
        Table table;
        table.focused = focused;
        // Lets show() lay the table out without a window appearing on the screen.
        table.setAttribute(Qt::WA_DontShowOnScreen);
        table.setModel(&model);
        table.verticalHeader()->hide();
        table.horizontalHeader()->hide();
        table.verticalHeader()->setMinimumSectionSize(12);
        // With rows 12 pixels high, row 2 starts at y 24, row 5 at 60 and row 7 at 84, which are
        // the heights sampled below. Ten rows fill the table's 120 pixels.
        table.verticalHeader()->setDefaultSectionSize(12);
        table.setFrameShape(QFrame::NoFrame);
        table.resize(60, 120);
        // In this mode each selectRow() adds to the selection; rows 2 to 4 form one run and row 7
        // another.
        table.setSelectionMode(QAbstractItemView::MultiSelection);
        for (int row : {2, 3, 4, 7})
            table.selectRow(row);
        table.show();
        // The sampled heights hold only while row 0 is at the top of the viewport.
        table.scrollToTop();
        QImage image(table.viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        table.highlightSelectionInClipRect(&painter, image.rect());
        painter.end();
        EXPECT_EQ(compareWithReference(image, focused ? QStringLiteral("gradient-table")
                                                                                 : QStringLiteral("gradient-table-grey")),
                  QString());
        // Two runs, each with its own top line in the base colour.
        const QRgb top1 = image.pixel(30, 24), top2 = image.pixel(30, 84), between = image.pixel(30, 60);
        EXPECT_EQ(top1, top2);
        EXPECT_EQ(between, QColor(Qt::white).rgba());
        EXPECT_NE(image.pixel(30, 25), top1) << "the gradient starts below the line";
    }
}
