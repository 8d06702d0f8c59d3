#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QVariant>

class CVDocumentInterface;
class CVTextStorage;
class VSAttributeMap;
class VSStyle;
class VSStyledTextStorage;

// Rich text in synchronised records: an array of runs, one per stretch of
// equal style, each with its "string" (or, for an attachment character,
// the attachment's property list under "attachment") and its style
// relative to the text's base style under "style" when it has any.
namespace CVSyncTextRuns {
// Null for an empty text.
QVariant createSyncPropertyLists(const VSStyledTextStorage *text);
// A new text of the runs in the base style; runs that are not dictionaries
// and attachments that do not read are left out (the latter logged).
platform::Ref<CVTextStorage> createTextStorage(const QVariant &runs, VSStyle *baseStyle, VSAttributeMap *attributeMap,
                                               CVDocumentInterface *document);
} // namespace CVSyncTextRuns
