#pragma once

#include "Platform/Foundation/PropertyListDictionary.h"

#include <QColor>
#include <QString>
#include <QVariant>

#include <optional>

// Colours, fonts and styles in the previous version's property lists.
//
// A colour is a dictionary of components from 0 to 1: {"r", "g", "b", "a"} in
// RGB or {"w", "a"} in grey, with "space" "calibrated" (the default) or
// "device". A font is {"name": family, "size": points}.

QVariant cv2_propertyListRepresentationOfColor(const QColor &color);
// Nothing (logged) for anything that is not such a dictionary.
std::optional<QColor> cv2_colorFromPropertyListRepresentation(const QVariant &propertyList, const QString &key);

struct CV2Font {
    QString family;
    double size = 12;
    bool operator==(const CV2Font &) const = default;
};
QVariant cv2_propertyListRepresentationOfFont(const CV2Font &font);
std::optional<CV2Font> cv2_fontFromPropertyListRepresentation(const QVariant &propertyList, const QString &key);

// The colour and font a style starts from: the style kit's defaults.
QColor cv2_defaultTextColor();
CV2Font cv2_defaultFont();

// A row style ("TextColor", "TextFont") or a level style (also "Heading" and
// "ShouldAllowSorting") kept only with the keys and values it may hold; what
// is left out is logged. Nothing when nothing valid remains.
std::optional<platform::PropertyListDictionary> cv2_sanitizedStylePropertyList(const QVariant &propertyList,
                                                                               bool levelStyle);
