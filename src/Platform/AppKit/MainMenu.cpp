#include "Platform/AppKit/MainMenu.h"

#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"

#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>

namespace platform {

namespace {
QList<MenuDescription> &shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static QList<MenuDescription> &menus = *new QList<MenuDescription>;
    return menus;
}
} // namespace

MenuItemDescription MenuItemDescription::separatorItem()
{
    MenuItemDescription item;
    item.separator = true;
    return item;
}

void MainMenu::setDescription(const QList<MenuDescription> &menus)
{
    shared() = menus;
}

const QList<MenuDescription> &MainMenu::description()
{
    return shared();
}

QMenuBar *MainMenu::installMenuBar(QWidget *window)
{
    QMenuBar *bar = nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        bar = main->menuBar();
        bar->clear();
    } else {
        bar = new QMenuBar(window);
        if (window->layout())
            window->layout()->setMenuBar(bar);
    }
    // Each window keeps its own bar, also where the desktop offers a global one.
    bar->setNativeMenuBar(false);
    buildMenuBar(bar, description());
    return bar;
}

void MainMenu::buildMenuBar(QMenuBar *bar, const QList<MenuDescription> &menus)
{
    for (const MenuDescription &description : menus)
        bar->addMenu(buildMenu(description, bar));
}

Menu *MainMenu::buildMenu(const MenuDescription &description, QWidget *parent)
{
    auto *menu = new Menu(description.title, parent);
    menu->setObjectName(description.identifier);
    menu->setDelegate(description.delegate);
    menu->setAutoenablesItems(description.autoenablesItems);
    for (const MenuItemDescription &item : description.items)
        buildItem(item, menu);
    return menu;
}

MenuItem *MainMenu::buildItem(const MenuItemDescription &description, Menu *menu)
{
    if (description.separator)
        return menu->addSeparatorItem();
    auto *item = new MenuItem(description.title, description.action, {}, menu);
    item->setObjectName(description.identifier);
    item->setTag(description.tag);
    item->setRepresentedObject(description.representedObject);
    if (!description.keyEquivalent.isEmpty())
        item->setKeyEquivalent(description.keyEquivalent, description.modifierMask);
    if (!description.secondKeyEquivalent.isEmpty())
        item->setSecondKeyEquivalent(description.secondKeyEquivalent, description.secondModifierMask);
    if (!description.mnemonic.isNull())
        item->setMnemonic(description.mnemonic);
    if (description.submenu)
        item->setSubmenu(buildMenu(*description.submenu, menu));
    menu->addItem(item);
    return item;
}

Menu *MainMenu::menuWithIdentifier(QWidget *window, const QString &identifier)
{
    return window && !identifier.isEmpty() ? window->findChild<Menu *>(identifier) : nullptr;
}

MenuItem *MainMenu::itemWithIdentifier(QWidget *window, const QString &identifier)
{
    return window && !identifier.isEmpty() ? window->findChild<MenuItem *>(identifier) : nullptr;
}

} // namespace platform
