/*
 * Fills a promised pasteboard type on request by turning the row XML already on that pasteboard
 * back into rows and writing them again in the requested type. A request is checked first, against
 * the promised types and for the presence of the XML. The XML then becomes a file wrapper, and the
 * rows come from a document made by the installed loader or, with none installed, from a temporary
 * outline filled by the XML importer. Both routes end in the same outline writer.
 */
#include "Editing/CVPasteboardOwner.h"

#include "Editing/CVOutlinePasteboard.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Document.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/UndoManager.h"
#include "Compatibility/CV2OutlineArchive.h"
#include "XML/CVXMLFormat.h"
#include "XML/CVXMLImporter.h"

using platform::Pasteboard;
using platform::Ref;

namespace {

CVPasteboardOwner::DocumentLoader &documentLoader()
{
    static CVPasteboardOwner::DocumentLoader loader;
    return loader;
}

// Borrowed pointers to the root's direct children only; they stay good only while the outline
// holds those rows.
QList<CVItem *> topRows(CVOutline *outline)
{
    QList<CVItem *> rows;
    for (const Ref<CVItem> &row : outline->rootItem()->children())
        rows.append(row.get());
    return rows;
}

} // namespace

CVPasteboardOwner *CVPasteboardOwner::sharedPasteboardOwner()
{
    static CVPasteboardOwner *owner = new CVPasteboardOwner; // kept for the process
    return owner;
}

const QStringList &CVPasteboardOwner::writableTypes()
{
    static const QStringList types = {platform::RTFPboardType, platform::RTFDPboardType, platform::HTMLPboardType,
                                      CV2ItemPboardType, CV2OutlinePboardType};
    return types;
}

void CVPasteboardOwner::setDocumentLoader(DocumentLoader loader)
{
    documentLoader() = std::move(loader);
}

void CVPasteboardOwner::pasteboardProvideDataForType(Pasteboard &sender, const QString &type)
{
    if (!writableTypes().contains(type))
        platform::Exception::raise(platform::Exception::GenericException,
                                   QStringLiteral("Don't know how to provide pasteboard type %1").arg(type));
    // The conversion returns silently on empty data, so a pasteboard that lacks the source XML has
    // to be refused here.
    if (sender.availableTypeFromArray({CVXMLItemPboardType}).isEmpty())
        platform::Exception::raise(platform::Exception::GenericException,
                                   QStringLiteral("Can't provide pasteboard type %1").arg(type));
    _convertItemsOnPasteboardType(sender, type);
}

void CVPasteboardOwner::_convertItemsOnPasteboardType(Pasteboard &pasteboard, const QString &type)
{
    const QByteArray data = pasteboard.dataForType(CVXMLItemPboardType);
    if (data.isEmpty())
        return;
    Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createWithSerializedRepresentation(data);
    if (!wrapper)
        return;
    // An installed loader decides alone: when it yields no document with an outline, the type
    // stays unwritten and the importer below is not tried.
    if (const DocumentLoader &loader = documentLoader()) {
        Ref<platform::Document> document = loader(wrapper.get());
        auto *rows = dynamic_cast<CVDocumentInterface *>(document.get());
        if (!rows || !rows->outline())
            return;
        struct Closer { // the temporary document goes also when writing raises
            platform::Document *document;
            ~Closer() { document->close(); }
        } closer{document.get()};
        CVOutline *outline = rows->outline();
        CVOutlinePasteboard::writeItemsToPasteboardTypes(outline, topRows(outline), &pasteboard, {type});
        return;
    }
    Ref<CVOutline> outline = platform::make<CVOutline>(nullptr);
    // Runs on each way out below, a failed import included. Declared after the outline and before
    // the importer, so the importer goes first, then the outline is invalidated, then its
    // reference is released.
    struct Invalidator {
        CVOutline *outline;
        ~Invalidator() { outline->invalidate(); }
    } invalidator{outline.get()};
    CVXMLImporter importer(outline.get(), nullptr, false, false);
    if (!importer.loadXMLDocumentFromFileWrapper(wrapper.get()))
        return;
    outline->cancelQueuedNotifications();
    CVOutlinePasteboard::writeItemsToPasteboardTypes(outline.get(), topRows(outline.get()), &pasteboard, {type});
}
