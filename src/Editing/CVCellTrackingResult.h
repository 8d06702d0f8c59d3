#pragma once

// What a cell's mouse tracking answers; the outline view acts on it.
enum CVCellTrackingResult : int {
    CVCellTrackingNothing = 0,      // nothing happened
    CVCellTrackingActed = 1,        // the cell acted: store its value, or toggle
    CVCellTrackingEditOrSelect = 2, // edit or select the cell
    CVCellTrackingDragBegan = 3,    // a row drag began; the drag offset was written
};

// What shouldTrackMouseFromPointInViewCellFrame answers: 0 track in the
// cell, 1 do not track (the click selects rows), anything else do not track
// but start a row drag once the mouse moves.
enum CVCellShouldTrack : int {
    CVCellShouldTrackMouse = 0,
    CVCellShouldSelectRows = 1,
    CVCellShouldDragRows = 2,
};

// A horizontal ruler range: the start x and the width.
struct _CVMeasureRange {
    double start = 0;
    double width = 0;
    bool operator==(const _CVMeasureRange &) const = default;
};
