#include "Interface/Outline/CVScrollView.h"

#include "Interface/Outline/CVCornerView.h"
#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineView.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

CVScrollViewDelegate::~CVScrollViewDelegate() = default;

CVScrollView::CVScrollView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

CVScrollView::~CVScrollView() = default;

void CVScrollView::setDocumentView(CVOutlineView *view)
{
    m_documentView = view;
    setViewport(view);
    // Keys belong to the outline view, not to the scroll area's own scrolling.
    view->setFocusProxy(nullptr);
    // Tab stops on the outline itself; the frame around it is no stop of its
    // own, and a reader was told of a focusable panel without a name. Set
    // before the proxy, which would take the frame's policy too.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(view);
    view->setMouseTracking(true);
    view->_setEnclosingScrollView(this);
    if (CVHeaderView *header = view->_headerViewField())
        header->setParent(this);
    if (CVCornerView *corner = view->cornerView())
        corner->setParent(this);
    tile();
}

QSizeF CVScrollView::contentSize() const
{
    const double scale = m_documentView ? m_documentView->pointScale() : 1.0;
    return QSizeF(viewport()->width() / scale, viewport()->height() / scale);
}

void CVScrollView::setHasHorizontalScroller(bool flag)
{
    if (m_hasHorizontalScroller == flag)
        return;
    // The horizontal scroller can take away the height that makes the vertical
    // one needed, and the vertical one the width that makes the horizontal one
    // needed: the two then swap for ever through the posted layout events.
    // Once it has come and gone twice at one size, it stays.
    if (!flag && m_horizontalScrollerFlips >= 4)
        return;
    ++m_horizontalScrollerFlips;
    m_hasHorizontalScroller = flag;
    setHorizontalScrollBarPolicy(flag ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void CVScrollView::tile()
{
    const bool hadScroller = horizontalScrollBar()->isVisibleTo(this);
    _platformTile();
    if (horizontalScrollBar()->isVisibleTo(this) != hadScroller)
        _platformTile(); // the content size settles with the new scroller
    if (m_documentView)
        m_documentView->scrollViewDidTile(this);
}

void CVScrollView::_platformTile()
{
    ++m_platformTiles;
    if (!m_documentView)
        return;
    CVHeaderView *header = m_documentView->headerView();
    if (CVHeaderView *field = m_documentView->_headerViewField())
        field->setVisible(header != nullptr);
    const double scale = m_documentView->pointScale();
    const int headerHeight = header ? int(std::ceil(header->headerHeight() * scale)) : 0;
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    if (header)
        header->setGeometry(area.x(), area.y() - headerHeight, area.width(), headerHeight);
    if (CVCornerView *corner = m_documentView->cornerView()) {
        const bool show = header && verticalScrollBar()->isVisibleTo(this);
        corner->setVisible(show);
        if (show)
            corner->setGeometry(area.right() + 1, area.y() - headerHeight, verticalScrollBar()->width(), headerHeight);
    }
    const QSizeF content = contentSize();
    const QSizeF frame = m_documentView->frame().size();
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(frame.height() - content.height()))));
    verticalScrollBar()->setPageStep(std::max(1, int(content.height())));
    verticalScrollBar()->setSingleStep(10);
    horizontalScrollBar()->setRange(0, std::max(0, int(std::ceil(frame.width() - content.width()))));
    horizontalScrollBar()->setPageStep(std::max(1, int(content.width())));
}

QPointF CVScrollView::scrollOrigin() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CVScrollView::scrollClipViewToPoint(const QPointF &point)
{
    if (m_delegate)
        m_delegate->scrollViewWillScrollToPoint(this, point);
    horizontalScrollBar()->setValue(int(std::lround(point.x())));
    verticalScrollBar()->setValue(int(std::lround(point.y())));
}

void CVScrollView::scrollRectToVisible(const QRectF &rect)
{
    const QPointF origin = scrollOrigin();
    const QSizeF size = contentSize();
    double x = origin.x(), y = origin.y();
    if (rect.left() < x || rect.width() > size.width())
        x = rect.left();
    else if (rect.right() > x + size.width())
        x = rect.right() - size.width();
    if (rect.top() < y || rect.height() > size.height())
        y = rect.top();
    else if (rect.bottom() > y + size.height())
        y = rect.bottom() - size.height();
    if (x != origin.x() || y != origin.y())
        scrollClipViewToPoint(QPointF(x, y));
}

bool CVScrollView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        if (m_documentView) {
            if (CVHeaderView *header = m_documentView->headerView())
                if (header->scrollViewMouseMoved(this, static_cast<QMouseEvent *>(event)))
                    return true;
        }
        return false;
    case QEvent::Leave:
        if (m_documentView) {
            if (CVHeaderView *header = m_documentView->headerView())
                if (header->scrollViewMouseExited(this, event))
                    return true;
        }
        return false;
    case QEvent::Wheel:
        return QAbstractScrollArea::viewportEvent(event);
    case QEvent::Resize:
        // The scroll area's own resize handler never hears of a new viewport
        // size: the columns that follow the width are fitted here.
        _contentSizeChanged();
        return false;
    default:
        // Paint, mouse, keys and resizes belong to the outline view itself.
        return false;
    }
}

void CVScrollView::scrollContentsBy(int dx, int)
{
    viewport()->update();
    if (dx && m_documentView && m_documentView->_headerViewField())
        m_documentView->_headerViewField()->update();
    if (m_documentView)
        m_documentView->scheduleLayout();
}

bool CVScrollView::event(QEvent *event)
{
    // The scroll view's own size (the viewport's arrives as resizeEvent).
    if (event->type() == QEvent::Resize)
        m_horizontalScrollerFlips = 0;
    return QAbstractScrollArea::event(event);
}

void CVScrollView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    _contentSizeChanged();
}

void CVScrollView::_contentSizeChanged()
{
    if (m_tiling)
        return;
    m_tiling = true;
    // Fitting the columns may show or hide a scroller, which resizes the
    // content again: fit once more then (twice at most, so it cannot swing).
    for (int pass = 0; pass < 2; ++pass) {
        const QSizeF before = contentSize();
        tile();
        if (m_documentView)
            m_documentView->resizeWithOldSuperviewSize();
        if (contentSize() == before)
            break;
    }
    m_tiling = false;
}
