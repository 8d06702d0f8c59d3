#include "XSLT/CVXSLPluginBundles.h"

#include "Platform/Foundation/Bundle.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLTransformer.h"

#include <QDir>
#include <QStandardPaths>

QStringList CVXSLPluginBundles::searchFolders()
{
    QStringList folders{QDir(platform::Bundle::resourcePath()).filePath(QStringLiteral("plugins"))};
    for (const QString &location : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        folders << QDir(location).filePath(QStringLiteral("Plugins"));
    folders.removeDuplicates();
    return folders;
}

int CVXSLPluginBundles::registerPluginsInBundle(CVXSLPluginBundle *bundle)
{
    int count = 0;
    if (!bundle)
        return count;
    for (const auto &[name, description] : bundle->xslPluginDescriptions())
        if (CVXSLPlugin::registerItemNameBundleDescription(name, bundle, description))
            ++count;
    return count;
}

int CVXSLPluginBundles::registerPluginsInFolders(const QStringList &folders)
{
    int count = 0;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.") + bundleExtension()}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names)
            count += registerPluginsInBundle(CVXSLPluginBundle::createWithPath(dir.filePath(name)).get());
    }
    return count;
}

void CVXSLPluginBundles::start()
{
    static const bool started = [] {
        CVXSLTransformer::start();
        registerPluginsInFolders(searchFolders());
        return true;
    }();
    (void)started;
}
