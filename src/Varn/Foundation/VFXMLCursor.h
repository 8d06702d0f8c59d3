#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLNode.h"

#include <QList>
#include <QString>
#include <QVarLengthArray>

class VFXMLDocument;
class VFXMLElement;
class VFXMLStreamParser;

// Walks the children of an element and, by entering and leaving, the elements
// below it. A new cursor has entered the root element (or the element it is
// given) and stands before its first child.
class VFXMLCursor {
public:
    explicit VFXMLCursor(VFXMLDocument *document);
    VFXMLCursor(VFXMLDocument *document, VFXMLElement *startingElement);
    // Walks a document as the parser reads it: the parser has entered the
    // root (the document's root element, without children). Children of
    // streamed elements are read as the cursor asks for them; an element it
    // passes without opening, or leaves early, is read past unkept. The
    // parser is not owned and must outlive the cursor.
    VFXMLCursor(VFXMLStreamParser *parser, VFXMLDocument *document);
    // The same from an element the parser has entered at depth 0 other than
    // the root (one it reads back).
    VFXMLCursor(VFXMLStreamParser *parser, VFXMLDocument *document, VFXMLElement *startingElement);
    ~VFXMLCursor();

    VFXMLDocument *document() const { return m_document.get(); }

    // The element entered last.
    VFXMLElement *currentElement() const;
    QString name() const;
    QString attributeNamed(const QString &name) const;
    // "/outline/root/item": the names of the entered elements.
    QString currentPath() const;
    // The path above the starting element, for a cursor made below the root.
    void setPathPrefix(const QString &prefix) { m_pathPrefix = prefix; }

    // The child nextChild answered last; null after entering or leaving an
    // element and at the end.
    const VFXMLNode &currentChild() const { return m_currentChild; }
    // The next child of the current element; null at the end.
    const VFXMLNode &nextChild();
    VFXMLNode peekNextChild() const;
    // Skips to the next child that is an element; null at the end.
    VFXMLElement *nextChildElement();

    // Enters the current child, which must be an element
    // (NSInternalInconsistencyException otherwise).
    void openElement();
    // Leaves the current element for its parent, standing after it. Leaving
    // the starting element raises NSInternalInconsistencyException.
    void closeElement();
    // Skips to the next child element of the name and enters it; false, at the
    // end of the children, when there is none.
    bool openNextChildElementNamed(const QString &name);

private:
    struct Level {
        platform::Ref<VFXMLElement> element;
        qsizetype nextIndex;
        qsizetype streamDepth = -1; // the parser's depth of a streamed element; -1 for a whole one
        bool ended = false;         // a streamed element read to its end
        VFXMLNode peeked{};         // a streamed element's next child, read ahead
        bool hasPeeked = false;
        bool peekedStreamed = false;
    };
    VFXMLNode nextStreamedChild(Level &level, bool *streamed);
    platform::Ref<VFXMLDocument> m_document;
    VFXMLStreamParser *m_parser = nullptr;
    QVarLengthArray<Level, 6> m_levels; // most cursors stay a few levels deep
    VFXMLNode m_currentChild;
    bool m_currentChildStreamed = false; // entered by the parser, not yet by the cursor
    platform::Ref<VFXMLElement> m_lastClosed; // readers look at an element they have just left
    QString m_pathPrefix;
};

// Reports the element a reader does not accept: the current child when it is
// an element, otherwise the current element. Logged with its path and noted
// on the document; returns so that reading goes on with the next sibling.
void VFXMLRejectElement(VFXMLCursor *cursor);
