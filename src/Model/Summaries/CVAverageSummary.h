#pragma once

#include "Model/Summaries/CVSummary.h"

// The mean of every leaf below a row that holds a value (not of the
// children's averages): rows carry total and count up the tree.
class CVAverageSummary final : public CVSummary {
public:
    static const CVAverageSummary *shared();

    QString xmlName() const override { return QStringLiteral("average"); }
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm6"); }
    int displayOrder() const override { return 4; }
    bool validForType(int typeCode) const override { return typeCode == 3 || typeCode == 5; }
    ValueClass valueClass() const override { return ValueClass::Average; }
    void calculateSummary(CVValue *value, CVColumn *column) const override;

private:
    CVAverageSummary() = default;
};
