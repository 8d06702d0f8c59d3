#pragma once

#include "Varn/Style/VSStyleAttribute.h"

// The tab stops of a paragraph, stored as a sorted QList<platform::TextTab>.
class VSTabStopsStyleAttribute : public VSStyleAttribute {
public:
    VSTabStopsStyleAttribute(const QString &key, const QString &groupName, const QString &displayName);

    QVariant normalizedValue(const QVariant &value) const override;
    QString displayStringForValue(const QVariant &value) const override;
};
