#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

class CVFormatter;

// A column formatter described as a small dictionary, and a new formatter
// made from one: a date formatter has "format" and "allowsNaturalLanguage",
// a number formatter "format" (in its shortest form), a duration formatter
// "shouldUseVerboseFormat", "hoursPerDay", "hoursPerWeek" and
// "hoursPerMonth"; any other formatter has none.
class CVFormatterProperties {
public:
    // Allowed keys and the type each value must have.
    using KeysAndClasses = QHash<QString, QMetaType::Type>;

    static QVariantMap scriptFormatProperties(const CVFormatter *formatter);
    // Nothing for a formatter that cannot be made from properties; refusals raise.
    static platform::Ref<CVFormatter> formatterWithProperties(const CVFormatter *formatter, const QVariantMap &properties);
    static void validateFormatterPropertiesKeysAndClasses(const QVariantMap &properties, const KeysAndClasses &allowed);
};
