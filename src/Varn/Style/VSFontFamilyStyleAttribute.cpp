/*
 * Hands its arguments to the string attribute under Kind::FontFamily, adding no rules for values
 * of its own.
 */
#include "Varn/Style/VSFontFamilyStyleAttribute.h"

VSFontFamilyStyleAttribute::VSFontFamilyStyleAttribute(const QString &key, const QString &groupName,
                                                       const QString &displayName, const QString &defaultValue)
    : VSStringStyleAttribute(Kind::FontFamily, key, groupName, displayName, defaultValue)
{
}
