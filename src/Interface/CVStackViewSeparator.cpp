/*
 * Draws a thin horizontal line that fills the width it is given and keeps a fixed height worked
 * out from the screen's resolution.
 */
#include "Interface/CVStackViewSeparator.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

CVStackViewSeparator::CVStackViewSeparator(QWidget *parent) : QWidget(parent), m_color(systemGridColor())
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sizeToFit();
}

void CVStackViewSeparator::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize CVStackViewSeparator::sizeHint() const
{
    // A point is 1/72 inch: 96 dpi rounds to 1 pixel, 144 dpi gives 2.
    return QSize(width(), std::max(1, int(std::lround(logicalDpiY() / 72.0))));
}

void CVStackViewSeparator::sizeToFit()
{
    setFixedHeight(sizeHint().height());
}

void CVStackViewSeparator::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_color);
}
