/*
 * Declares the summary kind that shows a parent's largest child value.
 */
#pragma once

#include "Model/Summaries/CVSummary.h"

// The largest of the children's values; on a tie the later child's.
class CVMaximumSummary final : public CVSummary {
public:
    static const CVMaximumSummary *shared();

    QString xmlName() const override { return QStringLiteral("maximum"); }
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm4"); }
    int displayOrder() const override { return 3; }
    // Both ends are included. Types that calculatedSummaryForType maps to "maximum" get this kind
    // through its XML name, so the name must stay in step with that lookup.
    bool validForType(int typeCode) const override { return typeCode >= 2 && typeCode <= 5; }
    void calculateSummary(CVValue *value, CVColumn *column) const override;

private:
    CVMaximumSummary() = default;
};
