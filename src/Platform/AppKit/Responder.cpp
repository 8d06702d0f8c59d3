/*
 * Finds the object that answers a named action by walking from responder to responder, then runs
 * the handler stored there under that name. A widget leads on to its parents and then to the
 * responder the application holds for its window; a null link ends the walk. Each responder also
 * owns a shared slot holding its address, through which weak pointers learn that it is gone.
 */
#include "Platform/AppKit/Responder.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/AppKit/TextWidgetResponder.h"
#include "Platform/AppKit/ToolbarItem.h"

#include <QWidget>

namespace platform {

Responder::Responder() : m_self(std::make_shared<Responder *>(this)) {}

Responder::~Responder()
{
    *m_self = nullptr;
}

bool Responder::respondsToAction(const QString &action) const
{
    return m_actions.contains(action);
}

bool Responder::performAction(const QString &action, QObject *sender)
{
    const auto it = m_actions.constFind(action);
    if (it == m_actions.constEnd())
        return false;
    // A copy: the handler may replace itself or destroy this responder.
    const ActionHandler handler = it.value();
    handler(sender);
    return true;
}

bool Responder::tryToPerformWith(const QString &action, QObject *sender)
{
    // Bounded, so that a cycle of nextResponder links cannot hang the caller.
    int steps = 0;
    for (Responder *r = this; r && steps < 1000; r = r->nextResponder(), ++steps) {
        if (r->respondsToAction(action))
            return r->performAction(action, sender);
    }
    return false;
}

Responder *Responder::nextResponder() const
{
    // A cast across to the widget side of an object that mixes this class in; a plain responder
    // gives null.
    auto *widget = dynamic_cast<QWidget *>(const_cast<Responder *>(this));
    if (!widget)
        return nullptr;
    for (QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (Responder *r = fromObject(w))
            return r;
    }
    Responder *windowResponder = Application::shared()->responderForWindow(widget->window());
    // The window's registered responder may be this very widget; null ends the chain there instead
    // of looping.
    return windowResponder == this ? nullptr : windowResponder;
}

bool Responder::validateUserInterfaceItem(UserInterfaceItem &)
{
    return true;
}

bool Responder::validateMenuItem(MenuItem &item)
{
    return validateUserInterfaceItem(item);
}

bool Responder::validateToolbarItem(ToolbarItem &item)
{
    return validateUserInterfaceItem(item);
}

Responder *Responder::fromObject(QObject *object)
{
    return dynamic_cast<Responder *>(object);
}

Responder *Responder::responderForWidget(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (Responder *r = fromObject(w))
            return r;
        // Only the widget asked about is tried as a text widget, not its parents.
        if (w == widget) {
            if (Responder *text = TextWidgetResponder::forWidget(w))
                return text;
        }
    }
    return widget ? Application::shared()->responderForWindow(widget->window()) : nullptr;
}

void Responder::addActionHandler(const QString &action, ActionHandler handler)
{
    m_actions.insert(action, std::move(handler));
}

void Responder::removeActionHandler(const QString &action)
{
    m_actions.remove(action);
}

ResponderPointer::ResponderPointer(Responder *responder)
{
    if (responder)
        m_self = responder->m_self;
}

Responder *ResponderPointer::get() const
{
    // While the responder is being destroyed the slot holds null; once the slot's owner is gone,
    // lock() itself fails.
    const auto self = m_self.lock();
    return self ? *self : nullptr;
}

} // namespace platform
