/*
 * Blanks the column's cell of a row that has children, whatever they hold.
 */
#include "Model/Summaries/CVHiddenSummary.h"

#include "Model/CVItem.h"
#include "Model/CVValue.h"
#include "Platform/Foundation/Localization.h"

const CVHiddenSummary *CVHiddenSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVHiddenSummary &instance = *new CVHiddenSummary;
    return &instance;
}

QString CVHiddenSummary::humanReadableName() const
{
    return platform::tr("Hidden");
}

void CVHiddenSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVItem *item = value ? value->item() : nullptr;
    // The check for children protects leaves: without it, a leaf's own value would be overwritten
    // with an empty one.
    if (item && item->hasChildren())
        item->setValueForColumn(CVObjectValue(), column);
}
