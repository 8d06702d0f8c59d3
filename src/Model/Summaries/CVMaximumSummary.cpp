#include "Model/Summaries/CVMaximumSummary.h"

#include "Model/Summaries/CVExtremeSummary.h"
#include "Platform/Foundation/Localization.h"

const CVMaximumSummary *CVMaximumSummary::shared()
{
    static const CVMaximumSummary instance;
    return &instance;
}

QString CVMaximumSummary::humanReadableName() const
{
    return platform::tr("Maximum");
}

void CVMaximumSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVCalculateExtremeSummary(value, column, 1);
}
