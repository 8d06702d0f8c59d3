#pragma once

#include <QColor>
#include <QPen>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <vector>

class QImage;
class QPainter;
class QPaintDevice;

namespace platform {

// A painter with what QPainter lacks for path-and-shadow drawing: a current
// path that calls append to, a shadow that shapes and images drawn through
// the context cast, and a pattern phase (the brush origin). Save and restore
// bracket all of it together with the painter's own state, so a shadow stays
// on until the state it was set in is restored.
//
// While one lives it is the current context (a stack: the innermost wins), so
// code that "draws into the current context" needs no painter passed along.
class GraphicsContext {
public:
    struct Shadow {
        QPointF offset; // positive y is downwards, as the painter draws
        qreal blur = 0;
        QColor color; // invalid: no shadow
        bool isActive() const { return color.isValid() && color.alpha() > 0; }
    };

    explicit GraphicsContext(QPainter *painter);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext &) = delete;
    GraphicsContext &operator=(const GraphicsContext &) = delete;

    // The innermost live context, or none.
    static GraphicsContext *current();

    QPainter *painter() const { return m_painter; }
    // False while printing or making PDF: the screen look is for widgets and images.
    bool isDrawingToScreen() const;
    static bool isScreenDevice(const QPaintDevice *device);

    // State.
    void saveGState();
    void restoreGState();
    int gStateDepth() const { return int(m_stack.size()); }

    void setShadow(const QPointF &offset, qreal blur, const QColor &color);
    void clearShadow();
    const Shadow &shadow() const { return m_state.shadow; }

    // Pattern brushes start their tiles here (in the painter's coordinates).
    void setPatternPhase(const QPointF &phase);
    QPointF patternPhase() const { return m_state.patternPhase; }

    void setLineWidth(qreal width) { m_state.lineWidth = width; }
    qreal lineWidth() const { return m_state.lineWidth; }
    // An empty pattern draws solid lines.
    void setLineDash(const std::vector<qreal> &pattern, qreal phase = 0);

    // The current path. Drawing it consumes it.
    const QPainterPath &path() const { return m_path; }
    bool isPathEmpty() const { return m_path.elementCount() == 0; }
    void beginPath() { m_path = QPainterPath(); }
    void moveToPoint(const QPointF &p);
    void addLineToPoint(const QPointF &p);
    // The arc of the given radius tangent to the line from the current point
    // to `corner` and to the line from `corner` to `end`, joined to the current
    // point by a straight line; the path ends where it touches the second line.
    void addArcToPoint(const QPointF &corner, const QPointF &end, qreal radius);
    void addRect(const QRectF &rect);
    void addPath(const QPainterPath &path);
    void closePath();
    QPointF currentPoint() const { return m_path.currentPosition(); }

    enum class DrawingMode { Fill, Stroke, FillStroke };
    void drawPath(DrawingMode mode, const QColor &fill, const QColor &stroke);
    void fillPath(const QColor &fill) { drawPath(DrawingMode::Fill, fill, QColor()); }
    void strokePath(const QColor &stroke) { drawPath(DrawingMode::Stroke, QColor(), stroke); }
    // A straight line in the stroke colour with the line width and dash.
    void strokeLine(const QPointF &from, const QPointF &to, const QColor &stroke);

    // Images cast the shadow too (their own alpha makes its shape).
    void drawImage(const QRectF &target, const QImage &image, const QRectF &source = QRectF(),
                   qreal opacity = 1.0);

    // A blurred copy of `mask` (its alpha) in `color`: the shadow's look, shared
    // with anything that wants the same blur.
    static QImage blurredShadowImage(const QImage &mask, qreal blur, const QColor &color);

private:
    struct State {
        Shadow shadow;
        QPointF patternPhase;
        qreal lineWidth = 1;
        std::vector<qreal> dash;
        qreal dashPhase = 0;
    };
    QPen currentPen(const QColor &stroke) const;
    void castShadow(const QRectF &deviceBounds, const std::function<void(QPainter &)> &paintShape);

    QPainter *m_painter;
    GraphicsContext *m_outer;
    QPainterPath m_path;
    State m_state;
    std::vector<State> m_stack;
};

} // namespace platform
