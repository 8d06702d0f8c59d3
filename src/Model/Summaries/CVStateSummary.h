#pragma once

#include "Model/Summaries/CVSummary.h"

// The checkbox state of a parent from its children's states.
class CVStateSummary final : public CVSummary {
public:
    static const CVStateSummary *shared();

    QString xmlName() const override;
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm2"); }
    bool validForType(int typeCode) const override;
    void calculateSummary(CVValue *value, CVColumn *column) const override;

    // The state a row with these child states takes; `current` is its own.
    static int combinedState(int current, const std::vector<int> &childStates);

private:
    CVStateSummary() = default;
};
