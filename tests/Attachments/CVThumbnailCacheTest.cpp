/*
 * Checks that thumbnail caches are shared by image and exact size, live as long as somebody holds
 * them, and draw their thumbnail once. Identity here means the QImage's data, as told by its
 * cacheKey, and not equal pixels. The registry is global, so counts are compared with the number
 * found at the start.
 */
#include "Attachments/CVThumbnailCache.h"

#include <QColor>

#include <gtest/gtest.h>

using platform::Ref;

namespace {

// Red on columns 0 to 19 and blue on 20 to 39. Every call fills a new image, so two results look
// alike but have different cache keys.
QImage halves()
{
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x)
            image.setPixelColor(x, y, Qt::blue);
    return image;
}

} // namespace

TEST(ThumbnailCacheTest, OneCachePerImageAndExactSizeWhileHeld)
{
    const QImage image = halves();
    const QImage copy = image; // the same image data
    const QImage twin = halves(); // the same contents, another image
    // Other code in the process may hold caches, so the checks below count from here and not from
    // zero.
    const int before = CVThumbnailCache::registeredCount();
    {
        // The inner block limits the lifetime of the references; leaving it releases the caches.
        Ref<CVThumbnailCache> first = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(image, QSizeF(16, 8));
        Ref<CVThumbnailCache> again = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(copy, QSizeF(16, 8));
        EXPECT_EQ(first.get(), again.get());
        EXPECT_TRUE(first->isEqual(*again));
        EXPECT_EQ(first->hash(), again->hash());
        Ref<CVThumbnailCache> other = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(twin, QSizeF(16, 8));
        EXPECT_NE(first.get(), other.get());
        // Sizes are compared without rounding: 16.5 wide is a different cache from 16 wide.
        Ref<CVThumbnailCache> fraction =
            CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(image, QSizeF(16.5, 8));
        EXPECT_NE(first.get(), fraction.get());
        EXPECT_EQ(fraction->thumbnailSize(), QSizeF(16.5, 8));
        // Four requests besides the fraction would be too many to expect: first and again are one
        // cache, and other and fraction add one each, which makes three.
        EXPECT_EQ(CVThumbnailCache::registeredCount(), before + 3);
    }
    // Released by every holder: out of the registry, and the next request makes a new one.
    EXPECT_EQ(CVThumbnailCache::registeredCount(), before);
    Ref<CVThumbnailCache> fresh = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(image, QSizeF(16, 8));
    EXPECT_EQ(CVThumbnailCache::registeredCount(), before + 1);
    // The cache keeps the image it was given, sharing its data and not a deep copy.
    EXPECT_EQ(fresh->originalImage().cacheKey(), image.cacheKey());
}

TEST(ThumbnailCacheTest, TheThumbnailIsTheWholeImageScaledOnceIntoTheSize)
{
    const QImage image = halves();
    Ref<CVThumbnailCache> cache = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(image, QSizeF(16, 8));
    const QImage thumbnail = cache->thumbnailImage();
    ASSERT_EQ(thumbnail.size(), QSize(16, 8));
    // At a scale of 16 / 40 = 0.4 the colours meet at x = 20 * 0.4 = 8. Columns 2 and 13 are far
    // enough from there not to be blended by smoothing.
    EXPECT_EQ(thumbnail.pixelColor(2, 4), QColor(Qt::red));
    EXPECT_EQ(thumbnail.pixelColor(13, 4), QColor(Qt::blue));
    EXPECT_EQ(cache->thumbnailImage().cacheKey(), thumbnail.cacheKey()); // drawn once

    // Sizes a damaged document could carry draw a bounded image.
    for (QSizeF size : {QSizeF(qInf(), 4), QSizeF(1e9, 1e9), QSizeF(-5, 3), QSizeF(qQNaN(), 2)}) {
        Ref<CVThumbnailCache> odd = CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(image, size);
        const QImage drawn = odd->thumbnailImage();
        // Only the upper bound is checked; a null image, with width 0, would pass as well.
        EXPECT_LE(drawn.width(), 4096);
        EXPECT_LE(drawn.height(), 4096);
    }
}
