#pragma once

#include "Extensions/Views/CVPDFDocument.h"

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <QByteArray>

#include <array>
#include <memory>

class QWidget;
class VAImage;

namespace platform {
class GraphicsContext;
}

// Shared drawing helpers of the outline view, its header, cells and
// exporters. Rectangles are top-down (y + height is the bottom edge); paths
// append to the context's current path.

void CVAppendRoundedRect(platform::GraphicsContext &context, const QRectF &rect, qreal radius);
// Square top corners; the open top edge is left out unless `close`.
void CVAppendRectWithRoundedBottom(platform::GraphicsContext &context, const QRectF &rect, qreal radius, bool close);
// Square bottom corners; the open bottom edge is left out unless `close`.
void CVAppendRectWithRoundedTop(platform::GraphicsContext &context, const QRectF &rect, qreal radius, bool close);

// Fills, then strokes, the current path (with the context's line width).
void CVFillAndStrokePath(platform::GraphicsContext &context, const QColor &fill, const QColor &stroke);

// A black shadow: offset (positive height falls downwards), blur radius, opacity.
struct CVShadowSettings {
    qreal offsetWidth = 0;
    qreal offsetHeight = 0;
    qreal blur = 0;
    qreal alpha = 0;
};
// With the usual one-third opacity.
CVShadowSettings CVShadowSettingsCreate(qreal offsetWidth, qreal offsetHeight, qreal blur);
CVShadowSettings CVShadowSettingsCreateWithAlpha(qreal offsetWidth, qreal offsetHeight, qreal blur, qreal alpha);
// Shapes and images drawn through the context cast the shadow until the caller
// restores the state it saved before; none when `settings` is null.
void CVStartShadowing(platform::GraphicsContext &context, const CVShadowSettings *settings);

// Two colours' RGBA components, start then end.
using CVColorPair = std::array<qreal, 8>;
CVColorPair CVFillRGBAColorPair(const QColor &start, const QColor &end);
// Each component (1 - t) * start + t * end, t clamped to [0, 1].
QColor CVLinearColorBlend(const CVColorPair &pair, qreal t);
// The same blend along a line, for axial fills.
QLinearGradient CVLinearColorGradient(const QPointF &from, const QPointF &to, const QColor &start, const QColor &end);

QColor CVPageBreakColor();
// A dashed (2 on, 2 off) line in the page-break colour.
void CVDrawPageBreakPath(platform::GraphicsContext &context, const QPointF &from, const QPointF &to, qreal lineWidth);

// Pattern colours tile from `point` of `view`, wherever the view redraws.
// Uses the current context; none, nothing.
void CVSetPatternColorReferencePoint(const QPointF &point, const QWidget *view);

// No colour (the default background) counts as opaque; so does any colour
// without transparency. A pattern may show what lies beneath, so it is not.
bool isOpaqueColor(const QColor &color);
bool isOpaqueColor(const QBrush &color);

// Column-header sort images: for ordinary columns (infix ""), the status
// column ("Status") and the note column ("Notes").
struct CVSortImageSet {
    VAImage *ascending = nullptr;
    VAImage *descending = nullptr;
};
void _CVSortImageSetLoad(CVSortImageSet &set, const QString &bundle, const QString &infix);

// Images here are PNG or SVG and never carry a PDF representation, so this
// answers null, the road the callers take for images without one.
std::unique_ptr<CVPDFDocument> CVCreatePDFDocumentFromImage(const VAImage *image);
// Draws page 1 upright into the rect (y down), clipped to it, rendered at the
// resolution of the context's device (a printer's dots, not the screen's).
// A document that does not read draws nothing and is logged once.
void CVDrawPDFDocument(platform::GraphicsContext &context, const CVPDFDocument *document, const QRectF &rect);
