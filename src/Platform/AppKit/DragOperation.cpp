/*
 * Translates the platform's drag operation masks to Qt's drop actions and back, and narrows a mask
 * by the modifier keys held. The two sets do not match one to one: move, generic, private and
 * delete all become Qt's move, while Qt's move comes back as move and generic. A private or delete
 * bit is therefore lost on a round trip.
 */
#include "Platform/AppKit/DragOperation.h"

namespace platform {

DragOperationMask dragOperationsForDropActions(Qt::DropActions actions)
{
    DragOperationMask mask = DragOperationNone;
    if (actions & Qt::CopyAction)
        mask |= DragOperationCopy;
    if (actions & Qt::LinkAction)
        mask |= DragOperationLink;
    if (actions & Qt::MoveAction)
        mask |= DragOperationMove | DragOperationGeneric;
    return mask;
}

Qt::DropActions dropActionsForDragOperations(DragOperationMask mask)
{
    Qt::DropActions actions;
    if (mask & DragOperationCopy)
        actions |= Qt::CopyAction;
    if (mask & DragOperationLink)
        actions |= Qt::LinkAction;
    if (mask & (DragOperationMove | DragOperationGeneric | DragOperationPrivate | DragOperationDelete))
        actions |= Qt::MoveAction;
    return actions;
}

Qt::DropAction dropActionForDragOperation(DragOperationMask operation)
{
    // The order decides when several bits are set: copy wins over move, and move over link, so 17
    // (copy and move) gives CopyAction.
    if (operation & DragOperationCopy)
        return Qt::CopyAction;
    if (operation & (DragOperationMove | DragOperationGeneric | DragOperationPrivate | DragOperationDelete))
        return Qt::MoveAction;
    if (operation & DragOperationLink)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DragOperation dragOperationForDropAction(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return DragOperationCopy;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        return DragOperationMove;
    case Qt::LinkAction:
        return DragOperationLink;
    default:
        return DragOperationNone;
    }
}

DragOperationMask narrowDragOperationsByModifiers(DragOperationMask mask, Qt::KeyboardModifiers modifiers)
{
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Both keys must be tested first, since each single test would match them too. Narrowing can
    // leave nothing: Ctrl on a move-only mask gives 16 & 1 = 0.
    if (control && shift)
        return mask & DragOperationLink;
    if (control)
        return mask & DragOperationCopy;
    if (shift)
        return mask & (DragOperationMove | DragOperationGeneric);
    return mask;
}

} // namespace platform
