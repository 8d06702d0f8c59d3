/*
 * Sums one column over an item's children and stores the result in that item's own row.
 */
#include "Model/Summaries/CVTotalSummary.h"

#include "Model/CVItem.h"
#include "Model/CVValue.h"
#include "Platform/Foundation/Localization.h"

using platform::DecimalNumber;

const CVTotalSummary *CVTotalSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVTotalSummary &instance = *new CVTotalSummary;
    return &instance;
}

QString CVTotalSummary::humanReadableName() const
{
    return platform::tr("Total");
}

void CVTotalSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVItem *item = value ? value->item() : nullptr;
    // A null value, or one without an item, changes nothing.
    if (!item)
        return;
    const CVItem::Children children = item->children();
    DecimalNumber total = DecimalNumber::zero();
    // Separates a zero sum from no sum: children 5 and -5 store 0, while children that are all
    // none, or no children, store an empty CVObjectValue.
    bool any = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const CVObjectValue child = (*it)->valueForColumn(column);
        if (child.isNone())
            continue;
        // Overflow is not reported: the arithmetic's result stands.
        DecimalNumber::add(total, total, child.decimalNumber(), DecimalNumber::RoundPlain);
        any = true;
    }
    item->setValueForColumn(any ? CVObjectValue(total) : CVObjectValue(), column);
}
