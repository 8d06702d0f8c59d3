#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QImage>
#include <QSizeF>

// The reduced copy of an image that attachment cells show as a tag's icon.
// One process-wide registry hands every cell that asks for the same image
// at the same size the same cache, so an image shown by many cells is scaled
// once. The registry does not hold its caches: a cache lives while a cell
// holds it and leaves the registry when the last one lets it go.
//
// "The same image" is the same image data (QImage::cacheKey): copies of one
// QImage share a cache, an image read again from the same file does not.
// Main thread only.
class CVThumbnailCache : public platform::RefCounted {
public:
    static platform::Ref<CVThumbnailCache> createThumbnailCacheForImageThumbnailSize(const QImage &image,
                                                                                     QSizeF thumbnailSize);

    const QImage &originalImage() const { return m_originalImage; }
    // The size as the cache keeps it, in single precision.
    QSizeF thumbnailSize() const { return QSizeF(m_width, m_height); }
    // Drawn on the first request (high-quality scaling), then kept.
    QImage thumbnailImage() const;

    uint hash() const;
    bool isEqual(const CVThumbnailCache &other) const;

    // How many caches are alive (for tests).
    static int registeredCount();

private:
    CVThumbnailCache(const QImage &image, float width, float height);
    ~CVThumbnailCache() override;

    QImage m_originalImage;
    float m_width;
    float m_height;
    mutable QImage m_thumbnailImage;
};
