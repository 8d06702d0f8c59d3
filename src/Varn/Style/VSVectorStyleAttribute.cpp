/*
 * Reduces the accepted value types to one finite QPointF, or to an invalid QVariant when the type
 * is another or a coordinate is infinite or not a number; the display text is built from the same
 * reduction.
 */
#include "Varn/Style/VSVectorStyleAttribute.h"

#include <QMetaType>
#include <QPoint>
#include <QSizeF>

#include <cmath>

VSVectorStyleAttribute::VSVectorStyleAttribute(const QString &key, const QString &groupName,
                                               const QString &displayName, QPointF defaultValue)
    : VSStyleAttribute(Kind::Vector, key, groupName, displayName)
{
    setDefaultValue(defaultValue);
}

QVariant VSVectorStyleAttribute::normalizedValue(const QVariant &value) const
{
    QPointF point;
    switch (value.typeId()) {
    case QMetaType::QPointF:
        point = value.toPointF();
        break;
    case QMetaType::QPoint:
        point = value.toPoint();
        break;
    case QMetaType::QSizeF:
        point = QPointF(value.toSizeF().width(), value.toSizeF().height());
        break;
    default:
        return {};
    }
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return {};
    return point;
}

QString VSVectorStyleAttribute::displayStringForValue(const QVariant &value) const
{
    // An invalid result converts to a null point, so a rejected value, such as a string, is shown
    // as {0, 0}.
    const QPointF p = normalizedValue(value).toPointF();
    return QStringLiteral("{%1, %2}").arg(QString::number(p.x()), QString::number(p.y()));
}
