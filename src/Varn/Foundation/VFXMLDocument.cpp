/*
 * Builds an XML document as a tree of elements and turns it into bytes, either whole through
 * VFXMLWriter::write or bit by bit while the tree is still growing. Bit by bit, m_elementStack and
 * m_writtenFrames run in parallel, one frame per open element, and nothing goes out while
 * m_framesHoldingText is above zero. Then popElement and appendElementContainingString write what
 * is complete and drop it from the tree. The order of calls is beginWritingAsBuilt,
 * markTopElementHoldsElementsOnly for each open element that takes no text, pushes and pops back
 * down to the root, and takeXMLData.
 */
#include "Varn/Foundation/VFXMLDocument.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLIdentifier.h"
#include "Varn/Foundation/VFXMLParser.h"
#include "Varn/Foundation/VFXMLStreamParser.h"
#include "Varn/Foundation/VFXMLWriter.h"

using platform::Exception;
using platform::Ref;

// State of the open element at the same index in m_elementStack. The inner frame is what
// startElement returned; writeChild, writeLeaf and endElement need it back, and it means nothing
// until started is true.
struct VFXMLDocument::WrittenFrame {
    bool elementsOnly = false;
    bool started = false; // its start tag is written
    VFXMLWriter::Frame frame;
};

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
    // The stack holds plain pointers, and m_rootElement keeps the root alive. With the root at the
    // bottom the stack is never empty, so topElement() can take its last entry without a test.
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::VFXMLDocument(const QString &rootElementName, const QUrl &dtdSystemID, const QString &dtdPublicID,
                             const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding)
    : m_rootElement(platform::make<VFXMLElement>(rootElementName))
{
    // An empty URL becomes a null string, which counts as no system identifier.
    setUp(dtdSystemID.isEmpty() ? QString() : dtdSystemID.toString(QUrl::FullyEncoded), dtdPublicID,
          whitespaceBehavior, stringEncoding);
    m_elementStack.append(m_rootElement.get());
}

VFXMLDocument::VFXMLDocument(VFXMLElement *rootElement, const QUrl &dtdSystemID, const QString &dtdPublicID,
                             const VFXMLWhitespaceBehavior *whitespaceBehavior, quint32 stringEncoding)
    : m_rootElement(rootElement)
{
    // Checked before the pointer reaches the stack, where topElement() would hand it out as null.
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

// Sets only the fields the constructors share; root, processing instructions and element stack are
// left to each constructor.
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
    // The instructions go out with the prolog, so one added later would never reach the bytes.
    if (m_writingStarted)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("A processing instruction after the document began to be written"));
    if (!VFXMLIsValidName(name) || name.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("'%1' is not a valid processing instruction name").arg(name));
    // The text "?>" inside the value would end the instruction early.
    bool valid = !value.contains(QLatin1String("?>"));
    // VFXMLNextCodePoint moves i forward itself, so a surrogate pair is judged as one character.
    // The loop ends at the first bad one.
    for (qsizetype i = 0; valid && i < value.size();)
        valid = VFXMLIsValidCharacter(VFXMLNextCodePoint(value, i));
    if (!valid)
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("The value of the processing instruction '%1' cannot be written").arg(name));
    // A null value is stored as an empty one, so that a null answer from
    // valueOfProcessingInstructionNamed can stand for a missing instruction.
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
    // An invalid QVariant removes the key instead of being stored under it.
    if (object.isValid())
        m_userObjects.insert(key, object);
    else
        m_userObjects.remove(key);
}

void VFXMLDocument::_checkElementName(const QString &name)
{
    // Element names are shared strings: the same name comes back at the same
    // address (held here, so the address cannot pass to another name).
    const quintptr address = quintptr(name.constData());
    // One slot per address, chosen by mixing its bits: 0x1000 gives 0x100 ^ 0x4 = 260, and 260 %
    // 64 is slot 4. Two names that share a slot merely replace each other, which costs a new check
    // and nothing else.
    QString &checked = m_checkedNames[((address >> 4) ^ (address >> 10)) % std::size(m_checkedNames)];
    // The size counts too, since strings of different length can start at one address. An unused
    // slot is a null string, which a null or empty name could match, so the isNull test sends such
    // a name on to the real check.
    if (checked.constData() == name.constData() && checked.size() == name.size() && !checked.isNull())
        return;
    if (!VFXMLIsValidName(name))
        Exception::raise(Exception::InvalidArgumentException,
                         QStringLiteral("'%1' is not a valid XML element name").arg(name));
    checked = name;
}

// Opens a child of the top element. While writing as built it prefers an element from
// m_spareElements to a new one and adds a frame beside the stack entry. If a started parent at
// index 0 was empty and m_cleanFrames was 0, it becomes 1, and the next write starts at the new
// element instead of looking at the parent again.
VFXMLElement *VFXMLDocument::pushElement(const QString &name)
{
    if (!m_writer) {
        VFXMLElement *element = topElement()->appendElement(name);
        m_elementStack.append(element);
        return element;
    }
    const qsizetype parent = m_elementStack.size() - 1;
    VFXMLElement *element = nullptr;
    if (!m_spareElements.empty()) {
        // resetForReuse takes a name unchecked, unlike the constructor. Checking before the spare
        // leaves the pool means a bad name changes neither pool nor tree.
        _checkElementName(name);
        Ref<VFXMLElement> spare = std::move(m_spareElements.back());
        m_spareElements.pop_back();
        spare->resetForReuse(name);
        topElement()->appendChild(VFXMLNode(spare));
        element = spare.get();
    } else {
        element = topElement()->appendElement(name);
        // Its children live only until written: room for a row's values at
        // once instead of growing one by one.
        element->reserveChildren(8);
    }
    // The parent stays clean if it held nothing before this child.
    if (m_cleanFrames == parent && m_writtenFrames.back().started && m_elementStack.last()->childrenCount() == 1)
        m_cleanFrames = parent + 1;
    m_elementStack.append(element);
    // A new frame counts as holding text until it is marked, so pushing an element stops all
    // writing until it is marked or popped.
    m_writtenFrames.emplace_back();
    ++m_framesHoldingText;
    return element;
}

void VFXMLDocument::popElement()
{
    // The root stays on the stack for good; takeXMLData closes it.
    if (m_elementStack.size() <= 1)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("popElement without a matching pushElement"));
    if (!m_writer) {
        m_elementStack.removeLast();
        return;
    }
    VFXMLElement *element = m_elementStack.takeLast();
    // Copied, because pop_back destroys the original.
    const WrittenFrame frame = m_writtenFrames.back();
    m_writtenFrames.pop_back();
    // The new top now holds a finished child and has to be looked at again. With root, a and b
    // open and m_cleanFrames at 2, popping b leaves a stack of 2 and min(2, 1) = 1, so a is
    // visited and the root is not.
    m_cleanFrames = std::min(m_cleanFrames, m_elementStack.size() - 1);
    // A marked frame was already taken off the count when it was marked.
    if (!frame.elementsOnly)
        --m_framesHoldingText;
    if (frame.started) {
        // Its start tag and earlier children are out: the rest follows, and
        // the parent no longer holds it.
        const int depth = int(m_elementStack.size());
        for (const VFXMLNode &child : element->children())
            m_writer->writeChild(frame.frame, child, depth + 1);
        m_writer->endElement(frame.frame);
        VFXMLElement *parent = topElement();
        // Takes a reference before the parent lets go, or the element could be freed here. It is
        // the parent's last child, since nothing is appended to a parent while its child is open.
        Ref<VFXMLElement> written(element);
        parent->removeChildAtIndex(parent->childrenCount() - 1);
        // Nobody else holds it: kept to be made again.
        if (written->retainCount() == 1 && m_spareElements.size() < 64) {
            written->removeAllChildrenKeepingRoom();
            m_spareElements.push_back(std::move(written));
        }
    }
    // An element whose start tag was not yet written is still in its parent and goes out here,
    // provided no open element may hold text. Popping an unmarked element can itself bring that
    // count to zero.
    _writeCompletedElements();
}

void VFXMLDocument::beginWritingAsBuilt()
{
    beginWritingAsBuilt(nullptr);
}

void VFXMLDocument::beginWritingAsBuilt(VFXMLByteSink sink)
{
    // A second call changes nothing while a writer exists; its sink is ignored.
    if (m_writer)
        return;
    // Kept before the encoding is tested, because for other encodings takeXMLData passes the whole
    // document to the sink in one piece.
    m_sink = std::move(sink);
    if (m_stringEncoding != UTF8StringEncoding)
        return;
    m_writer = std::make_unique<VFXMLWriter>(*this);
    m_writer->setSink(m_sink);
    // Elements already open get unmarked frames. Only the top one can be marked, so those below
    // hold writing back until they are popped or become the top again and are marked.
    m_writtenFrames.assign(size_t(m_elementStack.size()), WrittenFrame());
    m_framesHoldingText = m_elementStack.size();
    m_cleanFrames = 0;
}

void VFXMLDocument::markTopElementHoldsElementsOnly()
{
    // The test keeps a repeated call from lowering the count twice. Marking writes nothing by
    // itself.
    if (m_writer && !m_writtenFrames.back().elementsOnly) {
        m_writtenFrames.back().elementsOnly = true;
        --m_framesHoldingText;
    }
}

void VFXMLDocument::_checkNotWritten(const char *what) const
{
    // Attributes are part of the start tag, which is already out.
    if (m_writer && m_writtenFrames.back().started)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("%1 of an element already written").arg(QLatin1String(what)));
}

// Writes what is complete (every child of the top element, and the children
// of the open elements below it but their open one) once every open element
// holds elements only, and drops it from the tree.
void VFXMLDocument::_writeCompletedElements()
{
    // After a failure nothing more is written, but what completes is still
    // dropped: the rest of a large document never piles up.
    if (!m_writer || m_framesHoldingText > 0)
        return;
    const qsizetype top = m_elementStack.size() - 1;
    // With only an empty root open even the prolog waits, so root attributes and processing
    // instructions can still be set.
    if (top == 0 && !m_rootElement->hasChildren())
        return;
    if (!m_writingStarted) {
        // Set before the attempt, so a prolog that fails is not tried again and xmlData() refuses
        // from here on.
        m_writingStarted = true;
        if (!m_writer->writeProlog())
            return;
    }
    // Goes from the bottom up, as a start tag must precede its content and startElement needs the
    // parent's frame. Frames below m_cleanFrames have nothing left to write.
    for (qsizetype i = m_cleanFrames; i <= top; ++i) {
        VFXMLElement *element = m_elementStack[i];
        WrittenFrame &frame = m_writtenFrames[size_t(i)];
        if (!frame.started) {
            const VFXMLWriter::Frame *parent = i > 0 ? &m_writtenFrames[size_t(i - 1)].frame : nullptr;
            if (parent && parent->indentChildren)
                m_writer->writeChild(*parent, VFXMLNode(), int(i)); // the indentation before it
            frame.frame = m_writer->startElement(element, parent, true, int(i));
            frame.started = true;
        }
        // Below the top the last child is the open one and must stay: of 3 children, 2 are
        // complete. In the top element all are.
        const qsizetype complete = element->childrenCount() - (i < top ? 1 : 0);
        for (qsizetype c = 0; c < complete; ++c)
            m_writer->writeChild(frame.frame, element->children()[c], int(i) + 1);
        if (complete == element->childrenCount()) {
            element->removeAllChildrenKeepingRoom(); // more children come to the open ones
        } else {
            // Removes from the front, so the open child ends up at index 0.
            for (qsizetype c = 0; c < complete; ++c)
                element->removeChildAtIndex(0);
        }
    }
    // The top is not counted as clean, because its next children arrive there.
    m_cleanFrames = top;
}

QByteArray VFXMLDocument::takeXMLData()
{
    // Nothing has been written, so the tree is still whole and goes out in one go.
    if (!m_writer || !m_writingStarted) {
        m_writer.reset();
        m_writtenFrames.clear();
        if (!m_sink)
            return xmlData();
        const QByteArray data = xmlData();
        // Empty data means the writer failed, and the sink is then not called.
        m_sinkFailed = data.isEmpty() || !m_sink(data.constData(), data.size());
        return QByteArray();
    }
    if (m_elementStack.size() > 1)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("takeXMLData with open elements"));
    const WrittenFrame root = m_writtenFrames.front();
    // Children appended straight to the root since the last write are still in the tree. The root
    // is at depth 0, so they are at 1.
    for (const VFXMLNode &child : m_rootElement->children())
        m_writer->writeChild(root.frame, child, 1);
    m_rootElement->removeAllChildren();
    m_writer->endElement(root.frame);
    QByteArray data = m_writer->finish();
    // Read after finish(), so that a failure while finishing counts too.
    m_sinkFailed = m_sink && m_writer->failed();
    if (m_writer->failed())
        platform::log(QStringLiteral("Unable to write XML: %1").arg(m_writer->error()));
    // m_writingStarted stays true, so taking the data a second time raises in xmlData().
    m_writer.reset();
    m_writtenFrames.clear();
    m_spareElements.clear();
    return data;
}

void VFXMLDocument::appendString(const QString &string)
{
    if (m_writer && m_writtenFrames.back().elementsOnly)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("Text in an element that holds elements only"));
    topElement()->appendString(string);
}

void VFXMLDocument::appendElementContainingString(const QString &name, const QString &string)
{
    // Below the root, inside elements that hold elements only, it is complete
    // at once: written straight out, never made.
    if (m_writer && m_framesHoldingText == 0 && m_elementStack.size() > 1) {
        // No element is made on this path, so no constructor would check the name.
        _checkElementName(name);
        // Earlier siblings and the start tag of the top element must go out before the leaf to
        // keep document order.
        _writeCompletedElements();
        const WrittenFrame &top = m_writtenFrames.back();
        // Not so if the prolog has just failed: the string then goes into the tree like any other
        // child.
        if (top.started && !topElement()->hasChildren()) {
            // The stack size is the depth of a child of the top element: with the root and one row
            // open it is 2.
            m_writer->writeLeaf(top.frame, name, string, int(m_elementStack.size()));
            return;
        }
    }
    topElement()->appendElementContainingString(name, string);
}

void VFXMLDocument::setAttributeString(const QString &name, const QString &value)
{
    _checkNotWritten("An attribute");
    topElement()->setAttributeString(name, value);
}

void VFXMLDocument::setAttributeInteger(const QString &name, qint64 value)
{
    _checkNotWritten("An attribute");
    topElement()->setAttributeInteger(name, value);
}

void VFXMLDocument::setIdentifierForObject(const QString &identifier, const void *object)
{
    // Only a null identifier removes the entry; an empty one is stored. The key is the bare
    // address, so an entry must go before another object can take that address.
    if (identifier.isNull())
        m_objectIdentifiers.remove(object);
    else
        m_objectIdentifiers.insert(object, identifier);
}

void VFXMLDocument::setAttributeReal(const QString &name, double value)
{
    _checkNotWritten("An attribute");
    topElement()->setAttributeReal(name, value);
}

QByteArray VFXMLDocument::xmlData() const
{
    // Written children have left the tree, so writing it now would lose them.
    if (m_writingStarted)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("xmlData of a document already partly written"));
    QString error;
    QByteArray data = VFXMLWriter::write(*this, &error);
    if (data.isEmpty())
        platform::log(QStringLiteral("Unable to write XML: %1").arg(error));
    return data;
}

void VFXMLDocument::noteRejectedElement(const QString &description)
{
    // Descriptions past the first 100 are dropped, which bounds the list for a document full of
    // rejected elements.
    if (m_rejectedElements.size() < 100)
        m_rejectedElements.append(description);
}
