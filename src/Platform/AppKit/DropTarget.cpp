/*
 * Filters a widget's Qt drag events and passes them to its destination. An enter with a registered
 * type records m_last, which marks the drag as being inside; moves refresh m_operation, the
 * destination's latest answer, and a leave or drop clears both. A drop acts on that stored answer
 * and goes through prepare, perform and conclude, telling the running DragSession of the operation
 * when the drag began in this process.
 */
#include "Platform/AppKit/DropTarget.h"

#include "Platform/AppKit/DragSession.h"
#include "Platform/AppKit/DraggingDestination.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

namespace platform {

namespace {
const char *const TargetName = "corvelDropTarget";
} // namespace

DropTarget::DropTarget(QWidget *widget, const QStringList &types, DraggingDestination *destination)
    : QObject(widget), m_widget(widget), m_types(types), m_destination(destination)
{
    setObjectName(QLatin1String(TargetName));
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

DropTarget *DropTarget::registerForDraggedTypes(QWidget *widget, const QStringList &types,
                                                DraggingDestination *destination)
{
    if (!widget || !destination)
        return nullptr;
    // A widget has one target at a time, since forWidget() finds it by name and a second filter
    // would handle the same events. A pointer from an earlier registration is dead after this.
    unregisterDraggedTypes(widget);
    return new DropTarget(widget, types, destination);
}

void DropTarget::unregisterDraggedTypes(QWidget *widget)
{
    if (DropTarget *target = forWidget(widget)) {
        widget->removeEventFilter(target);
        widget->setAcceptDrops(false);
        delete target;
    }
}

DropTarget *DropTarget::forWidget(QWidget *widget)
{
    // Direct children only, or a target registered on a nested widget could be taken for this
    // one's.
    return widget ? widget->findChild<DropTarget *>(QLatin1String(TargetName), Qt::FindDirectChildrenOnly) : nullptr;
}

bool DropTarget::offersRegisteredType(const QDropEvent &event) const
{
    const QMimeData *data = event.mimeData();
    if (!data)
        return false;
    // Only the names of the formats are looked at here, never their bytes.
    for (const QString &format : data->formats()) {
        // Formats are compared as pasteboard types; one match is enough.
        if (m_types.contains(Pasteboard::typeForMimeType(format)))
            return true;
    }
    return false;
}

bool DropTarget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *enter = static_cast<QDragEnterEvent *>(event);
        if (!offersRegisteredType(*enter)) {
            enter->ignore();
            return true;
        }
        DraggingInfo info(*enter, m_widget);
        m_operation = m_destination->draggingEntered(info);
        // Kept for the default draggingUpdated(), which repeats it.
        m_destination->m_entered = m_operation;
        m_last.emplace(info);
        // Accepted whatever it answered, so that moves keep coming.
        enter->setDropAction(dropActionForDragOperation(m_operation));
        enter->accept();
        return true;
    }
    case QEvent::DragMove: {
        auto *move = static_cast<QDragMoveEvent *>(event);
        // No recorded enter means the drag was refused, so the move is left to the widget.
        if (!m_last)
            return false;
        DraggingInfo info(*move, m_widget);
        m_operation = m_destination->draggingUpdated(info);
        if (m_operation == DragOperationNone) {
            move->ignore();
        } else {
            const Qt::DropAction action = dropActionForDragOperation(m_operation);
            // Qt is answered with an action the source offers: a link answer, when copy and move
            // alone are possible, falls back to the proposed action.
            move->setDropAction(move->possibleActions() & action ? action : move->proposedAction());
            move->accept();
        }
        return true;
    }
    case QEvent::DragLeave: {
        if (m_last) {
            // The drag's data is gone with its events: an exit sees none.
            QMimeData nothing;
            QDropEvent stand(m_last->draggingLocation(), Qt::IgnoreAction, &nothing, Qt::NoButton, Qt::NoModifier);
            DraggingInfo info(stand, m_widget);
            m_destination->draggingExited(info);
        }
        m_last.reset();
        m_operation = DragOperationNone;
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // A drop after an answer of none is ignored without a call to the destination.
        if (!m_last || m_operation == DragOperationNone) {
            m_last.reset();
            drop->ignore();
            return true;
        }
        m_last.reset();
        DraggingInfo info(*drop, m_widget);
        // Copied because the state is cleared before the destination runs; a drag that comes in
        // during its work then starts afresh.
        const DragOperation operation = m_operation;
        m_operation = DragOperationNone;
        if (m_destination->prepareForDragOperation(info) && m_destination->performDragOperation(info)) {
            // The session gets the exact operation, because Qt's action could bring generic (4)
            // back as move (16). It is told after the destination has performed the drop, not
            // before.
            if (DragSession *session = DragSession::current(); session && drop->source())
                session->setLocalOperation(operation);
            const Qt::DropAction action = dropActionForDragOperation(operation);
            drop->setDropAction(drop->possibleActions() & action ? action : drop->proposedAction());
            drop->accept();
            m_destination->concludeDragOperation(info);
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace platform
