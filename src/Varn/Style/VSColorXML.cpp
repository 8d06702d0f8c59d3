/*
 * Writes colours and image patterns as colour elements and reads them back. appendValueXML and
 * valueFromElement are the entry points for style values: they choose between the plain form and
 * the pattern form, which share the element name and the r/g/b attributes. Because of that,
 * colorFromElement can read a pattern element too, as its mean colour. Reading tells three results
 * apart: nothing for a malformed element, an invalid QColor for "none", and a real colour.
 */
#include "Varn/Style/VSColorXML.h"

#include "Varn/Foundation/VFXMLDocument.h"
#include "Varn/Foundation/VFXMLElement.h"
#include "Platform/Text/PatternColor.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <charconv>
#include <cmath>

const QString VAColorXMLAdditionalColorSpace = QStringLiteral("VAColorXMLAdditionalColorSpace");
const QString VSColorXML::ElementName = QStringLiteral("color");

namespace {

// QColor keeps 16-bit components as floats; the float's shortest text reads
// back to the same component.
QString componentText(float value)
{
    // to_chars ignores the locale and writes no terminating zero, so the length comes from
    // result.ptr. The shortest text of a float fits well within 32 characters.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// On failure out keeps its old value and reason, when given, says whether the component was absent
// or unreadable. Numbers beyond the range are pulled in rather than refused: "1.2" reads as 1.
bool readComponent(const VFXMLElement *element, const char *name, float &out, QString *reason)
{
    const QString text = element->attributeNamed(QLatin1String(name));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        if (reason)
            *reason = text.isNull()
                ? QStringLiteral("The colour misses its component \"%1\".").arg(QLatin1String(name))
                : QStringLiteral("The colour component \"%1\" is not a number: \"%2\".").arg(QLatin1String(name), text);
        return false;
    }
    out = float(std::clamp(value, 0.0, 1.0));
    return true;
}

// The colour's form in the space named, as one attribute text: opaque red gives "0 1 1" for "hsv".
// Only the hex form can carry alpha. A name not handled here gives a null string, and appendXML
// then adds no attribute.
QString additionalForm(const QColor &color, const QString &space)
{
    if (space == u"hex")
        return color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb);
    float a, b, c, d = 0;
    if (space == u"cmyk") {
        color.toCmyk().getCmykF(&a, &b, &c, &d);
        return QStringList{componentText(a), componentText(b), componentText(c), componentText(d)}.join(u' ');
    }
    if (space == u"hsv")
        color.toHsv().getHsvF(&a, &b, &c);
    else if (space == u"hsl")
        color.toHsl().getHslF(&a, &b, &c);
    else
        return {};
    // Qt reports a hue of -1 for greys, which have none; it is written as 0 to stay within the
    // range.
    return QStringList{componentText(std::max(a, 0.0f)), componentText(b), componentText(c)}.join(u' ');
}

} // namespace

void VSColorXML::appendXML(VFXMLDocument *document, const QColor &color)
{
    document->pushElement(ElementName);
    // Each way out of this method pops the element it pushed, or later elements would end up
    // nested inside this one.
    if (!color.isValid()) {
        document->setAttributeString(QStringLiteral("space"), QStringLiteral("none"));
        document->popElement();
        return;
    }
    float a = 1;
    // A CMYK colour is written with its own four components, since a trip through RGB would lose
    // how the colour was split between black and the other inks. HSV and HSL colours do become RGB
    // below.
    if (color.spec() == QColor::Cmyk) {
        float c, m, y, k;
        color.getCmykF(&c, &m, &y, &k, &a);
        document->setAttributeString(QStringLiteral("space"), QStringLiteral("cmyk"));
        document->setAttributeString(QStringLiteral("c"), componentText(c));
        document->setAttributeString(QStringLiteral("m"), componentText(m));
        document->setAttributeString(QStringLiteral("y"), componentText(y));
        document->setAttributeString(QStringLiteral("k"), componentText(k));
    } else {
        float r, g, b;
        color.toRgb().getRgbF(&r, &g, &b, &a);
        document->setAttributeString(QStringLiteral("r"), componentText(r));
        document->setAttributeString(QStringLiteral("g"), componentText(g));
        document->setAttributeString(QStringLiteral("b"), componentText(b));
    }
    // Opacity is left out when it is exactly 1, which is what colorFromElement assumes when "a" is
    // absent.
    if (a != 1)
        document->setAttributeString(QStringLiteral("a"), componentText(a));
    const QString space = document->userObjectForKey(VAColorXMLAdditionalColorSpace).toString();
    if (!space.isEmpty() && space != u"none" && space != u"space") {
        const QString form = additionalForm(color, space);
        if (!form.isEmpty())
            document->setAttributeString(space, form);
    }
    document->popElement();
}

// An absent "space" means RGB, just as "rgb" does. The components are read in order and the first
// bad one ends the reading, so reason names that one only.
std::optional<QColor> VSColorXML::colorFromElement(const VFXMLElement *element, QString *reason)
{
    if (!element || element->name() != ElementName) {
        if (reason)
            *reason = QStringLiteral("A colour element is required.");
        return std::nullopt;
    }
    const QString space = element->attributeNamed(QStringLiteral("space"));
    float alpha = 1;
    // Read before the space is looked at, so a malformed "a" refuses the element even when its
    // space is "none".
    if (element->hasAttributeNamed(QStringLiteral("a")) && !readComponent(element, "a", alpha, reason))
        return std::nullopt;
    if (space == u"none")
        return QColor();
    if (space == u"cmyk") {
        float c, m, y, k;
        if (!readComponent(element, "c", c, reason) || !readComponent(element, "m", m, reason)
            || !readComponent(element, "y", y, reason) || !readComponent(element, "k", k, reason))
            return std::nullopt;
        return QColor::fromCmykF(c, m, y, k, alpha);
    }
    if (!space.isEmpty() && space != u"rgb") {
        if (reason)
            *reason = QStringLiteral("Unknown colour space \"%1\".").arg(space);
        return std::nullopt;
    }
    float r, g, b;
    if (!readComponent(element, "r", r, reason) || !readComponent(element, "g", g, reason)
        || !readComponent(element, "b", b, reason))
        return std::nullopt;
    return QColor::fromRgbF(r, g, b, alpha);
}

QColor VSColorXML::meanColorOfImage(const QImage &image)
{
    return platform::PatternColor::meanColorOfImage(image);
}

// A null image is written as "none", which reads back as an invalid QColor and not as a pattern.
void VSColorXML::appendPatternXML(VFXMLDocument *document, const QImage &pattern)
{
    if (pattern.isNull()) {
        appendXML(document, QColor());
        return;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    pattern.save(&buffer, "PNG");
    float r, g, b, a;
    meanColorOfImage(pattern).getRgbF(&r, &g, &b, &a);
    document->pushElement(ElementName);
    document->setAttributeString(QStringLiteral("r"), componentText(r));
    document->setAttributeString(QStringLiteral("g"), componentText(g));
    document->setAttributeString(QStringLiteral("b"), componentText(b));
    if (a != 1)
        document->setAttributeString(QStringLiteral("a"), componentText(a));
    document->setAttributeString(QStringLiteral("pattern"), QString::fromLatin1(png.toBase64()));
    document->popElement();
}

// The limits are checked from cheap to costly: first the length of the text (8 MiB of Base64 is at
// most 6 MiB of PNG), then the sides the image declares, and only then are the pixels decoded.
QImage VSColorXML::patternFromElement(const VFXMLElement *element)
{
    if (!element || element->name() != ElementName)
        return QImage();
    const QString text = element->attributeNamed(QStringLiteral("pattern"));
    if (text.isEmpty() || text.size() > MaximumPatternTextLength)
        return QImage();
    // Without this option Qt skips characters foreign to Base64 and would hand on damaged bytes;
    // with it a single one drops the pattern.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QImage();
    QByteArray bytes = *decoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // The size comes from the image's header, so an image of 4096 by 16 is turned down before
    // memory is taken for its pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaximumPatternSide || size.height() > MaximumPatternSide)
        return QImage();
    return reader.read();
}

// The pattern is tried first; a value that is neither a pattern nor convertible to a colour is
// written as "none".
void VSColorXML::appendValueXML(VFXMLDocument *document, const QVariant &value)
{
    const platform::PatternColor pattern = platform::PatternColor::fromValue(value);
    if (!pattern.isNull())
        appendPatternXML(document, pattern.image());
    else
        appendXML(document, value.canConvert<QColor>() ? value.value<QColor>() : QColor());
}

std::optional<QVariant> VSColorXML::valueFromElement(const VFXMLElement *element, QString *reason)
{
    // The plain colour must read even when a pattern follows: a pattern element with a bad "r" is
    // refused as a whole, however good its image.
    const std::optional<QColor> color = colorFromElement(element, reason);
    if (!color)
        return std::nullopt;
    const QImage pattern = patternFromElement(element);
    if (!pattern.isNull())
        return QVariant::fromValue(platform::PatternColor(pattern));
    return QVariant::fromValue(*color);
}
