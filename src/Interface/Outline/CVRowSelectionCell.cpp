/*
 * Paints the rounded outline of a selection through a QPainter. The call without a colour looks
 * one up from the view and hands over to the other, which builds a path for the bottom style and
 * then fills it, fills and strokes it, or only strokes it, as the fill alpha decides.
 */
#include "Interface/Outline/CVRowSelectionCell.h"

#include "Extensions/Views/DrawingUtilities.h"
#include "Extensions/Views/ViewExtensions.h"
#include "Platform/Graphics/GraphicsContext.h"
#include "Varn/Base/VBErrors.h"

#include <QPainter>
#include <QWidget>

CVRowSelectionCell::CVRowSelectionCell(const QString &) {}

platform::Ref<CVRowSelectionCell> CVRowSelectionCell::createImageCell()
{
    VBRejectUnusedImplementation("CVRowSelectionCell", "initImageCell:");
}

QColor CVRowSelectionCell::selectedControlColor(const QWidget *view)
{
    return ext::selectedControlColor(view);
}

void CVRowSelectionCell::drawWithFrameInView(QPainter *painter, const QRectF &frame, QWidget *view) const
{
    drawWithFrameInViewSelectionColor(painter, frame, view, selectedControlColor(view));
}

void CVRowSelectionCell::drawWithFrameInViewSelectionColor(QPainter *painter, const QRectF &frame, QWidget *,
                                                          const QColor &color) const
{
    if (m_bottomStyle != 0 && m_bottomStyle != 1)
        return;
    QRectF rect = frame;
    // A 1-point stroke on the pixel grid.
    if (m_fillAlpha < 1)
        rect.adjust(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    {
        // The block ends the context's life before the painter it draws on is restored.
        platform::GraphicsContext context(painter);
        if (m_bottomStyle == 0) {
            CVAppendRoundedRect(context, rect, m_curveRadius);
        } else {
            // The tab's top corners stay at radius 7 whatever the curve radius.
            rect.setHeight(rect.height() + 0.5);
            // With a stroke, the extra half point undoes the inset at the bottom: a frame from 0
            // to 20 is inset to 19.5 and ends at 20 again.
            CVAppendRectWithRoundedTop(context, rect, 7, false);
        }
        if (m_fillAlpha >= 1) {
            context.fillPath(color);
        } else {
            context.setLineWidth(1);
            if (m_fillAlpha > 0) {
                QColor fill = color;
                // The two alphas multiply, so a colour at 0.5 with a fill alpha of 0.5 fills at
                // 0.25.
                fill.setAlphaF(fill.alphaF() * m_fillAlpha);
                CVFillAndStrokePath(context, fill, color);
            } else {
                context.strokePath(color);
            }
        }
    }
    painter->restore();
}
