// The view's side of the expansion animation.
#include "Interface/Outline/CVOutlineView.h"

#include "Interface/Outline/CVOutlineRow.h"

void CVOutlineView::beginExpansionAnimationForRowResultExpanded(CVOutlineRow *, bool)
{
    // Until the swoop view exists rows change at once: nothing to move, so nothing is hidden.
    terminateExpansionAnimation();
}

void CVOutlineView::terminateExpansionAnimation()
{
    if (!m_expansionAnimation)
        return;
    m_expansionAnimation.reset();
    setNeedsDisplay();
}
