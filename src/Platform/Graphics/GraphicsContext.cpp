/*
 * Adds to a QPainter the drawing state it lacks, such as shadows and dashes in points, and a
 * current path built up call by call. The path methods append to m_path; drawPath() takes that
 * path, casts its shadow and then paints the shape over it. A shadow is made by painting the shape
 * into an off-screen mask in device pixels, blurring its alpha and tinting the result. The state
 * stack moves in step with the painter's own, while the path is not part of the saved state.
 * Contexts nest: the newest is current until it is destroyed.
 */
#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
GraphicsContext *g_current = nullptr;

// One horizontal and one vertical box pass over the alpha channel.
void boxBlurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width(), h = image.height();
    // Results wait here until the line is done, because the running sum still has to subtract the
    // original alpha of pixels already passed.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](int count, int length, auto pixel) {
        for (int i = 0; i < count; ++i) {
            // The sum covers the window from j - radius to j + radius, and pixels outside the
            // image count as 0. With radius 1 the alphas 0, 90, 0, 0 become 30, 30, 30, 0.
            int sum = 0;
            for (int k = -radius; k <= radius; ++k)
                if (k >= 0 && k < length)
                    sum += qAlpha(*pixel(i, k));
            for (int j = 0; j < length; ++j) {
                line[j] = sum / (2 * radius + 1);
                const int out = j - radius, in = j + radius + 1;
                if (out >= 0)
                    sum -= qAlpha(*pixel(i, out));
                if (in < length)
                    sum += qAlpha(*pixel(i, in));
            }
            for (int j = 0; j < length; ++j)
                *pixel(i, j) = qRgba(0, 0, 0, line[j]);
        }
    };
    pass(h, w, [&](int y, int x) { return reinterpret_cast<QRgb *>(image.scanLine(y)) + x; });
    pass(w, h, [&](int x, int y) { return reinterpret_cast<QRgb *>(image.scanLine(y)) + x; });
}
} // namespace

// m_outer takes the previous context before g_current is overwritten, so contexts must be
// destroyed in the reverse order of their creation.
GraphicsContext::GraphicsContext(QPainter *painter) : m_painter(painter), m_outer(g_current)
{
    g_current = this;
    if (m_painter)
        m_state.patternPhase = m_painter->brushOrigin();
}

GraphicsContext::~GraphicsContext()
{
    // Unbalanced saves would leave the painter's own stack deeper than we found it.
    while (!m_stack.empty())
        restoreGState();
    if (g_current == this)
        g_current = m_outer;
}

GraphicsContext *GraphicsContext::current() { return g_current; }

// False for devices that print or record the drawing; images and other devices count as screen,
// and so does null.
bool GraphicsContext::isScreenDevice(const QPaintDevice *device)
{
    if (!device)
        return true;
    switch (device->devType()) {
    case QInternal::Printer:
    case QInternal::Picture:
    case QInternal::PaintBuffer:
        return false;
    case QInternal::Widget:
        // A widget hands out its engine only while it paints (and warns otherwise).
        return true;
    default:
        break;
    }
    // A QPdfWriter has no device type of its own; its paint engine tells.
    if (device->paintEngine() && device->paintEngine()->type() == QPaintEngine::Pdf)
        return false;
    return true;
}

bool GraphicsContext::isDrawingToScreen() const
{
    return !m_painter || isScreenDevice(m_painter->device());
}

void GraphicsContext::saveGState()
{
    if (m_painter)
        m_painter->save();
    m_stack.push_back(m_state);
}

void GraphicsContext::restoreGState()
{
    // An unmatched restore is ignored, so it cannot pop a state that the painter's owner saved
    // before this context existed.
    if (m_stack.empty())
        return;
    m_state = m_stack.back();
    m_stack.pop_back();
    if (m_painter)
        m_painter->restore();
}

void GraphicsContext::setShadow(const QPointF &offset, qreal blur, const QColor &color)
{
    // A negative blur becomes 0, which leaves the shadow with a hard edge.
    m_state.shadow = Shadow{offset, std::max<qreal>(0, blur), color};
}

void GraphicsContext::clearShadow() { m_state.shadow = Shadow(); }

void GraphicsContext::setPatternPhase(const QPointF &phase)
{
    m_state.patternPhase = phase;
    if (m_painter)
        m_painter->setBrushOrigin(phase);
}

void GraphicsContext::setLineDash(const std::vector<qreal> &pattern, qreal phase)
{
    m_state.dash = pattern;
    m_state.dashPhase = phase;
}

void GraphicsContext::moveToPoint(const QPointF &p) { m_path.moveTo(p); }

void GraphicsContext::addLineToPoint(const QPointF &p) { m_path.lineTo(p); }

// Rounds the corner with an arc touching both legs and leaves the current point where the arc
// ends. From (0,0) with corner (10,0), end (10,10) and radius 2, the tangent points are (8,0) and
// (10,2) and the centre is (8,2); the arc starts at 90 degrees and sweeps -90.
void GraphicsContext::addArcToPoint(const QPointF &corner, const QPointF &end, qreal radius)
{
    const QPointF start = m_path.elementCount() ? m_path.currentPosition() : corner;
    if (m_path.elementCount() == 0)
        m_path.moveTo(corner);
    const QPointF a = start - corner, b = end - corner;
    const qreal la = std::hypot(a.x(), a.y()), lb = std::hypot(b.x(), b.y());
    if (radius <= 0 || la == 0 || lb == 0) {
        m_path.lineTo(corner);
        return;
    }
    const QPointF u = a / la, v = b / lb;
    // Rounding can push the product of two unit vectors just past 1, where acos gives NaN.
    const qreal cosine = std::clamp(u.x() * v.x() + u.y() * v.y(), -1.0, 1.0);
    const qreal half = std::acos(cosine) / 2;
    if (std::sin(half) < 1e-9 || std::abs(std::tan(half)) < 1e-9) {
        // The three points are in line: there is no corner to round.
        m_path.lineTo(corner);
        return;
    }
    const qreal tangentDistance = radius / std::tan(half);
    const QPointF t1 = corner + u * tangentDistance, t2 = corner + v * tangentDistance;
    QPointF bisector = u + v;
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = corner + bisector * (radius / std::sin(half));
    m_path.lineTo(t1);
    // Qt's angles run counter-clockwise as seen on screen (y downwards).
    const qreal startAngle = qRadiansToDegrees(std::atan2(-(t1.y() - centre.y()), t1.x() - centre.x()));
    const qreal endAngle = qRadiansToDegrees(std::atan2(-(t2.y() - centre.y()), t2.x() - centre.x()));
    // The difference can pass the ±180 seam: from 170 to -170 it is -340, which becomes 20, the
    // short way round.
    qreal sweep = endAngle - startAngle;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    m_path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

void GraphicsContext::addRect(const QRectF &rect) { m_path.addRect(rect); }

void GraphicsContext::addPath(const QPainterPath &path) { m_path.addPath(path); }

void GraphicsContext::closePath() { m_path.closeSubpath(); }

QPen GraphicsContext::currentPen(const QColor &stroke) const
{
    QPen pen(stroke, m_state.lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // With width 2 the dashes 6, 3 become 3, 1.5 and a phase of 2 becomes 1. The width test also
    // keeps the divisions off zero.
    if (!m_state.dash.empty() && m_state.lineWidth > 0) {
        // Qt measures dashes in line widths; ours are in points like the width.
        QList<qreal> dashes;
        for (qreal d : m_state.dash)
            dashes.append(d / m_state.lineWidth);
        pen.setDashPattern(dashes);
        pen.setDashOffset(m_state.dashPhase / m_state.lineWidth);
    }
    return pen;
}

QImage GraphicsContext::blurredShadowImage(const QImage &mask, qreal blur, const QColor &color)
{
    QImage image = mask.convertToFormat(QImage::Format_ARGB32);
    // Three box passes approximate a Gaussian whose spread is half the blur radius.
    const qreal sigma = blur / 2;
    // A blur of 8 gives sigma 4 and sqrt(17) - 1 + 2 = 5.12, so radius 5; a blur of 0 gives radius
    // 0 and the passes return at once.
    const int radius = int(std::lround(std::sqrt(sigma * sigma + 1) - 1 + sigma / 2));
    for (int i = 0; i < 3; ++i)
        boxBlurAlpha(image, radius);
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(Qt::transparent);
    const QRgb base = color.rgb();
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb *out = reinterpret_cast<QRgb *>(tinted.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask's alpha is scaled by the colour's own: 128 under a colour alpha of 128
            // gives 64. The colour is then premultiplied, as the format of the target image
            // requires.
            const int a = qAlpha(in[x]) * color.alpha() / 255;
            out[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), a));
        }
    }
    return tinted;
}

void GraphicsContext::castShadow(const QRectF &logicalBounds, const std::function<void(QPainter &)> &paintShape)
{
    const Shadow &shadow = m_state.shadow;
    if (!m_painter || !shadow.isActive() || logicalBounds.isEmpty())
        return;
    const QTransform world = m_painter->worldTransform();
    // The blur is given in user units but applied to device pixels. At a scale of 2 the
    // determinant is 4, so the factor is 2 and a blur of 5 becomes 10; uneven scales give their
    // geometric mean.
    const qreal scale = std::sqrt(std::abs(world.determinant()));
    const qreal margin = std::ceil(shadow.blur * scale) + 2;
    const QRect device = world.mapRect(logicalBounds).adjusted(-margin, -margin, margin, margin).toAlignedRect();
    // Beyond 67,108,864 pixels, 256 MiB at four bytes each, the shadow is left out and the caller
    // still paints its shape. Widening to 64 bits first keeps the product from overflowing.
    if (device.isEmpty() || qint64(device.width()) * device.height() > 64 * 1024 * 1024)
        return;
    QImage mask(device.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHints(m_painter->renderHints());
        // The world transform applies first, then the shift that brings the device rectangle's
        // corner to the mask's origin.
        p.setTransform(world * QTransform::fromTranslate(-device.left(), -device.top()));
        paintShape(p);
    }
    const QImage shadowImage = blurredShadowImage(mask, shadow.blur * scale, shadow.color);
    // Subtracting the mapped origin removes the translation, so the offset only scales and turns
    // with the user space: (0,3) at scale 2 becomes (0,6).
    const QPointF deviceOffset = world.map(shadow.offset) - world.map(QPointF(0, 0));
    m_painter->save();
    // The shadow image is already in device pixels; under the world transform it would be scaled a
    // second time.
    m_painter->resetTransform();
    m_painter->setOpacity(m_painter->opacity());
    m_painter->drawImage(QPointF(device.topLeft()) + deviceOffset, shadowImage);
    m_painter->restore();
}

void GraphicsContext::drawPath(DrawingMode mode, const QColor &fill, const QColor &stroke)
{
    if (!m_painter) {
        beginPath();
        return;
    }
    const bool filling = mode != DrawingMode::Stroke && fill.isValid();
    // A QPen of width 0 would still draw a one-pixel line, so a zero width has to switch stroking
    // off here.
    const bool stroking = mode != DrawingMode::Fill && stroke.isValid() && m_state.lineWidth > 0;
    // Copied before beginPath(), so the path is used up even when neither colour is valid and
    // nothing gets painted.
    const QPainterPath path = m_path;
    beginPath();
    if (!filling && !stroking)
        return;
    const QPen pen = currentPen(stroke);
    QRectF bounds = path.boundingRect();
    // A level line has bounds of zero height, which castShadow() would reject as empty; the added
    // line width gives it an area.
    if (stroking)
        bounds.adjust(-m_state.lineWidth, -m_state.lineWidth, m_state.lineWidth, m_state.lineWidth);
    // Fill and stroke go into one mask in opaque black, so together they cast a single shadow,
    // tinted later.
    castShadow(bounds, [&](QPainter &p) {
        if (filling)
            p.fillPath(path, Qt::black);
        if (stroking) {
            QPen black = pen;
            black.setColor(Qt::black);
            p.strokePath(path, black);
        }
    });
    if (filling)
        m_painter->fillPath(path, fill);
    if (stroking)
        m_painter->strokePath(path, pen);
}

void GraphicsContext::strokeLine(const QPointF &from, const QPointF &to, const QColor &stroke)
{
    // strokePath() uses up the current path, so a path still being built is set aside and put
    // back.
    const QPainterPath saved = m_path;
    beginPath();
    moveToPoint(from);
    addLineToPoint(to);
    strokePath(stroke);
    m_path = saved;
}

void GraphicsContext::drawImage(const QRectF &target, const QImage &image, const QRectF &source, qreal opacity)
{
    if (!m_painter || image.isNull() || target.isEmpty())
        return;
    const QRectF from = source.isNull() ? QRectF(image.rect()) : source;
    castShadow(target, [&](QPainter &p) {
        // The mask carries the image's own transparency times this opacity, so a faint image casts
        // a faint shadow. The painter's own opacity comes in when the shadow is drawn.
        p.setOpacity(opacity);
        p.drawImage(target, image, from);
    });
    const qreal old = m_painter->opacity();
    m_painter->setOpacity(old * opacity);
    m_painter->drawImage(target, image, from);
    m_painter->setOpacity(old);
}

} // namespace platform
