/*
 * Reduces colour values of several forms to a QColor or a PatternColor, and compares and prints
 * them. Plain values pass through normalizedValue before they are compared or printed, so a colour
 * name and its QColor behave alike. An invalid QVariant means "refused", while an invalid QColor
 * is a value in its own right.
 */
#include "Varn/Style/VSColorStyleAttribute.h"

#include "Platform/Text/PatternColor.h"

#include <QBrush>
#include <QMetaType>

VSColorStyleAttribute::VSColorStyleAttribute(const QString &key, const QString &groupName,
                                             const QString &displayName, const QColor &defaultValue)
    : VSStyleAttribute(Kind::Color, key, groupName, displayName)
{
    setDefaultValue(QVariant::fromValue(defaultValue));
}

QVariant VSColorStyleAttribute::normalizedValue(const QVariant &value) const
{
    if (value.typeId() == QMetaType::QColor)
        return value;
    // A pattern stays a pattern; a brush of one colour is that colour.
    if (const platform::PatternColor pattern = platform::PatternColor::fromValue(value); !pattern.isNull())
        return QVariant::fromValue(pattern);
    // Only a solid brush has a single colour to give; a gradient or an empty brush is refused.
    if (value.typeId() == QMetaType::QBrush) {
        const QBrush brush = value.value<QBrush>();
        return brush.style() == Qt::SolidPattern ? QVariant::fromValue(brush.color()) : QVariant();
    }
    if (value.typeId() == QMetaType::QString) {
        const QColor color = QColor::fromString(value.toString());
        return color.isValid() ? QVariant::fromValue(color) : QVariant();
    }
    return {};
}

bool VSColorStyleAttribute::valuesEqual(const QVariant &a, const QVariant &b) const
{
    // An invalid QVariant equals only another one, not an invalid QColor.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    const platform::PatternColor pa = platform::PatternColor::fromValue(a), pb = platform::PatternColor::fromValue(b);
    if (!pa.isNull() || !pb.isNull())
        return pa == pb;
    const QColor ca = normalizedValue(a).value<QColor>(), cb = normalizedValue(b).value<QColor>();
    // Two values without a colour are equal. Otherwise the tolerance of 1e-4 spans about six steps
    // of a 16-bit component (1/65535 each), while one 8-bit step, about 0.004, already counts as a
    // difference.
    if (!ca.isValid() || !cb.isValid())
        return ca.isValid() == cb.isValid();
    // Colours from files come back through floats: compare in the precision they keep.
    return qAbs(ca.redF() - cb.redF()) < 1e-4 && qAbs(ca.greenF() - cb.greenF()) < 1e-4
        && qAbs(ca.blueF() - cb.blueF()) < 1e-4 && qAbs(ca.alphaF() - cb.alphaF()) < 1e-4;
}

QString VSColorStyleAttribute::displayStringForValue(const QVariant &value) const
{
    const QColor color = normalizedValue(value).value<QColor>();
    return color.isValid() ? color.name(QColor::HexArgb) : QString();
}
