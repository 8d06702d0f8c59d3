#pragma once

#include "XML/CVXSLPlugin.h"
#include "XML/CVXSLPluginBundle.h"
#include "XSLT/CVXSLTransformer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace xslttest {

// Builds throwaway XSLT plug-in bundles on disk and registers them, so tests can run real plug-ins
// without shipping fixtures. A test makes a BundleFolder, takes stylesheet bytes from
// textStylesheet and a description from exportDescription, and passes both to plugin, which writes
// the bundle and registers it. Successful registrations are remembered in the folder object, so it
// must outlive the use of its plug-ins.
inline const QString NativeFormat = QStringLiteral("-//varngroup.com//DTD OUTLINE 3.0//EN");

// Plug-in bundles in a temporary folder; the plug-ins a test registers leave
// the registry with it.
class BundleFolder {
public:
    ~BundleFolder()
    {
        // Runs before the members are destroyed, so the bundle files still exist while the
        // plug-ins are unregistered.
        for (CVXSLPlugin *plugin : registered)
            CVXSLPlugin::unregisterPlugin(plugin);
    }

    // A bundle folder holding files (relative paths) and its registration.
    platform::Ref<CVXSLPluginBundle> bundle(const QString &name, const QMap<QString, QByteArray> &files,
                                            const QByteArray &registration = QByteArray())
    {
        const QString path = QDir(dir.path()).filePath(name + QStringLiteral(".corvelplugin"));
        // Only the bundle root and Resources are created; a key in any other subfolder fails to
        // open, which marks the test failed but does not stop it.
        QDir().mkpath(QDir(path).filePath(QStringLiteral("Resources")));
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(QDir(path).filePath(it.key()));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(it.value());
        }
        if (!registration.isEmpty()) {
            QFile file(QDir(path).filePath(QStringLiteral("Registration.json")));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(registration);
        }
        // Each QFile has left its scope by now, so its data is flushed and closed before the
        // bundle is read.
        return CVXSLPluginBundle::createWithPath(path);
    }

    // Registers a plug-in of a bundle with one stylesheet.
    CVXSLPlugin *plugin(const QString &name, const QByteArray &stylesheet, QVariantMap description)
    {
        platform::Ref<CVXSLPluginBundle> b = bundle(name, {{QStringLiteral("Resources/") + name + QStringLiteral(".xsl"), stylesheet}});
        // A caller's own stylesheet entry wins, which lets a test name a file other than the one
        // written here.
        if (!description.contains(QStringLiteral("stylesheet")))
            description.insert(QStringLiteral("stylesheet"), name);
        CVXSLPlugin *p = CVXSLPlugin::registerItemNameBundleDescription(name, b.get(), description);
        // A refused registration returns null to the caller and leaves nothing to unregister.
        if (p)
            registered.push_back(p);
        return p;
    }

    QTemporaryDir dir;
    std::vector<CVXSLPlugin *> registered;
};

inline QVariantMap exportDescription(const QString &result, const QString &extension = QString())
{
    QVariantMap d{{QStringLiteral("source"), NativeFormat}, {QStringLiteral("result"), result}};
    if (!extension.isEmpty())
        d.insert(QStringLiteral("fileExtension"), extension);
    return d;
}

// A stylesheet whose output is the value of expression over the input.
inline QByteArray textStylesheet(const QByteArray &expression, const QByteArray &extra = QByteArray())
{
    // The expression lands unescaped in a double-quoted attribute, so it must not contain a raw
    // double quote, < or &. The extra markup becomes a top-level child of the stylesheet, ahead of
    // the template.
    return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
           " xmlns:cv=\"http://www.varngroup.com/namespace/Corvel/XSLT\">"
           "<xsl:output method=\"text\"/>" + extra +
           "<xsl:template match=\"/\"><xsl:value-of select=\"" + expression + "\"/></xsl:template>"
           "</xsl:stylesheet>";
}

} // namespace xslttest
