#pragma once

#include "Platform/Foundation/PropertyListSerialization.h"

namespace platform {

// The binary form ("bplist00"); equal strings and numbers are stored once.
class PropertyListBinaryWriter {
public:
    static QByteArray write(const QVariant &plist, QString *error, int maxDepth);
};

} // namespace platform
