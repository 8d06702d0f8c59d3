/*
 * Walks elements with a stack of levels, the last being the current element, and takes children
 * either by index from a whole tree or one by one from a stream parser. In a stream the parser is
 * already inside a child element when the cursor gets it, and m_currentChildStreamed records this
 * until the child is opened or read past. Opening turns the flag into the new level's stream
 * depth; closing reads past what is left, so the parser is ready for the next sibling.
 */
#include "Varn/Foundation/VFXMLCursor.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Varn/Foundation/VFXMLStreamParser.h"

using platform::Exception;

// A null document is passed on as a null element, so the other constructor raises the exception
// for both cases.
VFXMLCursor::VFXMLCursor(VFXMLDocument *document) : VFXMLCursor(document, document ? document->rootElement() : nullptr)
{
}

VFXMLCursor::VFXMLCursor(VFXMLDocument *document, VFXMLElement *startingElement) : m_document(document)
{
    if (!startingElement)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("An XML cursor needs an element"));
    m_levels.append({platform::Ref<VFXMLElement>(startingElement), 0});
}

VFXMLCursor::VFXMLCursor(VFXMLStreamParser *parser, VFXMLDocument *document)
    : VFXMLCursor(parser, document, document ? document->rootElement() : nullptr)
{
}

VFXMLCursor::VFXMLCursor(VFXMLStreamParser *parser, VFXMLDocument *document, VFXMLElement *startingElement)
    : m_document(document), m_parser(parser)
{
    if (!document || !startingElement || !parser)
        Exception::raise(Exception::InvalidArgumentException, QStringLiteral("An XML cursor needs an element"));
    Level root{platform::Ref<VFXMLElement>(startingElement), 0};
    // Any depth from 0 up marks the level as streamed; the default of -1 would make the cursor
    // look for children in the tree.
    root.streamDepth = 0;
    m_levels.append(root);
}

VFXMLCursor::~VFXMLCursor() = default;

VFXMLNode VFXMLCursor::nextStreamedChild(Level &level, bool *streamed)
{
    *streamed = false;
    // A streamed child passed without being opened is read past first.
    if (m_currentChildStreamed) {
        m_currentChildStreamed = false;
        // The unopened child lies one level below its parent: under the root at depth 0, the
        // parser skips to the end of depth 1.
        m_parser->skipToEndOfDepth(level.streamDepth + 1);
    }
    // A child read ahead by peekNextChild() must be handed out before the parser is asked for
    // more, or it would be lost. The exchange also empties the slot.
    if (level.hasPeeked) {
        level.hasPeeked = false;
        *streamed = level.peekedStreamed;
        return std::exchange(level.peeked, VFXMLNode());
    }
    // The end is remembered, so further calls answer null without moving the parser, and
    // closeElement() knows that nothing is left to skip.
    if (level.ended)
        return VFXMLNode();
    VFXMLNode node = m_parser->nextChild(streamed);
    if (node.isNull())
        level.ended = true;
    return node;
}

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
    // With the prefix "/a" and the entered elements b and c the path is "/a/b/c".
    QString path = m_pathPrefix;
    for (const Level &level : m_levels)
        path += QLatin1Char('/') + level.element->name();
    return path;
}

const VFXMLNode &VFXMLCursor::nextChild()
{
    Level &level = m_levels.last();
    if (level.streamDepth >= 0) {
        // A local flag is needed because nextStreamedChild() still reads the member to learn
        // whether the previous child has to be skipped.
        bool streamed = false;
        m_currentChild = nextStreamedChild(level, &streamed);
        m_currentChildStreamed = streamed;
        return m_currentChild;
    }
    if (level.nextIndex < level.element->childrenCount())
        m_currentChild = level.element->children()[level.nextIndex++];
    else
        m_currentChild = VFXMLNode();
    return m_currentChild;
}

VFXMLNode VFXMLCursor::peekNextChild() const
{
    const Level &level = m_levels.last();
    if (level.streamDepth >= 0) {
        // Reading ahead moves the parser; what the caller sees does not change.
        auto *self = const_cast<VFXMLCursor *>(this);
        Level &streamedLevel = self->m_levels.last();
        // Only the first peek reads from the parser. Later ones repeat the stored node, including
        // a null one at the end.
        if (!streamedLevel.hasPeeked) {
            bool streamed = false;
            VFXMLNode next = self->nextStreamedChild(streamedLevel, &streamed);
            streamedLevel.peeked = next;
            streamedLevel.peekedStreamed = streamed;
            streamedLevel.hasPeeked = true;
        }
        return streamedLevel.peeked;
    }
    return level.nextIndex < level.element->childrenCount() ? level.element->children()[level.nextIndex]
                                                            : VFXMLNode();
}

// Children that are not elements are passed for good; the cursor cannot go back to them.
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
    // The level takes its own reference to the element before m_currentChild is cleared below.
    Level next{platform::Ref<VFXMLElement>(element), 0};
    if (m_currentChildStreamed) {
        next.streamDepth = m_levels.last().streamDepth + 1;
        m_currentChildStreamed = false;
    }
    m_levels.append(next);
    m_currentChild = VFXMLNode();
}

void VFXMLCursor::closeElement()
{
    if (m_levels.size() <= 1)
        Exception::raise(Exception::InternalInconsistencyException,
                         QStringLiteral("The XML cursor cannot leave its starting element %1").arg(currentPath()));
    Level &level = m_levels.last();
    // The rest of a streamed element is read past; the element itself stays
    // alive until the next one is left, as it would in a whole tree.
    if (level.streamDepth >= 0 && !level.ended)
        m_parser->skipToEndOfDepth(level.streamDepth);
    // Skipping to the end of this level also passed any unopened child, so a flag left set would
    // make the parent skip once more.
    m_currentChildStreamed = false;
    // Must come before removeLast(), which destroys the level that this reference points to.
    m_lastClosed = level.element;
    // The parent's position is already past this element, so its next child is the following
    // sibling.
    m_levels.removeLast();
    m_currentChild = VFXMLNode();
}

// Searches forward only: elements passed on the way are not seen again, so names must be asked for
// in document order. After false the children are used up.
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

// Does not move the cursor. A rejected current child is passed when the caller asks for the next
// one; a null cursor is ignored.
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
