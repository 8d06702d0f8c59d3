/*
 * Provides the minimum by running the shared extreme walk with -1, so a child replaces the
 * candidate only when it compares as smaller.
 */
#include "Model/Summaries/CVMinimumSummary.h"

#include "Model/Summaries/CVExtremeSummary.h"
#include "Platform/Foundation/Localization.h"

const CVMinimumSummary *CVMinimumSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVMinimumSummary &instance = *new CVMinimumSummary;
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
