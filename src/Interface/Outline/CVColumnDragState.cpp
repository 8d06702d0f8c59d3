/*
 * Takes translucent pictures of a column's visible title and cells when a drag begins, and draws
 * them later at the dragged x position. Beside that, a repeating timer can slide another column:
 * it works out the elapsed fraction, moves the column and asks the outline and its header to
 * redraw. A slide ends in _stopSliding(), which drops the column and the timer together.
 */
#include "Interface/Outline/CVColumnDragState.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Timer.h"

#include <QPainter>

#include <functional>

#include <cmath>

namespace {

// Keeps the drawn pixels and makes the picture translucent.
void makeTranslucent(QImage &image)
{
    if (image.isNull())
        return;
    // DestinationAtop gives the whole picture the alpha of the fill, int(191.75) = 191 of 255:
    // opaque pixels keep their colour, and empty ones become white at that alpha.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
    painter.fillRect(image.rect(), QColor(255, 255, 255, int(0.75 * 255 + 0.5)));
}

QImage pictureOf(const QRectF &rect, const std::function<void(QPainter *)> &draw)
{
    const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Moves the rect's corner to the image's origin, so that draw can work in the view's own
    // coordinates.
    painter.translate(-rect.topLeft());
    painter.setClipRect(rect);
    draw(&painter);
    // The painter has to end here because makeTranslucent() opens another on the same image.
    painter.end();
    makeTranslucent(image);
    return image;
}

} // namespace

CVColumnDragState::CVColumnDragState(CVTableColumn *column, CVOutlineView *view)
    : m_view(view), m_draggedColumn(column), m_xPosition(column ? column->xPosition() : 0)
{
    if (!column || !view)
        return;
    if (CVHeaderView *header = view->headerView())
        _cacheVisibleHeaderForColumn(header);
    _cacheVisibleColumn(view);
}

CVColumnDragState::~CVColumnDragState()
{
    // The timer's callback captures this object, so the timer must be stopped before the object
    // goes.
    _stopSliding(true);
}

void CVColumnDragState::_cacheVisibleHeaderForColumn(CVHeaderView *header)
{
    const QRectF visible = m_view->frameForColumn(m_draggedColumn.get()).intersected(m_view->visibleRect());
    const QRectF bounds = header->headerBounds();
    const QRectF rect(visible.x(), bounds.y(), visible.width(), bounds.height());
    m_cachedColumnHeaderImage = pictureOf(rect, [&](QPainter *painter) { header->drawRect(painter, rect); });
}

void CVColumnDragState::_cacheVisibleColumn(CVOutlineView *view)
{
    // The cells have to be laid out before the frame is read and the picture drawn.
    view->layoutCellsIfNecessary();
    const QRectF rect = view->frameForColumn(m_draggedColumn.get()).intersected(view->visibleRect());
    m_cachedColumnImage = pictureOf(rect, [&](QPainter *painter) { view->drawRect(painter, rect); });
}

void CVColumnDragState::beginSlidingColumnFinalXPosition(CVTableColumn *column, double finalX)
{
    if (!column)
        return;
    // Asking again for the same target must not restart the clock, or repeated requests would keep
    // the column at its start.
    if (column == m_slideColumn.get() && finalX == m_slideFinalXPosition)
        return;
    // The same column stays where it is and slides on from there; a different one is put at its
    // final place first, so it is not left halfway.
    if (m_slideColumn)
        _stopSliding(column != m_slideColumn.get());
    m_slideColumn = platform::Ref<CVTableColumn>(column);
    m_slideStartXPosition = column->xPosition();
    m_slideFinalXPosition = finalX;
    m_slideStartInterval = platform::Clock::shared().seconds();
    // Zero interval: a step on every pass of the event loop, also while the button is held.
    m_slideTimer = platform::TimerSource::shared().createTimer();
    m_slideTimer->start(0, true, [this] { _slideTimer(); });
    if (!CVOutlineView::shouldAnimate())
        _stopSliding(true);
}

void CVColumnDragState::stopSlidingColumn()
{
    if (m_slideColumn)
        _stopSliding(true);
}

void CVColumnDragState::_slideTimer()
{
    if (!m_slideColumn)
        return;
    // Sliding from 100 to 200, 0.06 s of the 0.15 s give t = 0.4 and an x of 140.
    const double t = (platform::Clock::shared().seconds() - m_slideStartInterval) / double(SlideDuration);
    if (t > 1) {
        _stopSliding(true);
        return;
    }
    // A clock that went backwards holds the column at its start instead of moving it the wrong
    // way.
    if (t < 0)
        m_slideColumn->setXPosition(m_slideStartXPosition);
    else
        m_slideColumn->setXPosition(std::rint(m_slideStartXPosition * (1 - t) + m_slideFinalXPosition * t));
    _redisplay();
}

void CVColumnDragState::_stopSliding(bool toFinalPlace)
{
    if (toFinalPlace && m_slideColumn) {
        m_slideColumn->setXPosition(m_slideFinalXPosition);
        _redisplay();
    }
    m_slideColumn = {};
    if (m_slideTimer) {
        m_slideTimer->stop();
        m_slideTimer.reset();
    }
}

void CVColumnDragState::_redisplay()
{
    if (!m_view)
        return;
    m_view->setNeedsDisplay();
    if (CVHeaderView *header = m_view->headerView())
        header->update();
}

void CVColumnDragState::drawCachedColumnHeaderInView(QPainter *painter, CVHeaderView *header) const
{
    if (m_cachedColumnHeaderImage.isNull())
        return;
    const QRectF visible = header->headerBounds();
    const double top = visible.bottom() - m_cachedColumnHeaderImage.height();
    painter->drawImage(QPointF(m_xPosition - 1, top), m_cachedColumnHeaderImage);
}

void CVColumnDragState::drawCachedColumnInView(QPainter *painter, CVOutlineView *view) const
{
    if (m_cachedColumnImage.isNull())
        return;
    const QRectF visible = view->visibleRect();
    const double top = visible.bottom() - m_cachedColumnImage.height();
    painter->drawImage(QPointF(m_xPosition - 1, top), m_cachedColumnImage);
}
