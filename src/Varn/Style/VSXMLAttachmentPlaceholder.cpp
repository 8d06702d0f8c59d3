/*
 * Takes its own deep copy of an element when built, and later replays the attributes and children
 * onto the top element of the document being written.
 */
#include "Varn/Style/VSXMLAttachmentPlaceholder.h"

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

VSXMLAttachmentPlaceholder::VSXMLAttachmentPlaceholder(const VFXMLElement *element)
    : m_element(element->deepCopy())
{
}

VSXMLAttachmentPlaceholder::~VSXMLAttachmentPlaceholder() = default;

void VSXMLAttachmentPlaceholder::appendXML(VFXMLDocument *document) const
{
    VFXMLElement *target = document->topElement();
    for (const auto &[name, value] : m_element->attributes())
        target->setAttributeString(name, value);
    for (const VFXMLNode &child : m_element->children()) {
        // Element children are copied again, so the kept tree stays whole.
        if (child.isElement())
            target->appendChild(child.element()->deepCopy());
        else
            target->appendChild(child);
    }
}
