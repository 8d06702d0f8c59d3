#pragma once

#include "Model/CVFormatter.h"

class CVEnumeration;

// Names pop-up list members by their name, whatever formatter the column
// has: a pop-up cell always shows the member it holds.
class _CVEnumerationTitleFormatter : public CVFormatter {
public:
    explicit _CVEnumerationTitleFormatter(CVEnumeration *enumeration = nullptr);
    ~_CVEnumerationTitleFormatter() override;

    QString stringForObjectValue(const CVObjectValue &value) const override;
    // A member of the list by its exact name; any other text is refused.
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    platform::Ref<CVEnumeration> m_enumeration;
};
