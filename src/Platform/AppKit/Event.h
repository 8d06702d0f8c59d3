#pragma once

#include <QPointF>
#include <QString>
#include <Qt>

namespace platform {

// One input event as cells see it: what happened, where (in the coordinates
// of the view the cell draws in, points), the click count and the modifiers.
// Mouse presses, drags and releases, and the keys that pop cells up.
struct Event {
    enum Type { MouseDown, MouseDragged, MouseUp, RightMouseDown, MouseMoved, KeyDown };

    Type type = MouseDown;
    QPointF location;
    int clickCount = 1;
    Qt::KeyboardModifiers modifiers;
    Qt::MouseButton button = Qt::LeftButton;
    int key = 0;    // Qt::Key of a key event
    QString text;   // the characters of a key event

    bool isMouseDown() const { return type == MouseDown || type == RightMouseDown; }
};

} // namespace platform
