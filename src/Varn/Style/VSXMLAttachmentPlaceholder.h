#pragma once

#include "Platform/Text/TextAttachment.h"

class VFXMLDocument;
class VFXMLElement;

// An attachment read without knowing its class: it keeps its element and
// writes it back as it was, so text passed through the style kit alone loses
// nothing.
class VSXMLAttachmentPlaceholder : public platform::TextAttachment {
public:
    explicit VSXMLAttachmentPlaceholder(const VFXMLElement *element);

    const VFXMLElement *element() const { return m_element.get(); }
    // Copies the kept attributes and children into the document's current element.
    void appendXML(VFXMLDocument *document) const;

private:
    ~VSXMLAttachmentPlaceholder() override;
    platform::Ref<VFXMLElement> m_element;
};
