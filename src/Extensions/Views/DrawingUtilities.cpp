/*
 * Builds outlines, shadows, colour blends and dashed lines on a graphics context, and draws PDF
 * pages through its painter. The outline helpers only append to the current path; a separate call
 * such as CVFillAndStrokePath paints it. Some helpers leave state behind for later drawing, namely
 * the shadow and the pattern phase, while the page-break line and the PDF page save and restore
 * theirs. The opacity tests let callers learn whether a fill hides what lies beneath.
 */
#include "Extensions/Views/DrawingUtilities.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Varn/AppKit/VAImage.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Starts in the middle of the bottom edge and goes round by way of the left side. No lines are
// added between corners: each arc call has to bring the straight stretch leading to it. The
// rectangle must not have a negative side, since the clamp needs an upper bound of at least 0. A
// radius of 30 in a 100 x 20 rectangle becomes 10.
void CVAppendRoundedRect(platform::GraphicsContext &context, const QRectF &rect, qreal radius)
{
    // Tangent arcs with a radius beyond half a side would overlap and fold the
    // outline back on itself; clamped, a tall radius gives a capsule.
    radius = std::clamp<qreal>(radius, 0, std::min(rect.width(), rect.height()) / 2);
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    context.moveToPoint({x + w / 2, y + h});
    context.addArcToPoint({x, y + h}, {x, y}, radius);
    context.addArcToPoint({x, y}, {x + w, y}, radius);
    context.addArcToPoint({x + w, y}, {x + w, y + h}, radius);
    context.addArcToPoint({x + w, y + h}, {x, y + h}, radius);
    context.closePath();
}

// Runs from the top left down, along the bottom and up to the top right. The radius is used as
// given, so it must be at most half the width and no more than the height: at width 100 and radius
// 10 the bottom line goes from 10 to 90, and beyond 50 it would run backwards.
void CVAppendRectWithRoundedBottom(platform::GraphicsContext &context, const QRectF &rect, qreal radius, bool close)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    context.moveToPoint({x, y});
    context.addLineToPoint({x, y + h - radius});
    context.addArcToPoint({x, y + h}, {x + radius, y + h}, radius);
    context.addLineToPoint({x + w - radius, y + h});
    context.addArcToPoint({x + w, y + h}, {x + w, y + h - radius}, radius);
    context.addLineToPoint({x + w, y});
    if (close)
        context.closePath();
}

// The mirror image, from the bottom left up and over to the bottom right, with the same limits on
// the radius. Leaving the path open matters to a stroke, which then draws no line along the
// bottom.
void CVAppendRectWithRoundedTop(platform::GraphicsContext &context, const QRectF &rect, qreal radius, bool close)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    context.moveToPoint({x, y + h});
    context.addLineToPoint({x, y + radius});
    context.addArcToPoint({x, y}, {x + radius, y}, radius);
    context.addLineToPoint({x + w - radius, y});
    context.addArcToPoint({x + w, y}, {x + w, y + radius}, radius);
    context.addLineToPoint({x + w, y + h});
    if (close)
        context.closePath();
}

void CVFillAndStrokePath(platform::GraphicsContext &context, const QColor &fill, const QColor &stroke)
{
    context.drawPath(platform::GraphicsContext::DrawingMode::FillStroke, fill, stroke);
}

CVShadowSettings CVShadowSettingsCreate(qreal offsetWidth, qreal offsetHeight, qreal blur)
{
    return CVShadowSettingsCreateWithAlpha(offsetWidth, offsetHeight, blur, 1.0f / 3.0f);
}

CVShadowSettings CVShadowSettingsCreateWithAlpha(qreal offsetWidth, qreal offsetHeight, qreal blur, qreal alpha)
{
    return CVShadowSettings{offsetWidth, offsetHeight, blur, alpha};
}

void CVStartShadowing(platform::GraphicsContext &context, const CVShadowSettings *settings)
{
    if (!settings)
        return;
    QColor black(Qt::black);
    // QColor takes an alpha from 0 to 1, so a setting outside that range is brought to the nearer
    // end.
    black.setAlphaF(float(std::clamp<qreal>(settings->alpha, 0, 1)));
    context.setShadow({settings->offsetWidth, settings->offsetHeight}, settings->blur, black);
}

CVColorPair CVFillRGBAColorPair(const QColor &start, const QColor &end)
{
    const QColor a = start.toRgb(), b = end.toRgb();
    return {a.redF(), a.greenF(), a.blueF(), a.alphaF(), b.redF(), b.greenF(), b.blueF(), b.alphaF()};
}

// Alpha is blended like the colours, without premultiplying: opaque black to fully transparent
// white at t = 0.25 gives 0.25 for red, green and blue and 0.75 for alpha.
QColor CVLinearColorBlend(const CVColorPair &pair, qreal t)
{
    t = std::clamp<qreal>(t, 0, 1);
    qreal out[4];
    for (int i = 0; i < 4; ++i)
        out[i] = (1 - t) * pair[i] + t * pair[i + 4];
    return QColor::fromRgbF(float(out[0]), float(out[1]), float(out[2]), float(out[3]));
}

QLinearGradient CVLinearColorGradient(const QPointF &from, const QPointF &to, const QColor &start, const QColor &end)
{
    // Qt interpolates premultiplied by default; the blend is straight RGBA.
    QLinearGradient gradient(from, to);
    gradient.setInterpolationMode(QGradient::ComponentInterpolation);
    gradient.setColorAt(0, start.toRgb());
    gradient.setColorAt(1, end.toRgb());
    return gradient;
}

QColor CVPageBreakColor()
{
    static const QColor color = QColor::fromRgbF(0.8f, 0.1f, 0.1f, 1.0f);
    return color;
}

void CVDrawPageBreakPath(platform::GraphicsContext &context, const QPointF &from, const QPointF &to, qreal lineWidth)
{
    // Saved and restored around the line, or the dashes and width would carry over to the caller's
    // next strokes.
    context.saveGState();
    context.setLineWidth(lineWidth);
    context.setLineDash({2, 2}, 0);
    context.strokeLine(from, to, CVPageBreakColor());
    context.restoreGState();
}

void CVSetPatternColorReferencePoint(const QPointF &point, const QWidget *view)
{
    platform::GraphicsContext *context = platform::GraphicsContext::current();
    if (!context || !context->painter())
        return;
    QPointF phase = point;
    // Painting on another widget (a parent drawing its child's area): that
    // widget's coordinates are the painter's.
    if (view && context->painter()->device() && context->painter()->device()->devType() == QInternal::Widget) {
        // The device type was tested above, which is what allows this cast.
        auto *device = static_cast<const QWidget *>(context->painter()->device());
        // mapTo needs an ancestor of the view; for other widgets the point stays as it is. With
        // the view at (10, 30) in the painted parent, point (0, 5) becomes (10, 35).
        if (device != view && (device->isAncestorOf(view)))
            phase = view->mapTo(device, point);
    }
    context->setPatternPhase(phase);
}

// Compared at 16 bits, so an alpha of 0.999, about 65469 of 65535, does not pass for opaque.
bool isOpaqueColor(const QColor &color) { return !color.isValid() || color.rgba64().alpha() == 0xffff; }

bool isOpaqueColor(const QBrush &color)
{
    switch (color.style()) {
    case Qt::NoBrush:
        return true;
    case Qt::SolidPattern:
        return isOpaqueColor(color.color());
    // Gradients, textures and hatchings end here, even when their colours have no transparency.
    default:
        return false;
    }
}

void _CVSortImageSetLoad(CVSortImageSet &set, const QString &bundle, const QString &infix)
{
    // The infix goes into the middle of the name: "Status" asks for CVSortStatusAscending and
    // CVSortStatusDescending.
    set.ascending = VAImage::imageNamedInBundle(QStringLiteral("CVSort%1Ascending").arg(infix), bundle);
    set.descending = VAImage::imageNamedInBundle(QStringLiteral("CVSort%1Descending").arg(infix), bundle);
}

std::unique_ptr<CVPDFDocument> CVCreatePDFDocumentFromImage(const VAImage *)
{
    return nullptr;
}

void CVDrawPDFDocument(platform::GraphicsContext &context, const CVPDFDocument *document, const QRectF &rect)
{
    QPainter *painter = context.painter();
    if (!document || !painter || rect.isEmpty())
        return;
    if (!document->isReadable()) {
        // One flag serves all documents, so only the first unreadable one in a run of the program
        // is logged.
        static bool logged = false;
        if (!logged) {
            logged = true;
            platform::log(QStringLiteral("Unable to read a PDF picture (%1 bytes)").arg(document->data().size()));
        }
        return;
    }
    // One device pixel per rendered pixel: a printer gets its own resolution.
    const QRectF device = painter->deviceTransform().mapRect(rect);
    // Rounded up so a fraction of a pixel is still covered: 100 x 50 units at a device scale of 2
    // ask for 200 x 100 pixels. The document may answer with a smaller image when its limits
    // apply.
    const QImage page = document->renderFirstPage(QSize(int(std::ceil(device.width())), int(std::ceil(device.height()))));
    if (page.isNull())
        return;
    painter->save();
    // Intersecting keeps any clip the caller has set; replacing it could paint outside that area.
    painter->setClipRect(rect, Qt::IntersectClip);
    // The image may be smaller than its area on the device, so drawing it into the rectangle can
    // mean scaling it.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, page);
    painter->restore();
}
