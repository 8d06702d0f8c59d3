/*
 * Finds named images in a list of folders, caches them in one process-wide registry, and turns
 * them into bitmaps, icons or drawing on a painter. A lookup tries the cache, then loads from the
 * first folder that has a usable file. Drawing works out how many pixels the image will cover and
 * asks imageForScale for a bitmap of that density, except on paper, where a whole vector image is
 * rendered directly. The registry and the cache of rendered bitmaps are shared without locking, so
 * calls must not overlap on several threads.
 */
#include "Varn/AppKit/VAImage.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QPaintEngine>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <map>

// The built-in images, compiled from resources/images (scripts/embed-images).
int qInitResources_corvel_images();

namespace {

struct Registry {
    std::map<QString, std::unique_ptr<VAImage>> images;
    QSet<QString> missingLogged;
    QStringList searchDirectories;
};

Registry &registry()
{
    // Made on first use and never destroyed, so image pointers held by other static objects stay
    // usable while the program exits. The resources are registered in the same step, before any
    // lookup can need them.
    static Registry *r = [] {
        qInitResources_corvel_images();
        return new Registry;
    }();
    return *r;
}

// The name becomes part of a file path, so separators, dot names and null characters, which could
// lead out of the folder or cut the path short, are refused. Such a name ends up reported as not
// found.
bool isSafeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u"." && name != u".."
        && !name.contains(QChar(0));
}

} // namespace

VAImage::~VAImage() = default;

void VAImage::addSearchDirectory(const QString &directory)
{
    registry().searchDirectories.prepend(directory);
    // A name already loaded may now resolve to a file in the new folder, so the cache has to be
    // dropped for the folder to take effect.
    clearCache();
}

void VAImage::removeSearchDirectory(const QString &directory)
{
    registry().searchDirectories.removeAll(directory);
    clearCache();
}

void VAImage::clearCache()
{
    // Images handed out stay valid: they are moved aside, not destroyed.
    static std::vector<std::unique_ptr<VAImage>> retired;
    for (auto &entry : registry().images)
        if (entry.second)
            retired.push_back(std::move(entry.second));
    registry().images.clear();
    // Names that were missing get a fresh search on each request anyway; clearing this lets them
    // be logged once more.
    registry().missingLogged.clear();
}

std::unique_ptr<VAImage> VAImage::load(const QString &name, const QStringList &directories)
{
    for (const QString &dir : directories) {
        const QString base = QDir(dir).filePath(name);
        // Folder order counts before format: a PNG in an earlier folder beats an SVG in a later
        // one. Within one folder the SVG wins, and an invalid SVG skips that folder together with
        // its PNGs.
        if (QFileInfo::exists(base + QStringLiteral(".svg"))) {
            auto svg = std::make_unique<QSvgRenderer>(base + QStringLiteral(".svg"));
            if (!svg->isValid())
                continue;
            std::unique_ptr<VAImage> image(new VAImage);
            image->m_name = name;
            image->m_size = svg->viewBoxF().size();
            if (image->m_size.isEmpty())
                image->m_size = svg->defaultSize();
            image->m_svg = std::move(svg);
            return image;
        }
        QImage one(base + QStringLiteral(".png"));
        QImage two(base + QStringLiteral("@2x.png"));
        if (one.isNull() && two.isNull())
            continue;
        std::unique_ptr<VAImage> image(new VAImage);
        image->m_name = name;
        // Without the plain file the size comes from the double one: 32 by 32 pixels make an image
        // of 16 by 16 points.
        image->m_size = one.isNull() ? QSizeF(two.size()) / 2 : QSizeF(one.size());
        image->m_image1x = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image->m_image2x = two.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return image;
    }
    return nullptr;
}

VAImage *VAImage::imageNamedInBundle(const QString &name, const QString &bundle)
{
    Registry &r = registry();
    const QString key = bundle + u'\n' + name;
    auto found = r.images.find(key);
    if (found != r.images.end())
        return found->second.get();
    std::unique_ptr<VAImage> image;
    if (isSafeName(name)) {
        // For the application's own images the added folders come first, then the built-in ones,
        // then the resources folder. A named bundle goes in front of the added folders instead,
        // and the built-in images are not searched.
        QStringList directories = r.searchDirectories;
        if (bundle.isEmpty()) {
            directories.append(QStringLiteral(":/corvel/images"));
            // An image added to the resources but not yet compiled in is still found.
            const QString resources = platform::Bundle::resourcePath();
            if (!resources.isEmpty())
                directories.append(QDir(resources).filePath(QStringLiteral("images")));
        }
        else
            directories.prepend(bundle);
        image = load(name, directories);
    }
    if (!image) {
        // A missing image draws nothing; saying so once is enough.
        if (!r.missingLogged.contains(key)) {
            r.missingLogged.insert(key);
            platform::log(QStringLiteral("Image %1 not found").arg(name));
        }
        // The failure is not cached, so an image that turns up later in one of the folders is
        // found on the next request.
        return nullptr;
    }
    VAImage *result = image.get();
    r.images.emplace(key, std::move(image));
    return result;
}

QImage VAImage::imageForScale(qreal scale) const
{
    if (m_svg) {
        // Rounded up and at least one pixel, so a fractional scale loses no edge and a tiny image
        // is never empty: 15 points at 1.25 give 18.75, so 19 pixels.
        const QSize pixels(std::max(1, int(std::ceil(m_size.width() * scale))),
                           std::max(1, int(std::ceil(m_size.height() * scale))));
        // Rows draw the same few images over and over: render each size once.
        // Images live as long as the process, so their addresses stay theirs.
        static QHash<QPair<quintptr, quint64>, QImage> rendered;
        // The width fills the upper 32 bits and the height the lower 32, so 20 by 16 and 16 by 20
        // get different keys. The address is a sound key only because clearCache sets images aside
        // instead of freeing them.
        const QPair<quintptr, quint64> key(quintptr(this), (quint64(quint32(pixels.width())) << 32) | quint32(pixels.height()));
        if (const auto found = rendered.constFind(key); found != rendered.constEnd())
            return *found;
        // Bounds the memory when zooming asks for many sizes. Bitmaps already returned survive the
        // clearing, as QImage shares its data by reference count.
        if (rendered.size() >= 1024)
            rendered.clear();
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        m_svg->render(&p, QRectF(QPointF(), QSizeF(pixels)));
        p.end();
        rendered.insert(key, image);
        return image;
    }
    // Any scale above one takes the double form, even 1.25, since shrinking keeps more detail than
    // enlarging. Either form stands in when the other is absent.
    if (scale > 1 && !m_image2x.isNull())
        return m_image2x;
    return m_image1x.isNull() ? m_image2x : m_image1x;
}

QIcon VAImage::icon() const
{
    QIcon icon;
    for (qreal scale : {1.0, 2.0}) {
        QPixmap pixmap = QPixmap::fromImage(imageForScale(scale));
        // The ratio comes from the pixels received, not the scale asked for: a 16-point image with
        // only its plain PNG returns 16 pixels at scale 2, which must count as ratio 1 to keep its
        // size.
        pixmap.setDevicePixelRatio(qreal(pixmap.width()) / std::max<qreal>(1, m_size.width()));
        icon.addPixmap(pixmap);
    }
    return icon;
}

void VAImage::drawFlippedInRectFromRect(QPainter *painter, const QRectF &rect, const QRectF &fromRect,
                                        QPainter::CompositionMode operation, qreal fraction) const
{
    if (!painter || rect.isEmpty() || fraction <= 0)
        return;
    const QRectF from = fromRect.isEmpty() ? QRectF(QPointF(), m_size) : fromRect;
    // Paper and print previews get the drawing itself: a preview replays the
    // page at any zoom, and a raster made for the printer's resolution loses
    // its thin lines when shrunk to the screen's.
    const int device = painter->device() ? painter->device()->devType() : 0;
    const int engine = painter->paintEngine() ? painter->paintEngine()->type() : 0;
    const bool paper = device == QInternal::Printer || device == QInternal::Picture || engine == QPaintEngine::Pdf
                       || engine == QPaintEngine::Picture;
    if (m_svg && paper && from == QRectF(QPointF(), m_size)) {
        painter->save();
        painter->setCompositionMode(operation);
        painter->setOpacity(painter->opacity() * fraction);
        m_svg->render(painter, rect);
        painter->restore();
        return;
    }
    // The pixels per point the image will cover on the device.
    const QTransform world = painter->worldTransform();
    qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The root of the determinant is the painter's mean zoom, and the larger stretch of the two
    // axes is used so neither lacks pixels. A 16-point image drawn into 32 points at device ratio
    // 1.5, unzoomed, gives 1.5 * 1 * 2 = 3, so an SVG is rendered 48 pixels wide.
    scale *= std::sqrt(std::abs(world.determinant())) * std::max(rect.width() / from.width(), rect.height() / from.height());
    const QImage image = imageForScale(std::max<qreal>(1, scale));
    if (image.isNull())
        return;
    // The source rectangle must be in bitmap pixels, and the bitmap's real density may differ from
    // the scale asked for. With 48 pixels for 16 points, a part at x 4 and 8 wide becomes x 12 and
    // 24 wide.
    const qreal px = qreal(image.width()) / m_size.width();
    const qreal py = qreal(image.height()) / m_size.height();
    const QRectF source(from.x() * px, from.y() * py, from.width() * px, from.height() * py);
    painter->save();
    painter->setCompositionMode(operation);
    if (auto *context = platform::GraphicsContext::current(); context && context->painter() == painter) {
        // Drawn through the context, so a shadow in force falls from the image too.
        context->drawImage(rect, image, source, fraction);
    } else {
        // Multiplied, so the opacity already in force still counts: 0.5 on the painter and a
        // fraction of 0.5 draw at 0.25.
        painter->setOpacity(painter->opacity() * fraction);
        painter->drawImage(rect, image, source);
    }
    painter->restore();
}
