#pragma once

#include "Platform/Foundation/RefCounted.h"
#include "Varn/Foundation/VFXMLNode.h"

#include <QList>
#include <QString>

class VFXMLDocument;
class VFXMLElement;

// Walks the children of an element and, by entering and leaving, the elements
// below it. A new cursor has entered the root element (or the element it is
// given) and stands before its first child.
class VFXMLCursor {
public:
    explicit VFXMLCursor(VFXMLDocument *document);
    VFXMLCursor(VFXMLDocument *document, VFXMLElement *startingElement);
    ~VFXMLCursor();

    VFXMLDocument *document() const { return m_document.get(); }

    // The element entered last.
    VFXMLElement *currentElement() const;
    QString name() const;
    QString attributeNamed(const QString &name) const;
    // "/outline/root/item": the names of the entered elements.
    QString currentPath() const;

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
    };
    platform::Ref<VFXMLDocument> m_document;
    QList<Level> m_levels;
    VFXMLNode m_currentChild;
};

// Reports the element a reader does not accept: the current child when it is
// an element, otherwise the current element. Logged with its path and noted
// on the document; returns so that reading goes on with the next sibling.
void VFXMLRejectElement(VFXMLCursor *cursor);
