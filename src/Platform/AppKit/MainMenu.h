#pragma once

#include "Platform/AppKit/UserInterfaceItem.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class QMenuBar;
class QWidget;

namespace platform {

class Menu;
class MenuDelegate;
class MenuItem;
struct MenuDescription;

// One item of a menu description.
struct MenuItemDescription {
    QString title;
    QString action;
    QString keyEquivalent;
    unsigned modifierMask = CommandKeyMask;
    int tag = 0;
    QVariant representedObject;
    QString identifier; // finds the built item (its object name)
    QChar mnemonic;     // the letter that picks it in its open menu
    QString secondKeyEquivalent; // a second key, for chords desktops take
    unsigned secondModifierMask = 0;
    bool separator = false;
    std::shared_ptr<MenuDescription> submenu;

    static MenuItemDescription separatorItem();
};

// A menu as data; each window builds its own widgets from it.
struct MenuDescription {
    QString title;
    QString identifier;
    QList<MenuItemDescription> items;
    MenuDelegate *delegate = nullptr; // not retained; fills every window's copy
    bool autoenablesItems = true;
};

// The application's one menu bar description, from which every document
// window builds its own QMenuBar (Linux has no shared menu bar).
class MainMenu {
public:
    static void setDescription(const QList<MenuDescription> &menus);
    static const QList<MenuDescription> &description();

    // Builds the shared description into the window's menu bar (a
    // QMainWindow's own, else a new bar at the top of the window's layout).
    static QMenuBar *installMenuBar(QWidget *window);

    static void buildMenuBar(QMenuBar *bar, const QList<MenuDescription> &menus);
    static Menu *buildMenu(const MenuDescription &menu, QWidget *parent);
    static MenuItem *buildItem(const MenuItemDescription &item, Menu *menu);

    // The window's built copy of a menu or item, by identifier.
    static Menu *menuWithIdentifier(QWidget *window, const QString &identifier);
    static MenuItem *itemWithIdentifier(QWidget *window, const QString &identifier);
};

} // namespace platform
