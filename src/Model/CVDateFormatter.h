#pragma once

#include "Model/CVFormatter.h"

// The date formatter of date columns: a %-format, by default the user's short
// date format, used both to show dates and to read them back.
class CVDateFormatter : public CVFormatter {
public:
    // An empty format takes the user's short date format.
    explicit CVDateFormatter(const QString &format = QString());

    static QString userShortDateFormat();
    const QString &dateFormat() const { return m_format; }

    QString stringForObjectValue(const CVObjectValue &value) const override;
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    QString m_format;
};
