#pragma once

// Checkbox states of rows.
enum CVItemState : int {
    CVItemStateRecompute = -1, // a request only: take the state from the children
    CVItemStateUnchecked = 0,
    CVItemStateIndeterminate = 1,
    CVItemStateChecked = 2,
    CVItemStateNone = 3, // no checkbox; left out of the parent's state
};
