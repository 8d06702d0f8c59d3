#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>

class VFXMLElement;
class VFXMLString;

// One child of an element: character data, an element, or pre-quoted markup
// (VFXMLString). Elements and markup are shared, not copied, with the node.
class VFXMLNode {
public:
    enum Kind { NoNode, StringNode, ElementNode, XMLStringNode };

    VFXMLNode() = default;
    VFXMLNode(const QString &string);
    VFXMLNode(VFXMLElement *element);
    VFXMLNode(const platform::Ref<VFXMLElement> &element);
    VFXMLNode(VFXMLString *xmlString);
    VFXMLNode(const platform::Ref<VFXMLString> &xmlString);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == NoNode; }
    bool isString() const { return m_kind == StringNode; }
    bool isElement() const { return m_kind == ElementNode; }
    bool isXMLString() const { return m_kind == XMLStringNode; }

    // Empty unless a string node.
    const QString &string() const { return m_string; }
    // Null unless of that kind.
    VFXMLElement *element() const;
    VFXMLString *xmlString() const;

    // Identity for elements and markup, value for strings.
    bool operator==(const VFXMLNode &other) const;

private:
    friend class VFXMLElement; // joins text in place
    Kind m_kind = NoNode;
    QString m_string;
    platform::Ref<platform::RefCounted> m_object;
};
