/*
 * Keeps a submenu of the main menu in step with the sync service. awakeFromNib must run first, on
 * the loaded menu description: it either takes the item out or makes this object the submenu's
 * delegate and saves the titles of its two fixed items. menuNeedsUpdate then rebuilds the submenu
 * from the service's current list and those titles. Opening an outline goes straight to its proxy,
 * while creating one goes through the preferences pane.
 */
#include "Interface/Sync/CVSynchronizedDocumentsController.h"

#include "Interface/Sync/CVSynchronizedDocumentPreferences.h"
#include "Sync/CVSyncServices.h"
#include "Sync/CVSynchronizedDocumentProxy.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Varn/AppKit/VAPreferenceController.h"

namespace {

// Finds the item by identifier in the menus and their submenus and removes
// it with the item after it.
bool removeItemAndNext(QList<platform::MenuItemDescription> &items, const QString &identifier)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].identifier == identifier) {
            items.removeAt(i);
            // After the first removal the following item has moved to index i: A, S, T, B becomes
            // A, T, B and then A, B. If the item was the last, nothing more is removed.
            if (i < items.size())
                items.removeAt(i);
            return true;
        }
        if (items[i].submenu && removeItemAndNext(items[i].submenu->items, identifier))
            return true;
    }
    return false;
}

// The pointer leads into the caller's list, so writes through it reach the menu description; it
// holds only until that list changes.
platform::MenuItemDescription *findItem(QList<platform::MenuItemDescription> &items, const QString &identifier)
{
    for (platform::MenuItemDescription &item : items) {
        if (item.identifier == identifier)
            return &item;
        if (item.submenu)
            if (platform::MenuItemDescription *found = findItem(item.submenu->items, identifier))
                return found;
    }
    return nullptr;
}

} // namespace

CVSynchronizedDocumentsController::CVSynchronizedDocumentsController(CVSyncServices *services) : m_services(services)
{
}

CVSyncServices *CVSynchronizedDocumentsController::services() const
{
    return m_services ? m_services : CVSyncServices::sharedSyncServices();
}

void CVSynchronizedDocumentsController::awakeFromNib(QList<platform::MenuDescription> &menus)
{
    const QString identifier = QString::fromLatin1(MenuItemIdentifier);
    if (services()->synchronizationSupported()) {
        for (platform::MenuDescription &menu : menus) {
            if (platform::MenuItemDescription *item = findItem(menu.items, identifier); item && item->submenu) {
                item->submenu->delegate = this;
                // menuNeedsUpdate clears these items, so their titles must be saved now; with
                // fewer than two items both titles are left as they are.
                if (item->submenu->items.size() >= 2) {
                    m_createNewTitle = item->submenu->items[0].title;
                    m_openPreferencesTitle = item->submenu->items[1].title;
                }
            }
        }
        return;
    }
    for (platform::MenuDescription &menu : menus)
        if (removeItemAndNext(menu.items, identifier))
            return;
}

void CVSynchronizedDocumentsController::menuNeedsUpdate(platform::Menu &menu)
{
    menu.removeAllItems();
    const std::optional<QList<CVSynchronizedDocumentProxy *>> proxies = services()->documentProxies();
    // A missing list and an empty one give the same menu. With three outlines the submenu has six
    // entries, counting the separator and the two fixed items; with none it has two.
    if (proxies) {
        for (CVSynchronizedDocumentProxy *proxy : *proxies) {
            platform::MenuItem *item = menu.addItem(proxy->displayName(), QStringLiteral("_openSynchronizedDocumentProxy:"));
            item->setRepresentedObject(QVariant::fromValue<void *>(proxy));
            // The handlers capture this controller and are connected without a context object, so
            // it must outlive the menu's items.
            QObject::connect(item, &QAction::triggered, [this, item] { _openSynchronizedDocumentProxy(item); });
        }
        if (!proxies->isEmpty())
            menu.addSeparatorItem();
    }
    platform::MenuItem *create = menu.addItem(m_createNewTitle, QStringLiteral("createUsingDefaultTemplate:"));
    QObject::connect(create, &QAction::triggered, [this] { createUsingDefaultTemplate(); });
    platform::MenuItem *preferences = menu.addItem(m_openPreferencesTitle, QStringLiteral("openDotMacPreferences:"));
    QObject::connect(preferences, &QAction::triggered, [this] { openDotMacPreferences(); });
}

void CVSynchronizedDocumentsController::_openSynchronizedDocumentProxy(platform::MenuItem *sender)
{
    auto *proxy = static_cast<CVSynchronizedDocumentProxy *>(sender->representedObject().value<void *>());
    const std::optional<QList<CVSynchronizedDocumentProxy *>> proxies = services()->documentProxies();
    // The stored pointer may be older than the service's list, so it is looked up by address in a
    // fresh one and followed only if found there.
    if (proxy && proxies && proxies->contains(proxy))
        proxy->displayDocument();
}

void CVSynchronizedDocumentsController::openDotMacPreferences()
{
    VAPreferenceController *controller = VAPreferenceController::sharedPreferenceController();
    controller->setCurrentClientWithIdentifier(CVSynchronizedDocumentPreferences::Identifier);
    controller->showPreferencesPanel();
}

void CVSynchronizedDocumentsController::createUsingDefaultTemplate()
{
    // The panel is opened before the pane is looked up; if no pane has been made, the command ends
    // there.
    openDotMacPreferences();
    if (auto *pane = CVSynchronizedDocumentPreferences::currentInstance())
        pane->createUsingDefaultTemplate();
}
