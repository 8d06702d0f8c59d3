/*
 * Holds an image as a colour, along with its mean, and lets code that knows only QColor or QBrush
 * use it through QVariant conversions. Constructing a pattern from an image registers those
 * conversions and a value hash. In the other direction, fromValue() and brushOfValue() take any
 * colour value and recover the pattern or a brush from it.
 */
#include "Platform/Text/PatternColor.h"

#include "Platform/Text/AttributeDictionary.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {

// Conversions let every reader of a colour value take a pattern as its mean
// colour without knowing of patterns.
void registerConversions()
{
    static std::once_flag once;
    // Converters are global to the process and can be registered only once per pair of types, so
    // later constructions skip this.
    std::call_once(once, [] {
        QMetaType::registerConverter<PatternColor, QColor>([](const PatternColor &p) { return p.color(); });
        QMetaType::registerConverter<PatternColor, QBrush>([](const PatternColor &p) { return p.brush(); });
        AttributeDictionary::registerValueHash(qMetaTypeId<PatternColor>(), [](const void *value) {
            return qHash(*static_cast<const PatternColor *>(value));
        });
    });
}

} // namespace

// One pixel format for all patterns lets images from different sources compare by pixels alone.
// m_color is computed from m_image, so m_image must stay declared first.
PatternColor::PatternColor(const QImage &image)
    : m_image(image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32)),
      m_color(meanColorOfImage(m_image))
{
    registerConversions();
}

QBrush PatternColor::brush() const
{
    return m_image.isNull() ? QBrush() : QBrush(m_image);
}

bool PatternColor::operator==(const PatternColor &other) const
{
    // Equal cache keys mean shared pixel data, which spares the comparison of every pixel.
    if (m_image.cacheKey() == other.m_image.cacheKey())
        return true;
    return m_image == other.m_image;
}

QColor PatternColor::meanColorOfImage(const QImage &image)
{
    if (image.isNull())
        return QColor();
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, a = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        // Rows are fetched one by one because an image's lines need not follow each other directly
        // in memory.
        const QRgb *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    // Channels run from 0 to 255 and fromRgbF wants 0 to 1, hence the factor 255: two pixels with
    // red 255 and 0 give 255 / 510 = 0.5. Colour channels are averaged without regard to alpha.
    const double count = double(pixels.width()) * pixels.height() * 255.0;
    return QColor::fromRgbF(float(r / count), float(g / count), float(b / count), float(a / count));
}

PatternColor PatternColor::fromValue(const QVariant &value)
{
    if (value.typeId() == qMetaTypeId<PatternColor>())
        return value.value<PatternColor>();
    if (value.typeId() == QMetaType::QBrush) {
        const QBrush brush = value.value<QBrush>();
        if (brush.style() == Qt::TexturePattern)
            return PatternColor(brush.textureImage());
    }
    return PatternColor();
}

QBrush PatternColor::brushOfValue(const QVariant &value)
{
    const PatternColor pattern = fromValue(value);
    if (!pattern.isNull())
        return pattern.brush();
    // Brushes are returned before the colour conversion is tried, which would reduce them to their
    // colour and lose the style.
    if (value.typeId() == QMetaType::QBrush)
        return value.value<QBrush>();
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor();
    return color.isValid() ? QBrush(color) : QBrush();
}

size_t qHash(const PatternColor &pattern, size_t seed) noexcept
{
    // Equal patterns have equal sizes and mean colours, so they hash alike without reading the
    // pixels again. Different images may collide; operator== tells them apart.
    return ::qHashMulti(seed, pattern.image().width(), pattern.image().height(), pattern.color().rgba());
}

} // namespace platform
