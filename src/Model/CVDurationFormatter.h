#pragma once

#include "Model/CVFormatter.h"

class VFTimeSpanFormatter;

// The formatter of duration columns: cells hold seconds as decimal numbers,
// shown and read by a time-span formatter of the working calendar.
class CVDurationFormatter : public CVFormatter {
public:
    // A time-span formatter with the default settings when none is given.
    explicit CVDurationFormatter(VFTimeSpanFormatter *timeSpanFormatter = nullptr);
    ~CVDurationFormatter() override;

    VFTimeSpanFormatter *timeSpanFormatter() const { return m_timeSpanFormatter.get(); }

    QString stringForObjectValue(const CVObjectValue &value) const override;
    bool getObjectValueForString(CVObjectValue *value, const QString &string, QString *error) const override;
    bool isEqualToFormatter(const CVFormatter *other) const override;

private:
    platform::Ref<VFTimeSpanFormatter> m_timeSpanFormatter;
};
