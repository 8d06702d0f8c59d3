#include "Varn/Foundation/VFXMLParser.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QMultiHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>

using platform::Exception;
using platform::Ref;

namespace {

struct OpenElement {
    Ref<VFXMLElement> element;
    VFXMLWhitespaceBehavior::Type behavior;
    QString pendingText;
};

// A file names a few dozen elements and attributes over and over: each name
// is made once and shared by every element that carries it.
class NameTable {
public:
    const QString &name(QStringView view)
    {
        const size_t hash = qHash(view);
        for (auto it = m_index.constFind(hash); it != m_index.cend() && it.key() == hash; ++it)
            if (m_names[*it] == view)
                return m_names[*it];
        m_index.insert(hash, m_names.size());
        m_names.push_back(view.toString());
        return m_names.back();
    }

private:
    QMultiHash<size_t, qsizetype> m_index;
    std::deque<QString> m_names; // stable references
};

bool isXMLWhitespace(QStringView text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    return true;
}

// Text between two tags becomes one child, unless it is whitespace that the
// element's behaviour says is not significant.
void flushText(OpenElement &open)
{
    if (open.pendingText.isEmpty())
        return;
    if (!(open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(open.pendingText)))
        open.element->appendString(open.pendingText);
    open.pendingText.clear();
}

// The stream reader lets a few characters through that XML cannot carry (in
// attribute values, for one); a tree holding them could not be written back.
void requireValidCharacters(QStringView text, const char *where, const QXmlStreamReader &reader)
{
    for (qsizetype i = 0; i < text.size();) {
        if (!VFXMLIsValidCharacter(VFXMLNextCodePoint(text, i)))
            Exception::raise(VFXMLLoadError, QStringLiteral("Invalid character in %1 at line %2")
                                                 .arg(QLatin1String(where), QString::number(reader.lineNumber())));
    }
}

bool isPublicIDCharacter(QChar c)
{
    static const QLatin1String punctuation("-'()+,./:=?;!*#@$_% \r\n");
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || punctuation.contains(c);
}

QString nonNull(QStringView view)
{
    QString s = view.toString();
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

} // namespace

VFXMLParser::Result VFXMLParser::parse(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                                       const VFXMLDocument::Limits &limits)
{
    if (data.size() > limits.maximumInputBytes)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML data (%1 bytes) is larger than the limit of %2 bytes")
                                             .arg(QString::number(data.size()),
                                                  QString::number(limits.maximumInputBytes)));
    Result result;
    QXmlStreamReader reader(data);
    // Names stay as written, prefixes and namespace declarations included.
    reader.setNamespaceProcessing(false);
    // No entity resolver is installed: nothing outside the data is consulted.
    reader.setEntityResolver(nullptr);

    QList<OpenElement> stack;
    NameTable names;
    QString pendingSpace; // ignorable whitespace not yet known to be part of text
    qsizetype textCharacters = 0;
    const qsizetype maximumText = std::min(limits.maximumTextCharacters, data.size() * 8 + (qsizetype(1) << 20));
    bool hasExternalSubset = false;
    auto countText = [&](qsizetype n) {
        textCharacters += n;
        if (textCharacters > maximumText)
            Exception::raise(VFXMLLoadError, QStringLiteral("The XML document holds more than %1 characters of text")
                                                 .arg(maximumText));
    };

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD: {
            // Public identifiers match with white space collapsed; line ends in a
            // system identifier would not survive the next parse, so they become spaces.
            const QString publicID = reader.dtdPublicId().toString().simplified();
            QString systemID = reader.dtdSystemId().toString();
            systemID.replace(QLatin1Char('\t'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '))
                .replace(QLatin1Char('\r'), QLatin1Char(' '));
            for (QChar ch : publicID)
                if (!isPublicIDCharacter(ch))
                    Exception::raise(VFXMLLoadError, QStringLiteral("Invalid character in the public identifier"));
            requireValidCharacters(systemID, "the system identifier", reader);
            if (!publicID.isEmpty())
                result.dtdPublicID = publicID;
            if (!systemID.isEmpty()) {
                result.dtdSystemID = systemID;
                hasExternalSubset = true;
            }
            break;
        }
        case QXmlStreamReader::ProcessingInstruction:
            if (stack.isEmpty() && !result.rootElement) {
                const QString value = nonNull(reader.processingInstructionData());
                requireValidCharacters(value, "a processing instruction", reader);
                result.processingInstructions.append({reader.processingInstructionTarget().toString(), value});
            }
            break;
        case QXmlStreamReader::StartElement: {
            if (stack.size() >= limits.maximumDepth)
                Exception::raise(VFXMLLoadError,
                                 QStringLiteral("The XML elements are nested deeper than %1 levels at line %2")
                                     .arg(QString::number(limits.maximumDepth),
                                          QString::number(reader.lineNumber())));
            if (stack.isEmpty() && result.rootElement)
                break; // the reader reports a second root as an error next
            const QString &name = names.name(reader.qualifiedName());
            VFXMLWhitespaceBehavior::Type parentBehavior =
                stack.isEmpty() ? VFXMLWhitespaceBehavior::Auto : stack.last().behavior;
            if (!stack.isEmpty())
                flushText(stack.last());
            pendingSpace.resize(0);
            countText(name.size());
            Ref<VFXMLElement> element = platform::make<VFXMLElement>(name);
            // A const copy: iterating a mutable one would detach it from the reader's.
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                countText(attribute.qualifiedName().size() + attribute.value().size());
                const QString value = nonNull(attribute.value());
                requireValidCharacters(value, "an attribute value", reader);
                element->setAttributeString(names.name(attribute.qualifiedName()), value);
            }
            const auto behavior = whitespaceBehavior
                ? whitespaceBehavior->effectiveBehavior(name, parentBehavior)
                : VFXMLWhitespaceBehavior::Ignore;
            if (!stack.isEmpty())
                stack.last().element->appendChild(VFXMLNode(element));
            stack.append({element, behavior, QString()});
            break;
        }
        case QXmlStreamReader::Characters:
            if (!stack.isEmpty()) {
                const QStringView text = reader.text();
                countText(text.size());
                requireValidCharacters(text, "text", reader);
                OpenElement &open = stack.last();
                // Whitespace between the tags of an element that ignores it is
                // kept aside in one reused buffer: most of it is dropped.
                if (open.pendingText.isEmpty() && open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(text)) {
                    pendingSpace += text;
                } else {
                    if (!pendingSpace.isEmpty()) {
                        open.pendingText += pendingSpace;
                        pendingSpace.resize(0);
                    }
                    open.pendingText += text;
                }
            }
            break;
        case QXmlStreamReader::EntityReference:
            // Reported only for names that an external DTD might declare; that
            // DTD is never read, so only the well-known names stand in for it.
            if (!stack.isEmpty() && hasExternalSubset) {
                const QString character = VFStringForEntityName(reader.name().toString());
                countText(character.size());
                if (!pendingSpace.isEmpty()) {
                    stack.last().pendingText += pendingSpace;
                    pendingSpace.resize(0);
                }
                stack.last().pendingText += character;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (!stack.isEmpty()) {
                flushText(stack.last());
                pendingSpace.resize(0);
                OpenElement closed = stack.takeLast();
                if (stack.isEmpty())
                    result.rootElement = closed.element;
            }
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        Exception::raise(VFXMLLoadError, QStringLiteral("Unable to parse the XML data: %1 (line %2, column %3)")
                                             .arg(reader.errorString(), QString::number(reader.lineNumber()),
                                                  QString::number(reader.columnNumber())));
    if (!result.rootElement)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML data has no root element"));
    return result;
}
