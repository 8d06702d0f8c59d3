/*
 * Keeps a menu of MenuItems and brings it up to date just before it shows: the delegate refills
 * it, then the application validates each item. A screen reader can ask for the same refill while
 * the menu is closed. During that fill, readerFill makes the removal methods record items instead
 * of deleting them, so that fillForReader can compare old with new and put the old objects back
 * where nothing changed. Lookups go through items(), which leaves out plain QActions.
 */
#include "Platform/AppKit/Menu.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/MenuItem.h"

#include <QApplication>
#include <QHash>

namespace platform {

MenuDelegate::~MenuDelegate() = default;

namespace {

// While a delegate fills menus for a reader: what each menu held before and
// the items it gave up, kept until the new ones are set against them.
struct ReaderFill {
    // Each menu's actions, in order, as they were just before its first removal in this fill.
    QHash<Menu *, QList<QAction *>> before;
    // The actions taken out, in the order of their removal; they are still alive and in no menu.
    QHash<Menu *, QList<QAction *>> removed;
};
// Set only while fillForReader runs the delegate; null means that removals delete as usual.
ReaderFill *readerFill = nullptr;

// Whether a reader could keep using one item in place of the other. Actions that are not both
// MenuItems match only if they are the same object.
bool sameItem(QAction *a, QAction *b)
{
    auto *x = qobject_cast<MenuItem *>(a);
    auto *y = qobject_cast<MenuItem *>(b);
    if (!x || !y)
        return a == b;
    if (x->isSeparator() != y->isSeparator() || x->text() != y->text() || x->title() != y->title() ||
        x->action() != y->action() || x->tag() != y->tag() || x->representedObject() != y->representedObject() ||
        x->state() != y->state() || x->hasState() != y->hasState() || x->isEnabled() != y->isEnabled() ||
        x->target() != y->target() || x->keyEquivalent() != y->keyEquivalent() ||
        x->keyEquivalentModifierMask() != y->keyEquivalentModifierMask() || x->menu() != y->menu() ||
        x->toolTip() != y->toolTip() || x->isCheckable() != y->isCheckable() ||
        x->icon().cacheKey() != y->icon().cacheKey() || x->mnemonic() != y->mnemonic())
        return false;
    // The lists are compared in order, so the same properties set in another order count as a
    // difference.
    const QList<QByteArray> names = x->dynamicPropertyNames();
    if (names != y->dynamicPropertyNames())
        return false;
    for (const QByteArray &name : names)
        if (x->property(name.constData()) != y->property(name.constData()))
            return false;
    return true;
}

} // namespace

Menu::Menu(const QString &title, QWidget *parent) : QMenu(parent)
{
    setTitle(title);
    // Tied to QMenu's own signals, so the update runs however the menu is opened.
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
    // An item that already has a parent keeps it, and removeItem will then take it out without
    // deleting it.
    if (!item->parent())
        item->setParent(this);
    addAction(item);
}

void Menu::insertItemAtIndex(MenuItem *item, int index)
{
    const QList<QAction *> all = actions();
    if (!item->parent())
        item->setParent(this);
    // Any index outside the list, negative ones included, appends. Positions here count all the
    // menu's actions, plain QActions too.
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
    // Only the first removal takes the snapshot; a later one would record a list already cut
    // short.
    if (readerFill) {
        if (!readerFill->before.contains(this))
            readerFill->before.insert(this, actions());
        readerFill->removed[this].append(item);
        removeAction(item);
        return;
    }
    removeAction(item);
    // Deleted from the event loop, as the item may be the one whose signal is being handled now.
    if (item->parent() == this)
        item->deleteLater();
}

void Menu::removeItemAtIndex(int index)
{
    // An index out of range gives null, which removeItem ignores.
    removeItem(itemAtIndex(index));
}

void Menu::removeAllItems()
{
    if (readerFill) {
        if (!readerFill->before.contains(this))
            readerFill->before.insert(this, actions());
        for (QAction *action : actions()) {
            readerFill->removed[this].append(action);
            removeAction(action);
        }
        return;
    }
    // actions() returns a copy, so removing while looping skips nothing.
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
    // The cast serves only the search by address; an item not in the menu gives -1.
    return int(items().indexOf(const_cast<MenuItem *>(item)));
}

MenuItem *Menu::itemWithTag(int tag) const
{
    // With a tag used twice, the first item in menu order is found.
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
    // The delegate comes first, so that the items it adds are validated below. It runs even when
    // autoenabling is off, which leaves the enabled states as they were set.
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

void Menu::fillForReader()
{
    // A visible menu was already filled as it opened. The last test keeps a delegate that causes
    // another reader fill from starting one inside this one.
    if (!m_delegate || isVisible() || readerFill)
        return;
    // A delegate may fill its other menus too (Keep Sorted with Sort Once):
    // one of them open is left as it opened, with its highlighted item.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *open = qobject_cast<Menu *>(window); open && open->isVisible() && open->delegate() == m_delegate)
            return;
    ReaderFill fill;
    // Points to a local, so it must be null again before this method returns, and before the loop
    // below, which walks the recorded removals.
    readerFill = &fill;
    m_delegate->menuNeedsUpdate(*this);
    readerFill = nullptr;
    // The delegate may fill other menus with this one (Keep Sorted and Sort Once).
    for (auto it = fill.removed.cbegin(); it != fill.removed.cend(); ++it) {
        // Only menus that lost an item come up here; one that was empty before simply keeps what
        // the delegate added.
        Menu *menu = it.key();
        const QList<QAction *> &gone = it.value();
        const QList<QAction *> now = menu->actions();
        // Both as validation leaves them, as a reader would hear them.
        if (menu->autoenablesItems())
            for (const QList<QAction *> &items : {gone, now})
                for (QAction *action : items)
                    if (auto *item = qobject_cast<MenuItem *>(action); item && !item->isSeparator() && !item->hasSubmenu())
                        Application::shared()->validateItem(*item);
        // The old items return only if the delegate removed all of them in menu order and added as
        // many. With A and B before, removing both and adding two equal ones passes; removing A
        // alone fails, since the list of one differs from the list of two.
        bool same = gone == fill.before.value(menu) && now.size() == gone.size();
        for (qsizetype i = 0; same && i < now.size(); ++i)
            same = sameItem(now.at(i), gone.at(i));
        if (same) {
            for (QAction *action : now)
                menu->removeAction(action);
            // Adding the old objects in their recorded order restores the menu as the reader knew
            // it.
            menu->addActions(gone);
        }
        // Items with another parent are left to it. When the new list stays, an old item that the
        // delegate put back into it is kept as well.
        for (QAction *action : same ? now : gone)
            if (action->parent() == menu && (same || !now.contains(action)))
                action->deleteLater();
    }
}

void Menu::aboutToShowMenu()
{
    // Must come before the loop, so that items() includes what the delegate has just added.
    update();
    for (MenuItem *item : items())
        item->showValidatedState(true);
}

void Menu::aboutToHideMenu()
{
    // Undoes the call made on opening, for the items in the menu at this moment.
    for (MenuItem *item : items())
        item->showValidatedState(false);
}

} // namespace platform
