/*
 * Turns a document tree into encoded XML bytes. Markup and quoted text gather as UTF-16 in m_out;
 * for UTF-8 they are encoded into m_utf8 each time a step leaves enough pending, and passed to the
 * sink if there is one, while other encodings wait whole for finish(). The prolog comes first,
 * then elements, either through startElement, children and endElement or as a whole subtree, and
 * finish() last. A Frame hands the resolved whitespace behaviour and level down from parent to
 * child. The first failure is kept, and finish() then answers an empty array.
 */
#include "Varn/Foundation/VFXMLWriter.h"

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLString.h"

#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr quint32 UTF8Encoding = 0x08000100;
constexpr quint32 UTF16Encoding = 0x0100;
constexpr quint32 ISOLatin1Encoding = 0x0201;
constexpr quint32 ASCIIEncoding = 0x0600;

// An empty name marks an encoding the writer does not support; writeProlog refuses the document on
// it.
QString encodingName(quint32 encoding)
{
    switch (encoding) {
    case UTF8Encoding:
        return QStringLiteral("UTF-8");
    case UTF16Encoding:
        return QStringLiteral("UTF-16");
    case ISOLatin1Encoding:
        return QStringLiteral("ISO-8859-1");
    case ASCIIEncoding:
        return QStringLiteral("US-ASCII");
    default:
        return QString();
    }
}

// Unchanged characters are copied in runs, and a run ends only at a character that must be
// replaced. For a<b the loop appends "a", then "&lt;", and the last line appends the remaining
// "b".
template <typename Out>
void appendAttributeValue(Out &out, const QString &value, quint32 encoding)
{
    const QStringView view(value);
    qsizetype runStart = 0;
    qsizetype i = 0;
    const char16_t *const units = view.utf16();
    while (i < value.size()) {
        if (VFXMLIsPlainASCII(units[i])) {
            ++i;
            continue;
        }
        // The decoding call moves i past the character, so its start is kept here to end the run
        // before it.
        const qsizetype at = i;
        const char32_t c = VFXMLNextCodePoint(value, i);
        // ">" and "'" may stay because the value is always put between double quotes. Control
        // characters fail the first test and reach the switch, where tab and line ends get
        // references.
        if (c >= 0x20 && c != '&' && c != '<' && c != '"' && VFXMLIsValidCharacter(c)
            && VFXMLEncodingCanHold(encoding, c))
            continue;
        out += view.mid(runStart, at - runStart);
        runStart = i;
        switch (c) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        // Written as references so that attribute-value normalisation keeps them.
        case '\t':
            out += QLatin1String("&#9;");
            break;
        case '\n':
            out += QLatin1String("&#10;");
            break;
        case '\r':
            out += QLatin1String("&#13;");
            break;
        default:
            // A character XML cannot carry adds nothing and so disappears. One that is valid but
            // outside the encoding becomes a decimal reference: U+00E9 in ASCII is written
            // "&#233;".
            if (VFXMLIsValidCharacter(c)) // one the encoding cannot hold
                out += QStringLiteral("&#%1;").arg(uint(c));
        }
    }
    out += view.mid(runStart);
}

// The double quote is not in the set, which is why writeProlog can put a public identifier between
// double quotes without looking for one inside.
bool isPublicIDCharacter(QChar c)
{
    static const QLatin1String punctuation("-'()+,./:=?;!*#@$_% \r\n");
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || punctuation.contains(c);
}

// One string child, even of whitespace alone, makes this false, so indentation is not added beside
// existing text. An element without children gives true.
bool allChildrenAreElements(const VFXMLElement *element)
{
    for (const VFXMLNode &child : element->children())
        if (!child.isElement())
            return false;
    return true;
}

// Handed to a sink at about this size: small enough to stay in the caches,
// large enough that each write call carries much.
constexpr qsizetype SinkPieceBytes = 1024 * 1024;

} // namespace

// Comes from default limits, not from the document being written, so it is the same for every
// writer.
int VFXMLWriter::maximumDepth()
{
    return VFXMLDocument::Limits().maximumDepth;
}

// The document is held by reference and its behaviours by plain pointer, so both must outlive the
// writer. m_encodingLabel is computed from m_encoding and relies on being declared after it.
VFXMLWriter::VFXMLWriter(const VFXMLDocument &document)
    : m_document(document), m_encoding(document.stringEncoding()), m_encodingLabel(encodingName(m_encoding)),
      m_utf8Encoder(QStringConverter::Utf8)
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const VFXMLWhitespaceBehavior &ignoreEverywhere = *new VFXMLWhitespaceBehavior;
    m_behaviors = document.whitespaceBehavior() ? document.whitespaceBehavior() : &ignoreEverywhere;
}

// Keeps the first reason, since later failures are usually its consequences. The constant false
// lets a caller return the result directly.
bool VFXMLWriter::fail(const QString &reason)
{
    if (!m_failed) {
        m_failed = true;
        m_error = reason;
    }
    return false;
}

bool VFXMLWriter::writeProlog()
{
    if (m_encodingLabel.isEmpty())
        return fail(QStringLiteral("XML cannot be written in string encoding 0x%1").arg(m_encoding, 0, 16));
    const VFXMLElement *root = m_document.rootElement();
    if (!root)
        return fail(QStringLiteral("The XML document has no root element"));

    m_out.append(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(m_encodingLabel));

    // As the reader sees them (see VFXMLParser).
    QString systemID = m_document.dtdSystemIDString();
    systemID.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Null and empty differ here: a null identifier leads to SYSTEM, an empty one to PUBLIC with
    // an empty literal. Runs of whitespace shrink to one space and the ends are trimmed, so " -//A
    // B " becomes "-//A B".
    const QString publicID = m_document.dtdPublicID().isNull() ? QString() : m_document.dtdPublicID().simplified();
    if (!systemID.isEmpty() || !publicID.isNull()) {
        for (QChar c : publicID)
            if (!isPublicIDCharacter(c))
                return fail(QStringLiteral("'%1' is not a valid public identifier").arg(publicID));
        // A system literal has no escapes, so it must be enclosed in the quote it does not
        // contain. One with a double quote gets single quotes; one with both kinds is refused.
        const QChar quote = systemID.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
        if (systemID.contains(quote))
            return fail(QStringLiteral("'%1' is not a valid system identifier").arg(systemID));
        m_out.append(QLatin1String("<!DOCTYPE "));
        m_out.append(root->name());
        if (!publicID.isNull())
            m_out.append(QString(QLatin1String(" PUBLIC \"") + publicID + QLatin1String("\" ")));
        else
            m_out.append(QLatin1String(" SYSTEM "));
        m_out.append(QString(quote + systemID + quote + QLatin1String(">\n")));
    }

    for (const auto &instruction : m_document.processingInstructions()) {
        m_out.append(QLatin1String("<?"));
        m_out.append(instruction.name);
        if (!instruction.value.isEmpty()) {
            m_out.append(u' ');
            m_out.append(instruction.value);
        }
        m_out.append(QLatin1String("?>\n"));
    }
    return true;
}

// Leaves the tag unclosed: the caller adds ">" when children follow or "/>" when there are none.
void VFXMLWriter::openTag(const VFXMLElement *element)
{
    // Piece by piece: a "+" of two strings would make a string of its own.
    m_out.append(QLatin1Char('<'));
    m_out.append(element->name());
    for (const auto &[name, value] : element->attributes()) {
        m_out.append(QLatin1Char(' '));
        m_out.append(name);
        m_out.append(QLatin1String("=\""));
        appendAttributeValue(m_out, value, m_encoding);
        m_out.append(QLatin1Char('"'));
    }
}

void VFXMLWriter::indentTo(int level)
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const QString &lineAndSpaces = *new QString(QLatin1Char('\n') + QString(qsizetype(MaximumIndentLevel) * 2, QLatin1Char(' ')));
    // Takes a view of the shared string, so no string is built per line. Level 3 gives the line
    // feed and 6 spaces; level 200 is held to 128 and gives 256 spaces.
    m_out.append(QStringView(lineAndSpaces).first(1 + qsizetype(std::min(level, int(MaximumIndentLevel))) * 2));
}

void VFXMLWriter::flushLarge()
{
    // For the other encodings m_out simply keeps growing, because finish() converts it in one go.
    if (m_encoding == UTF8Encoding) {
        flushUTF8();
        if (m_sink && m_utf8.size() >= SinkPieceBytes)
            sendToSink();
    }
}

void VFXMLWriter::sendToSink()
{
    // Callers check that a sink is set. After a failure the sink is not called again, but the
    // bytes are still discarded below.
    if (!m_failed && !m_utf8.isEmpty() && !m_sink(m_utf8.constData(), m_utf8.size()))
        fail(QStringLiteral("The XML could not be written out"));
    m_utf8.resize(0); // keeps its room: the same warm pages for every piece
}

// Encoded straight into the output: a UTF-8 copy of each piece on its own
// would be a fresh block (and fresh pages) every time.
// ASCII, nearly all of an outline's markup and most text, is copied byte by
// byte; the encoder takes the rest. Should it be left holding half a
// surrogate pair (text with a lone one), everything after goes through it, so
// its replacement comes out where it did.
void VFXMLWriter::flushUTF8()
{
    const qsizetype used = m_utf8.size();
    m_utf8.resize(used + m_out.size() * 3);
    // Taken after the resize, which may move the block.
    char *out = m_utf8.data() + used;
    const char16_t *in = m_out.data();
    const char16_t *const end = in + m_out.size();
    while (in < end && !m_encoderMayHoldHalfPair) {
#if defined(__SSE2__)
        // Sixteen units at a time while all are ASCII: packed to bytes at once.
        const __m128i notASCII = _mm_set1_epi16(short(0xff80));
        while (end - in >= 16) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8));
            // Any unit of 0x80 or more has one of the top nine bits set, so combining both halves
            // tests sixteen units at once. The compare yields 0xffff only when every lane is zero;
            // the saturating pack then keeps each value exactly.
            const __m128i wide = _mm_and_si128(_mm_or_si128(low, high), notASCII);
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(wide, _mm_setzero_si128())) != 0xffff)
                break;
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(low, high));
            out += 16;
            in += 16;
        }
#endif
        // Four units at a time while all four are ASCII.
        while (end - in >= 4) {
            quint64 four;
            // Copied rather than read through a cast pointer, which would break the aliasing rules
            // and might be misaligned. The mask repeats 0xff80 for each of the four units.
            std::memcpy(&four, in, sizeof four);
            if (four & Q_UINT64_C(0xff80ff80ff80ff80))
                break;
            out[0] = char(in[0]);
            out[1] = char(in[1]);
            out[2] = char(in[2]);
            out[3] = char(in[3]);
            out += 4;
            in += 4;
        }
        // Takes the ASCII units left over from the wider steps: the end of the text, or those just
        // before a character that stopped them.
        while (in < end && *in < 0x80)
            *out++ = char(*in++);
        const char16_t *other = in;
        // The whole run beyond ASCII goes to the encoder in one call, which keeps surrogate pairs
        // within it together.
        while (other < end && *other >= 0x80)
            ++other;
        // A high surrogate at the end of the run has no partner next to it. Leaving before the run
        // is encoded gives it and everything after to the encoder below, and the flag stays set
        // for later flushes.
        if (other > in && QChar::isHighSurrogate(other[-1])) {
            m_encoderMayHoldHalfPair = true;
            break;
        }
        out = m_utf8Encoder.appendToBuffer(out, QStringView(in, other - in));
        in = other;
    }
    if (in < end)
        out = m_utf8Encoder.appendToBuffer(out, QStringView(in, end - in));
    // The buffer was enlarged by three bytes per unit; out marks where the bytes really end. A
    // lone U+00E9 keeps two of its three.
    m_utf8.truncate(out - m_utf8.constData());
    m_out.clear();
}

void VFXMLWriter::Pending::grow(qsizetype count)
{
    // The first block exceeds the flush threshold by 1024 units, so short steps in UTF-8 seldom
    // need another. Later growth doubles, 66560 to 133120, unless one piece needs more. The
    // string's size is the capacity; m_used alone tells how much is text.
    m_storage.resize(std::max(m_used + count, std::max<qsizetype>(FlushCharacters + 1024, m_capacity * 2)));
    m_data = reinterpret_cast<char16_t *>(m_storage.data());
    m_capacity = m_storage.size();
}

QString VFXMLWriter::Pending::take()
{
    // Cuts off the unused capacity, which would otherwise come out as characters. The pointer and
    // counts are cleared too, so a later append allocates afresh.
    m_storage.truncate(m_used);
    QString taken = std::move(m_storage);
    m_storage = QString();
    m_data = nullptr;
    m_used = m_capacity = 0;
    return taken;
}

// Text that needs no quoting, nearly all of it, is copied at once; the rest is
// quoted apart (its "]]>" check looks only at this text) and then copied.
void VFXMLWriter::appendEscapedText(const QString &text)
{
    const char16_t *const units = QStringView(text).utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    // One character outside the plain set sends the whole string to the quoting path, ">"
    // included, since it may close "]]>".
    while (i < size && VFXMLIsPlainASCII(units[i]))
        ++i;
    if (i == size) {
        m_out.append(QStringView(text));
        return;
    }
    // The scratch string is reused so that quoting need not allocate each time. The null newline
    // replacement passed below leaves line feeds as they are.
    m_scratch.resize(0);
    VFXMLAppendStringWithEntityReferencesInCFEncoding(m_scratch, text, VFXMLCharacterReferenceEntityMask, QString(),
                                                      m_encoding);
    m_out.append(QStringView(m_scratch));
}

VFXMLWriter::Frame VFXMLWriter::startElement(const VFXMLElement *element, const Frame *parent, bool childrenAreElements,
                                             int depth)
{
    // Returned even on failure, so a caller always has a frame; endElement and writeChild do
    // nothing with it once the writer has failed.
    Frame frame{element, VFXMLWhitespaceBehavior::Auto, false, parent ? parent->level + 1 : 0};
    if (m_failed)
        return frame;
    if (depth >= maximumDepth()) {
        fail(QStringLiteral("The XML tree is deeper than %1 levels").arg(maximumDepth()));
        return frame;
    }
    const VFXMLWhitespaceBehavior::Type own = ownBehavior(element->name());
    const VFXMLWhitespaceBehavior::Type inherited = parent ? parent->behavior : VFXMLWhitespaceBehavior::Auto;
    // The same order as VFXMLWhitespaceBehavior::effectiveBehavior, but with the cached lookup;
    // the two must agree.
    frame.behavior = own != VFXMLWhitespaceBehavior::Auto ? own
                   : inherited == VFXMLWhitespaceBehavior::Auto ? m_behaviors->defaultBehavior()
                                                                 : inherited;
    // Once an element's children are not indented, nothing below it is, even under an Ignore of
    // its own: added whitespace would become part of the surrounding text.
    const bool inlineContext = parent && !parent->indentChildren;
    openTag(element);
    m_out.append(QLatin1Char('>'));
    frame.indentChildren = !inlineContext && frame.behavior == VFXMLWhitespaceBehavior::Ignore && childrenAreElements;
    flushIfLarge();
    return frame;
}

VFXMLWhitespaceBehavior::Type VFXMLWriter::ownBehavior(const QString &elementName)
{
    // The address picks one of eight slots after its low four bits, which alignment makes nearly
    // constant, are dropped: 0x1040 goes to slot 4. Names that share a slot just replace each
    // other.
    KnownBehavior &slot = m_knownBehaviors[(quintptr(elementName.constData()) >> 4) & 7];
    // Address and length are compared, not the characters. An equal name stored elsewhere counts
    // as a miss and is looked up again, with the same answer.
    if (!slot.known || slot.name.constData() != elementName.constData() || slot.name.size() != elementName.size()) {
        slot.name = elementName;
        slot.own = m_behaviors->behaviorForElementName(elementName);
        slot.known = true;
    }
    return slot.own;
}

void VFXMLWriter::endElement(const Frame &frame)
{
    if (m_failed)
        return;
    // The end tag gets its own line only if the children did, at the level of the start tag.
    if (frame.indentChildren)
        indentTo(frame.level);
    m_out.append(QLatin1String("</"));
    m_out.append(frame.element->name());
    m_out.append(QLatin1Char('>'));
    flushIfLarge();
}

// The depth is the child's own, one more than its parent's, and matters only when the child is an
// element.
void VFXMLWriter::writeChild(const Frame &parent, const VFXMLNode &child, int depth)
{
    if (m_failed)
        return;
    if (parent.indentChildren)
        indentTo(parent.level + 1);
    if (child.kind() == VFXMLNode::ElementNode)
        writeElement(child.element(), &parent, depth);
    else
        writeText(child);
    flushIfLarge();
}

void VFXMLWriter::writeLeaf(const Frame &parent, const QString &name, const QString &text, int depth)
{
    if (m_failed)
        return;
    if (parent.indentChildren)
        indentTo(parent.level + 1);
    if (depth >= maximumDepth()) {
        fail(QStringLiteral("The XML tree is deeper than %1 levels").arg(maximumDepth()));
        return;
    }
    m_out.append(QLatin1Char('<'));
    m_out.append(name);
    // No behaviour is looked up for the leaf, because an element holding only text is not indented
    // inside whatever its behaviour is. Changes to tag output here must be matched in
    // writeElement.
    if (text.isEmpty()) {
        m_out.append(QLatin1String("/>"));
    } else {
        m_out.append(QLatin1Char('>'));
        appendEscapedText(text);
        m_out.append(QLatin1String("</"));
        m_out.append(name);
        m_out.append(QLatin1Char('>'));
    }
    flushIfLarge();
}

void VFXMLWriter::writeText(const VFXMLNode &child)
{
    // An XML string is appended untouched, since quoting it again would turn "&amp;" into
    // "&amp;amp;". Other kinds write nothing.
    if (child.kind() == VFXMLNode::StringNode)
        appendEscapedText(child.string());
    else if (child.kind() == VFXMLNode::XMLStringNode)
        m_out.append(child.xmlString()->quotedString());
}

// Walks the subtree with a stack of its own instead of recursion, so a deep tree does not use up
// the call stack.
void VFXMLWriter::writeElement(const VFXMLElement *element, const Frame *parent, int depth)
{
    if (depth >= maximumDepth()) {
        fail(QStringLiteral("The XML tree is deeper than %1 levels").arg(maximumDepth()));
        return;
    }
    if (!element->hasChildren()) {
        openTag(element);
        m_out.append(QLatin1String("/>"));
        return;
    }
    struct Open {
        Frame frame;
        qsizetype nextChild;
    };
    // Rows are written one small element at a time: the usual depths need no heap.
    QVarLengthArray<Open, 16> stack;
    stack.append({startElement(element, parent, allChildrenAreElements(element), depth), 0});
    while (!stack.isEmpty() && !m_failed) {
        flushIfLarge();
        Open &top = stack.last();
        if (top.nextChild >= top.frame.element->childrenCount()) {
            endElement(top.frame);
            stack.removeLast();
            continue;
        }
        // The index advances before anything is pushed, because a push may move the stack and
        // leave `top` dangling. The child itself lives in the element, not on the stack.
        const VFXMLNode &child = top.frame.element->children()[top.nextChild++];
        const Frame frame = top.frame; // the stack may grow below
        if (frame.indentChildren)
            indentTo(frame.level + 1);
        switch (child.kind()) {
        case VFXMLNode::StringNode:
        case VFXMLNode::XMLStringNode:
            writeText(child);
            break;
        case VFXMLNode::ElementNode: {
            const VFXMLElement *e = child.element();
            // The stack holds the open elements from the starting one down: starting at depth 0
            // with only that one open, its child is at depth 1.
            const int childDepth = depth + int(stack.size());
            if (childDepth >= maximumDepth()) {
                fail(QStringLiteral("The XML tree is deeper than %1 levels").arg(maximumDepth()));
                // Leaves only the switch; the loop ends because the writer has failed.
                break;
            }
            if (!e->hasChildren()) {
                openTag(e);
                m_out.append(QLatin1String("/>"));
                break;
            }
            stack.append({startElement(e, &frame, allChildrenAreElements(e), childDepth), 0});
            break;
        }
        case VFXMLNode::NoNode:
            break;
        }
    }
}

QByteArray VFXMLWriter::finish()
{
    if (m_failed)
        return QByteArray();
    m_out.append(QLatin1Char('\n'));
    switch (m_encoding) {
    case UTF8Encoding:
        flushUTF8();
        if (m_sink) {
            // Sends what is left, however small, as flushLarge passes on only full pieces.
            sendToSink();
            return QByteArray();
        }
        // Moves the buffer out, so the writer is not to be used after this.
        return std::move(m_utf8);
    case UTF16Encoding: {
        QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
        return encoder.encode(m_out.take());
    }
    default:
        const QString text = m_out.take();
        // Text and attribute values already have references for what the encoding lacks. Names
        // went in as they stand, and a reference is not allowed inside a name, so the only choice
        // is to fail.
        for (QChar c : text)
            if (!VFXMLEncodingCanHold(m_encoding, c.unicode())) {
                fail(QStringLiteral("A name in the XML document cannot be written in %1").arg(m_encodingLabel));
                return QByteArray();
            }
        // Serves ASCII too, whose characters have the same single bytes in Latin-1.
        return text.toLatin1();
    }
}

QByteArray VFXMLWriter::write(const VFXMLDocument &document, QString *error)
{
    VFXMLWriter writer(document);
    if (writer.writeProlog())
        writer.writeElement(document.rootElement(), nullptr, 0);
    // Called even when the prolog failed; it then answers an empty array. `error` is left
    // untouched on success and may be null.
    QByteArray data = writer.finish();
    if (writer.failed() && error)
        *error = writer.error();
    return data;
}
