#pragma once

#include "Platform/Foundation/PropertyListSerialization.h"

namespace platform {

// The binary form ("bplist00"). Every offset, count and object reference is
// checked against the data; cyclic references and trees that grow past the
// limits when shared references are expanded are refused.
class PropertyListBinaryReader {
public:
    static bool hasSignature(const QByteArray &data);
    static QVariant read(const QByteArray &data, QString *error, const PropertyListLimits &limits);
};

} // namespace platform
