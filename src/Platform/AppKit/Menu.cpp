#include "Platform/AppKit/Menu.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuItem.h"

namespace platform {

MenuDelegate::~MenuDelegate() = default;

Menu::Menu(const QString &title, QWidget *parent) : QMenu(parent)
{
    setTitle(title);
    connect(this, &QMenu::aboutToShow, this, &Menu::aboutToShowMenu);
    connect(this, &QMenu::aboutToHide, this, &Menu::aboutToHideMenu);
}

Menu::~Menu() = default;

MenuItem *Menu::addItem(const QString &title, const QString &action, const QString &keyEquivalent)
{
    auto *item = new MenuItem(title, action, keyEquivalent, this);
    addItem(item);
    return item;
}

void Menu::addItem(MenuItem *item)
{
    if (!item->parent())
        item->setParent(this);
    addAction(item);
}

void Menu::insertItemAtIndex(MenuItem *item, int index)
{
    const QList<QAction *> all = actions();
    if (!item->parent())
        item->setParent(this);
    if (index < 0 || index >= all.size())
        addAction(item);
    else
        insertAction(all.at(index), item);
}

MenuItem *Menu::addSeparatorItem()
{
    auto *item = MenuItem::separatorItem(this);
    addAction(item);
    return item;
}

void Menu::removeItem(MenuItem *item)
{
    if (!item)
        return;
    removeAction(item);
    if (item->parent() == this)
        item->deleteLater();
}

void Menu::removeItemAtIndex(int index)
{
    removeItem(itemAtIndex(index));
}

void Menu::removeAllItems()
{
    for (QAction *action : actions()) {
        removeAction(action);
        if (action->parent() == this)
            action->deleteLater();
    }
}

QList<MenuItem *> Menu::items() const
{
    QList<MenuItem *> result;
    for (QAction *action : actions()) {
        if (auto *item = qobject_cast<MenuItem *>(action))
            result.append(item);
    }
    return result;
}

int Menu::numberOfItems() const
{
    return int(items().size());
}

MenuItem *Menu::itemAtIndex(int index) const
{
    const QList<MenuItem *> all = items();
    return index >= 0 && index < all.size() ? all.at(index) : nullptr;
}

int Menu::indexOfItem(const MenuItem *item) const
{
    return int(items().indexOf(const_cast<MenuItem *>(item)));
}

MenuItem *Menu::itemWithTag(int tag) const
{
    for (MenuItem *item : items()) {
        if (item->tag() == tag)
            return item;
    }
    return nullptr;
}

MenuItem *Menu::itemWithTitle(const QString &title) const
{
    for (MenuItem *item : items()) {
        if (item->title() == title)
            return item;
    }
    return nullptr;
}

MenuItem *Menu::itemWithAction(const QString &action) const
{
    for (MenuItem *item : items()) {
        if (item->action() == action)
            return item;
    }
    return nullptr;
}

void Menu::update()
{
    if (m_delegate)
        m_delegate->menuNeedsUpdate(*this);
    if (!m_autoenables)
        return;
    Application *app = Application::shared();
    for (MenuItem *item : items()) {
        if (item->isSeparator())
            continue;
        if (item->hasSubmenu())
            item->setEnabled(true); // a submenu holder opens whatever its items say
        else
            app->validateItem(*item);
    }
}

void Menu::aboutToShowMenu()
{
    update();
    for (MenuItem *item : items())
        item->showValidatedState(true);
}

void Menu::aboutToHideMenu()
{
    for (MenuItem *item : items())
        item->showValidatedState(false);
}

} // namespace platform
