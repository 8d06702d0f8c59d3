#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// One entry of the plug-ins' part of the Help menu: a URL to open, or a
// submenu of entries.
struct CVXSLHelpMenuEntry {
    QString title;
    QUrl url;
    QList<CVXSLHelpMenuEntry> submenu;
    bool isSubmenu() const { return url.isEmpty(); }
};

// The help entries the registered plug-ins declare ("helpLocation": menu
// path, outermost first, then a URL; a URL without scheme names a help file
// of the plug-in bundle). Later plug-ins win a duplicate title; entries that
// cannot be built are logged and left out. Titles sorted case-insensitively.
class CVXSLPluginHelp {
public:
    static QList<CVXSLHelpMenuEntry> helpMenuEntries();
};
