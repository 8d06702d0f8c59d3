#pragma once

#include "Varn/Style/VSStringStyleAttribute.h"

// The name of a font family; kept apart from plain strings so that the
// inspector offers the installed families and random fills pick one of them.
class VSFontFamilyStyleAttribute : public VSStringStyleAttribute {
public:
    VSFontFamilyStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                               const QString &defaultValue);
};
