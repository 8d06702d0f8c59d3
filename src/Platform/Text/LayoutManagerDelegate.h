#pragma once

namespace platform {

class LayoutManager;
class TextContainer;

// What a layout manager tells its delegate (not retained).
class LayoutManagerDelegate {
public:
    virtual ~LayoutManagerDelegate();
    // Some laid-out lines were discarded: views redraw, cells measure again.
    virtual void layoutManagerDidInvalidateLayout(LayoutManager *) {}
    // Lines were laid into container; atEnd when the whole text is laid out.
    virtual void layoutManagerDidCompleteLayoutForTextContainerAtEnd(LayoutManager *, TextContainer *, bool) {}
};

} // namespace platform
