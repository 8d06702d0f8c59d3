#pragma once

#include "Model/CVObjectValue.h"
#include "Platform/Foundation/RefCounted.h"

#include <QString>

// Formats cell values as text and reads them back. Columns of dates,
// durations and numbers hold one; the concrete formatters follow the user's
// formats.
class CVFormatter : public platform::RefCounted {
public:
    virtual QString stringForObjectValue(const CVObjectValue &value) const = 0;
    // False (with a reason when asked) when the string does not parse.
    virtual bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const = 0;
    virtual bool isEqualToFormatter(const CVFormatter *other) const = 0;
};
