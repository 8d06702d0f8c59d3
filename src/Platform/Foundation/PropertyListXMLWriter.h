#pragma once

#include "Platform/Foundation/PropertyListSerialization.h"

namespace platform {

// The XML form with the usual declaration, document type and <plist version="1.0"> root.
class PropertyListXMLWriter {
public:
    static QByteArray write(const QVariant &plist, QString *error, int maxDepth);
};

} // namespace platform
