/*
 * Registers a loader that builds a CVDocument from a file wrapper read as CVXMLDocumentType. One
 * that fails to load is closed here, and an empty reference is returned in its place.
 */
#include "Application/CVPasteboardDocuments.h"

#include "Application/CVDocument.h"
#include "Application/CVDocumentTypes.h"
#include "Editing/CVPasteboardOwner.h"
#include "Platform/Foundation/FileWrapper.h"

void CVInstallPasteboardDocumentLoader()
{
    CVPasteboardOwner::setDocumentLoader([](platform::FileWrapper *wrapper) -> platform::Ref<platform::Document> {
        platform::Ref<CVDocument> document = platform::make<CVDocument>();
        if (!document->loadFileWrapperRepresentation(wrapper, CVXMLDocumentType)) {
            document->close();
            return {};
        }
        return document;
    });
}
