#pragma once

#include <QString>
#include <QStringList>

class CVXSLPluginBundle;

// Finds plug-in bundles ("*.corvelplugin" folders) and announces the XSLT
// plug-ins they declare to the registry, once at start-up.
class CVXSLPluginBundles {
public:
    static QString bundleExtension() { return QStringLiteral("corvelplugin"); }
    // The application's "plugins" resource folder, then "Plugins" in each
    // application data location.
    static QStringList searchFolders();
    // Every bundle of the folders in name order; how many plug-ins registered.
    static int registerPluginsInFolders(const QStringList &folders);
    static int registerPluginsInBundle(CVXSLPluginBundle *bundle);
    // The processor, then the bundles of the search folders; once per process.
    static void start();
};
