/*
 * Draws a title in a rounded bubble with an arrow below it. setTitle() must come first: it
 * measures the text and stores the sizes that the outline and the text position are computed from.
 * Painting clears the widget, then calls drawBubble(), which can also serve another painter.
 */
#include "Editing/CVThoughtBubbleIndicatorView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

CVThoughtBubbleIndicatorView::CVThoughtBubbleIndicatorView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through to whatever lies beneath the bubble.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QFont CVThoughtBubbleIndicatorView::titleFont()
{
    QFont font = QGuiApplication::font();
    font.setBold(true);
    return font;
}

void CVThoughtBubbleIndicatorView::setTitle(const QString &title)
{
    m_title = title;
    const QFontMetricsF metrics(titleFont());
    // Sizes are rounded up to whole points. Text of 41 by 17 gives a cap radius and an arrow
    // height of 9, and a bubble of 63 by 31.
    m_stringSize = QSizeF(std::ceil(metrics.horizontalAdvance(title)), std::ceil(metrics.height()));
    m_capRadius = std::ceil(m_stringSize.height() * 0.5);
    m_arrowHeight = std::ceil(m_stringSize.height() * 0.5);
    m_bubbleSize = QSizeF(m_stringSize.width() + 4 + 2 * m_capRadius, m_arrowHeight + 4 + 2 * m_capRadius);
    resize(int(std::ceil(m_bubbleSize.width())), int(std::ceil(m_bubbleSize.height())));
    update();
}

QPainterPath CVThoughtBubbleIndicatorView::bubbleOutline() const
{
    const double W = m_bubbleSize.width();
    const double H = m_bubbleSize.height();
    const double R = m_capRadius;
    const double A = m_arrowHeight;
    const double S = m_stringSize.width();
    // Laid out with y growing upwards from the arrow's tip, then turned over.
    QPainterPath path;
    const double tip = std::floor(W * 0.5) + 2;
    path.moveTo(tip, 0);
    path.lineTo(tip + std::floor(A * 0.5), A);
    path.lineTo(R + 2 + S, A);
    path.arcTo(QRectF(R + 2 + S - R, A, 2 * R, 2 * R), 90, -180); // angles are y-down in Qt
    path.lineTo(R + 2, A + 2 * R);
    path.arcTo(QRectF(2, A, 2 * R, 2 * R), -90, -180);
    path.lineTo(tip - std::floor(A * 0.5), A);
    path.closeSubpath();
    // Maps y to H - y: with H 31, the tip moves from 0 to 31 and the body's far edge from 27 to 4.
    return QTransform(1, 0, 0, -1, 0, H).map(path);
}

void CVThoughtBubbleIndicatorView::drawBubble(QPainter *painter) const
{
    if (m_title.isEmpty())
        return;
    const QPainterPath path = bubbleOutline();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, QColor(255, 255, 255, 204));
    painter->strokePath(path, QPen(Qt::black, 2));
    painter->restore();
    painter->setFont(titleFont());
    painter->setPen(Qt::black);
    const QFontMetricsF metrics(titleFont());
    // The title's box sits inside the caps, above the arrow.
    const double top = m_bubbleSize.height() - m_arrowHeight - 2 * m_capRadius;
    // Centres the line between the caps and adds the ascent, because drawText() takes a baseline.
    // For that example, y is 4.5 plus the ascent.
    const double y = top + (2 * m_capRadius - m_stringSize.height()) * 0.5 + metrics.ascent();
    painter->drawText(QPointF(m_capRadius + 2, y), m_title);
}

void CVThoughtBubbleIndicatorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Source mode replaces old pixels with transparency; blending must return before the
    // translucent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawBubble(&painter);
}
