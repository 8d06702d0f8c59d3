#pragma once

#include <QString>

// Names and identifiers of XML 1.0 (fifth edition).

// The code point at `index`, advancing past it; a lone surrogate answers
// InvalidCodePoint.
constexpr char32_t VFXMLInvalidCodePoint = 0xFFFFFFFF;
char32_t VFXMLNextCodePoint(QStringView string, qsizetype &index);

// A character that may appear in an XML document at all.
bool VFXMLIsValidCharacter(char32_t c);
// An XML Name ("a", "key:presentation", "_x.1"); with allowColon false, an
// NCName, which is also what an ID attribute value must be.
bool VFXMLIsValidName(const QString &name, bool allowColon = true);

// Any string as a valid XML identifier (an NCName). A valid identifier comes
// back unchanged; any other string has its invalid characters replaced by "_",
// gets "_" in front when it cannot start a name, and ends in "-" and a hash of
// the original, so that two different inputs do not end up as one identifier.
QString VFXMLIDFromString(const QString &string);

// A new identifier, unique in practice: a letter and ten further characters
// drawn at random from letters, digits, "_" and "-".
QString VFXMLCreateID();
