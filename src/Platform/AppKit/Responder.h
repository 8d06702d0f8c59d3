#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace platform {

class UserInterfaceItem;
class MenuItem;
class ToolbarItem;

// An object on the responder chain. Actions are the old platform's selector
// names ("saveDocument:"); the sender is whatever sent it (a menu item, the
// font manager, a control) or null.
//
// A responder answers an action when it has a handler for it: either one added
// with addActionHandler() (usually in the constructor, calling a virtual method so
// subclasses override the method, not the table), or by overriding
// respondsToAction()/performAction() for actions known only at run time.
//
// Mix it into a QWidget and the chain finds it from the focus widget up
// through its parents; a non-widget responder (window controller, document)
// is linked by nextResponder() or registered with Application.
class Responder {
public:
    using ActionHandler = std::function<void(QObject *sender)>;

    Responder();
    virtual ~Responder();
    Responder(const Responder &) = delete;
    Responder &operator=(const Responder &) = delete;

    virtual bool respondsToAction(const QString &action) const;
    // Runs this responder's own handler; false when it has none.
    virtual bool performAction(const QString &action, QObject *sender);
    // This responder, then its nextResponder() links: the first that responds
    // performs the action. False when none does.
    bool tryToPerformWith(const QString &action, QObject *sender);

    // A widget responder's default: the nearest responder among its parent
    // widgets, and above the top-level window the responder registered for
    // that window (Application::setResponderForWindow). Others: none.
    virtual Responder *nextResponder() const;

    // Validation, asked of the responder that would perform the item's
    // action. The defaults enable: a menu or toolbar item falls back on
    // validateUserInterfaceItem, which answers true.
    virtual bool validateUserInterfaceItem(UserInterfaceItem &item);
    virtual bool validateMenuItem(MenuItem &item);
    virtual bool validateToolbarItem(ToolbarItem &item);

    // The responder an object is, when it is one (a widget or any QObject
    // that mixes this in).
    static Responder *fromObject(QObject *object);
    // The nearest responder at or above a widget.
    static Responder *responderForWidget(QWidget *widget);

protected:
    void addActionHandler(const QString &action, ActionHandler handler);
    void removeActionHandler(const QString &action);

private:
    friend class ResponderPointer;
    QHash<QString, ActionHandler> m_actions;
    std::shared_ptr<Responder *> m_self; // cleared on destruction, for ResponderPointer
};

// A pointer to a responder that turns null when the responder is destroyed
// (items keep their targets this way: a target is not retained).
class ResponderPointer {
public:
    ResponderPointer() = default;
    ResponderPointer(Responder *responder); // NOLINT: converts like a pointer
    Responder *get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    std::weak_ptr<Responder *> m_self;
};

} // namespace platform
