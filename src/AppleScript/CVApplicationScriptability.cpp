/*
 * Gives scripts their view of the running application: the open documents, the XSL plug-ins, the
 * document types, a build number and two options. registerClass fills one class description with
 * lambdas, and a script's request later reaches the document lookups or the static settings
 * through them. The lookups share orderedDocuments, which builds a fresh list on each call, so
 * window order is read at the moment of asking. Results go out wrapped as script objects in a
 * QVariant, and an invalid QVariant stands for nothing found.
 */
#include "AppleScript/CVApplicationScriptability.h"

#include "AppleScript/CVDocumentScriptability.h"
#include "AppleScript/CVDocumentTypeDescription.h"
#include "AppleScript/CVScriptClassDescription.h"
#include "AppleScript/CVScriptValues.h"
#include "Application/CVDocument.h"
#include "Application/CVDocumentController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXSLPlugin.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A null document becomes an invalid QVariant, so the lookups below can hand their result straight
// on.
QVariant documentObject(CVDocument *document)
{
    return document ? CVScriptObject(CVScriptObject::Kind::Document, document).toVariant() : QVariant();
}

QVariant pluginObject(CVXSLPlugin *plugin)
{
    return plugin ? CVScriptObject(CVScriptObject::Kind::XSLPlugin, plugin).toVariant() : QVariant();
}

// Conversion is left to coerceToBool. A value it refuses raises an exception, so the option
// setters are not reached with a guessed flag.
bool boolArgument(const QVariant &value)
{
    bool flag = false;
    if (!CVScriptValues::coerceToBool(value, &flag))
        platform::Exception::raise(platform::Exception::InvalidArgumentException, QStringLiteral("A boolean is needed"));
    return flag;
}

} // namespace

QList<CVDocument *> CVApplicationScriptability::orderedDocuments()
{
    QList<CVDocument *> result;
    platform::DocumentController *controller = platform::DocumentController::shared();
    // Window order comes from CVDocumentController alone. With another controller this pass is
    // skipped and the list comes from the loop below.
    if (auto *ours = dynamic_cast<CVDocumentController *>(controller)) {
        // The contains test drops repeats: a document met twice in the window order keeps its
        // frontmost place.
        for (platform::Document *document : ours->documentsInZOrder())
            if (auto *d = dynamic_cast<CVDocument *>(document); d && !result.contains(d))
                result << d;
    }
    // Adds what the window pass did not give. With windows ordered B, A and the controller holding
    // A, B, C, the result is B, A, C.
    for (const auto &document : controller->documents())
        if (auto *d = dynamic_cast<CVDocument *>(document.get()); d && !result.contains(d))
            result << d;
    return result;
}

CVDocument *CVApplicationScriptability::valueInOrderedDocumentsWithUniqueIDIgnoringDocument(const QString &identifier,
                                                                                            const CVDocument *ignoring)
{
    const QList<CVDocument *> documents = orderedDocuments();
    // Goes from the rearmost document forward, so when two share an identifier the one further
    // back is returned.
    for (auto it = documents.crbegin(); it != documents.crend(); ++it) {
        if (*it == ignoring)
            continue;
        // identifierIfSet may answer an empty string. Such a document is passed over, even when
        // the identifier sought is empty too.
        const QString own = CVDocumentScriptability::identifierIfSet(*it);
        if (!own.isEmpty() && own == identifier)
            return *it;
    }
    return nullptr;
}

CVDocument *CVApplicationScriptability::valueInOrderedDocumentsWithName(const QString &name)
{
    // The front document wins when two files in different folders have the same name.
    for (CVDocument *document : orderedDocuments()) {
        const QString file = document->fileName();
        if (!file.isEmpty() && QFileInfo(file).fileName() == name)
            return document;
    }
    return nullptr;
}

QString CVApplicationScriptability::buildNumber()
{
    // Qt's application version serves as the build number, so it follows whatever
    // setApplicationVersion was given.
    return QCoreApplication::applicationVersion();
}

void CVApplicationScriptability::registerClass()
{
    // Held by reference: the entries below must land in the registered description, not in a copy.
    CVScriptClassDescription &c = CVScriptClassDescription::registerClass(CVScriptObject::Kind::Application);

    CVScriptClassDescription::Element documents;
    documents.elementClass = QStringLiteral("document");
    documents.list = [](const CVScriptObject &) {
        QVariantList list;
        for (CVDocument *document : orderedDocuments())
            list << documentObject(document);
        return list;
    };
    documents.withUniqueID = [](const CVScriptObject &, const QString &identifier) {
        // nullptr excludes no document from the search, since the list holds no null entries.
        return documentObject(valueInOrderedDocumentsWithUniqueIDIgnoringDocument(identifier, nullptr));
    };
    documents.withName = [](const CVScriptObject &, const QString &name) {
        return documentObject(valueInOrderedDocumentsWithName(name));
    };
    c.elements.insert(QStringLiteral("orderedDocuments"), documents);
    c.aliases.insert(QStringLiteral("documents"), QStringLiteral("orderedDocuments"));

    CVScriptClassDescription::Element transforms;
    transforms.elementClass = QStringLiteral("xsl transform");
    transforms.list = [](const CVScriptObject &) {
        QVariantList list;
        for (CVXSLPlugin *plugin : CVXSLPlugin::allPlugins())
            list << pluginObject(plugin);
        return list;
    };
    transforms.withUniqueID = [](const CVScriptObject &, const QString &identifier) {
        return pluginObject(CVXSLPlugin::pluginWithIdentifier(identifier));
    };
    // A plug-in made by script has registered itself already.
    transforms.insertAtIndex = [](const CVScriptObject &, const QVariant &, qsizetype) {};
    transforms.append = [](const CVScriptObject &, const QVariant &) {
        platform::log(QStringLiteral("%1 not implemented").arg(QStringLiteral("-[VAApplication(Extensions) insertInXslTransforms:]")));
    };
    transforms.removeAtIndex = [](const CVScriptObject &, qsizetype) {
        platform::log(QStringLiteral("%1 not implemented").arg(QStringLiteral("-[VAApplication(Extensions) removeFromXslTransformsAtIndex:]")));
    };
    transforms.replaceAtIndex = [](const CVScriptObject &, const QVariant &, qsizetype) {
        platform::log(QStringLiteral("%1 not implemented").arg(QStringLiteral("-[VAApplication(Extensions) replaceInXslTransforms:atIndex:]")));
    };
    c.elements.insert(QStringLiteral("xslTransforms"), transforms);

    // The empty second member means there is no setter, which makes the property read-only.
    c.properties.insert(QStringLiteral("buildNumber"), {[](const CVScriptObject &) { return QVariant(buildNumber()); }, {}});
    c.properties.insert(QStringLiteral("promptOnFileFormatUpgrade"),
                        {[](const CVScriptObject &) { return QVariant(CVDocument::promptOnFileFormatUpgrade()); },
                         [](const CVScriptObject &, const QVariant &v) {
                             // The option is static on CVDocument, so one script's change holds
                             // for the whole process. The flag is checked before it is stored.
                             CVDocument::setPromptOnFileFormatUpgrade(boolArgument(v));
                         }});
    c.properties.insert(QStringLiteral("importedFilesShouldStoreCompressed"),
                        {[](const CVScriptObject &) { return QVariant(CVDocument::importedFilesShouldStoreCompressed()); },
                         [](const CVScriptObject &, const QVariant &v) {
                             CVDocument::setImportedFilesShouldStoreCompressed(boolArgument(v));
                         }});
    c.properties.insert(QStringLiteral("scriptReadableDocumentTypes"),
                        {[](const CVScriptObject &) { return QVariant(CVDocumentTypeDescription::scriptReadableDocumentTypes()); }, {}});
    c.properties.insert(QStringLiteral("scriptWritableDocumentTypes"),
                        {[](const CVScriptObject &) { return QVariant(CVDocumentTypeDescription::scriptWritableDocumentTypes()); }, {}});
    // The words scripts of other programs use ("writable document types").
    c.aliases.insert(QStringLiteral("readableDocumentTypes"), QStringLiteral("scriptReadableDocumentTypes"));
    c.aliases.insert(QStringLiteral("writableDocumentTypes"), QStringLiteral("scriptWritableDocumentTypes"));
}
