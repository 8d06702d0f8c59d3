#pragma once

#include "Platform/Foundation/PropertyListSerialization.h"

namespace platform {

// The XML form. Never fetches a DTD; refuses entity declarations.
class PropertyListXMLReader {
public:
    static QVariant read(const QByteArray &data, QString *error, const PropertyListLimits &limits);
    static QVariant read(const QString &text, QString *error, const PropertyListLimits &limits);
};

} // namespace platform
