#include "Varn/Foundation/VFXMLStreamParser.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HeapReservation.h"
#include "Varn/Foundation/VFXMLByteScan.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLLoadError.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QBuffer>
#include <QMultiHash>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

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

    const QString &name(QStringView view) { return m_names[id(view)]; }

    // A number for each name, in the order first seen.
    quint32 id(QStringView view)
    {
        // A file repeats a few dozen names: a small cache by length and
        // end characters answers most without hashing.
        const qsizetype n = view.size();
        const size_t slot = n == 0 ? 0 : slotOf(n, view[0].unicode(), view[n / 2].unicode(), view[n - 1].unicode());
        const qint32 cached = m_cache[slot];
        if (cached >= 0 && m_names[size_t(cached)] == view)
            return quint32(cached);
        const quint32 found = hashedID(view);
        m_cache[slot] = qint32(found);
        return found;
    }

    // The same for a name read as bytes (ASCII only).
    quint32 id(QLatin1StringView name)
    {
        const qsizetype n = name.size();
        const char *bytes = name.data();
        const size_t slot = n == 0 ? 0 : slotOf(n, uchar(bytes[0]), uchar(bytes[n / 2]), uchar(bytes[n - 1]));
        const qint32 cached = m_cache[slot];
        if (cached >= 0 && m_names[size_t(cached)] == name)
            return quint32(cached);
        const quint32 found = hashedID(QString(name));
        m_cache[slot] = qint32(found);
        return found;
    }

    quint32 hashedID(QStringView view)
    {
        const size_t hash = qHash(view);
        for (auto it = m_index.constFind(hash); it != m_index.cend() && it.key() == hash; ++it)
            if (m_names[*it] == view)
                return quint32(*it);
        const qsizetype id = qsizetype(m_names.size());
        m_index.insert(hash, id);
        m_names.push_back(view.toString());
        return quint32(id);
    }
    const QString &at(quint32 id) const { return m_names[id]; }
    qsizetype count() const { return qsizetype(m_names.size()); }

private:
    // Length and three characters: the names of one file rarely share a slot
    // (sharing, two names a row alternates between would each be hashed every time).
    static constexpr size_t CacheSlots = 256;
    static size_t slotOf(qsizetype n, char16_t first, char16_t middle, char16_t last)
    {
        return (size_t(n) * 0x9E3779B1u + size_t(first) * 0x85EBCA77u + size_t(middle) * 0xC2B2AE3Du + size_t(last) * 0x27D4EB2Fu)
            >> 7 & (CacheSlots - 1);
    }
    std::array<qint32, CacheSlots> m_cache = filledCache();
    static constexpr std::array<qint32, CacheSlots> filledCache()
    {
        std::array<qint32, CacheSlots> cache{};
        cache.fill(-1);
        return cache;
    }
    QMultiHash<size_t, qsizetype> m_index;
    std::deque<QString> m_names; // stable references
    QHash<QString, bool> m_valid;
};

// The rest of a file read ahead: element starts (name and attributes), text
// as the element keeps it, and ends, in order, in pieces of about 2 MiB.
// Each token lies within one piece; pieces read back are freed at once.
class VFXMLStreamParser::Tape {
public:
    enum Kind : char16_t { Start = 1, Text = 2, End = 3 };

    // Room for a token of `units` code units.
    char16_t *space(qsizetype units)
    {
        if (m_pieces.empty() || m_pieces.back().size - m_pieces.back().used < units) {
            Piece piece;
            piece.size = std::max<qsizetype>(units, PieceUnits);
            piece.data = std::make_unique_for_overwrite<char16_t[]>(size_t(piece.size));
            m_pieces.push_back(std::move(piece));
        }
        Piece &piece = m_pieces.back();
        char16_t *p = piece.data.get() + piece.used;
        piece.used += units;
        return p;
    }

    // The next token's first unit; null at the end.
    const char16_t *next()
    {
        while (m_readPiece < m_pieces.size()) {
            Piece &piece = m_pieces[m_readPiece];
            if (m_readOffset < piece.used) {
                const char16_t *p = piece.data.get() + m_readOffset;
                return p;
            }
            ++m_readPiece;
            m_readOffset = 0;
            freePassedPieces();
        }
        return nullptr;
    }
    // Changes each time reading back passes into another piece.
    size_t readPiece() const { return m_readPiece; }
    qsizetype readOffset() const { return m_readOffset; }
    void seek(size_t piece, qsizetype offset)
    {
        m_readPiece = piece;
        m_readOffset = offset;
    }
    // Pieces from this one on stay until it moves (to be read again).
    void keepFrom(size_t piece)
    {
        m_keepFrom = piece;
        freePassedPieces();
    }
    // No token from the one read next on (or any kept) refers to the bytes before this.
    qsizetype bytesNeededFrom() const
    {
        const size_t first = std::min(m_readPiece, m_keepFrom);
        return first < m_pieces.size() ? m_pieces[first].firstByte : NoBytes;
    }
    // A token just put in the last piece refers to the bytes from `offset` on.
    void noteBytes(qsizetype offset)
    {
        qsizetype &first = m_pieces.back().firstByte;
        first = std::min(first, offset);
    }
    // Once complete: each piece says what it or any later one refers to.
    void seal()
    {
        qsizetype first = NoBytes;
        for (auto piece = m_pieces.rbegin(); piece != m_pieces.rend(); ++piece)
            piece->firstByte = first = std::min(first, piece->firstByte);
    }
    // Moves past the token read, which ends at `end`.
    void advance(const char16_t *end) { m_readOffset = end - m_pieces[m_readPiece].data.get(); }

    // Numbers take 15 bits a unit, the top bit saying that more follow:
    // names, counts and lengths of a few characters take one unit.
    static qsizetype numberUnits(quint64 n)
    {
        qsizetype units = 1;
        for (; n >= 0x8000; n >>= 15)
            ++units;
        return units;
    }
    static char16_t *putNumber(char16_t *p, quint64 n)
    {
        for (; n >= 0x8000; n >>= 15)
            *p++ = char16_t(0x8000 | (n & 0x7fff));
        *p++ = char16_t(n);
        return p;
    }
    static quint64 takeNumber(const char16_t *&p)
    {
        quint64 n = 0;
        int shift = 0;
        for (; *p & 0x8000; shift += 15)
            n |= quint64(*p++ & 0x7fff) << shift;
        return n | (quint64(*p++) << shift);
    }
    // Text is kept as its code units, or, when it stands in the file's bytes
    // as it is (ASCII, nothing to resolve), as where it stands there: the
    // length's low bit says which.
    static qsizetype textUnits(QStringView text) { return numberUnits(quint64(text.size()) << 1) + text.size(); }
    static char16_t *putText(char16_t *p, QStringView text)
    {
        p = putNumber(p, quint64(text.size()) << 1);
        std::copy_n(reinterpret_cast<const char16_t *>(text.data()), text.size(), p);
        return p + text.size();
    }
    static qsizetype bytesUnits(qsizetype offset, qsizetype length)
    {
        return numberUnits((quint64(length) << 1) | 1) + numberUnits(quint64(offset));
    }
    static char16_t *putBytes(char16_t *p, qsizetype offset, qsizetype length)
    {
        p = putNumber(p, (quint64(length) << 1) | 1);
        return putNumber(p, quint64(offset));
    }
    // Text put either way, as a string (ASCII bytes come from `bytes`).
    static QString takeText(const char16_t *&p, const char *bytes)
    {
        const quint64 header = takeNumber(p);
        const qsizetype length = qsizetype(header >> 1);
        if (header & 1) {
            const qsizetype offset = qsizetype(takeNumber(p));
            // Rows are read in the bytes' order, long after the bytes were
            // scanned: asking for those a row or two ahead hides the wait
            // for memory (a tenth of reading a large file otherwise).
            __builtin_prefetch(bytes + offset + PrefetchDistance);
            return QString::fromLatin1(bytes + offset, length);
        }
        QString text(reinterpret_cast<const QChar *>(p), length);
        p += length;
        return text;
    }
    static constexpr qsizetype PrefetchDistance = 1024;
    static void skipText(const char16_t *&p)
    {
        const quint64 header = takeNumber(p);
        if (header & 1)
            takeNumber(p);
        else
            p += qsizetype(header >> 1);
    }
    // The number of children an element starts with, written when it ends
    // (a hint for reserving; 0 when too large to say).
    static constexpr qsizetype CountUnits = 2;
    static void putCount(char16_t *p, qsizetype n)
    {
        const quint32 count = n > 0x7fffffff ? 0 : quint32(n);
        p[0] = char16_t(count & 0xffff);
        p[1] = char16_t(count >> 16);
    }
    static qsizetype takeCount(const char16_t *&p)
    {
        const qsizetype n = qsizetype(p[0]) | (qsizetype(p[1]) << 16);
        p += CountUnits;
        return n;
    }

private:
    // Pieces stay under the allocator's threshold for mapping blocks of
    // their own (128 KiB), so they come from the heap: freed one by one as
    // they are read back, their pages, touched already, hold the rows made
    // from them. Mapped pieces went back to the system and the rows touched
    // fresh pages, each a fault: about as dear as reading itself here.
    static constexpr qsizetype PieceUnits = 60 * 1024;
    static constexpr qsizetype NoBytes = std::numeric_limits<qsizetype>::max();
    struct Piece {
        std::unique_ptr<char16_t[]> data;
        qsizetype size = 0;
        qsizetype used = 0;
        qsizetype firstByte = NoBytes;
    };
    // Pieces read past go at once, unless kept.
    void freePassedPieces()
    {
        const size_t end = std::min(m_readPiece, m_keepFrom);
        for (; m_freedBefore < end && m_freedBefore < m_pieces.size(); ++m_freedBefore)
            m_pieces[m_freedBefore].data.reset();
    }
    std::vector<Piece> m_pieces;
    size_t m_readPiece = 0;
    qsizetype m_readOffset = 0;
    size_t m_keepFrom = std::numeric_limits<size_t>::max();
    size_t m_freedBefore = 0;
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
    // Nearly all text is below the surrogates and above the controls.
    qsizetype plain = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= 0x20 && u < 0xD800) || u == '\n' || u == '\t' || u == '\r'))
            break;
        ++plain;
    }
    for (qsizetype i = plain; i < text.size();) {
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

void VFXMLStreamParser::requireNameID(quint32 id, const char *what)
{
    if (id >= m_validByID.size())
        m_validByID.resize(size_t(m_names->count()), -1);
    if (m_validByID[id] < 0)
        m_validByID[id] = VFXMLIsValidName(m_names->at(id)) ? 1 : 0;
    if (!m_validByID[id])
        requireName(m_names->at(id), what);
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
    if (!(open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(open.pendingText)))
        deliverText(open, open.pendingText);
    open.pendingText.clear();
}

void VFXMLStreamParser::countText(qsizetype n)
{
    m_textCharacters += n;
    if (m_textCharacters > m_maximumText)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML document holds more than %1 characters of text")
                                             .arg(m_maximumText));
}

void VFXMLStreamParser::readDTD()
{
    const QXmlStreamReader &reader = *m_reader;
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
}

void VFXMLStreamParser::readInstruction()
{
    const QXmlStreamReader &reader = *m_reader;
    if (m_stack.empty() && !m_rootSeen) {
        const QString value = nonNull(reader.processingInstructionData());
        requireValidCharacters(value, "a processing instruction", reader);
        m_instructions.append({reader.processingInstructionTarget().toString(), value});
    }
}

// The helpers both reads share are inlined into each: they run for every token.

// Reading the file and reading the tape back hand out alike: a start tag
// entered (the element open, built into its parent, or passed unkept), text
// delivered, an end left.
Q_ALWAYS_INLINE bool VFXMLStreamParser::enterElement(const Ref<VFXMLElement> &element, quint32 nameID,
                                     VFXMLWhitespaceBehavior::Type behavior, qsizetype childCount)
{
    const bool isRoot = m_stack.empty();
    const Mode parentMode = isRoot ? Mode::Stream : m_stack.back().mode;
    if (parentMode == Mode::Skip) {
        m_stack.push_back({Ref<VFXMLElement>(), behavior, QString(), Mode::Skip});
        return false;
    }
    Mode mode = parentMode;
    if (parentMode == Mode::Stream)
        mode = isRoot || isStreamedName(nameID) ? Mode::Stream : Mode::Build;
    else
        m_stack.back().element->appendChild(VFXMLNode(element));
    if (mode == Mode::Build && childCount > 0)
        element->reserveChildren(childCount);
    m_stack.push_back({element, behavior, QString(), mode});
    if (isRoot)
        m_rootSeen = true;
    if (mode == Mode::Stream) {
        m_ready.push_back({VFXMLNode(element), true, false});
        return true;
    }
    return false;
}

Q_ALWAYS_INLINE void VFXMLStreamParser::deliverText(Open &open, const QString &text)
{
    if (open.mode == Mode::Build)
        open.element->appendString(text);
    else if (open.mode == Mode::Stream)
        m_ready.push_back({VFXMLNode(text), false, false});
}

Q_ALWAYS_INLINE bool VFXMLStreamParser::leaveElement()
{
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
    return false;
}

// Checks shared by the read in order and the read ahead, in the order an
// element made from the tag would check: depth, then the name and each
// attribute (text bound, characters, name). Answers the name's number, or
// none for a second root, which the reader reports as an error next.
Q_ALWAYS_INLINE std::optional<quint32> VFXMLStreamParser::checkStart(qsizetype depth, bool rootEnded,
                                                     const QXmlStreamAttributes &attributes,
                                                     QVarLengthArray<quint32, 8> &attributeIDs)
{
    const QXmlStreamReader &reader = *m_reader;
    if (depth >= m_limits.maximumDepth)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML elements are nested deeper than %1 levels at line %2")
                                             .arg(QString::number(m_limits.maximumDepth),
                                                  QString::number(reader.lineNumber())));
    if (rootEnded)
        return std::nullopt;
    const quint32 nameID = m_names->id(reader.qualifiedName());
    countText(m_names->at(nameID).size());
    requireNameID(nameID, "element");
    for (const QXmlStreamAttribute &attribute : attributes) {
        countText(attribute.qualifiedName().size() + attribute.value().size());
        requireValidCharacters(attribute.value(), "an attribute value", reader);
        attributeIDs.append(m_names->id(attribute.qualifiedName()));
        requireNameID(attributeIDs.last(), "attribute");
    }
    return nameID;
}

// The element's whitespace behaviour: its own, looked up once per name, or
// else its parent's (the default under the root).
Q_ALWAYS_INLINE VFXMLWhitespaceBehavior::Type VFXMLStreamParser::behaviorFor(quint32 nameID, VFXMLWhitespaceBehavior::Type parent)
{
    if (!m_whitespaceBehavior)
        return VFXMLWhitespaceBehavior::Ignore;
    if (nameID >= m_ownBehaviorByID.size())
        m_ownBehaviorByID.resize(size_t(m_names->count()), -1);
    if (m_ownBehaviorByID[nameID] < 0)
        m_ownBehaviorByID[nameID] = (signed char)m_whitespaceBehavior->behaviorForElementName(m_names->at(nameID));
    const auto own = VFXMLWhitespaceBehavior::Type(m_ownBehaviorByID[nameID]);
    if (own != VFXMLWhitespaceBehavior::Auto)
        return own;
    return parent == VFXMLWhitespaceBehavior::Auto ? m_whitespaceBehavior->defaultBehavior() : parent;
}

// Text read into an element's pending text, counted and checked whether or
// not it is kept. Whitespace between the tags of an element that ignores it
// is kept aside in one reused buffer: most of it is dropped.
Q_ALWAYS_INLINE void VFXMLStreamParser::takeCharacters(QString &pending, VFXMLWhitespaceBehavior::Type behavior, bool keep)
{
    const QStringView text = m_reader->text();
    countText(text.size());
    requireValidCharacters(text, "text", *m_reader);
    if (pending.isEmpty() && behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(text)) {
        m_pendingSpace += text;
        return;
    }
    if (!m_pendingSpace.isEmpty()) {
        pending += m_pendingSpace;
        m_pendingSpace.resize(0);
    }
    if (keep)
        pending += text;
}

// Reported only for names that an external DTD might declare; that DTD is
// never read, so only the well-known names stand in for it.
void VFXMLStreamParser::takeEntity(QString &pending)
{
    const QString character = VFStringForEntityName(m_reader->name().toString());
    countText(character.size());
    if (!m_pendingSpace.isEmpty()) {
        pending += m_pendingSpace;
        m_pendingSpace.resize(0);
    }
    pending += character;
}

bool VFXMLStreamParser::step()
{
    if (m_tape)
        return replayStep();
    QXmlStreamReader &reader = *m_reader;
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
        readDTD();
        break;
    case QXmlStreamReader::ProcessingInstruction:
        readInstruction();
        break;
    case QXmlStreamReader::StartElement: {
        // A const copy: iterating a mutable one would detach it from the reader's.
        const QXmlStreamAttributes attributes = reader.attributes();
        QVarLengthArray<quint32, 8> attributeIDs;
        const auto nameID = checkStart(qsizetype(m_stack.size()), m_stack.empty() && m_rootSeen, attributes, attributeIDs);
        if (!nameID)
            break;
        if (!m_stack.empty())
            flushText(m_stack.back());
        m_pendingSpace.resize(0);
        const auto behavior = behaviorFor(*nameID, m_stack.empty() ? VFXMLWhitespaceBehavior::Auto : m_stack.back().behavior);
        Ref<VFXMLElement> element;
        if (m_stack.empty() || m_stack.back().mode != Mode::Skip) {
            element = platform::make<VFXMLElement>(m_names->at(*nameID), VFXMLElement::CheckedName());
            if (!attributes.isEmpty())
                element->reserveAttributes(attributes.size());
            for (qsizetype i = 0; i < attributes.size(); ++i)
                element->appendCheckedAttribute(m_names->at(attributeIDs[i]), nonNull(attributes[i].value()));
        }
        return enterElement(element, *nameID, behavior, 0);
    }
    case QXmlStreamReader::Characters:
        if (!m_stack.empty()) // skipped text is counted and checked, never kept
            takeCharacters(m_stack.back().pendingText, m_stack.back().behavior, m_stack.back().mode != Mode::Skip);
        break;
    case QXmlStreamReader::EntityReference:
        if (!m_stack.empty() && m_hasExternalSubset)
            takeEntity(m_stack.back().pendingText);
        break;
    case QXmlStreamReader::EndElement:
        if (!m_stack.empty()) {
            flushText(m_stack.back());
            m_pendingSpace.resize(0);
            return leaveElement();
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
    if (m_tape)
        return; // what followed the root was checked when it was read ahead
    while (!m_reader->atEnd())
        step();
    if (m_reader->hasError())
        raiseReaderError();
    if (!m_rootSeen)
        Exception::raise(VFXMLLoadError, QStringLiteral("The XML data has no root element"));
}

void VFXMLStreamParser::readAheadToEnd()
{
    if (m_tape || m_stack.size() != 1 || !m_ready.empty())
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("The XML parser reads ahead only right after the root element starts"));
    if (m_scansBytes && scanAhead()) {
        m_scannedBytes = true;
        m_reader.reset();
        m_buffer.reset();
        // The bytes stay: the tape points into them for text kept as written.
        return;
    }
    // Recorded aside: until the tape is complete, step() reads the file.
    m_distinctHashes.clear();
    m_recording = std::make_unique<Tape>();
    recordPush(m_stack.back().behavior, nullptr);
    while (!m_reader->atEnd())
        recordStep();
    if (m_reader->hasError())
        raiseReaderError();
    m_recordStack = {};
    m_recordDepth = 0;
    m_pendingSpace = QString();
    noteDistinctValues(m_distinctHashes);
    m_tape = std::move(m_recording);
    // Everything is on the tape now: the reader and its copy of the bytes go.
    m_reader.reset();
    m_buffer.reset();
    m_data = QByteArray();
}

// Entries are kept when left, so that their text buffers are reused.
void VFXMLStreamParser::recordPush(VFXMLWhitespaceBehavior::Type behavior, char16_t *childCount)
{
    if (m_recordDepth == qsizetype(m_recordStack.size()))
        m_recordStack.emplace_back();
    Recorded &entry = m_recordStack[size_t(m_recordDepth++)];
    entry.behavior = behavior;
    entry.pendingText.resize(0);
    entry.childCount = childCount;
    entry.children = 0;
}

void VFXMLStreamParser::recordText(QString &pending)
{
    if (pending.isEmpty())
        return;
    Recorded &open = m_recordStack[m_recordDepth - 1];
    if (!(open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(pending))) {
        ++open.children;
        char16_t *p = m_recording->space(1 + Tape::textUnits(pending));
        *p++ = Tape::Text;
        Tape::putText(p, pending);
    }
    pending.resize(0);
}

// One token of the file, checked as step() checks it, and kept as step()
// would keep it for any element.
void VFXMLStreamParser::recordStep()
{
    QXmlStreamReader &reader = *m_reader;
    switch (reader.readNext()) {
    case QXmlStreamReader::DTD:
        readDTD();
        break;
    case QXmlStreamReader::ProcessingInstruction:
        readInstruction();
        break;
    case QXmlStreamReader::StartElement: {
        const QXmlStreamAttributes attributes = reader.attributes();
        QVarLengthArray<quint32, 8> attributeIDs;
        const auto found = checkStart(m_recordDepth, m_recordDepth == 0, attributes, attributeIDs);
        if (!found)
            break;
        const quint32 nameID = *found;
        const QString &name = m_names->at(nameID);
        recordText(m_recordStack[m_recordDepth - 1].pendingText);
        m_pendingSpace.resize(0);
        if (!m_required.isEmpty() && !m_lacksRequired) {
            if (nameID >= m_requiresByID.size())
                m_requiresByID.resize(size_t(m_names->count()), -1);
            if (m_requiresByID[nameID] < 0)
                m_requiresByID[nameID] = std::any_of(m_required.cbegin(), m_required.cend(),
                                                     [&name](const auto &r) { return r.first == name; });
            if (m_requiresByID[nameID]) {
                for (const auto &[element, attribute] : std::as_const(m_required))
                    if (element == name && attributes.value(attribute).isEmpty())
                        m_lacksRequired = true;
            }
        }
        if (!m_distinctElement.isEmpty() && name == m_distinctElement) {
            const QStringView value = attributes.value(m_distinctAttribute);
            if (!value.isEmpty())
                m_distinctHashes.push_back(qHash(value));
        }
        qsizetype units = 1 + Tape::numberUnits(nameID) + Tape::CountUnits + Tape::numberUnits(quint64(attributes.size()));
        for (qsizetype i = 0; i < attributes.size(); ++i)
            units += Tape::numberUnits(attributeIDs[i]) + Tape::textUnits(attributes[i].value());
        char16_t *p = m_recording->space(units);
        *p++ = Tape::Start;
        p = Tape::putNumber(p, nameID);
        char16_t *childCount = p;
        Tape::putCount(p, 0);
        p += Tape::CountUnits;
        p = Tape::putNumber(p, quint64(attributes.size()));
        for (qsizetype i = 0; i < attributes.size(); ++i) {
            p = Tape::putNumber(p, attributeIDs[i]);
            p = Tape::putText(p, attributes[i].value());
        }
        const auto behavior = behaviorFor(nameID, m_recordStack[m_recordDepth - 1].behavior);
        ++m_recordStack[m_recordDepth - 1].children;
        recordPush(behavior, childCount);
        break;
    }
    case QXmlStreamReader::Characters:
        if (m_recordDepth > 0) {
            Recorded &open = m_recordStack[m_recordDepth - 1];
            takeCharacters(open.pendingText, open.behavior, true);
        }
        break;
    case QXmlStreamReader::EntityReference:
        if (m_recordDepth > 0 && m_hasExternalSubset)
            takeEntity(m_recordStack[m_recordDepth - 1].pendingText);
        break;
    case QXmlStreamReader::EndElement:
        if (m_recordDepth > 0) {
            Recorded &closed = m_recordStack[m_recordDepth - 1];
            recordText(closed.pendingText);
            m_pendingSpace.resize(0);
            if (closed.childCount)
                Tape::putCount(closed.childCount, closed.children);
            --m_recordDepth;
            *m_recording->space(1) = Tape::End;
        }
        break;
    case QXmlStreamReader::Invalid:
        raiseReaderError();
    default:
        break;
    }
}

bool VFXMLStreamParser::isStreamedName(quint32 id)
{
    if (id >= m_streamedByID.size())
        m_streamedByID.resize(size_t(m_names->count()), -1);
    signed char &known = m_streamedByID[id];
    if (known < 0)
        known = m_streamedNames.contains(m_names->at(id)) ? 1 : 0;
    return known;
}

// Rows are read one at a time, so the elements of the rows before are let go
// by the time a few dozen more have been made: those are made again in place,
// keeping their lists' room, instead of each element and list being allocated.
Ref<VFXMLElement> VFXMLStreamParser::madeElement(const QString &name)
{
    constexpr size_t Slots = 64;
    if (m_made.size() < Slots) {
        m_made.push_back(platform::make<VFXMLElement>(name, VFXMLElement::CheckedName()));
        return m_made.back();
    }
    Ref<VFXMLElement> &slot = m_made[m_madeNext];
    m_madeNext = (m_madeNext + 1) % Slots;
    if (slot->retainCount() == 1)
        slot->resetForReuse(name);
    else
        slot = platform::make<VFXMLElement>(name, VFXMLElement::CheckedName());
    return slot;
}

void VFXMLStreamParser::releaseBytesBefore(qsizetype offset)
{
    // Bytes someone else holds (or that are not ours, as raw data is) must stay as they are.
    if (!m_data.isDetached())
        return;
    // Whole 2 MiB stretches only: the bytes of a file read at launch lie in
    // transparent huge pages, and giving back part of one splits it, after
    // which every small page of the rest cost a fault of the host on its
    // first read here (a fifth of the rest of a million-row read).
    platform::HeapReservation::giveBackBytes(m_data.constData(), &m_bytesReleased, std::min(offset, m_data.size()),
                                             quintptr(2) << 20);
}

// step() reading back the tape: the same elements, text and ends as from the
// file, without checking again.
bool VFXMLStreamParser::replayStep()
{
    const char16_t *p = m_tape->next();
    if (m_releasesBytesRead && m_tape->readPiece() != m_releasedAtPiece) {
        m_releasedAtPiece = m_tape->readPiece();
        releaseBytesBefore(m_tape->bytesNeededFrom());
    }
    if (!p || m_stack.empty())
        Exception::raise(Exception::InternalInconsistencyException, QStringLiteral("The XML parser read past the root element"));
    switch (*p++) {
    case Tape::Start: {
        const quint32 nameID = quint32(Tape::takeNumber(p));
        const qsizetype childCount = Tape::takeCount(p);
        const qsizetype attributeCount = qsizetype(Tape::takeNumber(p));
        Ref<VFXMLElement> element;
        if (m_stack.back().mode == Mode::Skip) {
            for (qsizetype i = 0; i < attributeCount; ++i) {
                Tape::takeNumber(p);
                Tape::skipText(p);
            }
        } else {
            element = madeElement(m_names->at(nameID));
            if (attributeCount > 0)
                element->reserveAttributes(attributeCount);
            for (qsizetype i = 0; i < attributeCount; ++i) {
                const QString &attributeName = m_names->at(quint32(Tape::takeNumber(p)));
                QString value = Tape::takeText(p, m_data.constData());
                if (value.isNull())
                    value = QLatin1String("");
                element->appendCheckedAttribute(attributeName, std::move(value));
            }
        }
        m_tape->advance(p);
        // Whitespace rules were applied when the text was kept.
        return enterElement(element, nameID, VFXMLWhitespaceBehavior::Auto, childCount);
    }
    case Tape::Text: {
        Open &open = m_stack.back();
        if (open.mode != Mode::Skip)
            deliverText(open, Tape::takeText(p, m_data.constData()));
        else
            Tape::skipText(p);
        m_tape->advance(p);
        return false;
    }
    case Tape::End:
        m_tape->advance(p);
        return leaveElement();
    default:
        Exception::raise(Exception::InternalInconsistencyException, QStringLiteral("The XML parser's tape is damaged"));
    }
}

// Reading ahead straight from the bytes. The stream reader decodes the file
// into pieces of string, tokenizes them and hands each token over in a form of
// its own; for the plain files we write, that is most of the time reading
// takes. The scan below keeps the same tape from the UTF-8 bytes directly, with
// the same checks. It never raises: on anything it does not take on (another
// encoding, entity declarations, line ends or white space to normalise in
// attribute values, CDATA sections, instructions after the root, names outside
// ASCII) or anything malformed, it answers false having changed nothing, and
// the stream reader reads the file instead, which also gives each refusal its
// message.
namespace {

using namespace VFXMLByteScan;

// A growing buffer of UTF-16 code units, written through raw pointers.
class Units {
public:
    char16_t *room(qsizetype more)
    {
        if (m_size + more > m_capacity) {
            const qsizetype capacity = std::max(m_capacity * 2, m_size + more + 64);
            auto grown = std::make_unique_for_overwrite<char16_t[]>(size_t(capacity));
            std::copy_n(m_data.get(), m_size, grown.get());
            m_data = std::move(grown);
            m_capacity = capacity;
        }
        return m_data.get() + m_size;
    }
    void setEnd(const char16_t *end) { m_size = end - m_data.get(); }
    qsizetype size() const { return m_size; }
    const char16_t *data() const { return m_data.get(); }
    QStringView view(qsizetype from, qsizetype to) const
    {
        return QStringView(m_data.get() + from, to - from);
    }
    void clear() { m_size = 0; }

private:
    std::unique_ptr<char16_t[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

} // namespace

bool VFXMLStreamParser::scanAhead()
{
    const uchar *const begin = reinterpret_cast<const uchar *>(m_data.constData());
    const uchar *const end = begin + m_data.size();
    const uchar *p = begin;
    const auto at = [end](const uchar *q) -> uchar { return q < end ? *q : 0; };
    const auto skipSpace = [&](const uchar *&q) {
        const uchar *from = q;
        while (q < end && hasClass(*q, Space))
            ++q;
        return q != from;
    };
    const auto scanName = [&](const uchar *&q) -> QLatin1StringView {
        const uchar *from = q;
        if (!hasClass(at(q), NameStart))
            return {};
        while (q < end && hasClass(*q, NameByte))
            ++q;
        if (at(q) >= 0x80 || at(q) == ':') // names the stream reader checks in full
            return {};
        return QLatin1StringView(reinterpret_cast<const char *>(from), q - from);
    };
    // A quoted value with nothing to resolve or normalise, for the prologue.
    const auto skipQuoted = [&](const uchar *&q) {
        const uchar quote = at(q);
        if (quote != '"' && quote != '\'')
            return false;
        const void *close = std::memchr(q + 1, quote, size_t(end - q - 1));
        if (!close)
            return false;
        q = static_cast<const uchar *>(close) + 1;
        return true;
    };

    // The prologue was read and checked by the stream reader; here it is only
    // passed, making sure that the bytes are UTF-8 and declare no entities.
    if (startsWith(p, end, "\xEF\xBB\xBF"))
        p += 3;
    const QString &rootName = m_stack.front().element->name();
    for (;;) {
        skipSpace(p);
        if (startsWith(p, end, "<?xml") && hasClass(at(p + 5), Space)) {
            const uchar *q = p + 5;
            for (;;) {
                skipSpace(q);
                if (startsWith(q, end, "?>"))
                    break;
                const QLatin1StringView name = scanName(q);
                skipSpace(q);
                if (name.isEmpty() || at(q) != '=')
                    return false;
                ++q;
                skipSpace(q);
                const uchar *value = q + 1;
                if (!skipQuoted(q))
                    return false;
                const QLatin1StringView text(reinterpret_cast<const char *>(value), q - 1 - value);
                if (name == QLatin1StringView("version") ? text != QLatin1StringView("1.0")
                    : name == QLatin1StringView("encoding") ? text.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) != 0
                    : name != QLatin1StringView("standalone"))
                    return false;
            }
            p = q + 2;
        } else if (startsWith(p, end, "<?")) {
            const uchar *q = p + 2;
            while (q < end && !startsWith(q, end, "?>"))
                ++q;
            if (q >= end)
                return false;
            p = q + 2;
        } else if (startsWith(p, end, "<!--")) {
            const uchar *q = p + 4;
            while (q < end && !startsWith(q, end, "-->"))
                ++q;
            if (q >= end)
                return false;
            p = q + 3;
        } else if (startsWith(p, end, "<!DOCTYPE")) {
            const uchar *q = p + 9;
            while (q < end && *q != '>') {
                if (*q == '[')
                    return false;
                if (*q == '"' || *q == '\'') {
                    if (!skipQuoted(q))
                        return false;
                } else {
                    ++q;
                }
            }
            if (q >= end)
                return false;
            p = q + 1;
        } else {
            break;
        }
    }
    if (at(p) != '<')
        return false;
    ++p;
    if (scanName(p) != rootName)
        return false;
    bool rootIsEmpty = false;
    for (;;) {
        skipSpace(p);
        if (at(p) == '>') {
            ++p;
            break;
        }
        if (at(p) == '/' && at(p + 1) == '>') {
            p += 2;
            rootIsEmpty = true;
            break;
        }
        if (scanName(p).isEmpty())
            return false;
        skipSpace(p);
        if (at(p) != '=')
            return false;
        ++p;
        skipSpace(p);
        if (!skipQuoted(p))
            return false;
    }

    struct Level {
        quint32 nameID;
        VFXMLWhitespaceBehavior::Type behavior;
        char16_t *childCount;
        qsizetype children;
    };
    std::vector<Level> levels;
    levels.push_back({m_names->id(QStringView(rootName)), m_stack.back().behavior, nullptr, 0});
    auto tape = std::make_unique<Tape>();
    qsizetype textCharacters = m_textCharacters;
    bool lacksRequired = m_lacksRequired;
    Units text;   // the text since the last tag
    Units values; // the attribute values of one start tag
    // Where the text since the last tag stands in the bytes as it is, or -1.
    qsizetype textAsWritten = -1;
    struct Attribute {
        quint32 nameID;
        qsizetype from;
        qsizetype to;
        qsizetype asWritten; // where the value stands in the bytes as it is, or -1
    };
    QVarLengthArray<Attribute, 8> attributes;
    std::vector<size_t> distinctHashes;
    const quint32 noName = std::numeric_limits<quint32>::max();
    const quint32 distinctElementID = m_distinctElement.isEmpty() ? noName : m_names->id(QStringView(m_distinctElement));
    const quint32 distinctAttributeID = m_distinctElement.isEmpty() ? noName : m_names->id(QStringView(m_distinctAttribute));
    const auto validName = [this](quint32 id) {
        if (id >= m_validByID.size())
            m_validByID.resize(size_t(m_names->count()), -1);
        if (m_validByID[id] < 0)
            m_validByID[id] = VFXMLIsValidName(m_names->at(id)) ? 1 : 0;
        return m_validByID[id] == 1;
    };
    const auto flushText = [&](Level &open) {
        if (text.size() == 0)
            return;
        const QStringView pending = text.view(0, text.size());
        if (!(open.behavior == VFXMLWhitespaceBehavior::Ignore && isXMLWhitespace(pending))) {
            ++open.children;
            if (textAsWritten >= 0) {
                char16_t *q = tape->space(1 + Tape::bytesUnits(textAsWritten, pending.size()));
                *q++ = Tape::Text;
                Tape::putBytes(q, textAsWritten, pending.size());
                tape->noteBytes(textAsWritten);
            } else {
                char16_t *q = tape->space(1 + Tape::textUnits(pending));
                *q++ = Tape::Text;
                Tape::putText(q, pending);
            }
        }
        text.clear();
        textAsWritten = -1;
    };
    const auto close = [&]() {
        flushText(levels.back());
        if (levels.back().childCount)
            Tape::putCount(levels.back().childCount, levels.back().children);
        levels.pop_back();
        *tape->space(1) = Tape::End;
    };
    // Comments: skipped, as the stream reader's are, once found well formed.
    const auto skipComment = [&](const uchar *&q) {
        for (q += 4; q < end; ++q) {
            const uchar b = *q;
            if (b == '-' && at(q + 1) == '-') {
                if (at(q + 2) != '>')
                    return false;
                q += 3;
                return true;
            }
            if (!hasClass(b, PlainText) && b != ']')
                return false;
        }
        return false;
    };

    if (rootIsEmpty)
        close();
    while (p < end) {
        if (*p != '<') {
            if (levels.empty()) { // after the root, only white space
                if (!hasClass(*p, Space))
                    return false;
                ++p;
                continue;
            }
            const uchar *runEnd = static_cast<const uchar *>(std::memchr(p, '<', size_t(end - p)));
            if (!runEnd)
                return false;
            Level &open = levels.back();
            // Indentation between tags of an element that drops it: counted, never copied.
            if (text.size() == 0 && open.behavior == VFXMLWhitespaceBehavior::Ignore && (at(runEnd + 1) == '/' || hasClass(at(runEnd + 1), NameStart))) {
                const uchar *q = p;
                while (q < runEnd && (*q == ' ' || *q == '\n' || *q == '\t'))
                    ++q;
                if (q == runEnd) {
                    textCharacters += runEnd - p;
                    if (textCharacters > m_maximumText)
                        return false;
                    p = runEnd;
                    continue;
                }
            }
            char16_t *out = text.room(runEnd - p);
            char16_t *const first = out;
            // Text that starts after a tag and is copied as it is can be read from the bytes.
            bool asWritten = text.size() == 0;
            const uchar *const runStart = p;
            while (p < runEnd) {
                const uchar b = *p;
                if (hasClass(b, PlainText)) {
                    *out++ = b;
                    ++p;
                } else if (b == '&') {
                    asWritten = false;
                    if (!takeReference(p, runEnd, out))
                        return false;
                } else if (b == ']') {
                    if (at(p + 1) == ']' && at(p + 2) == '>')
                        return false;
                    *out++ = b;
                    ++p;
                } else if (b >= 0x80) {
                    asWritten = false;
                    if (!takeUTF8(p, runEnd, out))
                        return false;
                } else {
                    return false; // control characters, and line ends to normalise
                }
            }
            textAsWritten = asWritten ? runStart - begin : -1;
            text.setEnd(out);
            textCharacters += out - first;
            if (textCharacters > m_maximumText)
                return false;
            continue;
        }
        const uchar next = at(p + 1);
        if (next == '/') {
            if (levels.empty())
                return false;
            const uchar *q = p + 2;
            const QLatin1StringView name = scanName(q);
            if (name.isEmpty() || m_names->id(name) != levels.back().nameID)
                return false;
            skipSpace(q);
            if (at(q) != '>')
                return false;
            p = q + 1;
            close();
            continue;
        }
        if (next == '!' && startsWith(p, end, "<!--")) {
            if (!skipComment(p))
                return false;
            continue;
        }
        if (!hasClass(next, NameStart) || levels.empty())
            return false;

        // A start tag, checked as checkStart checks it.
        const uchar *q = p + 1;
        const QLatin1StringView name = scanName(q);
        if (name.isEmpty() || qsizetype(levels.size()) >= m_limits.maximumDepth)
            return false;
        const quint32 nameID = m_names->id(name);
        if (!validName(nameID))
            return false;
        textCharacters += name.size();
        attributes.clear();
        values.clear();
        bool empty = false;
        for (;;) {
            const bool spaced = skipSpace(q);
            if (at(q) == '>') {
                ++q;
                break;
            }
            if (at(q) == '/' && at(q + 1) == '>') {
                q += 2;
                empty = true;
                break;
            }
            if (!spaced)
                return false;
            const QLatin1StringView attributeName = scanName(q);
            if (attributeName.isEmpty())
                return false;
            skipSpace(q);
            if (at(q) != '=')
                return false;
            ++q;
            skipSpace(q);
            const uchar quote = at(q);
            if (quote != '"' && quote != '\'')
                return false;
            ++q;
            const uchar *valueEnd = static_cast<const uchar *>(std::memchr(q, quote, size_t(end - q)));
            if (!valueEnd)
                return false;
            const qsizetype from = values.size();
            char16_t *out = values.room(valueEnd - q);
            qsizetype valueAsWritten = q - begin;
            while (q < valueEnd) {
                const uchar b = *q;
                if (hasClass(b, PlainValue)) {
                    *out++ = b;
                    ++q;
                } else if (b == '&') {
                    valueAsWritten = -1;
                    if (!takeReference(q, valueEnd, out))
                        return false;
                } else if (b == '"' || b == '\'') {
                    *out++ = b;
                    ++q;
                } else if (b >= 0x80) {
                    valueAsWritten = -1;
                    if (!takeUTF8(q, valueEnd, out))
                        return false;
                } else {
                    return false; // '<', control characters, white space to normalise
                }
            }
            values.setEnd(out);
            ++q;
            const quint32 attributeID = m_names->id(attributeName);
            if (!validName(attributeID))
                return false;
            for (const Attribute &other : attributes)
                if (other.nameID == attributeID)
                    return false;
            attributes.append({attributeID, from, values.size(), valueAsWritten});
            textCharacters += attributeName.size() + (values.size() - from);
        }
        if (textCharacters > m_maximumText)
            return false;
        p = q;

        Level &parent = levels.back();
        flushText(parent);
        if (!m_required.isEmpty() && !lacksRequired) {
            if (nameID >= m_requiresByID.size())
                m_requiresByID.resize(size_t(m_names->count()), -1);
            const QString &elementName = m_names->at(nameID);
            if (m_requiresByID[nameID] < 0)
                m_requiresByID[nameID] = std::any_of(m_required.cbegin(), m_required.cend(),
                                                     [&elementName](const auto &r) { return r.first == elementName; });
            if (m_requiresByID[nameID]) {
                for (const auto &[element, attribute] : std::as_const(m_required)) {
                    if (element != elementName)
                        continue;
                    const quint32 wanted = m_names->id(QStringView(attribute));
                    const auto found = std::find_if(attributes.cbegin(), attributes.cend(),
                                                    [wanted](const Attribute &a) { return a.nameID == wanted; });
                    if (found == attributes.cend() || found->from == found->to)
                        lacksRequired = true;
                }
            }
        }
        if (nameID == distinctElementID)
            for (const Attribute &attribute : attributes)
                if (attribute.nameID == distinctAttributeID && attribute.to > attribute.from)
                    distinctHashes.push_back(qHash(values.view(attribute.from, attribute.to)));
        qsizetype units = 1 + Tape::numberUnits(nameID) + Tape::CountUnits + Tape::numberUnits(quint64(attributes.size()));
        for (const Attribute &attribute : attributes)
            units += Tape::numberUnits(attribute.nameID)
                + (attribute.asWritten >= 0 ? Tape::bytesUnits(attribute.asWritten, attribute.to - attribute.from)
                                            : Tape::textUnits(values.view(attribute.from, attribute.to)));
        char16_t *t = tape->space(units);
        *t++ = Tape::Start;
        t = Tape::putNumber(t, nameID);
        char16_t *childCount = t;
        Tape::putCount(t, 0);
        t += Tape::CountUnits;
        t = Tape::putNumber(t, quint64(attributes.size()));
        for (const Attribute &attribute : attributes) {
            t = Tape::putNumber(t, attribute.nameID);
            if (attribute.asWritten >= 0) {
                t = Tape::putBytes(t, attribute.asWritten, attribute.to - attribute.from);
                tape->noteBytes(attribute.asWritten);
            } else {
                t = Tape::putText(t, values.view(attribute.from, attribute.to));
            }
        }
        ++parent.children;
        levels.push_back({nameID, behaviorFor(nameID, parent.behavior), childCount, 0});
        if (empty)
            close();
    }
    if (!levels.empty())
        return false;
    tape->seal();
    m_tape = std::move(tape);
    m_textCharacters = textCharacters;
    m_lacksRequired = lacksRequired;
    noteDistinctValues(distinctHashes);
    return true;
}

void VFXMLStreamParser::noteDistinctValues(std::vector<size_t> &hashes)
{
    m_distinctCount = hashes.size();
    std::sort(hashes.begin(), hashes.end());
    m_repeatsDistinct = std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
    hashes = {};
}

std::optional<VFXMLStreamParser::Place> VFXMLStreamParser::passEnteredElement()
{
    if (!m_tape || m_readInProgress || !m_ready.empty() || m_stack.empty() || m_stack.back().mode != Mode::Stream)
        return std::nullopt;
    const Place place{m_tape->readPiece(), m_tape->readOffset()};
    m_passed.insert(std::upper_bound(m_passed.begin(), m_passed.end(), place), place);
    keepPassed();
    return place;
}

void VFXMLStreamParser::keepPassed()
{
    m_tape->keepFrom(m_passed.empty() ? std::numeric_limits<size_t>::max() : m_passed.front().piece);
}

void VFXMLStreamParser::beginReadingBack(Place place, const Ref<VFXMLElement> &element)
{
    if (!m_tape || m_readInProgress || !element || !std::binary_search(m_passed.begin(), m_passed.end(), place))
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("The XML parser has passed no element there to read back"));
    auto waiting = std::make_unique<ReadInProgress>();
    waiting->stack = std::move(m_stack);
    waiting->ready = std::move(m_ready);
    waiting->at = {m_tape->readPiece(), m_tape->readOffset()};
    waiting->reading = place;
    m_stack.clear();
    m_ready.clear();
    m_stack.push_back({element, VFXMLWhitespaceBehavior::Auto, QString(), Mode::Stream});
    m_tape->seek(place.piece, place.offset);
    m_readInProgress = std::move(waiting);
}

void VFXMLStreamParser::endReadingBack()
{
    if (!m_readInProgress)
        return;
    std::unique_ptr<ReadInProgress> waiting = std::move(m_readInProgress);
    m_stack = std::move(waiting->stack);
    m_ready = std::move(waiting->ready);
    m_tape->seek(waiting->at.piece, waiting->at.offset);
    const auto it = std::lower_bound(m_passed.begin(), m_passed.end(), waiting->reading);
    if (it != m_passed.end() && *it == waiting->reading)
        m_passed.erase(it);
    keepPassed();
}
