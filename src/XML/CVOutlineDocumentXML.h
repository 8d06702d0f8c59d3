#pragma once

#include <QByteArray>
#include <QList>

class CVItem;
class CVOutline;
class CVXMLExporter;

// The outline's whole native XML document, or row pasteboard XML of some of
// its rows (items given). Without an exporter every exporter setting is off.
namespace CVOutlineXML {
QByteArray xmlRepresentationForItems(CVOutline *outline, const QList<CVItem *> *items, CVXMLExporter *exporter);
inline QByteArray xmlRepresentation(CVOutline *outline)
{
    return xmlRepresentationForItems(outline, nullptr, nullptr);
}
} // namespace CVOutlineXML
