#include "Model/Summaries/CVMinimumSummary.h"

#include "Model/Summaries/CVExtremeSummary.h"
#include "Platform/Foundation/Localization.h"

const CVMinimumSummary *CVMinimumSummary::shared()
{
    static const CVMinimumSummary instance;
    return &instance;
}

QString CVMinimumSummary::humanReadableName() const
{
    return platform::tr("Minimum");
}

void CVMinimumSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVCalculateExtremeSummary(value, column, -1);
}
