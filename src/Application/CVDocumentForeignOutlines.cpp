/*
 * Opens outlines written by other programs and turns them into the document's own outline. A
 * static table describes the foreign types; registration copies its rows into the controller's
 * type table and ties each type name to one shared reader function. That reader picks a loader by
 * type name, and for the formats read as raw bytes it checks the size first. On success it sets
 * the outline's compression choice, and on failure it passes the loader's reason, if there is one,
 * to the document.
 */
#include "Application/CVDocumentForeignOutlines.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Importing/CVImportLimits.h"
#include "Importing/CVOutlineActa.h"
#include "Importing/CVOutlineConcurrence.h"
#include "Importing/CVOutlineMORE.h"
#include "Importing/CVOutlinePlist.h"
#include "Importing/CVOutlineSample.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/AppKit/DocumentController.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/PropertyListSerialization.h"

#include <QCoreApplication>
#include <QStringDecoder>

using platform::FileWrapper;

namespace {

struct ForeignType {
    // Points at the shared type constant and is dereferenced only when a row is used, so building
    // the table copies no string.
    const QString *type;
    // Untranslated source text; it is looked up at registration under the same "InfoPlist" context
    // that marks it in the table.
    const char *displayName;
    QStringList extensions;
    bool isPackage;
};

// Classic Mac files carried no extension; these are what their files are
// given on Linux. The HFS type codes of their resource forks do not survive.
const std::vector<ForeignType> &foreignTypes()
{
    static const std::vector<ForeignType> types = {
        {&CVMOREDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "MORE Outline"), {QStringLiteral("more")}, false},
        {&CVActaDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Acta Outline"), {QStringLiteral("acta")}, false},
        {&CVConcurrenceDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Concurrence Document"), {QStringLiteral("concur")},
         true},
        {&CVPlistDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Property List"), {QStringLiteral("plist")}, false},
        {&CVSampleDocumentType, QT_TRANSLATE_NOOP("InfoPlist", "Process Sample"), {QStringLiteral("sample")}, false},
    };
    return types;
}

// Returns empty bytes for a null wrapper, a directory or a file over the limit; a file of exactly
// the limit is still read. Callers take empty data as a failed read, so a file of zero bytes fails
// too.
QByteArray contentsWithin(FileWrapper *wrapper, qint64 limit)
{
    if (!wrapper || !wrapper->isRegularFile() || wrapper->regularFileSize() > limit)
        return {};
    return wrapper->regularFileContents();
}

// A type that matches no branch returns false with no reason, which leaves the document's last
// error untouched.
bool readForeignOutline(CVDocument &document, FileWrapper *wrapper, const QString &type)
{
    CVOutline *outline = document.outline();
    if (!outline || !wrapper)
        return false;
    bool read = false;
    QString reason;
    if (type == CVMOREDocumentType) {
        read = CVOutlineMORE::loadMOREDocument(outline, wrapper, &reason);
    } else if (type == CVActaDocumentType) {
        read = CVOutlineActa::loadActaDocument(outline, wrapper, &reason);
    } else if (type == CVConcurrenceDocumentType) {
        outline->startQueuingNotifications();
        // This format is a folder with the archive inside. A flat file gives a null archive, which
        // ends as empty data and a failed read without a reason.
        FileWrapper *archive = wrapper->isDirectory()
                                   ? wrapper->fileWrappers().value(CVOutlineConcurrence::ArchiveFileName).get()
                                   : nullptr;
        // The size is tested here as well because contentsWithin gives the same empty result for
        // every refusal; only this test can tell the user the file was too large. Both must use
        // the same limit.
        if (archive && archive->isRegularFile() && archive->regularFileSize() > CVOutlineConcurrence::limits().maxBytes)
            reason = CVImportLimits::tooLargeReason();
        const QByteArray data = contentsWithin(archive, CVOutlineConcurrence::limits().maxBytes);
        read = !data.isEmpty() && CVOutlineConcurrence::loadConcurrenceArchive(outline, data, &reason);
    } else if (type == CVPlistDocumentType || type == CVStringsDocumentType) {
        outline->startQueuingNotifications();
        if (wrapper->isRegularFile() && wrapper->regularFileSize() > CVOutlinePlist::limits().maxBytes)
            reason = CVImportLimits::tooLargeReason();
        const QByteArray data = contentsWithin(wrapper, CVOutlinePlist::limits().maxBytes);
        read = !data.isEmpty() && CVOutlinePlist::loadPlistData(outline, data, &reason);
    } else if (type == CVSampleDocumentType) {
        outline->startQueuingNotifications();
        if (wrapper->isRegularFile() && wrapper->regularFileSize() > CVOutlineSample::MaxFileBytes)
            reason = CVImportLimits::tooLargeReason();
        const QByteArray data = contentsWithin(wrapper, CVOutlineSample::MaxFileBytes);
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(data);
        // The error state is known only after the text has been converted. A byte such as 0xE9
        // followed by a space is invalid UTF-8, so the whole file is decoded again as Latin-1,
        // where each byte maps to one character.
        if (utf8.hasError())
            text = QString::fromLatin1(data);
        read = !data.isEmpty() && CVOutlineSample::_loadSampleDocument(outline, text, &reason);
    }
    if (read)
        outline->setStoreCompressed(CVDocument::importedFilesShouldStoreCompressed());
    else if (!reason.isEmpty())
        document.setLastError(reason);
    return read;
}

} // namespace

namespace CVDocumentForeignOutlines {

void registerDocumentTypes(platform::DocumentController &controller,
                           const std::function<platform::Ref<platform::Document>()> &factory)
{
    for (const ForeignType &entry : foreignTypes()) {
        // A type already in the table keeps its entry and factory, so registering again adds no
        // duplicates.
        if (controller.documentTypeNamed(*entry.type))
            continue;
        platform::DocumentType type;
        type.name = *entry.type;
        type.displayName = QCoreApplication::translate("InfoPlist", entry.displayName);
        type.extensions = entry.extensions;
        type.role = platform::DocumentType::ViewerRole;
        type.isPackage = entry.isPackage;
        type.factory = factory;
        controller.registerDocumentType(type);
    }
    registerReaders();
}

void registerReaders()
{
    for (const ForeignType &entry : foreignTypes())
        CVDocument::registerReader(*entry.type, readForeignOutline);
    // Strings files share the property list branch of the reader but have no row in the table
    // above, so their reader is registered separately.
    CVDocument::registerReader(CVStringsDocumentType, readForeignOutline);
    // The handler captures nothing, so it depends on no particular document staying alive.
    CVOutlineActa::setDamagedFileReporter([](const QString &title, const QString &message) {
        platform::Alert(title, message, QCoreApplication::translate("CVOutline", "OK"),
                        QCoreApplication::translate("CVOutline", "Send Feedback"))
            .runModal();
    });
}

} // namespace CVDocumentForeignOutlines
