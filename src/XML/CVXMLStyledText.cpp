#include "XML/CVXMLStyledText.h"

#include "Model/CVTextStorage.h"
#include "Varn/Foundation/VFXMLCursor.h"
#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "XML/CVXMLFormat.h"

namespace CVXMLStyledText {

QString elementName()
{
    return QStringLiteral("plain-text");
}

QString formerElementName()
{
    return QString();
}

QString literalStringElementName()
{
    return QStringLiteral("plain-text");
}

void appendXML(VFXMLDocument *document, const CVTextStorage *text)
{
    document->appendElementContainingString(elementName(), text ? text->string() : QString());
}

bool canReadFromNode(const VFXMLNode &node)
{
    return node.isElement() && node.element()->name() == elementName();
}

platform::Ref<CVTextStorage> readFromCursor(VFXMLCursor *cursor)
{
    return platform::make<CVTextStorage>(CVCharacterDataFromElement(cursor->currentChild()));
}

} // namespace CVXMLStyledText
