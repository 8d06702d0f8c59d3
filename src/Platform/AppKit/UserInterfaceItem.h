#pragma once

#include "Platform/AppKit/Responder.h"

#include <QString>
#include <QVariant>

class QObject;

namespace platform {

// The old platform's cell states; the numbers are its own.
enum class ControlState { Mixed = -1, Off = 0, On = 1 };

// Modifier masks of key equivalents (the old platform's values). On Linux
// Command is Ctrl, Option is Alt and Control is Meta.
enum KeyModifierMask : unsigned {
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20,
};

// What validation sees of a menu item or toolbar item: the action it sends,
// its explicit target (none: the responder chain), and what a validator may
// change (enabled, state, title). Setters tell the concrete item to show the
// change.
class UserInterfaceItem {
public:
    virtual ~UserInterfaceItem();

    QString action() const { return m_action; }
    void setAction(const QString &action) { m_action = action; }
    Responder *target() const { return m_target.get(); }
    void setTarget(Responder *target) { m_target = target; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    ControlState state() const { return m_state; }
    void setState(ControlState state);
    // Whether a validator ever gave the item a state: a toggle, also while off.
    bool hasState() const { return m_hasState; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The key as the old platform wrote it ("s", "S" for Shift, "\x08" for
    // backspace) and the modifiers besides.
    QString keyEquivalent() const { return m_keyEquivalent; }
    unsigned keyEquivalentModifierMask() const { return m_keyEquivalentModifierMask; }
    void setKeyEquivalent(const QString &key, unsigned modifierMask = CommandKeyMask);

    // The object sent as the action's sender.
    virtual QObject *senderObject() = 0;

    // The item an action's sender is, when it is one.
    static UserInterfaceItem *fromSender(QObject *sender);
    // The sender's tag; 0 for a sender that is no item.
    static int tagOfSender(QObject *sender);

protected:
    UserInterfaceItem() = default;
    // Called after a setter changed what the item shows.
    virtual void titleChanged() {}
    virtual void stateChanged() {}
    virtual void enabledChanged() {}
    virtual void keyEquivalentChanged() {}

private:
    QString m_action;
    ResponderPointer m_target;
    int m_tag = 0;
    QVariant m_representedObject;
    QString m_title;
    ControlState m_state = ControlState::Off;
    bool m_hasState = false;
    bool m_enabled = true;
    QString m_keyEquivalent;
    unsigned m_keyEquivalentModifierMask = 0;
};

} // namespace platform
