/*
 * Fills the corner with a background and a one-point bottom line, in the outline view's colours
 * where it supplies them.
 */
#include "Interface/Outline/CVCornerView.h"

#include "Interface/Outline/CVOutlineView.h"

#include <QPaintEvent>
#include <QPainter>

CVCornerView::CVCornerView(QWidget *parent) : QWidget(parent) {}

void CVCornerView::setOutlineView(CVOutlineView *view)
{
    // The view is borrowed, not owned; with null, drawRect() falls back to the palette's base
    // colour and a grey line.
    m_outlineView = view;
    update();
}

void CVCornerView::drawRect(QPainter *painter, const QRectF &rect)
{
    const QColor background = m_outlineView && m_outlineView->backgroundColor().isValid()
        ? m_outlineView->backgroundColor()
        : palette().color(QPalette::Base);
    painter->fillRect(rect, background);
    const QColor baseline = m_outlineView ? m_outlineView->headerBaselineColor() : QColor(Qt::gray);
    painter->fillRect(QRectF(rect.x(), rect.y() + rect.height() - 1, rect.width(), 1), baseline);
}

void CVCornerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawRect(&painter, QRectF(rect()));
}
