/*
 * Connects the styled-text XML coder to this program's attachments. Writing wraps the target
 * document and the two export flags in a context that the attachment questions while it sets its
 * attributes; reading wraps the package's attachment store in the same way and lets the attachment
 * class choose what to build. Both contexts hold plain pointers and live on the stack for one
 * call, so an attachment must not keep them.
 */
#include "Model/Attachments/CVAttachmentCoder.h"

#include "Model/Attachments/CVAttachmentXMLReadContext.h"
#include "Model/Attachments/CVAttachmentXMLWriteContext.h"
#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Style/VSStyledTextStorageAttachments.h"

using platform::Ref;

namespace {

// The package's identifiers live in the XML document being written.
class WriteContext final : public CVAttachmentXMLWriteContext {
public:
    WriteContext(VFXMLDocument *document, bool directory, bool all)
        : m_document(document), m_directory(directory), m_all(all)
    {
    }
    QString identifierForFileWrapper(const platform::FileWrapper *fileWrapper) const override
    {
        return m_document->identifierForObject(fileWrapper);
    }
    bool writeDirectoryContainingAttachments() const override { return m_directory; }
    bool writeAllAttachmentInfo() const override { return m_all; }

private:
    VFXMLDocument *m_document;
    bool m_directory;
    bool m_all;
};

class ReadContext final : public CVAttachmentXMLReadContext {
public:
    explicit ReadContext(VSStyledTextStorageAttachments *attachments) : m_attachments(attachments) {}
    Ref<platform::FileWrapper> fileWrapperForIdentifier(const QString &identifier) const override
    {
        // Without a store each identifier resolves to null, and an element can then still become
        // an attachment through its link.
        return m_attachments ? m_attachments->fileWrapperForId(identifier) : Ref<platform::FileWrapper>();
    }

private:
    VSStyledTextStorageAttachments *m_attachments;
};

} // namespace

CVAttachmentCoder::CVAttachmentCoder(CVDocumentInterface *document, bool writeDirectoryContainingAttachments,
                                     bool writeAllAttachmentInfo)
    : m_document(document),
      m_writeDirectoryContainingAttachments(writeDirectoryContainingAttachments),
      m_writeAllAttachmentInfo(writeAllAttachmentInfo)
{
}

void CVAttachmentCoder::appendXMLForAttachment(platform::TextAttachment *attachment, VFXMLDocument *document)
{
    auto *ours = dynamic_cast<CVTextAttachment *>(attachment);
    if (!ours || !document)
        return; // a foreign attachment leaves an empty element
    const WriteContext context(document, m_writeDirectoryContainingAttachments, m_writeAllAttachmentInfo);
    ours->appendXMLContext(document, &context);
}

bool CVAttachmentCoder::writesAttachment(platform::TextAttachment *attachment)
{
    auto *ours = dynamic_cast<CVTextAttachment *>(attachment);
    // Foreign attachments count as written although appendXMLForAttachment() puts nothing in their
    // element; ours are left out when isSaved() is false.
    return !ours || ours->isSaved();
}

Ref<platform::TextAttachment> CVAttachmentCoder::readAttachmentFromXMLCursor(VFXMLCursor *cursor,
                                                                            VSStyledTextStorageAttachments *attachments)
{
    const ReadContext context(attachments);
    Ref<CVTextAttachment> attachment =
        CVTextAttachment::readAttachmentFromXMLCursorAttachmentsContext(cursor, &context, m_document);
    // The upcast goes through the raw pointer, and the local reference keeps the object alive
    // until the returned one holds it.
    return Ref<platform::TextAttachment>(attachment.get());
}
