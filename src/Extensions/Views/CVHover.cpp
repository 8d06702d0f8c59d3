/*
 * Ends a hover: however often invalidate is called, the target hears of it at most once.
 */
#include "Extensions/Views/CVHover.h"

CVHoverTarget::~CVHoverTarget() = default;

CVHover::CVHover(CVHoverTarget *target, platform::RefCounted *owner, unsigned tag, QWidget *view, QRectF validRect,
                 std::optional<Qt::CursorShape> cursor)
    : m_target(target), m_owner(owner), m_tag(tag), m_view(view), m_validRect(validRect), m_cursor(cursor)
{
}

CVHover::~CVHover() = default;

void CVHover::invalidate()
{
    if (m_invalidated)
        return;
    // Set before the call, so a target that invalidates again from inside it returns at once.
    m_invalidated = true;
    if (m_target)
        m_target->hoverInvalidated(m_tag);
}
