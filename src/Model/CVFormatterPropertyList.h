#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QVariantMap>

class CVFormatter;

// A column formatter as a small dictionary, shared by scripts and
// synchronisation: a date formatter has "format" and
// "allowsNaturalLanguage", a number formatter "format" (shortest form), a
// duration formatter "shouldUseVerboseFormat", "hoursPerDay",
// "hoursPerWeek" and "hoursPerMonth"; any other formatter has none.
class CVFormatterPropertyList {
public:
    static QVariantMap propertiesOfFormatter(const CVFormatter *formatter);
    // A new formatter of the base's kind with the given properties over the
    // base's; keys are not checked here (callers that answer users do).
    // Nothing for a kind that has no properties.
    static platform::Ref<CVFormatter> formatterFromProperties(const CVFormatter *base, const QVariantMap &properties);
};
