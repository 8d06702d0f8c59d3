#include "XML/CVXSLPlugin.h"

#include "XML/CVXMLFormat.h"

namespace {
std::vector<platform::Ref<CVXSLPlugin>> &registry()
{
    static std::vector<platform::Ref<CVXSLPlugin>> plugins;
    return plugins;
}
} // namespace

CVXSLPlugin *CVXSLPlugin::defaultExportPlugin()
{
    static const platform::Ref<CVXSLPlugin> plugin = platform::make<CVDefaultSavePlugin>();
    return plugin.get();
}

void CVXSLPlugin::registerPlugin(CVXSLPlugin *plugin)
{
    if (!plugin)
        return;
    for (const auto &p : registry())
        if (p.get() == plugin)
            return;
    registry().emplace_back(plugin);
}

void CVXSLPlugin::unregisterPlugin(CVXSLPlugin *plugin)
{
    auto &plugins = registry();
    std::erase_if(plugins, [plugin](const auto &p) { return p.get() == plugin; });
}

QList<CVXSLPlugin *> CVXSLPlugin::allPlugins()
{
    QList<CVXSLPlugin *> result;
    for (const auto &p : registry())
        result.append(p.get());
    return result;
}

CVXSLPlugin *CVXSLPlugin::pluginWithIdentifier(const QString &type)
{
    for (const auto &p : registry())
        if (p->identifier() == type)
            return p.get();
    return nullptr;
}

CVXSLPlugin *CVXSLPlugin::importPluginForSourceFormat(const QString &format)
{
    for (const auto &p : registry())
        if (p->isImportPlugin() && p->sourceFormat() == format)
            return p.get();
    return nullptr;
}

CVXSLPlugin *CVXSLPlugin::exportPluginForResultFormat(const QString &format)
{
    for (const auto &p : registry())
        if (p->isExportPlugin() && p->resultFormat() == format)
            return p.get();
    return nullptr;
}

CVXSLPlugin *CVXSLPlugin::exportPluginForFileType(const QString &extension)
{
    for (const auto &p : registry())
        if (p->isExportPlugin() && !extension.isEmpty() && p->fileExtension().compare(extension, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

QString CVDefaultSavePlugin::identifier() const
{
    return QStringLiteral("Default Save Plugin");
}

QString CVDefaultSavePlugin::name() const
{
    return QStringLiteral("Default Save Plugin");
}

QString CVDefaultSavePlugin::sourceFormat() const
{
    return CVOutlineXML::dtdPublicID();
}

QString CVDefaultSavePlugin::resultFormat() const
{
    return CVOutlineXML::dtdPublicID();
}
