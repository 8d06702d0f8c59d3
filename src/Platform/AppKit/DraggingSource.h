#pragma once

#include "Platform/AppKit/DragOperation.h"

#include <QPoint>
#include <QStringList>

namespace platform {

// What starts a drag. Upper layers ask a source more (its document, its data
// store) by casting it to their own interfaces.
class DraggingSource {
public:
    virtual ~DraggingSource();
    // Local: the drop lands in this application.
    virtual DragOperationMask draggingSourceOperationMaskForLocal(bool isLocal) = 0;
    // After the drop (or its refusal: DragOperationNone); the point is global.
    virtual void draggedImageEndedAtOperation(const QPoint &screenPoint, DragOperation operation);
    // Writes the promised files into the folder; answers their names there.
    virtual QStringList namesOfPromisedFilesDroppedAtDestination(const QString &dropDirectory);
};

} // namespace platform
