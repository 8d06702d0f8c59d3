#pragma once

#include "Extensions/Views/CVHoverTarget.h"
#include "Platform/Foundation/RefCounted.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

// A region of a view where the pointer means one thing: the hover driver of
// the window keeps the cursor while the mouse stays in the valid rectangle
// and tells the target (with the tag) when it drops the hover. The target is
// retained, so a row that throws its cells away cannot leave the driver with
// a dead target.
class CVHover : public platform::RefCounted {
public:
    // target must be a RefCounted object too (a cell, a layout manager).
    template <class Target>
    static platform::Ref<CVHover> create(Target *target, unsigned tag, QWidget *view, QRectF validRect,
                                         std::optional<Qt::CursorShape> cursor = std::nullopt)
    {
        return platform::Ref<CVHover>::adopt(new CVHover(static_cast<CVHoverTarget *>(target),
                                                         static_cast<platform::RefCounted *>(target), tag, view,
                                                         validRect, cursor));
    }

    CVHoverTarget *target() const { return m_target; }
    unsigned tag() const { return m_tag; }
    QWidget *view() const { return m_view.data(); }
    QRectF validRect() const { return m_validRect; }
    std::optional<Qt::CursorShape> cursor() const { return m_cursor; }
    // Set when the hover draws no feedback: starting and ending it redraw nothing.
    bool avoidRedrawOnInvalidate() const { return m_avoidRedrawOnInvalidate; }
    void setAvoidRedrawOnInvalidate(bool flag) { m_avoidRedrawOnInvalidate = flag; }

    // The driver calls this once when it drops the hover.
    void invalidate();
    bool isInvalidated() const { return m_invalidated; }

private:
    CVHover(CVHoverTarget *target, platform::RefCounted *owner, unsigned tag, QWidget *view, QRectF validRect,
            std::optional<Qt::CursorShape> cursor);
    ~CVHover() override;

    CVHoverTarget *m_target;
    platform::Ref<platform::RefCounted> m_owner;
    unsigned m_tag;
    QPointer<QWidget> m_view;
    QRectF m_validRect;
    std::optional<Qt::CursorShape> m_cursor;
    bool m_invalidated = false;
    bool m_avoidRedrawOnInvalidate = false;
};
