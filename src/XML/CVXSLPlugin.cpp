/*
 * Builds import and export plug-ins from bundle declarations, keeps them in one registry for the
 * process and runs XML through their stylesheets. A declaration is checked member by member before
 * the plug-in may enter the registry. Look-ups by file type or format walk the registry in order,
 * and the default plug-in is put in ahead of them, so it wins a tie. Stylesheet text is read on
 * first need and its compiled form cached in the plug-in; processXML() draws on both. A processor
 * must be installed with setProcessor() before a stylesheet can be compiled or run.
 */
#include "XML/CVXSLPlugin.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/SaveFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXSLPluginBundle.h"
#include "XML/CVXSLProcessor.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <vector>

CVXSLProcessor::~CVXSLProcessor() = default;

namespace {

QString tr(const char *text)
{
    // The context is part of the look-up key: a translation filed under another context is not
    // found and the source text comes back.
    return QCoreApplication::translate("CVXSLPlugin", text);
}

QString describe(const QVariantMap &map)
{
    // Compact JSON keeps the whole dictionary on one log line.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

// The vector owns the plug-ins and fixes their order; the hash only borrows pointers from it, so
// the two have to change together. The processor is borrowed as well.
struct Registry {
    std::vector<platform::Ref<CVXSLPlugin>> plugins;
    QHash<QString, CVXSLPlugin *> byIdentifier;
    CVXSLProcessor *processor = nullptr;

    // Does not look for duplicates; registerPlugin() does that before calling.
    void add(CVXSLPlugin *plugin)
    {
        plugins.emplace_back(plugin);
        byIdentifier.insert(plugin->identifier(), plugin);
        if (CVXSLPlugin::debugPlugins())
            platform::log(QStringLiteral("%1: plugin=%2").arg(QStringLiteral("_registerPlugin"),
                                                             describe(plugin->debugDictionary())));
    }
};

Registry &registry()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static Registry &r = *new Registry;
    return r;
}

// The registry with the default plug-in in it, first.
Registry &startedRegistry()
{
    // Called for its side effect: the first call creates the default plug-in and adds it.
    CVXSLPlugin::defaultExportPlugin();
    return registry();
}

// Stricter than QVariant's own conversion, which would turn the number 5 into "5"; here a number
// is not text.
bool isString(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

// A missing key and a value of another type both give an empty string, so callers test only for
// emptiness.
QString stringValue(const QVariantMap &description, const char *key)
{
    const QVariant value = description.value(QString::fromLatin1(key));
    return isString(value) ? value.toString() : QString();
}

// The fallback serves a missing key and a value with no boolean meaning, such as a list.
// Convertible values follow QVariant's rules: the number 0 and the text "false" give false, other
// non-empty text except "0" gives true.
bool boolValue(const QVariantMap &description, const char *key, bool absent)
{
    const QVariant value = description.value(QString::fromLatin1(key));
    if (!value.isValid())
        return absent;
    return value.metaType().id() == QMetaType::Bool || value.canConvert<bool>() ? value.toBool() : absent;
}

// Keeps the order and drops entries that are not text: a, 3, b gives a, b. A missing key gives an
// empty list.
QStringList stringList(const QVariant &value)
{
    QStringList strings;
    for (const QVariant &entry : value.toList())
        if (isString(entry))
            strings << entry.toString();
    return strings;
}

std::pair<QString, QString> splitExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading dot (0), where the whole name is the base. "a.tar.gz"
    // splits into "a.tar" and "gz", while ".css" stays whole with an empty extension.
    if (dot <= 0)
        return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

// Plain file to text: Unicode after a byte-order mark, else UTF-8, else Latin-1.
QString readText(const QString &path)
{
    // 16 × 1,048,576 = 16,777,216 bytes. A larger file gives empty text, as does one that cannot
    // be opened.
    constexpr qint64 MaximumStylesheetBytes = 16 << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumStylesheetBytes)
        return QString();
    const QByteArray data = file.read(MaximumStylesheetBytes);
    // Without an expected first character, only a byte-order mark is recognised here. The decoder
    // drops the mark, so the text starts at its first real character.
    if (std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*encoding);
        return decoder.decode(data);
    }
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held back for a next call.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString is what decodes: decode() returns a lazy object, and hasError() is
    // meaningful only afterwards. A lone byte E9, for example, is invalid UTF-8, so that file is
    // read as Latin-1.
    const QString text = utf8.decode(data);
    return utf8.hasError() ? QString::fromLatin1(data) : text;
}

// The failure text carries a %1 for the path. A failed write is only logged, so debugging output
// does not stop a transformation.
void writeDebugFile(const QString &path, const QByteArray &data, const QString &failure)
{
    if (!platform::SaveFile::writeFile(path, data))
        platform::log(failure.arg(path));
}

} // namespace

// Defined here, where CVXSLPluginBundle is a complete type; the header only forward-declares it.
CVXSLPlugin::CVXSLPlugin() = default;

// Lets go of the compiled form while the other members, the bundle among them, still exist.
CVXSLPlugin::~CVXSLPlugin()
{
    _invalidateCompiledStylesheet();
}

bool CVXSLPlugin::debugPlugins()
{
    static const bool debug = platform::UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("DebugPlugins"));
    return debug;
}

// Takes no ownership, so the processor has to outlive its use. It goes through the plain
// registry() and so does not create the default plug-in.
void CVXSLPlugin::setProcessor(CVXSLProcessor *processor)
{
    registry().processor = processor;
}

CVXSLProcessor *CVXSLPlugin::processor()
{
    return registry().processor;
}

CVXSLPlugin *CVXSLPlugin::defaultExportPlugin()
{
    // Runs once. The registry's reference keeps the object alive after the local one ends, and
    // unregisterPlugin() refuses to drop it, so the raw pointer stays valid.
    static CVXSLPlugin *const plugin = [] {
        auto p = platform::make<CVXSLPlugin>();
        p->m_name = QStringLiteral("Default Save Plugin");
        p->m_bundle = CVXSLPluginBundle::mainBundle();
        // Set by hand because initWithNameBundleDescription() would reject a plug-in without a
        // stylesheet. One arg() call fills both places, so a percent sign in the path is not taken
        // for a placeholder.
        p->m_identifier = QStringLiteral("%1/%2").arg(p->m_bundle->bundlePath(), p->m_name);
        // The native format on both sides makes this an export and an import plug-in at once.
        p->m_sourceFormat = CVOutlineXML::dtdPublicID();
        p->m_resultFormat = CVOutlineXML::dtdPublicID();
        p->m_fileExtension = QStringLiteral("cv3");
        // A non-empty index name also turns on writeDirectoryContainingAttachments().
        p->m_directoryIndexFileName = QStringLiteral("contents.xml");
        // Must be registry() and not startedRegistry(), which would call back into this function
        // while its static is still being initialised.
        registry().add(p.get());
        return p.get();
    }();
    return plugin;
}

void CVXSLPlugin::registerPlugin(CVXSLPlugin *plugin)
{
    // Comes before the null check, so even a call that registers nothing leaves the default
    // plug-in in first place.
    Registry &r = startedRegistry();
    if (!plugin)
        return;
    // Compares objects, not identifiers: a different plug-in with an equal identifier is still
    // added.
    for (const auto &p : r.plugins)
        if (p.get() == plugin)
            return;
    r.add(plugin);
}

void CVXSLPlugin::unregisterPlugin(CVXSLPlugin *plugin)
{
    Registry &r = startedRegistry();
    // The default plug-in stays, because defaultExportPlugin() hands out its pointer until exit.
    if (!plugin || plugin == defaultExportPlugin())
        return;
    // The vector may hold the last reference; this one delays the destructor until the hash has
    // been rebuilt.
    platform::Ref<CVXSLPlugin> keep(plugin);
    std::erase_if(r.plugins, [plugin](const auto &p) { return p.get() == plugin; });
    // Rebuilt rather than having one key removed: if A and B share an identifier, B hides A, and
    // removing B must make A reachable again.
    r.byIdentifier.clear();
    for (const auto &p : r.plugins)
        r.byIdentifier.insert(p->identifier(), p.get());
}

// A snapshot of borrowed pointers: later registrations do not appear in it, and the registry keeps
// the ownership.
QList<CVXSLPlugin *> CVXSLPlugin::allPlugins()
{
    QList<CVXSLPlugin *> result;
    for (const auto &p : startedRegistry().plugins)
        result.append(p.get());
    return result;
}

// An unknown identifier gives null, the hash's default for a pointer.
CVXSLPlugin *CVXSLPlugin::pluginWithIdentifier(const QString &identifier)
{
    return startedRegistry().byIdentifier.value(identifier);
}

CVXSLPlugin *CVXSLPlugin::exportPluginForFileType(const QString &extension)
{
    for (const auto &p : startedRegistry().plugins)
        if (p->isExportPlugin() && p->fileExtension() == extension)
            return p.get();
    return nullptr;
}

// For the native format the default plug-in answers, being first in the list and an export plug-in
// whose result is that format.
CVXSLPlugin *CVXSLPlugin::exportPluginForResultFormat(const QString &format)
{
    for (const auto &p : startedRegistry().plugins)
        if (p->isExportPlugin() && p->resultFormat() == format)
            return p.get();
    return nullptr;
}

CVXSLPlugin *CVXSLPlugin::importPluginForFileType(const QString &extension)
{
    for (const auto &p : startedRegistry().plugins)
        if (p->isImportPlugin() && p->fileExtension() == extension)
            return p.get();
    return nullptr;
}

CVXSLPlugin *CVXSLPlugin::importPluginForSourceFormat(const QString &format)
{
    for (const auto &p : startedRegistry().plugins)
        if (p->isImportPlugin() && p->sourceFormat() == format)
            return p.get();
    return nullptr;
}

// Asks the virtual sourceFormat() rather than the member, so an override in a subclass decides
// here too. A plug-in may be both kinds or neither.
bool CVXSLPlugin::isExportPlugin() const
{
    return sourceFormat() == CVOutlineXML::dtdPublicID();
}

bool CVXSLPlugin::isImportPlugin() const
{
    return resultFormat() == CVOutlineXML::dtdPublicID();
}

CVXSLPlugin *CVXSLPlugin::registerItemNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                                            const QVariantMap &description)
{
    if (debugPlugins())
        platform::log(QStringLiteral("%1: itemName=%2 bundle=%3 description=%4")
                          .arg(QStringLiteral("registerItemNameBundleDescription"), itemName,
                               bundle ? bundle->bundlePath() : QString(), describe(description)));
    platform::Ref<CVXSLPlugin> plugin = createWithNameBundleDescription(itemName, bundle, description);
    if (!plugin)
        return nullptr;
    registerPlugin(plugin.get());
    // Outside debugging the compile waits for first use. Here its exception is only logged, and
    // the plug-in stays registered.
    if (debugPlugins()) {
        try {
            plugin->_compiledStylesheet(); // a broken stylesheet shows in the log at start
        } catch (const platform::Exception &exception) {
            platform::log(exception.reason());
        }
    }
    // The local reference ends here; the one the registry took keeps the returned pointer valid.
    return plugin.get();
}

platform::Ref<CVXSLPlugin> CVXSLPlugin::createWithNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                                                         const QVariantMap &description)
{
    auto plugin = platform::make<CVXSLPlugin>();
    // On failure the half-filled object is released with its only reference and never reaches the
    // registry.
    if (!plugin->initWithNameBundleDescription(itemName, bundle, description))
        return nullptr;
    return plugin;
}

// Fills the members first and validates at the end, so after false the object is incomplete and
// must be dropped, as createWithNameBundleDescription() does.
bool CVXSLPlugin::initWithNameBundleDescription(const QString &itemName, CVXSLPluginBundle *bundle,
                                                const QVariantMap &description)
{
    m_bundle = bundle;
    // A name without an entry in the table comes back unchanged, so untranslated plug-ins keep
    // itemName.
    m_name = bundle ? bundle->localizedStringForKeyValueTable(itemName, QString(), QStringLiteral("Localizable")) : itemName;
    const QString bundlePath = bundle ? bundle->bundlePath() : QString();

    const QVariant help = description.value(QStringLiteral("helpLocation"));
    // A value of the wrong type costs only the help entry; the plug-in can still be valid.
    if (help.isValid()) {
        if (help.metaType().id() == QMetaType::QVariantList)
            m_helpLocation = stringList(help);
        else
            platform::log(QStringLiteral("Key 'helpLocation' for bundle %1 is not an array and must be for the help menu item to be registered.")
                              .arg(bundlePath));
    }
    m_sourceFormat = stringValue(description, "source");
    m_resultFormat = stringValue(description, "result");
    m_fileExtension = stringValue(description, "fileExtension");
    m_directoryExtension = stringValue(description, "directoryExtension");
    m_directoryIndexFileName = stringValue(description, "index");
    const QVariant dateFormat = description.value(QStringLiteral("dateFormat"));
    m_dateFormat = CVXMLExporterDateFormatFromString(isString(dateFormat) ? dateFormat.toString() : QString());
    m_writeAllAttachmentInfo = boolValue(description, "writeAllAttachmentInfo", false);
    m_writeFormattedNumbers = boolValue(description, "writeFormattedNumbers", false);
    // The only switch that is on when its key is absent.
    m_writeSummaryValues = boolValue(description, "writeSummaryValues", true);
    m_additionalColorSpaceName = stringValue(description, "additionalColorSpaceName");
    const QVariantMap parameters = description.value(QStringLiteral("parameters")).toMap();
    // Only text is taken: a parameter given as the number 3 is dropped, one given as "3" is kept.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        if (isString(it.value()))
            m_parameters.insert(it.key(), it.value().toString());
    // Kept apart from the name so that the checks below can tell a missing key from a stylesheet
    // that was named but not found.
    const bool hasStylesheetKey = description.contains(QStringLiteral("stylesheet"));
    const QString stylesheetName = stringValue(description, "stylesheet");
    if (bundle && !stylesheetName.isEmpty())
        m_stylesheetPath = bundle->pathForResourceOfType(stylesheetName, QStringLiteral("xsl"));

    const QStringList attachmentNames = stringList(description.value(QStringLiteral("attachmentFileNames")));
    // Walks backwards, so a.css, b.png yields the paths of b.png, then a.css. A file that is not
    // found is logged and skipped without rejecting the plug-in.
    for (auto it = attachmentNames.crbegin(); it != attachmentNames.crend(); ++it) {
        const auto [base, extension] = splitExtension(*it);
        const QString path = bundle ? bundle->pathForResourceOfType(base, extension) : QString();
        if (path.isEmpty())
            platform::log(QStringLiteral("Unable to find '%1' as a resource of the plugin bundle '%2'").arg(*it, bundlePath));
        else
            m_extraAttachmentPaths << path;
    }
    // Where transformations are written for debugging is the user's to
    // choose (the "DebugPlugins" default), never a bundle's alone.
    if (debugPlugins()) {
        // Empty paths, the state when the default is off, disable both debug writes in
        // processXML().
        m_debugTransformationInput = stringValue(description, "debugTransformationInput");
        m_debugTransformationResults = stringValue(description, "debugTransformationResults");
    }

    // The first failing test supplies the logged reason. The bundle is tested before the
    // stylesheet path, since without a bundle that path is always empty.
    QString reason;
    if (m_name.isEmpty())
        reason = QStringLiteral("No name specified");
    else if (!bundle)
        reason = QStringLiteral("No bundle");
    else if (m_sourceFormat.isEmpty())
        reason = QStringLiteral("No source format specified");
    else if (m_resultFormat.isEmpty())
        reason = QStringLiteral("No result format specified");
    else if (!hasStylesheetKey)
        reason = QStringLiteral("No stylesheet specified");
    else if (m_stylesheetPath.isEmpty())
        reason = QStringLiteral("Specified stylesheet not found");
    if (!reason.isEmpty()) {
        platform::log(QStringLiteral("Invalid XSL plugin %1: %2").arg(bundlePath, reason));
        return false;
    }
    // Uses the localized name, so the identifier follows the name shown to the user.
    m_identifier = QStringLiteral("%1/%2").arg(bundlePath, m_name);
    return true;
}

QString CVXSLPlugin::stylesheet() const
{
    // Empty text doubles as "not read yet", so a file that yielded none is tried again at the next
    // call.
    if (m_stylesheetString.isEmpty() && !m_stylesheetPath.isEmpty())
        m_stylesheetString = readText(m_stylesheetPath);
    return m_stylesheetString;
}

const std::shared_ptr<void> &CVXSLPlugin::noStylesheetHandle()
{
    // The marker only lends a unique address to compare with; it is static, so the deleter does
    // nothing.
    static int marker = 0;
    // Never destroyed: the exit handler's backups and closes reach it.
    static const std::shared_ptr<void> &handle = *new std::shared_ptr<void>(&marker, [](void *) {});
    return handle;
}

std::shared_ptr<void> CVXSLPlugin::_compiledStylesheet() const
{
    // Only a real compiled form is kept. The no-stylesheet handle and null are worked out again at
    // each call, so a processor installed later is picked up.
    if (m_compiledStylesheet)
        return m_compiledStylesheet;
    const QString text = stylesheet();
    if (text.isEmpty())
        return noStylesheetHandle();
    CVXSLProcessor *processor = CVXSLPlugin::processor();
    if (!processor) {
        platform::log(QStringLiteral("No XSLT processor to compile the stylesheet of %1").arg(m_name));
        return nullptr;
    }
    m_compiledStylesheet = processor->compileStylesheet(text, m_bundle.get(), m_stylesheetPath);
    return m_compiledStylesheet;
}

// Leaves the stylesheet text in place, so the next compile uses the text already read and not the
// file. Callers holding a copy of the handle keep the old form alive.
void CVXSLPlugin::_invalidateCompiledStylesheet() const
{
    // The processor destroys the compiled form with its last reference.
    m_compiledStylesheet.reset();
}

std::optional<QByteArray> CVXSLPlugin::processXML(const QByteArray &data) const
{
    // Written before compiling, so the input is on disk even when the stylesheet then fails.
    if (!m_debugTransformationInput.isEmpty()) {
        platform::log(QStringLiteral("%1:%2 -- Writing input data to transform '%3'")
                          .arg(QStringLiteral(__FILE__), QString::number(__LINE__), m_debugTransformationInput));
        writeDebugFile(m_debugTransformationInput, data, QStringLiteral("Unable to write input data to transform to '%1'"));
    }
    // This copy keeps the compiled form alive for the whole transformation, even if the cache is
    // reset meanwhile.
    const std::shared_ptr<void> compiled = _compiledStylesheet();
    if (compiled == noStylesheetHandle())
        return data;
    // The processor is checked again because a cached stylesheet can still be there after
    // setProcessor(nullptr).
    if (!compiled || !processor())
        platform::Exception::raise(platform::Exception::InvalidArgumentException, tr("Unable to compile stylesheet"));
    std::optional<QByteArray> result = processor()->transform(compiled, data, m_parameters);
    if (result && !m_debugTransformationResults.isEmpty()) {
        platform::log(QStringLiteral("%1:%2 -- Writing transformed data to '%3'")
                          .arg(QStringLiteral(__FILE__), QString::number(__LINE__), m_debugTransformationResults));
        writeDebugFile(m_debugTransformationResults, *result,
                       QStringLiteral("Unable to write results of XSL transformation to '%1'"));
    }
    return result;
}

bool CVXSLPlugin::passesXMLThrough() const
{
    // The results path needs no test: without a stylesheet processXML() returns before writing
    // results. Asking may compile the stylesheet as a side effect.
    return m_debugTransformationInput.isEmpty() && _compiledStylesheet() == noStylesheetHandle();
}

QVariantMap CVXSLPlugin::debugDictionary() const
{
    QVariantMap d;
    d.insert(QStringLiteral("_name"), m_name);
    if (m_bundle)
        d.insert(QStringLiteral("_bundle"), m_bundle->bundlePath());
    d.insert(QStringLiteral("_identifier"), m_identifier);
    if (!m_helpLocation.isEmpty())
        d.insert(QStringLiteral("_helpLocation"), m_helpLocation);
    d.insert(QStringLiteral("_sourceFormat"), m_sourceFormat);
    d.insert(QStringLiteral("_resultFormat"), m_resultFormat);
    if (!m_stylesheetPath.isEmpty())
        d.insert(QStringLiteral("_stylesheetPath"), m_stylesheetPath);
    // Present only if the text has been read already; building the dictionary does not load it.
    if (!m_stylesheetString.isEmpty())
        d.insert(QStringLiteral("_stylesheetString"), m_stylesheetString);
    d.insert(QStringLiteral("_fileExtension"), m_fileExtension);
    d.insert(QStringLiteral("_directoryExtension"), m_directoryExtension);
    if (!m_directoryIndexFileName.isEmpty())
        d.insert(QStringLiteral("_directoryIndexFileName"), m_directoryIndexFileName);
    d.insert(QStringLiteral("_userCreated"), m_userCreated);
    d.insert(QStringLiteral("_dateFormat"), m_dateFormat);
    d.insert(QStringLiteral("_writeAllAttachmentInfo"), m_writeAllAttachmentInfo);
    d.insert(QStringLiteral("_writeFormattedNumbers"), m_writeFormattedNumbers);
    d.insert(QStringLiteral("_writeSummaryValues"), m_writeSummaryValues);
    if (!m_additionalColorSpaceName.isEmpty())
        d.insert(QStringLiteral("_additionalColorSpaceName"), m_additionalColorSpaceName);
    if (!m_debugTransformationInput.isEmpty())
        d.insert(QStringLiteral("_debugTransformationInput"), m_debugTransformationInput);
    if (!m_debugTransformationResults.isEmpty())
        d.insert(QStringLiteral("_debugTransformationResults"), m_debugTransformationResults);
    return d;
}
