#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class CVXSLPluginBundle;
class CVXSLProcessor;

// One XSLT import or export format: a stylesheet, its parameters and the
// switches that tell the native writer how to write the XML handed to it.
// Every native save and open passes through a plug-in; the built-in default
// save plug-in has no stylesheet and passes the XML unchanged. The class
// operations are the process's registry (registration order; plug-ins stay
// until exit). Stylesheets run on the processor the XSLT layer installs.
class CVXSLPlugin : public platform::RefCounted {
public:
    // ---- Registry
    // The built-in default plug-in; the first one registered.
    static CVXSLPlugin *defaultExportPlugin();
    // Builds the plug-in a bundle declares and registers it; null (logged,
    // nothing registered) when the description is not usable.
    static CVXSLPlugin *registerItemNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                                          const QVariantMap &description);
    // The plug-in a bundle's description makes, not registered; null (logged) when unusable.
    static platform::Ref<CVXSLPlugin> createWithNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                                                      const QVariantMap &description);
    // Appends to the registry; a later plug-in with the same identifier
    // replaces the earlier one for look-ups by identifier. A plug-in already
    // registered, or null, changes nothing.
    static void registerPlugin(CVXSLPlugin *plugin);
    // Tests only: the registry forgets a plug-in.
    static void unregisterPlugin(CVXSLPlugin *plugin);
    static QList<CVXSLPlugin *> allPlugins();
    static CVXSLPlugin *pluginWithIdentifier(const QString &identifier);
    // The first plug-in in registration order that imports (exports) and
    // whose extension or format equals the argument exactly.
    static CVXSLPlugin *exportPluginForFileType(const QString &extension);
    static CVXSLPlugin *exportPluginForResultFormat(const QString &format);
    static CVXSLPlugin *importPluginForFileType(const QString &extension);
    static CVXSLPlugin *importPluginForSourceFormat(const QString &format);
    // The boolean default "DebugPlugins", read once.
    static bool debugPlugins();
    // The stylesheet processor (installed once at start by the XSLT layer;
    // without one, plug-ins with stylesheets cannot transform).
    static void setProcessor(CVXSLProcessor *processor);
    static CVXSLProcessor *processor();

    CVXSLPlugin();
    ~CVXSLPlugin() override;

    // ---- What a plug-in is
    virtual QString identifier() const { return m_identifier; }
    QString documentTypeIdentifier() const { return identifier(); }
    virtual QString name() const { return m_name; }
    CVXSLPluginBundle *bundle() const { return m_bundle.get(); }
    const QStringList &helpLocation() const { return m_helpLocation; }
    virtual QString sourceFormat() const { return m_sourceFormat; }
    virtual QString resultFormat() const { return m_resultFormat; }
    // Exports when it reads the native format, imports when it writes it.
    virtual bool isExportPlugin() const;
    virtual bool isImportPlugin() const;
    virtual bool isUserPlugin() const { return m_userCreated; }
    virtual QString fileExtension() const { return m_fileExtension; }
    virtual QString directoryExtension() const { return m_directoryExtension; }
    // The index file inside an exported folder; empty for single-file formats.
    virtual QString directoryIndexFileName() const { return m_directoryIndexFileName; }
    bool writeDirectoryContainingAttachments() const { return !directoryIndexFileName().isEmpty(); }
    // Files of the bundle copied beside a folder export.
    virtual QStringList pluginRelativeExtraAttachmentPaths() const { return m_extraAttachmentPaths; }
    // A colour space the colour XML adds for the stylesheet; empty for none.
    virtual QString additionalColorSpaceName() const { return m_additionalColorSpaceName; }
    // 0 calendar, 1 unix, 2 palm, 3 formatted.
    virtual int dateFormat() const { return m_dateFormat; }
    virtual bool writeFormattedNumbers() const { return m_writeFormattedNumbers; }
    virtual bool writeSummaryValues() const { return m_writeSummaryValues; }
    // Attachments write their full information for the stylesheet.
    virtual bool writeAttachmentInformation() const { return m_writeAllAttachmentInfo; }

    // The stylesheet text, read from the bundle on first use; empty for none.
    QString stylesheet() const;
    const QString &stylesheetPath() const { return m_stylesheetPath; }
    // Parameter names in plain string order; a name's XPath expression (empty when none).
    QStringList parameterNames() const { return m_parameters.keys(); }
    QString expressionForParameterNamed(const QString &name) const { return m_parameters.value(name); }
    const QMap<QString, QString> &parameters() const { return m_parameters; }

    // The data through the stylesheet; the data itself without one; nothing
    // after a transformation error (logged). Raises "Unable to compile
    // stylesheet" when the stylesheet does not compile, and "Error compiling
    // stylesheet '%1'" when it compiled with parser messages.
    virtual std::optional<QByteArray> processXML(const QByteArray &data) const;
    // processXML() would hand the XML back as it is (no stylesheet, nothing
    // logged), so it may be written out as it is made.
    virtual bool passesXMLThrough() const;

    // The compiled stylesheet (cached); the no-stylesheet handle without
    // stylesheet text; null when it does not compile.
    std::shared_ptr<void> _compiledStylesheet() const;
    void _invalidateCompiledStylesheet() const;
    static const std::shared_ptr<void> &noStylesheetHandle();

    // What logs show of the plug-in.
    QVariantMap debugDictionary() const;

    // ---- Scripting (CVXSLPluginScripting.cpp). Scripts make, copy and edit
    // plug-ins; only those they made change, the others refuse every edit.
    // A new script-made export plug-in, registered at the end of the registry.
    static platform::Ref<CVXSLPlugin> createScriptPlugin();
    // A registered, script-made copy with its own identifier and the
    // receiver's stylesheet text, compiling its own stylesheet on first use.
    platform::Ref<CVXSLPlugin> copyForScript() const;
    // Each raises "Builtin plugins are immutable" for a plug-in scripts did
    // not make, and "<key> must be a string" for a value that is not text.
    void setName(const QVariant &value);
    void setSourceFormat(const QVariant &value);
    void setResultFormat(const QVariant &value);
    void setFileExtension(const QVariant &value);
    void setDirectoryExtension(const QVariant &value);
    void setDirectoryIndexFileName(const QVariant &value);
    void setStylesheet(const QVariant &value);
    // An empty expression removes the parameter.
    void setExpressionForParameterNamed(const QVariant &expression, const QVariant &name);
    void clearParameters() { m_parameters.clear(); }

private:
    void checkScriptSetter(const QVariant &value, const char *key) const;
    bool initWithNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                       const QVariantMap &description);

    QString m_name;
    platform::Ref<CVXSLPluginBundle> m_bundle;
    QString m_identifier;
    QStringList m_helpLocation;
    QString m_sourceFormat;
    QString m_resultFormat;
    QString m_stylesheetPath;
    mutable QString m_stylesheetString;
    QString m_fileExtension;
    QString m_directoryExtension;
    QString m_directoryIndexFileName;
    int m_dateFormat = 0;
    mutable std::shared_ptr<void> m_compiledStylesheet;
    bool m_userCreated = false;
    bool m_writeAllAttachmentInfo = false;
    bool m_writeFormattedNumbers = false;
    bool m_writeSummaryValues = false;
    QString m_additionalColorSpaceName;
    QString m_debugTransformationInput;
    QString m_debugTransformationResults;
    QMap<QString, QString> m_parameters;
    QStringList m_extraAttachmentPaths;
};
