#pragma once

#include "Platform/Foundation/RefCounted.h"

namespace platform {
class TextAttachment;
}
class VFXMLCursor;
class VFXMLDocument;
class VSStyledTextStorageAttachments;

// How styled-text XML writes and reads the attachments inside it: the layers
// above know their attachment classes and the context they need (the
// exporter when writing, the destination document when reading), the style
// kit does not. Without a coder, attachments travel as placeholders that
// write their element back unchanged.
class VSStyledTextAttachmentCoder {
public:
    virtual ~VSStyledTextAttachmentCoder() = default;

    // Fills in the attachment's element, the document's current element.
    virtual void appendXMLForAttachment(platform::TextAttachment *attachment, VFXMLDocument *document) = 0;
    // False for an attachment that is not saved at all (an unfinished
    // recording): it gets no element, rather than an empty one.
    virtual bool writesAttachment(platform::TextAttachment *) { return true; }
    // The attachment of the element the cursor has entered; null leaves the
    // character out of the text.
    virtual platform::Ref<platform::TextAttachment>
    readAttachmentFromXMLCursor(VFXMLCursor *cursor, VSStyledTextStorageAttachments *attachments) = 0;
};
