#pragma once

#include "Platform/AppKit/UserInterfaceItem.h"

#include <QAction>

namespace platform {

class Menu;

// A menu item: a QAction that sends its action down the responder chain (or
// to its target) when triggered. It is validated each time its menu is about
// to show and again right before it sends, so a shortcut of an item that is
// disabled now does nothing but beep.
class MenuItem : public QAction, public UserInterfaceItem {
    Q_OBJECT
public:
    explicit MenuItem(const QString &title = {}, const QString &action = {}, const QString &keyEquivalent = {},
                      QObject *parent = nullptr);
    ~MenuItem() override;

    static MenuItem *separatorItem(QObject *parent = nullptr);

    Menu *submenu() const;
    void setSubmenu(Menu *submenu);
    bool hasSubmenu() const { return submenu() != nullptr; }

    // Validates, then sends when enabled (what a click or shortcut does).
    void performClick();

    QObject *senderObject() override { return this; }

    // The letter that picks the item in its open menu (Alt+letter), kept
    // through retitles; none by default.
    QChar mnemonic() const { return m_mnemonic; }
    void setMnemonic(QChar letter);
    // A second key for the item, for chords some desktops take for themselves.
    void setSecondKeyEquivalent(const QString &key, unsigned modifierMask);

    // The item's own flags, not QAction's (which follow them while the menu shows).
    using UserInterfaceItem::isEnabled;
    using UserInterfaceItem::setEnabled;

protected:
    void titleChanged() override;
    void stateChanged() override;
    void enabledChanged() override;
    void keyEquivalentChanged() override;

private:
    friend class Menu;
    // While its menu is closed the QAction stays enabled, so that its shortcut
    // reaches performClick(), which validates anew.
    void showValidatedState(bool showing);
    bool m_showing = false;
    QChar m_mnemonic;
    QKeySequence m_secondShortcut;
};

} // namespace platform
