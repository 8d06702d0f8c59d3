/*
 * Copies an action cell and asks for a repaint whenever its value is set.
 */
#include "Platform/AppKit/ActionCell.h"

#include <QWidget>

namespace platform {

ActionCell::~ActionCell() = default;

Ref<Cell> ActionCell::copy() const
{
    // The copy points to the same target.
    return Ref<Cell>::adopt(new ActionCell(*this));
}

void ActionCell::setObjectValue(const QVariant &value)
{
    Cell::setObjectValue(value);
    if (QWidget *view = controlView())
        view->update();
}

} // namespace platform
