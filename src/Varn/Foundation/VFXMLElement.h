#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLNode.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// An element of a VFXMLDocument: a name, attributes in the order they were
// set, and children (character data, elements, quoted markup). Names are kept
// as written, prefix included ("key:presentation"); namespace declarations are
// the attributes "xmlns" and "xmlns:prefix".
class VFXMLElement : public platform::RefCounted {
public:
    // Raises NSInvalidArgumentException when the name is not an XML name.
    explicit VFXMLElement(const QString &name);
    // For parsers that have checked the name already.
    struct CheckedName {};
    VFXMLElement(const QString &name, CheckedName) : m_name(name) {}

    const QString &name() const { return m_name; }

    platform::Ref<VFXMLElement> deepCopy() const;
    platform::Ref<VFXMLElement> deepCopyWithName(const QString &name) const;

    // Children.
    const QList<VFXMLNode> &children() const { return m_children; }
    qsizetype childrenCount() const { return m_children.size(); }
    bool hasChildren() const { return !m_children.isEmpty(); }
    // Raise NSRangeException for an index out of bounds.
    const VFXMLNode &childAtIndex(qsizetype index) const;
    VFXMLNode lastChild() const { return m_children.isEmpty() ? VFXMLNode() : m_children.last(); }
    // -1 when absent (elements and markup by identity, strings by value).
    qsizetype indexOfChild(const VFXMLNode &child) const { return m_children.indexOf(child); }

    void appendChild(const VFXMLNode &child);
    void reserveChildren(qsizetype count) { m_children.reserve(count); }
    void insertChildAtIndex(const VFXMLNode &child, qsizetype index);
    void removeChild(const VFXMLNode &child);
    void removeChildAtIndex(qsizetype index);
    void removeAllChildren();
    // The same, keeping the list's room for the children to come.
    void removeAllChildrenKeepingRoom() { m_children.clear(); }
    void setChildren(const QList<VFXMLNode> &children);

    // Character data; joins a string that is the last child.
    void appendString(const QString &string);
    // A new element appended as the last child.
    VFXMLElement *appendElement(const QString &name);
    VFXMLElement *appendElementContainingString(const QString &name, const QString &string);

    // The first child element of the name, or null.
    VFXMLElement *firstChildNamed(const QString &name) const;
    // "a/b/c": the first child named "a", its first child named "b", and so on.
    VFXMLElement *firstChildAtPath(const QString &path) const;
    QList<VFXMLElement *> childElementsNamed(const QString &name) const;
    QList<VFXMLElement *> childElements() const;

    // Attributes. A null value reads as absent.
    bool hasAttributes() const { return !m_attributes.isEmpty(); }
    qsizetype attributeCount() const { return m_attributes.size(); }
    QStringList attributeNames() const;
    const QList<std::pair<QString, QString>> &attributes() const { return m_attributes; }
    QString attributeNamed(const QString &name) const;
    bool hasAttributeNamed(const QString &name) const { return indexOfAttribute(name) >= 0; }
    // Replaces an attribute in place or appends it; a null value removes it.
    // Raises NSInvalidArgumentException when the name is not an XML name.
    void setAttributeString(const QString &name, const QString &value);
    void setAttributeInteger(const QString &name, qint64 value);
    void setAttributeReal(const QString &name, double value);
    void removeAttributeNamed(const QString &name);
    // For parsers: an attribute the element does not have yet, under a
    // checked name, with a non-null value.
    void reserveAttributes(qsizetype count) { m_attributes.reserve(count); }
    void appendCheckedAttribute(const QString &name, QString &&value) { m_attributes.emplace_back(name, std::move(value)); }
    // For parsers that make elements again in place once nobody else holds
    // them: no attributes or children, a checked name, the lists' room kept.
    void resetForReuse(const QString &name);
    // The leading integer or real number of the value, as the old string
    // conversions read it ("12px" is 12); the default when absent or without one.
    qint64 integerValueForAttributeDefaultValue(const QString &name, qint64 defaultValue) const;
    qint64 integerValueForAttribute(const QString &name) const { return integerValueForAttributeDefaultValue(name, 0); }
    double realValueForAttributeDefaultValue(const QString &name, double defaultValue) const;

    // Calls `function` on this element and every element below it, parents
    // before children, in document order. Children may be changed by the
    // function; a changed child list is visited as it is after the change.
    void applyFunctionRecursive(const std::function<void(VFXMLElement *)> &function);

    // Same name, attributes in the same order, and equal children.
    bool isEqualToElement(const VFXMLElement *other) const;

    ~VFXMLElement() override;

private:
    qsizetype indexOfAttribute(const QString &name) const;

    QString m_name;
    QList<std::pair<QString, QString>> m_attributes;
    QList<VFXMLNode> m_children;
};
