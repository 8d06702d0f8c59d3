/*
 * Declares the summary kind that blanks parent rows; as it computes nothing from the values, it
 * accepts any column type.
 */
#pragma once

#include "Model/Summaries/CVSummary.h"

// Parents show nothing.
class CVHiddenSummary final : public CVSummary {
public:
    static const CVHiddenSummary *shared();

    QString xmlName() const override { return QStringLiteral("hidden"); }
    QString humanReadableName() const override;
    quint32 scriptCode() const override { return fourCharCode("Osm1"); }
    int displayOrder() const override { return 5; }
    bool validForType(int) const override { return true; }
    void calculateSummary(CVValue *value, CVColumn *column) const override;

private:
    // Private, so that shared() hands out the one instance and pointers can be compared to tell
    // kinds apart.
    CVHiddenSummary() = default;
};
