/*
 * Connects plug-in bundles on disk with the plug-in registry. At start-up it installs a processor
 * that defers the XSLT libraries, asks for the default export plug-in, then walks the search
 * folders and registers what each bundle declares. The first compile or transformation starts the
 * real transformer, which takes over as the plug-ins' processor while the call in progress is
 * forwarded to it.
 */
#include "XSLT/CVXSLPluginBundles.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLTransformer.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Xerces, Xalan and their ICU collators start with the first stylesheet a
// plug-in compiles rather than with every launch: most sessions run none.
class ProcessorStartedOnFirstUse final : public CVXSLProcessor {
public:
    std::shared_ptr<void> compileStylesheet(const QString &stylesheet, CVXSLPluginBundle *bundle,
                                            const QString &stylesheetPath) override
    {
        if (CVXSLProcessor *processor = started())
            return processor->compileStylesheet(stylesheet, bundle, stylesheetPath);
        platform::log(QStringLiteral("No XSLT processor to compile a stylesheet"));
        return nullptr;
    }
    std::optional<QByteArray> transform(const std::shared_ptr<void> &compiled, const QByteArray &input,
                                        const QMap<QString, QString> &parameters) override
    {
        if (CVXSLProcessor *processor = started())
            return processor->transform(compiled, input, parameters);
        return std::nullopt;
    }

private:
    // Starting installs the real processor in this one's place.
    static CVXSLProcessor *started()
    {
        // Does its work on the first call only. If the libraries failed to start, shared() stays
        // null and both callers return no result.
        CVXSLTransformer::start();
        return CVXSLTransformer::shared();
    }
};

} // namespace

QStringList CVXSLPluginBundles::searchFolders()
{
    QStringList folders{QDir(platform::Bundle::resourcePath()).filePath(QStringLiteral("plugins"))};
    for (const QString &location : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        folders << QDir(location).filePath(QStringLiteral("Plugins"));
    // A folder listed twice would have its bundles registered twice; the first occurrence stays,
    // so the order holds.
    folders.removeDuplicates();
    return folders;
}

int CVXSLPluginBundles::registerPluginsInBundle(CVXSLPluginBundle *bundle)
{
    int count = 0;
    // createWithPath gives null for a path that is not a folder, which counts as no plug-ins.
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
        // Sorting by name fixes the registration order, and the Dirs filter passes over plain
        // files with the extension. A missing folder lists nothing.
        const QStringList names = dir.entryList({QStringLiteral("*.") + bundleExtension()}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // The temporary reference keeps the bundle alive until the end of this statement, so
        // through the whole registration.
        for (const QString &name : names)
            count += registerPluginsInBundle(CVXSLPluginBundle::createWithPath(dir.filePath(name)).get());
    }
    return count;
}

void CVXSLPluginBundles::start()
{
    static const bool started = [] {
        // A transformer that is already running has installed itself and must not be replaced.
        if (!CVXSLTransformer::shared()) {
            // Never destroyed, as the processor it starts is not.
            static auto *processor = new ProcessorStartedOnFirstUse;
            CVXSLPlugin::setProcessor(processor);
        }
        CVXSLPlugin::defaultExportPlugin();
        registerPluginsInFolders(searchFolders());
        return true;
    }();
    (void)started;
}
