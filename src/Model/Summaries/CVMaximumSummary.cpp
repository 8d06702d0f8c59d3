/*
 * Provides the maximum by running the shared extreme walk with 1, so a child replaces the
 * candidate only when it compares as greater.
 */
#include "Model/Summaries/CVMaximumSummary.h"

#include "Model/Summaries/CVExtremeSummary.h"
#include "Platform/Foundation/Localization.h"

const CVMaximumSummary *CVMaximumSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVMaximumSummary &instance = *new CVMaximumSummary;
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
