#pragma once

#include "Platform/AppKit/Cell.h"

namespace platform {

class Responder;

// A cell that sends an action (the old selector's name, "toggle:") to a
// target when it acts; without a target the action goes down the responder
// chain. Changing its value asks the control view to redraw.
class ActionCell : public Cell {
public:
    using Cell::Cell;

    Ref<Cell> copy() const override;

    const QString &action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    // Not retained; null means the first responder that handles the action.
    Responder *target() const { return m_target; }
    void setTarget(Responder *target) { m_target = target; }

    void setObjectValue(const QVariant &value) override;

protected:
    ~ActionCell() override;
    ActionCell(const ActionCell &other) = default;

private:
    QString m_action;
    Responder *m_target = nullptr;
};

} // namespace platform
