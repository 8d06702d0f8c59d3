/*
 * Captures one Qt drag event for a destination: the constructor settles pasteboard, source, mask
 * and image position, and the rest reads them.
 */
#include "Platform/AppKit/DraggingInfo.h"

#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/DraggingSource.h"

#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace platform {

DraggingInfo::DraggingInfo(const QDropEvent &event, QWidget *destination)
    : m_location(event.position()), m_destination(destination), m_modifiers(event.modifiers())
{
    DragOperationMask mask = DragOperationNone;
    DragSession *session = DragSession::current();
    // A null event source means the drag came from another program, even if a session exists here.
    if (session && event.source()) {
        m_pasteboard = session->pasteboard();
        m_source = session->source();
        // The source's own local mask is used because Qt's actions also hold what is allowed
        // outside and merge generic with move.
        mask = m_source ? m_source->draggingSourceOperationMaskForLocal(true)
                        : dragOperationsForDropActions(event.possibleActions());
        // The image's top left corner: a pointer at (50, 40) with hot spot (10, 5) gives (40, 35).
        m_imageLocation = m_location - QPointF(session->hotSpot());
    } else {
        m_pasteboard = Pasteboard::pasteboardWithMimeData(event.mimeData());
        mask = dragOperationsForDropActions(event.possibleActions());
        m_imageLocation = m_location;
    }
    m_mask = narrowDragOperationsByModifiers(mask, m_modifiers);
}

QWidget *DraggingInfo::draggingDestinationWindow() const
{
    return m_destination ? m_destination->window() : nullptr;
}

QStringList DraggingInfo::types() const
{
    return m_pasteboard ? m_pasteboard->types() : QStringList();
}

} // namespace platform
