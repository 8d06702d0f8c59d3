#pragma once

// The fastest bare pass over XML available here: libxml2's streaming reader
// (the one `xmllint --stream` runs), reading every node and touching its name,
// value and attributes, as bench::streamReaderPass does with Qt's reader.
// Reading ratios against it say how close a reader is to the machine.

#include <QByteArray>

#include <libxml/xmlreader.h>

#include <cstring>

namespace bench {

inline qsizetype libxml2ReaderPass(const QByteArray &data)
{
    xmlTextReaderPtr reader = xmlReaderForMemory(data.constData(), int(data.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!reader)
        return -1;
    qsizetype characters = 0;
    int status;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        if (const xmlChar *name = xmlTextReaderConstName(reader))
            characters += qsizetype(std::strlen(reinterpret_cast<const char *>(name)));
        if (const xmlChar *value = xmlTextReaderConstValue(reader))
            characters += qsizetype(std::strlen(reinterpret_cast<const char *>(value)));
        while (xmlTextReaderMoveToNextAttribute(reader) == 1)
            if (const xmlChar *value = xmlTextReaderConstValue(reader))
                characters += qsizetype(std::strlen(reinterpret_cast<const char *>(value)));
    }
    xmlFreeTextReader(reader);
    return status == 0 ? characters : -1;
}

} // namespace bench
