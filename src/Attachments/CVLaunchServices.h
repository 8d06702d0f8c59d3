#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The desktop's answers about which programs open what, as the attachment
// menus ask them. On Linux these are the XDG desktop entries and the
// user's mimeapps.list; an application is named by the file URL of its
// desktop entry.
//
// The applications that can open the item (a file by its MIME type, any
// other URL by its scheme's handler type "x-scheme-handler/<scheme>"): the
// user's default first, then the others in the order the data folders list
// them. nullopt when no data folder has applications at all.
std::optional<QList<QUrl>> PXCopyApplicationURLsForItemURL(const QUrl &itemURL);
// Makes the application (a desktop entry's file URL) the user's handler of
// the scheme in $XDG_CONFIG_HOME/mimeapps.list. False for a scheme that is
// not one, an application that is no desktop entry, or a failed write.
bool PXSetDefaultSchemeHandlerURL(const QString &scheme, const QUrl &applicationURL);
// The desktop reads mimeapps.list afresh on every query: nothing to refresh.
bool PXSaveAndRefreshLaunchServices();

// Where these look (tests point them at folders of their own): the data
// folders holding "applications/", and the configuration folder holding
// mimeapps.list. Empty lists restore the XDG locations.
void PXSetLaunchServicesFoldersForTesting(const QStringList &dataFolders, const QString &configFolder);
