#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QString>

#include <optional>

class CVColumn;
class CVEnumeration;
class CVFormatter;
class CVOutline;
class CVXMLImporter;
class VFXMLCursor;
class VFXMLDocument;

// "column", "formatter" and "enumeration".
namespace CVColumnXML {
void appendXML(const CVColumn *column, VFXMLDocument *document);
// The cursor is inside "column". The column is not yet in its outline.
void loadXML(CVColumn *column, VFXMLCursor *cursor, CVXMLImporter *importer);

// "columns" of the outline, the note column included.
void appendXMLForColumns(CVOutline *outline, VFXMLDocument *document);
// The cursor is inside "columns". Answers the column mapping to the importer's
// destination outline (none when every column maps to itself).
std::optional<QHash<QString, QString>> loadColumns(CVOutline *outline, VFXMLCursor *cursor, CVXMLImporter *importer);

// Source identifier -> destination identifier: note to note, status to
// status, then the other columns by position; none when every pair is the
// same column (identifier, type and pop-up list).
std::optional<QHash<QString, QString>> mappingFromSourceOutline(CVOutline *destination, CVOutline *source);
} // namespace CVColumnXML

namespace CVFormatterXML {
// Nothing for a formatter kind the format has no element for.
void appendXML(const CVFormatter *formatter, VFXMLDocument *document);
// The cursor's current child is the "formatter" element; none when its kind
// is not the one the column type takes, or it cannot be read.
platform::Ref<CVFormatter> formatterFromXML(VFXMLCursor *cursor, int columnType);
} // namespace CVFormatterXML

namespace CVEnumerationXML {
void appendXML(const CVEnumeration *enumeration, VFXMLDocument *document);
// The cursor is inside "enumeration".
void loadXML(CVEnumeration *enumeration, VFXMLCursor *cursor);
} // namespace CVEnumerationXML
