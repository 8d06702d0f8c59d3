/*
 * Checks a drawing context wrapped around a QPainter: its stack of saved states, the
 * current-context pointer, telling screen from paper, and path building. State tests compare the
 * context with the painter below it, since both must move together. Path tests need no painter and
 * measure the geometry directly.
 */
#include <gtest/gtest.h>

#include "Platform/Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

using platform::GraphicsContext;

TEST(GraphicsContext, SaveAndRestoreCarryShadowPhaseAndLine)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    GraphicsContext context(&painter);
    context.setLineWidth(2);
    // The first saved level holds width 2, no shadow, a zero phase and opacity 1; the last restore
    // must bring back all four.
    context.saveGState();
    context.setShadow(QPointF(1, 2), 3, Qt::black);
    context.setPatternPhase(QPointF(5, 6));
    context.setLineWidth(4);
    painter.setOpacity(0.5);
    // The second level holds the shadow with offset (1, 2), so clearing it below lasts only until
    // the next restore.
    context.saveGState();
    context.clearShadow();
    EXPECT_FALSE(context.shadow().isActive());
    context.restoreGState();
    EXPECT_TRUE(context.shadow().isActive());
    EXPECT_EQ(context.shadow().offset, QPointF(1, 2));
    context.restoreGState();
    EXPECT_FALSE(context.shadow().isActive());
    EXPECT_EQ(context.patternPhase(), QPointF());
    EXPECT_EQ(context.lineWidth(), 2);
    EXPECT_EQ(painter.opacity(), 1.0); // the painter's own state goes with it
    context.restoreGState();           // one too many: ignored
    EXPECT_EQ(context.gStateDepth(), 0);
}

TEST(GraphicsContext, CurrentIsTheInnermostLiveContext)
{
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    {
        GraphicsContext outer(&painter);
        EXPECT_EQ(GraphicsContext::current(), &outer);
        {
            // Both contexts share one painter; destroying the inner one must make the outer one
            // current again.
            GraphicsContext inner(&painter);
            inner.saveGState(); // left open: the destructor balances the painter
            EXPECT_EQ(GraphicsContext::current(), &inner);
        }
        EXPECT_EQ(GraphicsContext::current(), &outer);
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContext, ScreenOrPaper)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    QPainter imagePainter(&image);
    EXPECT_TRUE(GraphicsContext(&imagePainter).isDrawingToScreen());
    // Declared before the writer and its painter, so it is destroyed last and still takes the
    // bytes they write on closing.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter pdfPainter(&writer);
    EXPECT_FALSE(GraphicsContext(&pdfPainter).isDrawingToScreen());
}

TEST(GraphicsContext, ArcToPointRoundsTheCornerTangentially)
{
    GraphicsContext context(nullptr);
    context.moveToPoint(QPointF(0, 10));
    // The lines meet at a right angle, so the tangent points lie 4 from the corner, at (0, 4) and
    // (4, 0).
    context.addArcToPoint(QPointF(0, 0), QPointF(10, 0), 4);
    // Ends where the arc touches the second line, and passed the first tangent point.
    EXPECT_NEAR(context.currentPoint().x(), 4, 1e-6);
    EXPECT_NEAR(context.currentPoint().y(), 0, 1e-6);
    // Filling closes the path from (4, 0) back to (0, 10). At y = 4 that edge is at x = 2.4, so
    // 1.5 lies between it and the curve.
    EXPECT_TRUE(context.path().contains(QPointF(1.5, 4))); // inside the curve, not the corner
    const QPainterPath path = context.path();
    // The curve keeps its distance from the centre (4, 4).
    for (qreal t = 0.3; t < 0.99; t += 0.1) {
        const QPointF p = path.pointAtPercent(t);
        // Skips samples on the straight lead-in, where y runs from 10 down to 4; only arc points
        // are measured.
        if (p.x() < 4 && p.y() < 4)
            EXPECT_NEAR(std::hypot(p.x() - 4, p.y() - 4), 4, 0.05);
    }
    // Points in line: a straight line to the corner.
    GraphicsContext straight(nullptr);
    straight.moveToPoint(QPointF(0, 0));
    straight.addArcToPoint(QPointF(5, 0), QPointF(10, 0), 3);
    EXPECT_EQ(straight.currentPoint(), QPointF(5, 0));
}
