/*
 * Draws small shapes, shadows, lines and gradients into images and checks the pixels that tell a
 * right result from a likely wrong one. Most drawings start on a white canvas, so a pixel that is
 * no longer pure white shows that something was painted there. Several results are also compared
 * as a whole with a stored reference image. Painters and contexts live in inner scopes where the
 * image is read afterwards, the context ending before its painter. The remaining tests check
 * colour helpers, pattern phase, sort images and the handling of absent PDF data.
 */
#include <gtest/gtest.h>

#include "Extensions/Views/DrawingUtilities.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Varn/AppKit/VAImage.h"
#include "support/LogCapture.h"
#include "support/ReferenceImage.h"

#include <QPainter>
#include <QPixmap>

using platform::GraphicsContext;

namespace {

QImage canvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Exact comparison: even a faint antialiased tint counts as drawn.
bool isWhite(const QImage &image, int x, int y) { return image.pixel(x, y) == qRgb(255, 255, 255); }

// Adds the comparison's own explanation to the failure, and lets the test go on so that later
// checks still report.
void expectReference(const QImage &image, const char *name)
{
    QString why;
    EXPECT_TRUE(corvel::test::matchesReferenceImage(
        image, QStringLiteral("tests/Extensions/Views/reference/%1.png").arg(QLatin1String(name)), &why))
        << why.toStdString();
}

} // namespace

TEST(DrawingUtilities, RadiusAboveHalfTheHeightGivesACapsule)
{
    QImage image = canvas(80, 40);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        GraphicsContext context(&painter);
        // The rect is 20 high, so the radius of 30 has to be cut to 10.
        CVAppendRoundedRect(context, QRectF(10, 10, 60, 20), 30);
        // The first call draws already.
        CVFillAndStrokePath(context, QColor(90, 140, 220), Qt::black);
        // Drawing uses up the path; otherwise the next shape would be added to this one and both
        // drawn again.
        EXPECT_TRUE(context.isPathEmpty());
    }
    // Ends are half circles of radius 10 around (20, 20) and (60, 20).
    EXPECT_FALSE(isWhite(image, 12, 20));
    EXPECT_FALSE(isWhite(image, 67, 20));
    // The pixel's centre (11.5, 11.5) is about 12 away from (20, 20), outside the radius of 10,
    // but it would be filled if the corner were square.
    EXPECT_TRUE(isWhite(image, 11, 11));
    EXPECT_TRUE(isWhite(image, 68, 28));
    EXPECT_FALSE(isWhite(image, 40, 11)); // the flat top runs the whole middle
    EXPECT_TRUE(isWhite(image, 40, 5));
    EXPECT_TRUE(isWhite(image, 5, 20));
    expectReference(image, "capsule");
}

TEST(DrawingUtilities, RoundedTopLeftOpenLeavesTheBottomUndrawn)
{
    struct Case {
        bool close;
        const char *reference;
    };
    for (const Case &c : {Case{false, "rounded-top-open"}, Case{true, "rounded-top-closed"}}) {
        QImage image = canvas(60, 40);
        {
            QPainter painter(&image);
            GraphicsContext context(&painter);
            // A line of width 2 lies one point to each side of the edge, so the left side at x =
            // 10 covers pixel columns 9 and 10 completely.
            context.setLineWidth(2);
            CVAppendRectWithRoundedTop(context, QRectF(10, 10, 40, 20), 6, c.close);
            context.strokePath(Qt::black);
        }
        SCOPED_TRACE(c.reference);
        EXPECT_FALSE(isWhite(image, 10, 25)); // left side
        EXPECT_FALSE(isWhite(image, 30, 10)); // top
        EXPECT_TRUE(isWhite(image, 10, 10));  // the corner is cut round
        EXPECT_EQ(isWhite(image, 30, 30), !c.close); // bottom edge only when closed
        expectReference(image, c.reference);
    }
}

TEST(DrawingUtilities, RoundedBottomMirrorsRoundedTop)
{
    QImage top = canvas(60, 40), bottom = canvas(60, 40);
    // The pairs hold pointers to the images, so each painter draws into the originals; it ends
    // with its pass, before the images are compared.
    for (auto [image, fn] : {std::pair{&top, &CVAppendRectWithRoundedTop}, std::pair{&bottom, &CVAppendRectWithRoundedBottom}}) {
        QPainter painter(image);
        GraphicsContext context(&painter);
        fn(context, QRectF(10, 10, 40, 20), 6, true);
        context.fillPath(Qt::black);
    }
    // The rect covers rows 10 to 29 of 40, so a vertical flip maps it onto itself and only the
    // corners change places.
    EXPECT_EQ(top.mirrored(false, true), bottom);
}

TEST(DrawingUtilities, ShadowWithPositiveHeightFallsBelowAndEndsWithRestore)
{
    QImage image = canvas(60, 60);
    const CVShadowSettings settings = CVShadowSettingsCreate(0, 1, 0);
    EXPECT_NEAR(settings.alpha, 1.0 / 3.0, 1e-6);
    {
        QPainter painter(&image);
        GraphicsContext context(&painter);
        context.saveGState();
        CVStartShadowing(context, &settings);
        // The square fills rows 10 to 29 and its shadow rows 11 to 30, which leaves row 30 as the
        // only place where the shadow shows.
        context.addRect(QRectF(10, 10, 20, 20));
        context.fillPath(Qt::blue);
        context.restoreGState();
        // After the restore the next shape casts none.
        context.addRect(QRectF(40, 10, 10, 10));
        context.fillPath(Qt::blue);
    }
    EXPECT_EQ(image.pixel(20, 20), qRgb(0, 0, 255));
    // One point below the shape: grey, at a third black.
    const QColor below = image.pixelColor(20, 30);
    // A third of black over white leaves two thirds of 255, which is 170.
    EXPECT_NEAR(below.red(), 170, 3);
    EXPECT_EQ(below.red(), below.blue());
    EXPECT_TRUE(isWhite(image, 20, 9));  // nothing above
    EXPECT_TRUE(isWhite(image, 20, 31)); // only one point down, unblurred
    EXPECT_TRUE(isWhite(image, 45, 20)); // the second square has no shadow
    expectReference(image, "shadow-below");

    QImage plain = canvas(60, 60);
    {
        QPainter painter(&plain);
        GraphicsContext context(&painter);
        // Null settings mean no shadow: row 30, grey in the image before, stays white here.
        CVStartShadowing(context, nullptr);
        context.addRect(QRectF(10, 10, 20, 20));
        context.fillPath(Qt::blue);
    }
    EXPECT_TRUE(isWhite(plain, 20, 30));
}

TEST(DrawingUtilities, BlurredShadowSpreadsAroundTheOffsetShape)
{
    QImage image = canvas(60, 60);
    const CVShadowSettings settings = CVShadowSettingsCreateWithAlpha(3, 4, 4, 0.8);
    {
        QPainter painter(&image);
        GraphicsContext context(&painter);
        CVStartShadowing(context, &settings);
        CVAppendRoundedRect(context, QRectF(15, 15, 25, 20), 4);
        context.fillPath(QColor(250, 220, 80));
    }
    // The shape itself ends at x = 40 and y = 35, so darkness at this pixel can only come from the
    // shadow.
    EXPECT_LT(qGray(image.pixel(42, 37)), 200); // the shadow's corner, down and right
    EXPECT_TRUE(isWhite(image, 8, 8));
    expectReference(image, "shadow-blurred");
}

TEST(DrawingUtilities, PageBreakLineIsDashedInItsRed)
{
    const QColor red = CVPageBreakColor();
    EXPECT_NEAR(red.redF(), 0.8, 0.002);
    EXPECT_NEAR(red.greenF(), 0.1, 0.002);
    EXPECT_NEAR(red.blueF(), 0.1, 0.002);
    EXPECT_EQ(red.alphaF(), 1.0f);

    QImage image = canvas(40, 10);
    {
        QPainter painter(&image);
        GraphicsContext context(&painter);
        context.setLineWidth(5); // the helper sets its own width and gives it back
        CVDrawPageBreakPath(context, QPointF(0, 5), QPointF(40, 5), 1);
        EXPECT_EQ(context.lineWidth(), 5);
    }
    // Two points on, two off, from the start.
    for (int x = 0; x < 40; ++x) {
        SCOPED_TRACE(x);
        // Integer division groups the columns in pairs: 0 and 1 are on, 2 and 3 off, 4 and 5 on
        // again.
        const bool on = (x / 2) % 2 == 0;
        EXPECT_EQ(image.pixel(x, 5) == red.rgb(), on);
        EXPECT_TRUE(isWhite(image, x, 2));
    }
    expectReference(image, "page-break");
}

TEST(DrawingUtilities, OpaqueColours)
{
    QColor almostWhite = Qt::white;
    almostWhite.setAlphaF(0.99f);
    QPixmap tile(4, 4);
    tile.fill(Qt::red);
    struct Case {
        const char *name;
        QBrush colour;
        bool opaque;
    };
    // A brush without colour counts as opaque. The tile is solid red, yet its brush does not, so a
    // pattern is judged by its kind and not by its pixels.
    const Case cases[] = {
        {"none", QBrush(), true},
        {"white 0.99", QBrush(almostWhite), false},
        {"pattern", QBrush(tile), false},
        {"opaque", QBrush(QColor(10, 20, 30)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOpaqueColor(c.colour), c.opaque);
    }
    EXPECT_TRUE(isOpaqueColor(QColor()));
    EXPECT_FALSE(isOpaqueColor(almostWhite));
}

TEST(DrawingUtilities, LinearBlend)
{
    const CVColorPair pair = CVFillRGBAColorPair(QColor::fromRgbF(0, 0.2f, 1, 1), QColor::fromRgbF(1, 0.6f, 0, 0.5f));
    struct Case {
        qreal t;
        qreal r, g, b, a;
    };
    // Each channel, alpha included, is blended on its own: at 0.5 green is (0.2 + 0.6) / 2 = 0.4
    // and alpha is (1 + 0.5) / 2 = 0.75.
    for (const Case &c : {Case{0, 0, 0.2, 1, 1}, Case{0.5, 0.5, 0.4, 0.5, 0.75}, Case{1, 1, 0.6, 0, 0.5}}) {
        SCOPED_TRACE(c.t);
        const QColor blended = CVLinearColorBlend(pair, c.t);
        EXPECT_NEAR(blended.redF(), c.r, 1e-3);
        EXPECT_NEAR(blended.greenF(), c.g, 1e-3);
        EXPECT_NEAR(blended.blueF(), c.b, 1e-3);
        EXPECT_NEAR(blended.alphaF(), c.a, 1e-3);
    }
    // The gradient builder draws the same blend along its line.
    QImage image(101, 1, QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), CVLinearColorGradient(QPointF(0, 0), QPointF(101, 0), Qt::black, Qt::white));
    }
    // The centre of pixel 50 is at 50.5, exactly half of the 101 points, so grey is expected near
    // 127.5.
    EXPECT_NEAR(qRed(image.pixel(50, 0)), 128, 4);
}

TEST(DrawingUtilities, PatternPhaseFollowsTheReferencePointUntilRestore)
{
    QImage image = canvas(10, 10);
    QPainter painter(&image);
    CVSetPatternColorReferencePoint(QPointF(3, 4), nullptr); // no context: nothing happens
    // Constructing the context makes it the current one, which is how the helper finds it without
    // being passed it; the call above therefore has to come first.
    GraphicsContext context(&painter);
    context.saveGState();
    CVSetPatternColorReferencePoint(QPointF(3, 4), nullptr);
    EXPECT_EQ(context.patternPhase(), QPointF(3, 4));
    // The phase is kept in the context and also set on the painter as its brush origin, so the
    // restore has to bring back both.
    EXPECT_EQ(painter.brushOrigin(), QPointF(3, 4));
    context.restoreGState();
    EXPECT_EQ(context.patternPhase(), QPointF());
    EXPECT_EQ(painter.brushOrigin(), QPointF());
}

TEST(DrawingUtilities, SortImageSetsLoadTheSixImages)
{
    // Each infix loads an ascending and a descending image, which must be two different images of
    // equal size.
    for (const char *infix : {"", "Status", "Notes"}) {
        SCOPED_TRACE(infix);
        CVSortImageSet set;
        _CVSortImageSetLoad(set, QString(), QLatin1String(infix));
        ASSERT_NE(set.ascending, nullptr);
        ASSERT_NE(set.descending, nullptr);
        EXPECT_NE(set.ascending, set.descending);
        EXPECT_EQ(set.ascending->size(), set.descending->size());
    }
}

// Images here never carry a PDF representation: no document, and drawing one
// leaves the page untouched and says once why.
TEST(DrawingUtilities, PDFImagesAreAbsentAndDrawNothing)
{
    EXPECT_EQ(CVCreatePDFDocumentFromImage(nullptr), nullptr);
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    LogCapture log;
    {
        QPainter painter(&image);
        platform::GraphicsContext context(&painter);
        // A header without a body cannot be read as a PDF, so the document exists but has no page
        // to draw.
        CVPDFDocument document{QByteArray("%PDF-1.4")};
        CVDrawPDFDocument(context, &document, QRectF(0, 0, 20, 20));
        // Drawing the same document again shows that the message is not repeated.
        CVDrawPDFDocument(context, &document, QRectF(0, 0, 20, 20));
    }
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));
    EXPECT_EQ(log.lines.size(), 1);
}
