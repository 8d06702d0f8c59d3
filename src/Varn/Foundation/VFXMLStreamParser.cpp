#include "Varn/Foundation/VFXMLStreamParser.h"

#include "Platform/Foundation/Exception.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QBuffer>
#include <QMultiHash>
#include <QXmlStreamReader>

#include <algorithm>

using platform::Exception;
using platform::Ref;

struct VFXMLStreamParser::Open {
    Ref<VFXMLElement> element;
    VFXMLWhitespaceBehavior::Type behavior;
    QString pendingText;
    Mode mode;
};

// A file names a few dozen elements and attributes over and over: each name
// is made once and shared by every element that carries it.
class VFXMLStreamParser::NameTable {
public:
    // Whether a name read is a valid XML name, worked out once per name.
    bool isValid(const QString &name)
    {
        auto it = m_valid.constFind(name);
        if (it == m_valid.cend())
            it = m_valid.insert(name, VFXMLIsValidName(name));
        return *it;
    }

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
    QHash<QString, bool> m_valid;
};

namespace {

bool isXMLWhitespace(QStringView text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            return false;
    return true;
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

VFXMLStreamParser::VFXMLStreamParser(const QByteArray &data, const VFXMLWhitespaceBehavior *whitespaceBehavior,
                                     const VFXMLDocument::Limits &limits)
    : m_whitespaceBehavior(whitespaceBehavior), m_limits(limits), m_names(std::make_unique<NameTable>())
{
    if (data.size() > limits.maximumInputBytes)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML data (%1 bytes) is larger than the limit of %2 bytes")
                                             .arg(QString::number(data.size()),
                                                  QString::number(limits.maximumInputBytes)));
    // Read through a device, in pieces: given all at once, the reader would
    // first turn the whole file into one string twice its size.
    m_data = data;
    m_buffer = std::make_unique<QBuffer>(&m_data);
    m_buffer->open(QIODevice::ReadOnly);
    m_reader = std::make_unique<QXmlStreamReader>(m_buffer.get());
    // Names stay as written, prefixes and namespace declarations included.
    m_reader->setNamespaceProcessing(false);
    // No entity resolver is installed: nothing outside the data is consulted.
    m_reader->setEntityResolver(nullptr);
    m_maximumText = std::min(limits.maximumTextCharacters, data.size() * 8 + (qsizetype(1) << 20));
}

VFXMLStreamParser::~VFXMLStreamParser() = default;

qsizetype VFXMLStreamParser::depth() const
{
    return qsizetype(m_stack.size());
}

// The refusal an element or attribute of the name would raise when made.
void VFXMLStreamParser::requireName(const QString &name, const char *what)
{
    if (!m_names->isValid(name))
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("'%1' is not a valid XML %2 name").arg(name, QLatin1String(what)));
}

void VFXMLStreamParser::raiseReaderError()
{
    Exception::raise(VFXMLLoadError, QStringLiteral("Unable to parse the XML data: %1 (line %2, column %3)")
                                         .arg(m_reader->errorString(), QString::number(m_reader->lineNumber()),
                                              QString::number(m_reader->columnNumber())));
}

// Text between two tags becomes one child, unless it is whitespace that the
// element's behaviour says is not significant.
void VFXMLStreamParser::flushText(Open &open)
{
    if (open.pendingText.isEmpty())
        return;
    if (!(open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(open.pendingText))) {
        if (open.mode == Mode::Build)
            open.element->appendString(open.pendingText);
        else if (open.mode == Mode::Stream)
            m_ready.push_back({VFXMLNode(open.pendingText), false, false});
    }
    open.pendingText.clear();
}

bool VFXMLStreamParser::step()
{
    QXmlStreamReader &reader = *m_reader;
    auto countText = [this](qsizetype n) {
        m_textCharacters += n;
        if (m_textCharacters > m_maximumText)
            Exception::raise(VFXMLLoadError, QStringLiteral("The XML document holds more than %1 characters of text")
                                                 .arg(m_maximumText));
    };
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
            m_dtdPublicID = publicID;
        if (!systemID.isEmpty()) {
            m_dtdSystemID = systemID;
            m_hasExternalSubset = true;
        }
        break;
    }
    case QXmlStreamReader::ProcessingInstruction:
        if (m_stack.empty() && !m_rootSeen) {
            const QString value = nonNull(reader.processingInstructionData());
            requireValidCharacters(value, "a processing instruction", reader);
            m_instructions.append({reader.processingInstructionTarget().toString(), value});
        }
        break;
    case QXmlStreamReader::StartElement: {
        if (qsizetype(m_stack.size()) >= m_limits.maximumDepth)
            Exception::raise(VFXMLLoadError, QStringLiteral("The XML elements are nested deeper than %1 levels at line %2")
                                                 .arg(QString::number(m_limits.maximumDepth),
                                                      QString::number(reader.lineNumber())));
        if (m_stack.empty() && m_rootSeen)
            break; // the reader reports a second root as an error next
        const QString &name = m_names->name(reader.qualifiedName());
        const VFXMLWhitespaceBehavior::Type parentBehavior =
            m_stack.empty() ? VFXMLWhitespaceBehavior::Auto : m_stack.back().behavior;
        const Mode parentMode = m_stack.empty() ? Mode::Stream : m_stack.back().mode;
        if (!m_stack.empty())
            flushText(m_stack.back());
        m_pendingSpace.resize(0);
        countText(name.size());
        if (parentMode == Mode::Skip) {
            // Checked as an element would check it, and kept nowhere.
            requireName(name, "element");
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                countText(attribute.qualifiedName().size() + attribute.value().size());
                requireValidCharacters(attribute.value(), "an attribute value", reader);
                requireName(m_names->name(attribute.qualifiedName()), "attribute");
            }
            const auto behavior = m_whitespaceBehavior ? m_whitespaceBehavior->effectiveBehavior(name, parentBehavior)
                                                       : VFXMLWhitespaceBehavior::Ignore;
            m_stack.push_back({Ref<VFXMLElement>(), behavior, QString(), Mode::Skip});
            break;
        }
        Ref<VFXMLElement> element = platform::make<VFXMLElement>(name);
        // A const copy: iterating a mutable one would detach it from the reader's.
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            countText(attribute.qualifiedName().size() + attribute.value().size());
            const QString value = nonNull(attribute.value());
            requireValidCharacters(value, "an attribute value", reader);
            element->setAttributeString(m_names->name(attribute.qualifiedName()), value);
        }
        const auto behavior = m_whitespaceBehavior ? m_whitespaceBehavior->effectiveBehavior(name, parentBehavior)
                                                   : VFXMLWhitespaceBehavior::Ignore;
        Mode mode = parentMode;
        if (parentMode == Mode::Stream)
            mode = m_stack.empty() || m_streamedNames.contains(name) ? Mode::Stream : Mode::Build;
        if (parentMode == Mode::Build)
            m_stack.back().element->appendChild(VFXMLNode(element));
        const bool isRoot = m_stack.empty();
        m_stack.push_back({element, behavior, QString(), mode});
        if (isRoot)
            m_rootSeen = true;
        if (mode == Mode::Stream) {
            m_ready.push_back({VFXMLNode(element), true, false});
            return true;
        }
        break;
    }
    case QXmlStreamReader::Characters:
        if (!m_stack.empty()) {
            const QStringView text = reader.text();
            countText(text.size());
            requireValidCharacters(text, "text", reader);
            Open &open = m_stack.back();
            // Whitespace between the tags of an element that ignores it is
            // kept aside in one reused buffer: most of it is dropped.
            if (open.pendingText.isEmpty() && open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(text)) {
                m_pendingSpace += text;
            } else {
                if (!m_pendingSpace.isEmpty()) {
                    open.pendingText += m_pendingSpace;
                    m_pendingSpace.resize(0);
                }
                if (open.mode != Mode::Skip) // skipped text is counted and checked, never kept
                    open.pendingText += text;
            }
        }
        break;
    case QXmlStreamReader::EntityReference:
        // Reported only for names that an external DTD might declare; that
        // DTD is never read, so only the well-known names stand in for it.
        if (!m_stack.empty() && m_hasExternalSubset) {
            const QString character = VFStringForEntityName(reader.name().toString());
            countText(character.size());
            if (!m_pendingSpace.isEmpty()) {
                m_stack.back().pendingText += m_pendingSpace;
                m_pendingSpace.resize(0);
            }
            m_stack.back().pendingText += character;
        }
        break;
    case QXmlStreamReader::EndElement:
        if (!m_stack.empty()) {
            flushText(m_stack.back());
            m_pendingSpace.resize(0);
            Open closed = std::move(m_stack.back());
            m_stack.pop_back();
            if (closed.mode == Mode::Stream) {
                m_ready.push_back({VFXMLNode(), false, true});
                return true;
            }
            if (closed.mode == Mode::Build && (m_stack.empty() || m_stack.back().mode == Mode::Stream)) {
                m_ready.push_back({VFXMLNode(closed.element), false, false});
                return true;
            }
        }
        break;
    case QXmlStreamReader::Invalid:
        raiseReaderError();
    default:
        break;
    }
    return false;
}

Ref<VFXMLElement> VFXMLStreamParser::readPrologue()
{
    while (m_stack.empty()) {
        if (m_reader->atEnd()) {
            if (m_reader->hasError())
                raiseReaderError();
            Exception::raise(VFXMLLoadError, QStringLiteral("The XML data has no root element"));
        }
        step();
    }
    m_ready.clear();
    return m_stack.front().element;
}

VFXMLNode VFXMLStreamParser::nextChild(bool *streamed)
{
    while (m_ready.empty()) {
        if (m_stack.empty())
            return VFXMLNode();
        step();
    }
    Ready ready = std::move(m_ready.front());
    m_ready.pop_front();
    if (streamed)
        *streamed = ready.streamed;
    return ready.node;
}

void VFXMLStreamParser::skipToEndOfDepth(qsizetype depth)
{
    m_ready.clear();
    if (qsizetype(m_stack.size()) <= depth)
        return;
    for (size_t i = size_t(depth); i < m_stack.size(); ++i) {
        m_stack[i].mode = Mode::Skip;
        m_stack[i].pendingText.clear();
    }
    while (qsizetype(m_stack.size()) > depth)
        step();
    m_ready.clear();
}

void VFXMLStreamParser::readRestIntoCurrentElement()
{
    if (m_stack.empty())
        return;
    const size_t depth = m_stack.size();
    m_stack.back().mode = Mode::Build;
    while (m_stack.size() >= depth)
        step();
    m_ready.clear();
}

void VFXMLStreamParser::finish()
{
    skipToEndOfDepth(0);
    while (!m_reader->atEnd())
        step();
    if (m_reader->hasError())
        raiseReaderError();
    if (!m_rootSeen)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML data has no root element"));
}
