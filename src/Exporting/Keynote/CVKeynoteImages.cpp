/*
 * Paints the two decorations of a master slide thumbnail, a white frame inside the image's edges
 * and a shadowed white card behind it, on new images so that the source stays unchanged.
 */
#include "Exporting/Keynote/CVKeynoteImages.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>

QImage CVKeynoteCreateImageByAddingWhiteBorder(const QImage &image, qreal width)
{
    if (image.isNull())
        return QImage();
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&copy);
    QPen pen(Qt::white);
    pen.setWidthF(width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The frame lies inside the bounds, as a stroke along them clipped to the image.
    const qreal inset = width / 2;
    // A pen is centred on its path, so the inset puts all of the stroke inside: with width 1 the
    // path runs at 0.5 and the stroke covers 0 to 1.
    painter.drawRect(QRectF(inset, inset, copy.width() - width, copy.height() - width));
    return copy;
}

QImage CVKeynoteCreateShadowedImage(const QImage &image)
{
    if (image.isNull())
        return QImage();
    const int w = image.width(), h = image.height();
    // The two extra pixels on each side leave room for the shadow.
    QImage result(w + 4, h + 4, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    platform::GraphicsContext context(&painter);
    // One shadow look for every thumbnail: straight down by one point, soft, two-thirds black.
    static const QColor shadowColor = [] {
        QColor color(Qt::black);
        color.setAlphaF(2.0f / 3.0f);
        return color;
    }();
    context.saveGState();
    context.setShadow(QPointF(0, 1), 2, shadowColor);
    context.beginPath();
    context.addRect(QRectF(2, 2, w, h));
    context.fillPath(Qt::white);
    // The shadow is switched off again before the image is drawn, so only the card casts one.
    context.restoreGState();
    context.saveGState();
    context.drawImage(QRectF(2, 2, w, h), image);
    context.restoreGState();
    return result;
}
