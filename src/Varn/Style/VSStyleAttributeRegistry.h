#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QList>
#include <QString>

class VFXMLCursor;
class VFXMLDocument;
class VSStyleAttribute;

// The attributes a style context knows, in registration order, by key. The
// process-wide registry holds the text attributes from the start; the model
// adds its row attributes at start-up through registerStyleAttribute().
class VSStyleAttributeRegistry : public platform::RefCounted {
public:
    VSStyleAttributeRegistry();

    static VSStyleAttributeRegistry *sharedRegistry();
    // Registers into the shared registry (the form start-up code uses).
    static void registerStyleAttribute(VSStyleAttribute *attribute);

    // Adds an attribute; registering the same object again does nothing, and a
    // different attribute under a taken key is refused (NSInvalidArgumentException),
    // since styles address values by key in files.
    void addStyleAttribute(VSStyleAttribute *attribute);
    VSStyleAttribute *attributeWithKey(const QString &key) const;
    // By the process-wide attribute index; null when this registry lacks it.
    VSStyleAttribute *attributeWithIndex(int index) const;
    const QList<platform::Ref<VSStyleAttribute>> &registeredAttributes() const { return m_attributes; }

    // The registry element lists every attribute with its kind and default,
    // so that style sheets reading a file know what an absent value means.
    static const QString XMLElementName; // "style-attributes"
    void appendXML(VFXMLDocument *document) const;
    // Reads the entered registry element: an attribute this registry lacks or
    // knows as another kind is logged (its values will be dropped).
    void loadXML(VFXMLCursor *cursor) const;

private:
    ~VSStyleAttributeRegistry() override;

    QList<platform::Ref<VSStyleAttribute>> m_attributes;
    QHash<QString, VSStyleAttribute *> m_byKey;
    QList<VSStyleAttribute *> m_byIndex;
};
