/*
 * Scales an image once per combination of image data and size and shares the result. The factory
 * looks the key up in a process-wide map and makes a cache only on a miss; the destructor takes
 * the entry out again. The map holds plain pointers, so both have to build the key in the same
 * way. The scaled image itself is made on the first request.
 */
#include "Attachments/CVThumbnailCache.h"

#include <QPainter>
#include <QtMath>

#include <map>
#include <tuple>

using platform::Ref;

namespace {

using Key = std::tuple<qint64, float, float>;

std::map<Key, CVThumbnailCache *> &registry()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::map<Key, CVThumbnailCache *> &caches = *new std::map<Key, CVThumbnailCache *>; // not retained
    return caches;
}

} // namespace

Ref<CVThumbnailCache> CVThumbnailCache::createThumbnailCacheForImageThumbnailSize(const QImage &image,
                                                                                  QSizeF thumbnailSize)
{
    // A size that is no number would never find its cache again.
    const float width = qIsNaN(thumbnailSize.width()) ? 0.0f : float(thumbnailSize.width());
    const float height = qIsNaN(thumbnailSize.height()) ? 0.0f : float(thumbnailSize.height());
    const Key key{image.cacheKey(), width, height};
    if (auto it = registry().find(key); it != registry().end())
        return Ref<CVThumbnailCache>(it->second);
    auto cache = Ref<CVThumbnailCache>::adopt(new CVThumbnailCache(image, width, height));
    registry().emplace(key, cache.get());
    return cache;
}

CVThumbnailCache::CVThumbnailCache(const QImage &image, float width, float height)
    : m_originalImage(image), m_width(width), m_height(height)
{
}

CVThumbnailCache::~CVThumbnailCache()
{
    const Key key{m_originalImage.cacheKey(), m_width, m_height};
    auto it = registry().find(key);
    // The entry is removed only when it points to this very object; another cache under the same
    // key would stay registered.
    if (it != registry().end() && it->second == this)
        registry().erase(it);
}

int CVThumbnailCache::registeredCount()
{
    return int(registry().size());
}

QImage CVThumbnailCache::thumbnailImage() const
{
    if (!m_thumbnailImage.isNull() || m_originalImage.isNull())
        return m_thumbnailImage;
    // Icons are small; a size from a damaged document must not ask for a huge image.
    const auto side = [](float v) { return qIsFinite(v) ? qBound(1, qCeil(qBound(0.0f, v, 4096.0f)), 4096) : 1; };
    // Each side is rounded up and kept within 1 to 4096 pixels: 20.4 gives 21, 0 gives 1, 9000
    // gives 4096, and infinity gives 1.
    const QSize pixels(side(m_width), side(m_height));
    QImage thumbnail(pixels, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Source mode writes the picture's own alpha over the cleared pixels instead of blending with
    // them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(0, 0, m_width, m_height), m_originalImage, QRectF(m_originalImage.rect()));
    painter.end();
    m_thumbnailImage = thumbnail;
    return m_thumbnailImage;
}

uint CVThumbnailCache::hash() const
{
    // Fractions are cut off and equal sides cancel out, so 16 by 16 and 32 by 32 of one image
    // share a hash; isEqual() tells them apart.
    return uint(m_width) ^ uint(m_height) ^ uint(quint64(m_originalImage.cacheKey()) >> 4);
}

bool CVThumbnailCache::isEqual(const CVThumbnailCache &other) const
{
    return m_originalImage.cacheKey() == other.m_originalImage.cacheKey() && m_width == other.m_width &&
           m_height == other.m_height;
}
