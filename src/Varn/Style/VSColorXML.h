#pragma once

#include <QColor>
#include <QString>

#include <optional>

class VFXMLDocument;
class VFXMLElement;

// The key of a VFXMLDocument user object naming a colour space whose form
// every colour element also carries ("hex", "cmyk", "hsv" or "hsl"), for
// style sheets that want it; readers never need it.
extern const QString VAColorXMLAdditionalColorSpace; // "VAColorXMLAdditionalColorSpace"

// The colour element: <color r="1" g="0.5" b="0"/> with "a" when not opaque,
// <color space="cmyk" c=".." m=".." y=".." k=".."/> for a CMYK colour, and
// <color space="none"/> for "no colour of its own". Components are 0 to 1.
class VSColorXML {
public:
    static const QString ElementName; // "color"

    // Appends one colour element to the document's current element.
    static void appendXML(VFXMLDocument *document, const QColor &color);
    // The colour of an element; nothing (with the reason) when it is not a
    // colour element or misses a component. An invalid QColor is "none".
    static std::optional<QColor> colorFromElement(const VFXMLElement *element, QString *reason = nullptr);

private:
    VSColorXML() = delete;
};
