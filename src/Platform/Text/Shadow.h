#pragma once

#include <QColor>
#include <QMetaType>
#include <QSizeF>

namespace platform {

// The shadow attribute of text: offset in points (y grows downwards, as in
// our flipped coordinates), blur radius in points, and colour.
class Shadow {
public:
    Shadow() = default;
    Shadow(QSizeF offset, double blurRadius, QColor color);

    QSizeF shadowOffset() const { return m_offset; }
    void setShadowOffset(QSizeF offset) { m_offset = offset; }
    double shadowBlurRadius() const { return m_blurRadius; }
    void setShadowBlurRadius(double radius) { m_blurRadius = radius > 0 ? radius : 0; }
    // An invalid colour means the default: black at one third opacity.
    QColor shadowColor() const { return m_color; }
    void setShadowColor(QColor color) { m_color = color; }

    bool operator==(const Shadow &other) const
    {
        return m_offset == other.m_offset && m_blurRadius == other.m_blurRadius && m_color == other.m_color;
    }

private:
    QSizeF m_offset;
    double m_blurRadius = 0;
    QColor m_color;
};

size_t qHash(const Shadow &shadow, size_t seed = 0) noexcept;

} // namespace platform

Q_DECLARE_METATYPE(platform::Shadow)
