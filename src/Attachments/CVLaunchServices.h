#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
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

// What a desktop entry (named by its file URL) tells about its program:
// its name in the user's language, its icon (a theme name or a path), and
// its command line. Null when the file is no readable application entry.
struct PXApplicationInfo {
    QString name;
    QString icon;
    QString exec;
    QString path;
};
std::optional<PXApplicationInfo> PXCopyApplicationInfoForURL(const QUrl &applicationURL);

// The program and its arguments that open the item with an entry's Exec
// line, field codes expanded (the item as a path for %f/%F, a URL for
// %u/%U; appended when the line names none). Nothing here goes through a
// shell. Null for a malformed line, or a line that takes only files and an
// item that is not one.
std::optional<QStringList> PXCommandLineForExecLine(const QString &exec, const QUrl &itemURL,
                                                    const PXApplicationInfo &info);

// Opens the item with the application (a desktop entry's file URL); false
// when the entry cannot be read or its program does not start.
bool PXOpenItemURLWithApplicationURL(const QUrl &itemURL, const QUrl &applicationURL);
// What starts a program detached (tests record instead); null restores it.
using PXProgramStarter = std::function<bool(const QString &program, const QStringList &arguments)>;
void PXSetProgramStarterForTesting(PXProgramStarter starter);

// Where these look (tests point them at folders of their own): the data
// folders holding "applications/", and the configuration folder holding
// mimeapps.list. Empty lists restore the XDG locations.
void PXSetLaunchServicesFoldersForTesting(const QStringList &dataFolders, const QString &configFolder);
