#pragma once

#include "Platform/Foundation/PropertyListSerialization.h"

namespace platform {

// The OpenStep text form: quoted and unquoted strings, <hex data>, ( arrays ),
// { dictionaries }, comments; and strings files, a dictionary body without braces.
class PropertyListOpenStepReader {
public:
    // A top-level "key" = value; list is read as a strings file.
    static QVariant read(const QString &text, QString *error, const PropertyListLimits &limits);
    static QVariant readStringsFile(const QString &text, QString *error, const PropertyListLimits &limits);
};

} // namespace platform
