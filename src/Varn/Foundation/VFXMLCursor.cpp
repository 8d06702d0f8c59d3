#include "Varn/Foundation/VFXMLCursor.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

using platform::Exception;

VFXMLCursor::VFXMLCursor(VFXMLDocument *document) : VFXMLCursor(document, document ? document->rootElement() : nullptr)
{
}

VFXMLCursor::VFXMLCursor(VFXMLDocument *document, VFXMLElement *startingElement) : m_document(document)
{
    if (!startingElement)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("An XML cursor needs an element"));
    m_levels.append({platform::Ref<VFXMLElement>(startingElement), 0});
}

VFXMLCursor::~VFXMLCursor() = default;

VFXMLElement *VFXMLCursor::currentElement() const
{
    return m_levels.last().element.get();
}

QString VFXMLCursor::name() const
{
    return currentElement()->name();
}

QString VFXMLCursor::attributeNamed(const QString &name) const
{
    return currentElement()->attributeNamed(name);
}

QString VFXMLCursor::currentPath() const
{
    QString path;
    for (const Level &level : m_levels)
        path += QLatin1Char('/') + level.element->name();
    return path;
}

const VFXMLNode &VFXMLCursor::nextChild()
{
    Level &level = m_levels.last();
    if (level.nextIndex < level.element->childrenCount())
        m_currentChild = level.element->children()[level.nextIndex++];
    else
        m_currentChild = VFXMLNode();
    return m_currentChild;
}

VFXMLNode VFXMLCursor::peekNextChild() const
{
    const Level &level = m_levels.last();
    return level.nextIndex < level.element->childrenCount() ? level.element->children()[level.nextIndex]
                                                            : VFXMLNode();
}

VFXMLElement *VFXMLCursor::nextChildElement()
{
    while (!nextChild().isNull())
        if (VFXMLElement *element = m_currentChild.element())
            return element;
    return nullptr;
}

void VFXMLCursor::openElement()
{
    VFXMLElement *element = m_currentChild.element();
    if (!element)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("The XML cursor at %1 is not on an element to open").arg(currentPath()));
    m_levels.append({platform::Ref<VFXMLElement>(element), 0});
    m_currentChild = VFXMLNode();
}

void VFXMLCursor::closeElement()
{
    if (m_levels.size() <= 1)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("The XML cursor cannot leave its starting element %1").arg(currentPath()));
    m_levels.removeLast();
    m_currentChild = VFXMLNode();
}

bool VFXMLCursor::openNextChildElementNamed(const QString &name)
{
    while (VFXMLElement *element = nextChildElement()) {
        if (element->name() == name) {
            openElement();
            return true;
        }
    }
    return false;
}

void VFXMLRejectElement(VFXMLCursor *cursor)
{
    if (!cursor)
        return;
    QString description;
    if (VFXMLElement *child = cursor->currentChild().element())
        description = cursor->currentPath() + QLatin1Char('/') + child->name();
    else
        description = cursor->currentPath();
    platform::log(QStringLiteral("Unexpected XML element %1 skipped").arg(description));
    if (VFXMLDocument *document = cursor->document())
        document->noteRejectedElement(description);
}
