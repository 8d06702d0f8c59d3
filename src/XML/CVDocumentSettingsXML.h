#pragma once

#include <QVariantMap>

#include <optional>

class CVEditorState;
class CVOutline;
class CVPageAdornment;
class CVXMLExporter;
class CVXMLImporter;
class VFXMLCursor;
class VFXMLDocument;

// "editor": the view state kept with the document. Only what differs from
// the defaults is written, so whatever is left out reads back as the default.
namespace CVEditorStateXML {
QString xmlElementName(); // "editor"
void appendXML(const CVEditorState &state, VFXMLDocument *document);
// The cursor is inside "editor".
void loadXML(CVEditorState &state, VFXMLCursor *cursor);
} // namespace CVEditorStateXML

// "page-adornment": page headers and footers with their margins.
namespace CVPageAdornmentXML {
QString xmlElementName(); // "page-adornment"
void appendXML(const CVPageAdornment &adornment, VFXMLDocument *document, const CVXMLExporter *exporter);
// The cursor is inside "page-adornment".
void loadXML(CVPageAdornment &adornment, VFXMLCursor *cursor, CVXMLImporter *importer);
} // namespace CVPageAdornmentXML

// "settings": the outline's document-level settings.
namespace CVOutlineSettingsXML {
// The print info is written for whole documents only (null: none).
void appendXML(CVOutline *outline, VFXMLDocument *document, const CVXMLExporter *exporter, const QVariantMap *printInfo);
// The cursor is inside "settings". A print info read is handed to the importer.
void loadXML(CVOutline *outline, VFXMLCursor *cursor, CVXMLImporter *importer);
} // namespace CVOutlineSettingsXML
