/*
 * Watches a text view as an event filter, turns its mouse moves into view points for the shared
 * hover driver, and passes the driver's hover requests back to the view.
 */
#include "Interface/Outline/CVTextViewHovers.h"

#include "Editing/CVTextView.h"
#include "Extensions/Views/CVHover.h"

#include <QEvent>
#include <QMouseEvent>

CVTextViewHovers *CVTextViewHovers::install(CVTextView *view)
{
    return view ? new CVTextViewHovers(view) : nullptr;
}

CVTextViewHovers::CVTextViewHovers(CVTextView *view)
    : QObject(view), m_view(view)
{
    view->setMouseTracking(true);
    view->installEventFilter(this);
}

platform::Ref<CVHover> CVTextViewHovers::createHoverForPoint(const QPointF &point)
{
    return m_view->createHoverForPoint(point);
}

bool CVTextViewHovers::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view)
        return false;
    CVHoverDriver &driver = CVHoverDriver::shared();
    if (event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        // Moves with a button down are drags, so they leave the hover as it is.
        if (move->buttons() == Qt::NoButton)
            driver.updateHoverFromPointInViewProvider(m_view, m_view->viewPointFromWidgetPoint(move->position()), this);
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) {
        // The driver is shared, so a hover that belongs to another view must survive this view's
        // leave or hide.
        if (driver.currentHover() && driver.currentHover()->view() == m_view)
            driver.invalidateHover();
    }
    return false;
}
