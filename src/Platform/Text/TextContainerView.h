#pragma once

#include "Platform/Foundation/Range.h"

namespace platform {

// The view that shows a text container (a text view), as the layout
// manager sees it when it draws that view's selection.
class TextContainerView {
public:
    virtual ~TextContainerView();
    virtual Range selectedRange() const = 0;
    // Whether the selection is drawn in the active colour (focused, key window).
    virtual bool shouldDrawAsFirstResponder() const = 0;
};

} // namespace platform
