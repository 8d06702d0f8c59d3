#pragma once

#include "Platform/AppKit/Menu.h"

#include <QList>
#include <QString>

namespace platform {
struct MenuDescription;
class MenuItem;
} // namespace platform
class CVSyncServices;

// The main menu's synchronise submenu: the synchronised outlines to open,
// then its two fixed items. When the menu is loaded and the service is not
// supported (always, here), the synchronise item and the item after it
// are taken out of the menu.
class CVSynchronizedDocumentsController : public platform::MenuDelegate {
public:
    static constexpr const char *MenuItemIdentifier = "SynchronizedOutlines";

    explicit CVSynchronizedDocumentsController(CVSyncServices *services = nullptr);

    // The menu description as loaded: removes the synchronise item (found
    // by its identifier) and the item that follows it when unsupported;
    // otherwise becomes the submenu's delegate.
    void awakeFromNib(QList<platform::MenuDescription> &menus);

    void menuNeedsUpdate(platform::Menu &menu) override;
    void createUsingDefaultTemplate();
    void openDotMacPreferences();
    void _openSynchronizedDocumentProxy(platform::MenuItem *sender);

private:
    CVSyncServices *services() const;
    CVSyncServices *m_services;
    QString m_createNewTitle;
    QString m_openPreferencesTitle;
};
