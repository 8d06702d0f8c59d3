#pragma once

#include "Platform/AppKit/MainMenu.h"

#include <QList>
#include <QUrl>

class QObject;
struct CVXSLHelpMenuEntry;

// The XSLT plug-ins' entries in the Help menu: built once at launch after
// the placeholder item of the menu description; each opens its URL.
class CVXSLPluginHelpMenu {
public:
    // Inserts the entries after the Help menu's placeholder item (at the end
    // of the Help menu without one); no Help menu, no change.
    static void addHelpMenuItemsToMenus(QList<platform::MenuDescription> &menus,
                                        const QList<CVXSLHelpMenuEntry> &entries);
    // The same on the application's menu description with the registered plug-ins' entries.
    static void addHelpMenuItems();
    // Action "_openHelpURL:": opens the sender's URL; beeps when it cannot.
    static void openHelpURL(QObject *sender);
    // Only web and mail addresses, and files of the application or of a
    // plug-in bundle, are opened from a help entry.
    static bool mayOpenHelpURL(const QUrl &url);
    static QString openHelpURLAction() { return QStringLiteral("_openHelpURL:"); }
};
