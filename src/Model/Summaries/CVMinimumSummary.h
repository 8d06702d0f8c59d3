/*
 * Declares the summary kind that shows a parent's smallest child value.
 */
#pragma once

#include "Model/Summaries/CVSummary.h"

// The smallest of the children's values; on a tie the later child's.
class CVMinimumSummary final : public CVSummary {
public:
    static const CVMinimumSummary *shared();

    QString xmlName() const override { return QStringLiteral("minimum"); }
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm5"); }
    // The order is used by validSummariesForType, which sorts ascending, so this kind comes before
    // the maximum at 3 and the average at 4.
    int displayOrder() const override { return 2; }
    bool validForType(int typeCode) const override { return typeCode >= 2 && typeCode <= 5; }
    void calculateSummary(CVValue *value, CVColumn *column) const override;

private:
    CVMinimumSummary() = default;
};
