/*
 * Builds, reads and compares the children an element holds. Each constructor records a kind beside
 * the string or shared object, and the accessors test that kind before casting the object back to
 * its type.
 */
#include "Varn/Foundation/VFXMLNode.h"

#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLString.h"

VFXMLNode::VFXMLNode(const QString &string) : m_kind(StringNode), m_string(string) {}

// A null pointer gives a NoNode, so an ElementNode has an element.
VFXMLNode::VFXMLNode(VFXMLElement *element) : m_kind(element ? ElementNode : NoNode), m_object(element) {}

VFXMLNode::VFXMLNode(const platform::Ref<VFXMLElement> &element) : VFXMLNode(element.get()) {}

VFXMLNode::VFXMLNode(VFXMLString *xmlString) : m_kind(xmlString ? XMLStringNode : NoNode), m_object(xmlString) {}

VFXMLNode::VFXMLNode(const platform::Ref<VFXMLString> &xmlString) : VFXMLNode(xmlString.get()) {}

VFXMLElement *VFXMLNode::element() const
{
    return m_kind == ElementNode ? static_cast<VFXMLElement *>(m_object.get()) : nullptr;
}

VFXMLString *VFXMLNode::xmlString() const
{
    return m_kind == XMLStringNode ? static_cast<VFXMLString *>(m_object.get()) : nullptr;
}

bool VFXMLNode::operator==(const VFXMLNode &other) const
{
    if (m_kind != other.m_kind)
        return false;
    // Two NoNode values compare equal, both holding no object.
    return m_kind == StringNode ? m_string == other.m_string : m_object.get() == other.m_object.get();
}
