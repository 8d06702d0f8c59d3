#pragma once

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QVariant>

namespace platform {

// A colour whose form is an image tiled over what it fills (an image dropped
// on a colour well). Wherever a plain colour is asked of it (a QVariant's
// value<QColor>(), a shadow, a chit) it answers the image's mean colour;
// text and backgrounds draw it as a texture brush (value<QBrush>()).
class PatternColor {
public:
    PatternColor() = default;
    explicit PatternColor(const QImage &image);

    bool isNull() const { return m_image.isNull(); }
    const QImage &image() const { return m_image; }
    // The mean colour of the image, computed once.
    QColor color() const { return m_color; }
    QBrush brush() const;

    // Patterns compare by their pixels (cheaply when they share the image).
    bool operator==(const PatternColor &other) const;
    bool operator!=(const PatternColor &other) const { return !(*this == other); }

    static QColor meanColorOfImage(const QImage &image);

    // Of any colour value: the pattern a value holds (a PatternColor, or a
    // QBrush with a texture), null otherwise.
    static PatternColor fromValue(const QVariant &value);
    // A brush for any colour value: the pattern's texture, else the colour's
    // solid brush; Qt::NoBrush when the value is no colour.
    static QBrush brushOfValue(const QVariant &value);

private:
    QImage m_image;
    QColor m_color;
};

size_t qHash(const PatternColor &pattern, size_t seed = 0) noexcept;

} // namespace platform

Q_DECLARE_METATYPE(platform::PatternColor)
