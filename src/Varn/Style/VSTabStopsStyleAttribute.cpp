/*
 * Accepts a list of tab stops in either of two variant forms, checks and sorts it, and shows it as
 * text, the text being built from the normalized list.
 */
#include "Varn/Style/VSTabStopsStyleAttribute.h"

#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextTab.h"

#include <algorithm>
#include <cmath>

VSTabStopsStyleAttribute::VSTabStopsStyleAttribute(const QString &key, const QString &groupName,
                                                   const QString &displayName)
    : VSStyleAttribute(Kind::TabStops, key, groupName, displayName)
{
    // Taken from the platform's default paragraph style when the attribute is made.
    setDefaultValue(QVariant::fromValue(platform::ParagraphStyle::defaultParagraphStyle().tabStops()));
}

// An invalid QVariant means the value was refused; one wrong item or non-finite location refuses
// the whole list. An empty list is accepted.
QVariant VSTabStopsStyleAttribute::normalizedValue(const QVariant &value) const
{
    QList<platform::TextTab> tabs;
    if (value.metaType() == QMetaType::fromType<QList<platform::TextTab>>()) {
        tabs = value.value<QList<platform::TextTab>>();
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            if (item.metaType() != QMetaType::fromType<platform::TextTab>())
                return {};
            tabs.append(item.value<platform::TextTab>());
        }
    } else {
        return {};
    }
    // Checked before sorting, since NaN has no place in an order.
    for (const platform::TextTab &tab : tabs) {
        if (!std::isfinite(tab.location()))
            return {};
    }
    std::sort(tabs.begin(), tabs.end());
    return QVariant::fromValue(tabs);
}

// Stops at 72 and 36 give "36, 72"; a refused value converts to an empty list and so gives an
// empty string.
QString VSTabStopsStyleAttribute::displayStringForValue(const QVariant &value) const
{
    QStringList parts;
    for (const platform::TextTab &tab : normalizedValue(value).value<QList<platform::TextTab>>())
        parts.append(QString::number(tab.location()));
    return parts.join(QStringLiteral(", "));
}
