#pragma once

namespace platform {

class LayoutManager;

// What a layout manager tells its delegate (not retained).
class LayoutManagerDelegate {
public:
    virtual ~LayoutManagerDelegate();
    // Some laid-out lines were discarded: views redraw, cells measure again.
    virtual void layoutManagerDidInvalidateLayout(LayoutManager *) {}
};

} // namespace platform
