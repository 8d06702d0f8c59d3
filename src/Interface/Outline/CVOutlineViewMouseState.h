#pragma once

#include "Editing/CVOutlineViewCellProtocol.h"
#include "Interface/Outline/CVOutlineRow.h"
#include "Interface/Outline/CVTableColumn.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Foundation/Timer.h"

#include <memory>

// Where a press of the outline view stands while the mouse is down: the
// view's mouse handling is a small state machine fed by Qt's press, move and
// release events instead of a tracking loop.
struct CVOutlineView::MouseState {
    enum Phase {
        Idle,
        // Waiting to tell a click from a drag: the cell decides on release, a move drags rows.
        Pending,
        // Selecting a range of rows by dragging.
        DragSelecting,
    };
    Phase phase = Idle;
    platform::Event down;
    QPointF downWidgetPoint;
    platform::Ref<CVOutlineRow> row;
    platform::Ref<CVTableColumn> column;
    platform::Ref<CVOutlineViewCellProtocol> cell;
    QRectF cellFrame;
    int decision = 1;
    bool dragOnly = false;
    // While a pending press is resolved, what the view's click-or-drag test answers.
    int resolvedMove = -1;
    QPointF resolvedOffset;
    // Drag selection.
    ItemList baseItems;
    platform::Ref<CVOutlineRow> anchor;
    platform::Ref<CVOutlineRow> lastHandled;
    bool hadLastHandled = false;
    QPointF lastPoint;
    std::unique_ptr<platform::Timer> autoscroll;
};
