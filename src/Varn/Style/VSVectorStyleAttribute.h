#pragma once

#include "Varn/Style/VSStyleAttribute.h"

#include <QPointF>

// A two-dimensional offset (a shadow's displacement), stored as QPointF.
class VSVectorStyleAttribute : public VSStyleAttribute {
public:
    VSVectorStyleAttribute(const QString &key, const QString &groupName, const QString &displayName,
                           QPointF defaultValue);

    QVariant normalizedValue(const QVariant &value) const override;
    QString displayStringForValue(const QVariant &value) const override;
};
