#pragma once

// The one place the native format meets the style layer's sub-trees (styles,
// named styles, styled text, attachment lists, colours): the writer and the
// reader call these, never the style layer directly.

#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVTextStorage;
class VFXMLCursor;
class VFXMLDocument;
class VFXMLNode;

namespace CVXMLStyledText {
// The styled-text element's current and former names.
QString elementName();
QString formerElementName();
// The element whose whitespace is kept exactly.
QString literalStringElementName();

// Appends a styled-text element for the text (an empty text for null).
void appendXML(VFXMLDocument *document, const CVTextStorage *text);
bool canReadFromNode(const VFXMLNode &node);
// Reads the styled-text element the cursor's current child is.
platform::Ref<CVTextStorage> readFromCursor(VFXMLCursor *cursor);
} // namespace CVXMLStyledText
