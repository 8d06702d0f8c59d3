/*
 * Checks how images are found by name, which resolution is chosen, and how they are drawn. Names
 * are looked up in search directories, in the compiled-in set and in the resource folder's
 * "images" directory, and a found image is kept as one object per name. Drawing is judged by
 * single pixels on small canvases, and for the sort images by comparison with reference pictures.
 * Search directories, the cache and the resource path override are process-wide, so tests that
 * change them put them back.
 */
#include <gtest/gtest.h>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Varn/AppKit/VAImage.h"
#include "support/LogCapture.h"
#include "support/ReferenceImage.h"

#include <QPainter>
#include <QDir>
#include <QTemporaryDir>

namespace {

// A folder of test images searched before the built-in ones.
struct ImageFolder : ::testing::Test {
    QTemporaryDir dir;
    ImageFolder() { VAImage::addSearchDirectory(dir.path()); }
    // The destructor body runs before the members are destroyed, so the directory leaves the
    // search list before it is deleted from disk.
    ~ImageFolder() override { VAImage::removeSearchDirectory(dir.path()); }
    void writePng(const QString &file, QSize size, QColor colour)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own null checks.
        ASSERT_TRUE(image.save(dir.filePath(file)));
    }
};

// Draws onto white so that opacity can be read from the result. The canvas has pointSize times
// scale pixels and a matching device pixel ratio, so callers give rectangles in points: 4 by 4
// points at scale 2 make 8 by 8 pixels. A null source rectangle means the whole image.
QImage render(const VAImage *image, qreal scale, QSize pointSize, QRectF from = QRectF(), qreal fraction = 1)
{
    QImage out(pointSize * scale, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(scale);
    out.fill(Qt::white);
    QPainter painter(&out);
    image->drawFlippedInRectFromRect(&painter, QRectF(QPointF(), QSizeF(pointSize)), from,
                                     QPainter::CompositionMode_SourceOver, fraction);
    return out;
}

} // namespace

TEST(VAImage, BuiltInSortImagesDrawAtAnyScale)
{
    VAImage *up = VAImage::imageNamedInBundle(QStringLiteral("CVSortAscending"));
    ASSERT_NE(up, nullptr);
    EXPECT_TRUE(up->isVector());
    EXPECT_EQ(up->size(), QSizeF(11, 9));
    EXPECT_EQ(VAImage::imageNamedInBundle(QStringLiteral("CVSortAscending")), up); // one object per name
    const QImage one = up->imageForScale(1), two = up->imageForScale(2);
    EXPECT_EQ(one.size(), QSize(11, 9));
    EXPECT_EQ(two.size(), QSize(22, 18));
    // The triangle points up: wide at the bottom, a point at the top.
    EXPECT_GT(qAlpha(one.pixel(2, 7)), 100);
    // At the left edge the triangle is filled near its base (row 7) and empty near its tip (row
    // 2).
    EXPECT_LT(qAlpha(one.pixel(2, 2)), 30);
    // Rows draw the same image at the same scale over and over: it is rendered once.
    EXPECT_EQ(up->imageForScale(1).cacheKey(), one.cacheKey());
    // Two QImages have equal cache keys only when they share the same data, so equal keys show
    // that nothing was rendered again.
    EXPECT_EQ(up->imageForScale(2).cacheKey(), two.cacheKey());
}

TEST_F(ImageFolder, DoubleResolutionServesScalesAboveOne)
{
    // The two files differ in colour, so a pixel tells which was used: red at scale 1, blue at
    // scale 2.
    writePng(QStringLiteral("Swatch.png"), QSize(4, 4), Qt::red);
    writePng(QStringLiteral("Swatch@2x.png"), QSize(8, 8), Qt::blue);
    // With no plain file beside it, the size comes from this one: 8 by 6 pixels at two per point
    // are 4 by 3 points.
    writePng(QStringLiteral("OnlyDouble@2x.png"), QSize(8, 6), Qt::green);
    VAImage *swatch = VAImage::imageNamedInBundle(QStringLiteral("Swatch"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(swatch->hasDoubleResolution());
    EXPECT_EQ(swatch->size(), QSizeF(4, 4));
    EXPECT_EQ(render(swatch, 1, QSize(4, 4)).pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(render(swatch, 2, QSize(4, 4)).pixel(3, 3), qRgb(0, 0, 255));
    VAImage *onlyDouble = VAImage::imageNamedInBundle(QStringLiteral("OnlyDouble"));
    ASSERT_NE(onlyDouble, nullptr);
    EXPECT_EQ(onlyDouble->size(), QSizeF(4, 3)); // points, not pixels
}

TEST_F(ImageFolder, DrawsTheChosenPartUprightAtTheGivenOpacity)
{
    // Top half red, bottom half blue: drawn "flipped" it still shows red on top.
    QImage halves(4, 4, QImage::Format_ARGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            halves.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(halves.save(dir.filePath(QStringLiteral("Halves.png"))));
    VAImage *image = VAImage::imageNamedInBundle(QStringLiteral("Halves"));
    ASSERT_NE(image, nullptr);
    const QImage whole = render(image, 1, QSize(4, 4));
    EXPECT_EQ(whole.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(whole.pixel(0, 3), qRgb(0, 0, 255));
    // The source rectangle counts from the top: rows 2 and 3 are the blue half, which is stretched
    // over the whole canvas, so even the top left pixel is blue.
    const QImage bottomOnly = render(image, 1, QSize(4, 4), QRectF(0, 2, 4, 2));
    EXPECT_EQ(bottomOnly.pixel(0, 0), qRgb(0, 0, 255));
    const QImage faded = render(image, 1, QSize(4, 4), QRectF(), 0.5);
    // Red has no green, so at half opacity over white the channel keeps half of 255, about 128.
    EXPECT_NEAR(qGreen(faded.pixel(0, 0)), 128, 2);
}

TEST_F(ImageFolder, MissingAndUnsafeNamesDrawNothingAndLogOnce)
{
    LogCapture log;
    EXPECT_EQ(VAImage::imageNamedInBundle(QStringLiteral("NoSuchImage")), nullptr);
    EXPECT_EQ(VAImage::imageNamedInBundle(QStringLiteral("NoSuchImage")), nullptr);
    // The second lookup of a missing name adds no line to the log.
    EXPECT_EQ(log.lines.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("NoSuchImage")));
    writePng(QStringLiteral("Secret.png"), QSize(2, 2), Qt::red);
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    // "sub/../Secret" would lead to the file just written, so a null result shows that the name
    // itself is refused, not merely that nothing was found.
    for (const char *name : {"../Secret", "sub/../Secret", "", "/etc/passwd"})
        EXPECT_EQ(VAImage::imageNamedInBundle(QLatin1String(name)), nullptr) << name;
}

TEST_F(ImageFolder, ImagesCastTheContextsShadow)
{
    writePng(QStringLiteral("Block.png"), QSize(10, 10), Qt::black);
    VAImage *block = VAImage::imageNamedInBundle(QStringLiteral("Block"));
    ASSERT_NE(block, nullptr);
    QImage out(30, 30, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::white);
    {
        // The inner scope ends the context and then the painter before the pixels are read.
        QPainter painter(&out);
        platform::GraphicsContext context(&painter);
        // The shadow is 5 lower and unblurred. The block covers rows 5 to 14 and its shadow rows
        // 10 to 19, so row 10 is black, row 17 shows shadow alone and row 22 stays white. Black at
        // alpha 128 over white leaves 255 - 128 = 127.
        context.setShadow(QPointF(0, 5), 0, QColor(0, 0, 0, 128));
        block->drawFlippedInRectFromRect(&painter, QRectF(5, 5, 10, 10));
    }
    EXPECT_EQ(out.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_NEAR(qRed(out.pixel(10, 17)), 127, 2);
    EXPECT_EQ(out.pixel(10, 22), qRgb(255, 255, 255));
}

TEST(VAImage, ImagesInTheResourceFolderAreFoundWhenNotCompiledIn)
{
    QTemporaryDir resources;
    QDir(resources.path()).mkdir(QStringLiteral("images"));
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(Qt::cyan);
    ASSERT_TRUE(image.save(resources.filePath(QStringLiteral("images/FreshlyDrawn.png"))));
    platform::Bundle::setResourcePathOverride(resources.path());
    // Clearing the cache makes the lookups below search again with the new resource path; the
    // clearing at the end does the same for later tests.
    VAImage::clearCache();
    VAImage *fresh = VAImage::imageNamedInBundle(QStringLiteral("FreshlyDrawn"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->size(), QSizeF(6, 4));
    // The compiled-in images still come first.
    EXPECT_TRUE(VAImage::imageNamedInBundle(QStringLiteral("CVSortDescending"))->isVector());
    platform::Bundle::setResourcePathOverride(QString());
    VAImage::clearCache();
}

TEST(VAImage, SortImagesLookAsDrawn)
{
    // All six, at one and two pixels per point, on one strip.
    const char *names[] = {"CVSortAscending", "CVSortDescending", "CVSortStatusAscending", "CVSortStatusDescending",
                           "CVSortNotesAscending", "CVSortNotesDescending"};
    for (qreal scale : {1.0, 2.0}) {
        // Each image gets a cell 20 points wide and starts 1 point in, so the strip is 120 by 12
        // pixels at scale 1 and 240 by 24 at scale 2.
        QImage strip(QSize(6 * 20, 12) * scale, QImage::Format_ARGB32_Premultiplied);
        strip.setDevicePixelRatio(scale);
        strip.fill(Qt::white);
        QPainter painter(&strip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < 6; ++i) {
            VAImage *image = VAImage::imageNamedInBundle(QLatin1String(names[i]));
            ASSERT_NE(image, nullptr) << names[i];
            image->drawFlippedInRectFromRect(&painter, QRectF(QPointF(i * 20 + 1, 1), image->size()));
        }
        // Painting must end before the image's ratio is changed. With the ratio back at 1 the
        // strip is compared as plain pixels, and the scale picks the @1x or @2x reference.
        painter.end();
        strip.setDevicePixelRatio(1);
        QString why;
        EXPECT_TRUE(corvel::test::matchesReferenceImage(
            strip, QStringLiteral("tests/Varn/AppKit/reference/sort-images@%1x.png").arg(int(scale)), &why))
            << why.toStdString();
    }
}
