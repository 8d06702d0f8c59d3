#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariant>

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

    // A pattern colour: the image as Base64 PNG in "pattern", with its mean
    // colour as r/g/b so that readers without patterns see a close colour.
    static void appendPatternXML(VFXMLDocument *document, const QImage &pattern);
    // The pattern of a colour element; null when it has none, or when it is
    // too large or does not decode (the element then reads as its plain colour).
    static QImage patternFromElement(const VFXMLElement *element);
    static QColor meanColorOfImage(const QImage &image);

    // A colour value (a QColor, or a platform::PatternColor) as one colour
    // element, and back: a pattern that does not decode reads as its plain colour.
    static void appendValueXML(VFXMLDocument *document, const QVariant &value);
    static std::optional<QVariant> valueFromElement(const VFXMLElement *element, QString *reason = nullptr);

    // Bounds of a pattern read: its Base64 text and each side of the image.
    static constexpr qsizetype MaximumPatternTextLength = 8 * 1024 * 1024;
    static constexpr int MaximumPatternSide = 2048;

private:
    VSColorXML() = delete;
};
