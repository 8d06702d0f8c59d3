/*
 * Describes the sum kind of summary, offered for column type codes 3 and 5 and reached through one
 * shared instance.
 */
#pragma once

#include "Model/Summaries/CVSummary.h"

// The exact decimal sum of the children's values.
class CVTotalSummary final : public CVSummary {
public:
    static const CVTotalSummary *shared();

    QString xmlName() const override { return QStringLiteral("sum"); }
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm3"); }
    int displayOrder() const override { return 1; }
    bool validForType(int typeCode) const override { return typeCode == 3 || typeCode == 5; }
    void calculateSummary(CVValue *value, CVColumn *column) const override;

private:
    // Private, so outside code must go through shared(), which keeps comparison by identity
    // working.
    CVTotalSummary() = default;
};
