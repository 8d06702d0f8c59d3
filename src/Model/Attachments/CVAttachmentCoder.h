#pragma once

#include "Varn/Style/VSStyledTextAttachmentCoder.h"

class CVDocumentInterface;

// How the system's attachments travel in styled-text XML: each fills in its
// own element, and elements become attachments of the document being read.
class CVAttachmentCoder : public VSStyledTextAttachmentCoder {
public:
    // document: where read attachments belong (may be null). The flags say
    // what an export wants: a placeholder reference for files it does not
    // hold, and every attribute of an attachment rather than what reading needs.
    explicit CVAttachmentCoder(CVDocumentInterface *document, bool writeDirectoryContainingAttachments = false,
                               bool writeAllAttachmentInfo = false);

    void appendXMLForAttachment(platform::TextAttachment *attachment, VFXMLDocument *document) override;
    bool writesAttachment(platform::TextAttachment *attachment) override;
    platform::Ref<platform::TextAttachment> readAttachmentFromXMLCursor(
        VFXMLCursor *cursor, VSStyledTextStorageAttachments *attachments) override;

private:
    CVDocumentInterface *m_document; // not retained
    bool m_writeDirectoryContainingAttachments;
    bool m_writeAllAttachmentInfo;
};
