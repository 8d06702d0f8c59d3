#include "Interface/Outline/CVRowSelectionCell.h"

#include "Varn/Base/VBErrors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

CVRowSelectionCell::CVRowSelectionCell(const QString &) {}

platform::Ref<CVRowSelectionCell> CVRowSelectionCell::createImageCell()
{
    VBRejectUnusedImplementation("CVRowSelectionCell", "initImageCell:");
}

QColor CVRowSelectionCell::selectedControlColor(const QWidget *view)
{
    const bool focused = view && (view->hasFocus() || (view->window() && view->window()->isActiveWindow() && view->hasFocus()));
    return focused ? QColor::fromRgbF(0.22f, 0.46f, 0.84f) : QColor::fromRgbF(0.83f, 0.83f, 0.83f);
}

void CVRowSelectionCell::drawWithFrameInView(QPainter *painter, const QRectF &frame, QWidget *view) const
{
    drawWithFrameInViewSelectionColor(painter, frame, view, selectedControlColor(view));
}

void CVRowSelectionCell::drawWithFrameInViewSelectionColor(QPainter *painter, const QRectF &frame, QWidget *,
                                                          const QColor &color) const
{
    QRectF rect = frame;
    // A 1-point stroke on the pixel grid.
    if (m_fillAlpha < 1)
        rect.adjust(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    if (m_bottomStyle == 0) {
        const double r = std::min<double>({m_curveRadius, rect.width() / 2, rect.height() / 2});
        path.addRoundedRect(rect, r, r);
    } else if (m_bottomStyle == 1) {
        // The tab's top corners stay at radius 7 whatever the curve radius.
        rect.setHeight(rect.height() + 0.5);
        const double r = std::min<double>({7.0, rect.width() / 2, rect.height()});
        path.moveTo(rect.left(), rect.bottom());
        path.lineTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(rect.right(), rect.bottom());
    } else {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_fillAlpha >= 1) {
        painter->fillPath(path, color);
    } else if (m_fillAlpha > 0) {
        QColor fill = color;
        fill.setAlphaF(fill.alphaF() * m_fillAlpha);
        painter->fillPath(path, fill);
        painter->strokePath(path, QPen(color, 1));
    } else {
        painter->strokePath(path, QPen(color, 1));
    }
    painter->restore();
}
