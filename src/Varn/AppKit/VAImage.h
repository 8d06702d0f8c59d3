#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>

class QSvgRenderer;

// A named image of the application's resources. The registry finds names in
// resources/images (built into the program, with folders added before it for
// tests and overrides): "Name.svg" is drawn at any scale; "Name.png" is the
// one-point-per-pixel form and "Name@2x.png", when present, serves scales
// above one. Sizes are in points.
//
// Images are made once per name and live as long as the process; callers keep
// plain pointers.
class VAImage {
public:
    ~VAImage();
    VAImage(const VAImage &) = delete;
    VAImage &operator=(const VAImage &) = delete;

    // The image of that name, or none (logged once per missing name). The
    // bundle names where to look: empty for the application's own images.
    static VAImage *imageNamedInBundle(const QString &name, const QString &bundle = QString());
    // Folders searched before the built-in images, newest first.
    static void addSearchDirectory(const QString &directory);
    static void removeSearchDirectory(const QString &directory);
    // Forgets what was loaded (for tests that swap folders).
    static void clearCache();

    const QString &name() const { return m_name; }
    QSizeF size() const { return m_size; }
    bool isVector() const { return m_svg != nullptr; }
    bool hasDoubleResolution() const { return !m_image2x.isNull(); }

    // An icon with the one- and two-pixels-per-point forms (toolbars, menus).
    QIcon icon() const;

    // A bitmap for drawing at the given device pixel ratio.
    QImage imageForScale(qreal scale) const;

    // Draws the part `fromRect` (points; empty = all of it) upright into
    // `rect` of a top-down painter, composited with `operation` at opacity
    // `fraction`; the painter's state is left as it was.
    void drawFlippedInRectFromRect(QPainter *painter, const QRectF &rect, const QRectF &fromRect = QRectF(),
                                   QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver,
                                   qreal fraction = 1.0) const;

private:
    VAImage() = default;
    static std::unique_ptr<VAImage> load(const QString &name, const QStringList &directories);

    QString m_name;
    QSizeF m_size;
    QImage m_image1x;
    QImage m_image2x;
    std::unique_ptr<QSvgRenderer> m_svg;
};
