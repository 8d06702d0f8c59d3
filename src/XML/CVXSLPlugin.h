#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One XSLT import or export format. The native writer and reader go through
// a plug-in: the built-in default save plug-in passes the XML unchanged; the
// stylesheet plug-ins come later behind this same interface and register
// themselves here.
class CVXSLPlugin : public platform::RefCounted {
public:
    // The built-in native save format ("Default Save Plugin"), made once.
    static CVXSLPlugin *defaultExportPlugin();

    // The registry, in registration order. Registering a plug-in twice, or a
    // null one, changes nothing.
    static void registerPlugin(CVXSLPlugin *plugin);
    static void unregisterPlugin(CVXSLPlugin *plugin);
    static QList<CVXSLPlugin *> allPlugins();
    static CVXSLPlugin *pluginWithIdentifier(const QString &type);
    // The first registered import plug-in whose source format is the DTD public identifier.
    static CVXSLPlugin *importPluginForSourceFormat(const QString &format);
    static CVXSLPlugin *exportPluginForResultFormat(const QString &format);
    static CVXSLPlugin *exportPluginForFileType(const QString &extension);

    virtual QString identifier() const = 0;
    virtual QString name() const = 0;
    virtual bool isImportPlugin() const { return false; }
    virtual bool isExportPlugin() const { return false; }
    virtual bool isUserPlugin() const { return false; }
    virtual QString sourceFormat() const = 0;
    virtual QString resultFormat() const = 0;
    virtual QString documentTypeIdentifier() const { return QString(); }
    virtual QString fileExtension() const { return QString(); }
    virtual QString directoryExtension() const { return QString(); }

    // The data through the stylesheet; the data itself without one; nothing
    // after a transformation error (which the plug-in logs).
    virtual std::optional<QByteArray> processXML(const QByteArray &data) const = 0;

    // The index file inside a package; empty when the plug-in writes none.
    virtual QString directoryIndexFileName() const { return QString(); }
    bool writeDirectoryContainingAttachments() const { return !directoryIndexFileName().isEmpty(); }
    // Files copied into every package written through the plug-in.
    virtual QStringList pluginRelativeExtraAttachmentPaths() const { return {}; }
    // A colour space the colour XML adds for the stylesheet; empty for none.
    virtual QString additionalColorSpaceName() const { return QString(); }
    // 0 calendar, 1 unix, 2 palm, 3 formatted.
    virtual int dateFormat() const { return 0; }
    virtual bool writeFormattedNumbers() const { return false; }
    virtual bool writeSummaryValues() const { return false; }
    // Attachments write their extra information for the stylesheet.
    virtual bool writeAttachmentInformation() const { return false; }
};

// The plug-in the native format is saved with.
class CVDefaultSavePlugin : public CVXSLPlugin {
public:
    QString identifier() const override;
    QString name() const override;
    bool isExportPlugin() const override { return true; }
    QString sourceFormat() const override;
    QString resultFormat() const override;
    QString fileExtension() const override { return QStringLiteral("cv3"); }
    std::optional<QByteArray> processXML(const QByteArray &data) const override { return data; }
    QString directoryIndexFileName() const override { return QStringLiteral("contents.xml"); }
};
