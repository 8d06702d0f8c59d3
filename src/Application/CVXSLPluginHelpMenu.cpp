/*
 * Turns the plug-ins' help entries into menu items and opens their URLs when chosen. The item
 * itself carries its URL as represented object, and openHelpURL reads it back from the sender, so
 * no table of entries is kept here. A URL is checked when its item is chosen, not when the menu is
 * built, so an entry that mayOpenHelpURL refuses still appears in the menu.
 */
#include "Application/CVXSLPluginHelpMenu.h"

#include "Application/CVMainMenu.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLPluginHelp.h"

#include <memory>

namespace {

// Recursive, so submenus nest as deep as the entries do; an item with a submenu gets neither
// action nor URL.
platform::MenuItemDescription itemFor(const CVXSLHelpMenuEntry &entry)
{
    platform::MenuItemDescription item;
    item.title = entry.title;
    if (entry.isSubmenu()) {
        item.submenu = std::make_shared<platform::MenuDescription>();
        item.submenu->title = entry.title;
        for (const CVXSLHelpMenuEntry &child : entry.submenu)
            item.submenu->items << itemFor(child);
    } else {
        item.action = CVXSLPluginHelpMenu::openHelpURLAction();
        item.representedObject = entry.url;
    }
    return item;
}

} // namespace

void CVXSLPluginHelpMenu::addHelpMenuItemsToMenus(QList<platform::MenuDescription> &menus,
                                                  const QList<CVXSLHelpMenuEntry> &entries)
{
    if (entries.isEmpty())
        return;
    for (platform::MenuDescription &menu : menus) {
        if (menu.identifier != QLatin1String(CVMainMenu::HelpMenu))
            continue;
        // The end of the menu unless a placeholder is found; of several placeholders the last one
        // counts. With it at 2, the entries go in at 3, 4 and so on, in their own order.
        qsizetype index = menu.items.size();
        for (qsizetype i = 0; i < menu.items.size(); ++i)
            if (menu.items.at(i).identifier == QLatin1String(CVMainMenu::PluginHelpPlaceholderItem))
                index = i + 1;
        for (qsizetype i = 0; i < entries.size(); ++i)
            menu.items.insert(index + i, itemFor(entries.at(i)));
        return;
    }
}

void CVXSLPluginHelpMenu::addHelpMenuItems()
{
    // Works on a copy, so the menu changes only with setDescription. Nothing here removes entries
    // inserted earlier: call it once.
    QList<platform::MenuDescription> menus = platform::MainMenu::description();
    addHelpMenuItemsToMenus(menus, CVXSLPluginHelp::helpMenuEntries());
    platform::MainMenu::setDescription(menus);
}

bool CVXSLPluginHelpMenu::mayOpenHelpURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        return true;
    // Schemes other than the three above and local files end here.
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    if (platform::Bundle::isInsideResourcePath(path))
        return true;
    for (CVXSLPlugin *plugin : CVXSLPlugin::allPlugins())
        if (plugin->bundle() && platform::Bundle::isPathInsideFolder(path, plugin->bundle()->bundlePath()))
            return true;
    return false;
}

void CVXSLPluginHelpMenu::openHelpURL(QObject *sender)
{
    // A sender of another type leaves the URL empty and so invalid: that beeps without a log line.
    auto *item = dynamic_cast<platform::UserInterfaceItem *>(sender);
    const QUrl url = item ? item->representedObject().toUrl() : QUrl();
    if (!url.isValid() || !mayOpenHelpURL(url)) {
        if (url.isValid())
            platform::log(QStringLiteral("Refusing to open the help URL '%1'").arg(url.toString()));
        platform::beep();
        return;
    }
    if (!platform::Workspace::sharedWorkspace()->openURL(url))
        platform::beep();
}
