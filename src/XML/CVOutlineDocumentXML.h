#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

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
// The same bytes handed to `sink` in pieces as they are made, so they never
// stand whole in memory. False when the writer or the sink gave up.
bool writeXMLForItems(CVOutline *outline, const QList<CVItem *> *items, CVXMLExporter *exporter,
                      std::function<bool(const char *bytes, qsizetype size)> sink);

// The most bytes of XML (after decompression) a native document holds: the
// reader refuses more, before loading a file that large, and the writer
// refuses to make more, so that whatever is written reads back. Tests set a
// small one; zero restores the default (the smaller of the XML reader's
// input limit and the limit on decompressed data).
qsizetype maximumDocumentBytes();
void setMaximumDocumentBytes(qsizetype bytes);
} // namespace CVOutlineXML
