#include "Varn/Foundation/VFXMLDocument.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLParser.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Foundation/VFXMLWriter.h"

using platform::Exception;
using platform::Ref;

VFXMLDocument::VFXMLDocument(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior)
    : VFXMLDocument(data, whitespaceBehavior, Limits())
{
}

VFXMLDocument::VFXMLDocument(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                             const Limits &limits)
{
    VFXMLParser::Result parsed = VFXMLParser::parse(data, whitespaceBehavior, limits);
    setUp(parsed.dtdSystemID, parsed.dtdPublicID, whitespaceBehavior, UTF8StringEncoding);
    m_rootElement = parsed.rootElement;
    m_processingInstructions = parsed.processingInstructions;
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::VFXMLDocument(const QString &rootElementName, const QUrl &dtdSystemID, const QString &dtdPublicID,
                             const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding)
    : m_rootElement(platform::make<VFXMLElement>(rootElementName))
{
    setUp(dtdSystemID.isEmpty() ? QString() : dtdSystemID.toString(QUrl::FullyEncoded), dtdPublicID,
          whitespaceBehavior, stringEncoding);
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::VFXMLDocument(VFXMLElement *rootElement, const QUrl &dtdSystemID, const QString &dtdPublicID,
                             const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding)
    : m_rootElement(rootElement)
{
    if (!rootElement)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("An XML document needs a root element"));
    setUp(dtdSystemID.isEmpty() ? QString() : dtdSystemID.toString(QUrl::FullyEncoded), dtdPublicID,
          whitespaceBehavior, stringEncoding);
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::VFXMLDocument(const VFXMLStreamParser &parser, VFXMLElement *rootElement,
                             const VFXMLWhitespaceBehavior *whitespaceBehavior)
    : m_rootElement(rootElement)
{
    if (!rootElement)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("An XML document needs a root element"));
    setUp(parser.dtdSystemID(), parser.dtdPublicID(), whitespaceBehavior, UTF8StringEncoding);
    m_processingInstructions = parser.processingInstructions();
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::~VFXMLDocument() = default;

void VFXMLDocument::setUp(const QString &dtdSystemID, const QString &dtdPublicID,
                          const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding)
{
    m_dtdSystemIDString = dtdSystemID;
    m_dtdPublicID = dtdPublicID;
    m_whitespaceBehavior = whitespaceBehavior;
    m_stringEncoding = stringEncoding;
}

void VFXMLDocument::addProcessingInstructionNamedValue(const QString &name, const QString &value)
{
    if (!VFXMLIsValidName(name) || name.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("'%1' is not a valid processing instruction name").arg(name));
    bool valid = !value.contains(QLatin1String("?>"));
    for (qsizetype i = 0; valid && i < value.size();)
        valid = VFXMLIsValidCharacter(VFXMLNextCodePoint(value, i));
    if (!valid)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("The value of the processing instruction '%1' cannot be written").arg(name));
    m_processingInstructions.append({name, value.isNull() ? QLatin1String("") : value});
}

QString VFXMLDocument::valueOfProcessingInstructionNamed(const QString &name) const
{
    for (const auto &instruction : m_processingInstructions)
        if (instruction.name == name)
            return instruction.value;
    return QString();
}

void VFXMLDocument::setUserObjectForKey(const QVariant &object, const QString &key)
{
    if (object.isValid())
        m_userObjects.insert(key, object);
    else
        m_userObjects.remove(key);
}

VFXMLElement *VFXMLDocument::pushElement(const QString &name)
{
    VFXMLElement *element = topElement()->appendElement(name);
    m_elementStack.append(element);
    return element;
}

void VFXMLDocument::popElement()
{
    if (m_elementStack.size() <= 1)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("popElement without a matching pushElement"));
    m_elementStack.removeLast();
}

void VFXMLDocument::appendString(const QString &string)
{
    topElement()->appendString(string);
}

void VFXMLDocument::appendElementContainingString(const QString &name, const QString &string)
{
    topElement()->appendElementContainingString(name, string);
}

void VFXMLDocument::setAttributeString(const QString &name, const QString &value)
{
    topElement()->setAttributeString(name, value);
}

void VFXMLDocument::setAttributeInteger(const QString &name, qint64 value)
{
    topElement()->setAttributeInteger(name, value);
}

void VFXMLDocument::setIdentifierForObject(const QString &identifier, const void *object)
{
    if (identifier.isNull())
        m_objectIdentifiers.remove(object);
    else
        m_objectIdentifiers.insert(object, identifier);
}

void VFXMLDocument::setAttributeReal(const QString &name, double value)
{
    topElement()->setAttributeReal(name, value);
}

QByteArray VFXMLDocument::xmlData() const
{
    QString error;
    QByteArray data = VFXMLWriter::write(*this, &error);
    if (data.isEmpty())
        platform::log(QStringLiteral("Unable to write XML: %1").arg(error));
    return data;
}

void VFXMLDocument::noteRejectedElement(const QString &description)
{
    if (m_rejectedElements.size() < 100)
        m_rejectedElements.append(description);
}
