#pragma once

#include <Qt>

namespace platform {

// Drag operations with the old platform's values; a mask is their union.
enum DragOperation : unsigned {
    DragOperationNone = 0,
    DragOperationCopy = 1,
    DragOperationLink = 2,
    DragOperationGeneric = 4,
    DragOperationPrivate = 8,
    DragOperationMove = 16,
    DragOperationDelete = 32,
    DragOperationEvery = 0xFFFFFFFFu,
};
using DragOperationMask = unsigned;

// What another program's Qt actions allow: copy, link, and move (which is
// also the generic operation, the one a plain drag means).
DragOperationMask dragOperationsForDropActions(Qt::DropActions actions);
// The Qt actions a source offers for a mask (empty when none).
Qt::DropActions dropActionsForDragOperations(DragOperationMask mask);
// The Qt action that carries one operation to the other side.
Qt::DropAction dropActionForDragOperation(DragOperationMask operation);
// The operation a finished Qt drag reports.
DragOperation dragOperationForDropAction(Qt::DropAction action);
// The X11 habit: Ctrl copies, Shift moves, Ctrl+Shift links; without them the
// whole mask stays.
DragOperationMask narrowDragOperationsByModifiers(DragOperationMask mask, Qt::KeyboardModifiers modifiers);

} // namespace platform
