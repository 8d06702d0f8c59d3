#pragma once

#include "Platform/AppKit/DragOperation.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/Foundation/RefCounted.h"

#include <QPointF>
#include <QPointer>

class QDropEvent;
class QWidget;

namespace platform {

class DraggingSource;

// One moment of a drag over a destination, made from Qt's drag event. A drag
// started in this process by a DragSession reads the source's own pasteboard
// and source; one from another program reads its data through the
// pasteboard's bounded view of the offered MIME data and has no source.
class DraggingInfo {
public:
    DraggingInfo(const QDropEvent &event, QWidget *destination);

    Ref<Pasteboard> draggingPasteboard() const { return m_pasteboard; }
    DraggingSource *draggingSource() const { return m_source; }
    // The source's mask (local, or from the other program's Qt actions),
    // narrowed by the modifiers held now.
    DragOperationMask draggingSourceOperationMask() const { return m_mask; }
    // In the destination widget's coordinates.
    QPointF draggingLocation() const { return m_location; }
    QPointF draggedImageLocation() const { return m_imageLocation; }
    QWidget *draggingDestination() const { return m_destination; }
    QWidget *draggingDestinationWindow() const;
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    // The pasteboard types the drag offers.
    QStringList types() const;

private:
    Ref<Pasteboard> m_pasteboard;
    DraggingSource *m_source = nullptr;
    DragOperationMask m_mask = DragOperationNone;
    QPointF m_location;
    QPointF m_imageLocation;
    QWidget *m_destination = nullptr; // the info lives for one event
    Qt::KeyboardModifiers m_modifiers;
};

} // namespace platform
