#pragma once

#include <QList>

class CVColumn;
class CVItem;
class CVOutline;
class CVXMLExporter;
class CVXMLImporter;
class VFXMLCursor;
class VFXMLDocument;

// "item" and its values, note and children.
namespace CVItemXML {
// The columns whose values rows write: the outline's columns without the note column.
QList<CVColumn *> columnsForXMLArchive(CVOutline *outline);

void appendXML(CVItem *item, VFXMLDocument *document, const QList<CVColumn *> &columns, bool flattenStyles,
               const CVXMLExporter *exporter);
// The row's style and the level styles it sets, up to the deepest non-empty one.
void appendXMLForStyles(CVItem *item, VFXMLDocument *document);
// The cursor's current child is a style element: the row's next style.
void loadXMLForStyle(CVItem *item, VFXMLCursor *cursor, int depth);
// One cell value element (never "null": the caller decides that).
void appendXMLForValue(CVColumn *column, CVItem *item, VFXMLDocument *document, const CVXMLExporter *exporter);
// Nothing unless the row holds synchronisation settings; a copy without
// "conduit-id" for anything but a plain save.
void appendXMLForConduitSettings(CVItem *item, VFXMLDocument *document, const CVXMLExporter *exporter);

// The cursor is inside "item".
void loadXML(CVItem *item, VFXMLCursor *cursor, const QList<CVColumn *> &archivedColumns, CVXMLImporter *importer);
// The cursor is inside "children": the rows it holds become the row's children.
void loadChildren(CVItem *item, VFXMLCursor *cursor, const QList<CVColumn *> &archivedColumns, CVXMLImporter *importer);
// The cursor's current child is the value element.
void loadValue(CVItem *item, VFXMLCursor *cursor, CVColumn *archivedColumn, CVColumn *valueColumn, CVXMLImporter *importer);
} // namespace CVItemXML
