#pragma once

// The one place the native format meets the style layer's sub-trees (styles,
// named styles, styled text, attachment lists, colours).

#include "Platform/Foundation/RefCounted.h"

#include <QString>

class CVDocumentInterface;
class CVTextStorage;
class VFXMLCursor;
class VFXMLDocument;
class VFXMLNode;
class VFXMLWhitespaceBehavior;
class VSStyle;
class VSStyledTextStorageAttachments;

namespace CVXMLStyledText {
// The styled-text element's current and former names.
QString elementName();
QString formerElementName();
// Marks the style layer's elements whose whitespace is kept exactly.
void addWhitespaceBehaviors(VFXMLWhitespaceBehavior *behavior);

// Appends a styled-text element for the text (an empty text for null); its
// attachments write their own elements.
void appendXML(VFXMLDocument *document, const CVTextStorage *text);
// The export plug-in's wishes for the attachments of every text the document
// receives afterwards (both off unless set).
void setAttachmentWishes(VFXMLDocument *document, bool writeDirectoryContainingAttachments, bool writeAttachmentInformation);
bool canReadFromNode(const VFXMLNode &node);
// Reads the styled-text element the cursor's current child is, its runs
// cascading from the base style (none: the runs keep no style); attachments
// read belong to document (may be null).
platform::Ref<CVTextStorage> readFromCursor(VFXMLCursor *cursor, VSStyle *baseStyle = nullptr, bool discardStyles = false,
                                            VSStyledTextStorageAttachments *attachments = nullptr,
                                            CVDocumentInterface *document = nullptr);
} // namespace CVXMLStyledText
