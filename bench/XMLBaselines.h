#pragma once

// The bare Qt passes the XML benchmarks measure our reader and writer against.

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace bench {

// Reads every token and touches its names and text, so nothing is skipped lazily.
inline qsizetype streamReaderPass(const QByteArray &data, bool namespaceProcessing = true)
{
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(namespaceProcessing);
    qsizetype characters = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        characters += reader.text().size() + reader.qualifiedName().size();
        const QXmlStreamAttributes attributes = reader.attributes(); // const: no detached copy
        for (const QXmlStreamAttribute &attribute : attributes)
            characters += attribute.value().size();
    }
    return characters;
}

inline void writeElement(QXmlStreamWriter &writer, const VFXMLElement *element)
{
    writer.writeStartElement(element->name());
    for (const auto &[name, value] : element->attributes())
        writer.writeAttribute(name, value);
    for (const VFXMLNode &child : element->children()) {
        if (child.isElement())
            writeElement(writer, child.element());
        else
            writer.writeCharacters(child.string());
    }
    writer.writeEndElement();
}

} // namespace bench
