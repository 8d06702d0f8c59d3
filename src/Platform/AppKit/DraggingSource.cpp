/*
 * Gives drag sources and destinations their default answers, under which a destination refuses
 * drags and a source promises no files.
 */
#include "Platform/AppKit/DraggingSource.h"

#include "Platform/AppKit/DraggingDestination.h"
#include "Platform/AppKit/DraggingInfo.h"

namespace platform {

DraggingSource::~DraggingSource() = default;

void DraggingSource::draggedImageEndedAtOperation(const QPoint &, DragOperation) {}

QStringList DraggingSource::namesOfPromisedFilesDroppedAtDestination(const QString &)
{
    return {};
}

DraggingDestination::~DraggingDestination() = default;

DragOperation DraggingDestination::draggingEntered(DraggingInfo &)
{
    return DragOperationNone;
}

DragOperation DraggingDestination::draggingUpdated(DraggingInfo &)
{
    // DropTarget stores the answer of draggingEntered() here before it passes on a move.
    return m_entered;
}

void DraggingDestination::draggingExited(DraggingInfo &) {}

bool DraggingDestination::prepareForDragOperation(DraggingInfo &)
{
    return true;
}

bool DraggingDestination::performDragOperation(DraggingInfo &)
{
    // False makes DropTarget ignore the drop and skip concludeDragOperation(), so a destination
    // that takes drops must override this.
    return false;
}

void DraggingDestination::concludeDragOperation(DraggingInfo &) {}

} // namespace platform
