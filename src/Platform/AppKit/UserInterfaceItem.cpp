/*
 * Holds the state shared by menu and toolbar items, and calls a hook when a setter changes what is
 * shown. Title, state and enabled skip the hook if the value is the same; a key equivalent reports
 * each call.
 */
#include "Platform/AppKit/UserInterfaceItem.h"

#include <QObject>

namespace platform {

UserInterfaceItem::~UserInterfaceItem() = default;

void UserInterfaceItem::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    titleChanged();
}

void UserInterfaceItem::setState(ControlState state)
{
    // Set before the comparison, so a new item given Off still counts as a toggle.
    m_hasState = true;
    if (m_state == state)
        return;
    m_state = state;
    stateChanged();
}

void UserInterfaceItem::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    enabledChanged();
}

void UserInterfaceItem::setKeyEquivalent(const QString &key, unsigned modifierMask)
{
    m_keyEquivalent = key;
    m_keyEquivalentModifierMask = modifierMask;
    keyEquivalentChanged();
}

UserInterfaceItem *UserInterfaceItem::fromSender(QObject *sender)
{
    // A cross-cast between unrelated bases; a null or foreign sender gives null.
    return dynamic_cast<UserInterfaceItem *>(sender);
}

int UserInterfaceItem::tagOfSender(QObject *sender)
{
    const UserInterfaceItem *item = fromSender(sender);
    return item ? item->tag() : 0;
}

} // namespace platform
