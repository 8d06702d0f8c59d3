#pragma once

#include "Platform/AppKit/DragOperation.h"

namespace platform {

class DraggingInfo;

// What a view does with a drag over it (registered with DropTarget).
class DraggingDestination {
public:
    virtual ~DraggingDestination();
    virtual DragOperation draggingEntered(DraggingInfo &info);
    // Defaults to what draggingEntered answered.
    virtual DragOperation draggingUpdated(DraggingInfo &info);
    virtual void draggingExited(DraggingInfo &info);
    virtual bool prepareForDragOperation(DraggingInfo &info);
    virtual bool performDragOperation(DraggingInfo &info);
    virtual void concludeDragOperation(DraggingInfo &info);

private:
    friend class DropTarget;
    DragOperation m_entered = DragOperationNone;
};

} // namespace platform
