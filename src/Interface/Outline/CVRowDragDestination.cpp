/*
 * Tracks the drop position of a row drag and acts when the pointer rests. The caller sets the row
 * and index, reports the pointer through dragUpdatedAtPoint() and ends with clearDestination().
 * Resting starts two things together: a clock for scrolling at the edges, and a spring-load helper
 * that calls back into this object to flash and open the destination row. Moving away restarts
 * both. Opened rows are remembered until clearDestination() closes them and lays out the view
 * again.
 */
#include "Interface/Outline/CVRowDragDestination.h"

#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Interface/Outline/CVRootRow.h"
#include "Interface/Outline/CVScrollView.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/Clock.h"

#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr double ScrollPause = 0.1;   // seconds of rest before scrolling starts
constexpr double ScrollSpeed = 20;    // points per second
constexpr double ScrollEdge = 4;      // how near the top or bottom edge
constexpr double HoverSlop = 2;       // how far the pointer may wander while resting

} // namespace

CVRowDragDestination::CVRowDragDestination(CVOutlineView *view) : m_view(view) {}

CVRowDragDestination::~CVRowDragDestination()
{
    // The helper has this object as its delegate, so it is cancelled before the object goes.
    _stopWindowSpringLoad();
}

bool CVRowDragDestination::setDestinationRowIndex(CVOutlineRow *row, unsigned index)
{
    if (row == m_destinationRow.get() && index == m_destinationIndex)
        return false;
    // The reference keeps the row alive while it is the destination.
    m_destinationRow = platform::Ref<CVOutlineRow>(row);
    m_destinationIndex = index;
    return true;
}

platform::RefCounted *CVRowDragDestination::destinationItem() const
{
    return m_destinationRow ? m_destinationRow->item() : nullptr;
}

void CVRowDragDestination::clearDestination()
{
    m_destinationRow = {};
    m_destinationIndex = 0;
    // Rows opened for the drag only; the model's expansion never changed.
    for (auto it = m_temporarilyExpandedRows.rbegin(); it != m_temporarilyExpandedRows.rend(); ++it)
        (*it)->setIsExpanded(false);
    const bool collapsed = !m_temporarilyExpandedRows.empty();
    m_temporarilyExpandedRows.clear();
    _stopWindowSpringLoad();
    // Layout is needed only if rows were closed; it runs at once so that positions read next are
    // current.
    if (collapsed) {
        m_view->scheduleLayout();
        m_view->layoutCellsIfNecessary();
        m_view->setNeedsDisplay();
    }
}

void CVRowDragDestination::startHoveringAtPoint(const QPointF &point)
{
    _startWindowSpringLoad();
    // Where the pointer rests on screen: scrolling under it is no movement.
    const QPointF onScreen = point - m_view->visibleRect().topLeft();
    // A pointer resting at (100, 100) on screen may move between 98 and 102 on both axes before
    // the rest starts over.
    m_scrollSlopRect = QRectF(onScreen.x() - HoverSlop, onScreen.y() - HoverSlop, 2 * HoverSlop, 2 * HoverSlop);
    m_scrollStartTime = platform::Clock::shared().seconds();
}

void CVRowDragDestination::dragUpdatedAtPoint(const QPointF &point)
{
    if (m_springLoadHelper)
        m_springLoadHelper->updateSpringLoad();
    if (!m_scrollSlopRect.contains(point - m_view->visibleRect().topLeft())) {
        startHoveringAtPoint(point);
        return;
    }
    const double now = platform::Clock::shared().seconds();
    const float elapsed = float(now - m_scrollStartTime);
    // Nothing moves during the first 0.1 seconds; after that the step is the time elapsed times
    // the speed, so 0.25 seconds give 5 points.
    const double step = elapsed < ScrollPause ? 0 : double(elapsed) * ScrollSpeed;
    if (step == 0)
        return;
    CVScrollView *scrollView = m_view->enclosingScrollView();
    if (!scrollView)
        return;
    const QRectF visible = m_view->visibleRect();
    const QRectF bounds = m_view->bounds();
    // At the top of the content there is nothing left to scroll, and the step is clamped so it
    // can't pass the bounds. The bottom edge works the same way.
    if (point.y() <= visible.y() + ScrollEdge && visible.y() != bounds.y()) {
        scrollView->scrollClipViewToPoint(QPointF(visible.x(), std::max(bounds.y(), visible.y() - step)));
    } else if (point.y() >= visible.bottom() - ScrollEdge && visible.bottom() != bounds.bottom()) {
        scrollView->scrollClipViewToPoint(QPointF(visible.x(), std::min(visible.y() + step, bounds.bottom() - visible.height())));
    } else {
        return;
    }
    // Counting restarts only after a scroll. Updates every 0.05 seconds thus add up until the
    // pause is reached and then move about 2 points, keeping the speed independent of how often
    // updates arrive.
    m_scrollStartTime = now;
}

QPointF CVRowDragDestination::insertionPoint() const
{
    CVTableColumn *outlineColumn = m_view->outlineColumn();
    const double x0 = outlineColumn ? outlineColumn->xPosition() : 0;
    CVOutlineRow *row = m_destinationRow.get();
    double indent = 0;
    double y = 0;
    if (!row)
        return QPointF(x0 + m_view->leftMarginWidth() + 1, 0);
    const auto &children = row->loadedChildren();
    // Between children the marker sits below the previous one at its indentation: index 2 uses
    // children[1]. An index past the loaded children, or a collapsed row, falls through to the
    // cases below.
    if (m_destinationIndex > 0 && (row->isExpanded() || row == m_view->rootRow()) && m_destinationIndex <= children.size()) {
        CVOutlineRow *previous = children[m_destinationIndex - 1].get();
        indent = previous->indentation();
        y = previous->maxYPosition();
    } else if (row == m_view->rootRow()) {
        indent = 0;
        y = row->yPositionForComponent(1);
    } else {
        // Dropping into a row other than the root without a previous child to follow: the marker
        // is placed by the row itself, indented one level deeper.
        indent = row->indentation() + m_view->childIndentationForRow(row);
        y = row->yPositionForComponent(5);
    }
    return QPointF(x0 + m_view->leftMarginWidth() + 1 + indent, y);
}

void CVRowDragDestination::drawDraggingIndication(QPainter *painter) const
{
    const QPointF at = insertionPoint();
    const double x = at.x();
    const double y = at.y();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(Qt::black, 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // An arrowhead pointing right, a vertical bar at the insertion point, and a line from the left
    // edge up to it.
    QPainterPath path;
    path.moveTo(x - 5, y - 5);
    path.lineTo(x - 2, y);
    path.lineTo(x - 5, y + 5);
    path.moveTo(x, y - 7);
    path.lineTo(x, y + 7);
    path.moveTo(0, y);
    path.lineTo(x, y);
    painter->drawPath(path);
    pen.setColor(QColor(212, 212, 212)); // the secondary selected-control colour
    // The painter holds its own copy of the pen, so the new colour must be set again.
    painter->setPen(pen);
    painter->drawLine(QPointF(x + 1, y), QPointF(m_view->bounds().right() - 2, y));
    painter->restore();
}

bool CVRowDragDestination::springLoadHelperShouldFlash(VASpringLoadHelper *)
{
    CVOutlineRow *row = m_destinationRow.get();
    // Only index 0 counts as resting on the row; a later index lies between children and neither
    // flashes nor opens anything.
    if (!row || m_destinationIndex != 0)
        return false;
    CVOutlineViewDatasourceProtocol *dataSource = m_view->dataSource();
    // A hover action takes precedence over expanding. The data source may veto it for an item, but
    // only if it declares that capability; otherwise the row flashes.
    if (!m_view->hoverAction().isEmpty()) {
        if (dataSource && (dataSource->capabilities() & CVOutlineViewDatasourceProtocol::ShouldInvokeHoverActionForItem))
            return dataSource->outlineViewShouldInvokeHoverActionForItem(m_view, row->item());
        return true;
    }
    if (row->isExpanded())
        return false;
    return dataSource && dataSource->outlineViewNumberOfChildrenOfItem(m_view, row->item()) > 0;
}

void CVRowDragDestination::springLoadHelperWantsFlash(VASpringLoadHelper *, bool flashOn)
{
    m_flashOn = flashOn;
    if (m_destinationRow)
        m_view->setNeedsDisplayInRow(m_destinationRow.get());
}

void CVRowDragDestination::springLoadHelperWantsSpringLoad(VASpringLoadHelper *)
{
    CVOutlineRow *row = m_destinationRow.get();
    // Checked again here, because the destination can change between the flash and this call.
    if (!row || m_destinationIndex != 0)
        return;
    m_flashOn = false;
    if (!m_view->hoverAction().isEmpty()) {
        // The target reads the row from destinationItem(); the view is the sender.
        if (QObject *target = m_view->target()) {
            if (platform::Responder *responder = platform::Responder::fromObject(target)) {
                responder->tryToPerformWith(m_view->hoverAction(), m_view);
            } else {
                QByteArray method = m_view->hoverAction().toLatin1();
                // Qt looks methods up by bare name, so an action such as "open:" becomes "open".
                // The target needs an invokable method of that name taking a QObject *.
                method.replace(':', "");
                QMetaObject::invokeMethod(target, method.constData(), Q_ARG(QObject *, m_view));
            }
        }
        return;
    }
    CVOutlineViewDatasourceProtocol *dataSource = m_view->dataSource();
    if (row->isExpanded() || !dataSource || dataSource->outlineViewNumberOfChildrenOfItem(m_view, row->item()) == 0)
        return;
    // The row object opens, not the item: the saved expansion stays as it was.
    row->setIsExpanded(true);
    // Recorded so that clearDestination() can close the row; the reference keeps it alive until
    // then.
    m_temporarilyExpandedRows.push_back(platform::Ref<CVOutlineRow>(row));
    m_view->scheduleLayout();
    // Laid out at once, so the next drag position is judged against the opened children.
    m_view->layoutCellsIfNecessary();
    m_view->setNeedsDisplay();
}

void CVRowDragDestination::_startWindowSpringLoad()
{
    // A running helper is cancelled first, so one rest never inherits the progress of another.
    _stopWindowSpringLoad();
    m_springLoadHelper = VASpringLoadHelper::springLoadHelperWithDelegate(this);
    m_springLoadHelper->beginSpringLoad();
}

void CVRowDragDestination::_stopWindowSpringLoad()
{
    // May be called repeatedly: without a helper only the flash flag is cleared.
    if (m_springLoadHelper) {
        m_springLoadHelper->cancelSpringLoad();
        m_springLoadHelper.reset();
    }
    m_flashOn = false;
}
