#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QString>
#include <QUrl>

class VFXMLCursor;
class VFXMLElement;
class VFXMLNode;
class VFXMLWhitespaceBehavior;

// Identity of the native document.
extern const QString CVXMLOutlineRootElementName;     // "outline"
extern const QString CVXMLOutlineNamespaceIdentifier; // ".../namespace/Corvel/v3"
// "%Y-%m-%d %H:%M:%S %z": dates as calendar text.
extern const QString CVCalendardDateFormatString;

// Names of the processing instructions before the root.
extern const QString CVXMLDateFormatInstruction;          // "cv-date-format"
extern const QString CVXMLFormattedNumbersInstruction;    // "cv-formatted-numbers"
extern const QString CVXMLItemsNeedSortingInstruction;    // "cv-items-need-sorting"
extern const QString CVXMLPerformStyleMergingInstruction; // "cv-perform-style-merging"

// How "date" values are encoded.
enum CVXMLExporterDateFormat : int {
    CVXMLExporterCalendarDateFormat = 0,
    CVXMLExporterUnixDateFormat = 1,
    CVXMLExporterPalmDateFormat = 2,
    CVXMLExporterFormattedDateFormat = 3,
};

// What the class methods of the outline's XML extension answer.
namespace CVOutlineXML {
QString dtdPublicID();
// Built once and kept for the process.
const QUrl &dtdSystemID();
// Whitespace counts nowhere but in literal strings (reading, indented writing).
const VFXMLWhitespaceBehavior *whitespaceBehavior();
// A new one of the same: for a parse on another thread (counts are not atomic).
platform::Ref<VFXMLWhitespaceBehavior> newWhitespaceBehavior();
// Whitespace kept everywhere: the writer adds none (compressed output).
const VFXMLWhitespaceBehavior *compressedWhitespaceBehavior();
// The last path component of the namespace ("v3").
QString formatVersionString();
} // namespace CVOutlineXML

// Name tables. Reading is by exact comparison.
QString CVXMLStringForItemState(int state);      // null for codes without a name
int CVItemStateForXMLString(const QString &name); // unknown names: 3 (none)
QString CVXMLStringForColumnType(int type);       // null for codes without a name
int CVColumnTypeFromXMLString(const QString &name);
// The value element of a column type ("checkbox", "date", "duration", "enum",
// "number", else the styled-text element).
QString CVXMLValueElementNameForColumnType(int type);
QString CVXMLStringForAlignment(int alignment);
int CVNSTextAlignmentFromString(const QString &name);
QString CVXMLStringForLineBreakMode(int mode);
int CVNSLineBreakModeFromString(const QString &name);
int CVNSTextTabTypeFromString(const QString &name);
// Null for 0 and unknown codes (no instruction is written).
QString CVXMLExporterDateFormatToString(int format);
// An unknown non-empty name is logged and reads as 0.
int CVXMLExporterDateFormatFromString(const QString &name);

// The text of a node: a string as it is, quoted markup unquoted, an element's
// character data of all its descendants in document order.
QString CVCharacterDataFromElement(const VFXMLNode &node);
QString CVCharacterDataFromElement(const VFXMLElement *element);

// Node type codes of the tree parsers of foreign XML (1 document ... 15
// attribute-list declaration) and their display names; null for other codes.
QString NSStringFromXMLNodeType(int type);
// The code a node of our document model stands for: 2 element, 6 text.
int CVXMLNodeTypeOfNode(const VFXMLNode &node);
// All the text of a node and everything below it, in document order.
QString CVCharacterDataFromXMLTree(const VFXMLNode &node);

// These raise VFXMLLoadError with the messages foreign-format importers show.
[[noreturn]] void CVXMLRejectElementName(const QString &name);
[[noreturn]] void CVXMLRejectNodeType(int type);
void CVXMLRequireElementName(const VFXMLNode &node, const QString &name);
void CVXMLRequireNodeType(const VFXMLNode &node, int type);

// The row pasteboard type: a serialised file wrapper holding native XML.
extern const QString CVXMLItemPboardType; // "CVXMLItemPboardType"
