// Reads arbitrary bytes as a plug-in bundle's registration data and builds
// every plug-in it declares against a small fixed bundle: whatever becomes a
// plug-in names its bundle, formats and an existing stylesheet.
#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Supplies the bundle that every input shares: the first call writes three small files into a
// temporary directory, and later calls return the same object. The fuzz entry pairs it with each
// name and description parsed from the input, then aborts if a plug-in that was created breaks one
// of the checks.
CVXSLPluginBundle *fixedBundle()
{
    // The pointer is not deleted, so the QTemporaryDir destructor, which would remove the files,
    // does not run while the bundle still refers to them.
    static QTemporaryDir *dir = new QTemporaryDir;
    static platform::Ref<CVXSLPluginBundle> bundle = [] {
        const QString path = QDir(dir->path()).filePath(QStringLiteral("Fuzz.corvelplugin"));
        // Creates the bundle directory and Resources in one call; opening a file for writing below
        // would not create them.
        QDir().mkpath(QDir(path).filePath(QStringLiteral("Resources")));
        for (const char *name : {"Resources/Sheet.xsl", "Resources/Help.html", "Resources/a.css"}) {
            QFile file(QDir(path).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write("<x/>");
        }
        return CVXSLPluginBundle::createWithPath(path);
    }();
    return bundle.get();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        platform::setLogHandler([](const QString &) {});
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    CVXSLPluginBundle *bundle = fixedBundle();
    for (const auto &[name, description] : CVXSLPluginBundle::parseRegistration(bytes)) {
        platform::Ref<CVXSLPlugin> plugin = CVXSLPlugin::createWithNameBundleDescription(name, bundle, description);
        if (!plugin)
            continue;
        if (plugin->identifier().isEmpty() || plugin->sourceFormat().isEmpty() || plugin->resultFormat().isEmpty() ||
            !QFileInfo(plugin->stylesheetPath()).isFile() || !plugin->stylesheetPath().startsWith(bundle->bundlePath()))
            std::abort();
        // The added slash makes the prefix end at a directory boundary: a path in a sibling such
        // as Fuzz.corvelplugin2 does not pass.
        for (const QString &path : plugin->pluginRelativeExtraAttachmentPaths())
            if (!path.startsWith(bundle->bundlePath() + u'/'))
                std::abort();
        (void)plugin->debugDictionary();
        (void)plugin->parameterNames();
    }
    return 0;
}
