#pragma once

#include <QFont>

namespace platform {

class AttributeDictionary;

// Fonts travel in attributed strings as four attributes (family, size,
// weight, italic) plus fixed pitch; these convert between them and a QFont.

// The font text shows in when it carries no font attributes: the
// application's font family at 12 points.
QFont defaultTextFont();

// The font the attributes describe; what they leave out comes from fallback.
QFont fontFromAttributes(const AttributeDictionary &attributes, const QFont &fallback = defaultTextFont());

// attributes with the font attributes of font (size in points).
AttributeDictionary attributesWithFont(const AttributeDictionary &attributes, const QFont &font);

} // namespace platform
