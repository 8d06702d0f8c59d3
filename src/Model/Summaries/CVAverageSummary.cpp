/*
 * Computes a row's mean from its direct children, where a child with children of its own adds its
 * stored total and count. The row's own total and count are then stored for its parent, so the
 * result depends on the children having been calculated first.
 */
#include "Model/Summaries/CVAverageSummary.h"

#include "Model/CVValue.h"
#include "Model/CVItem.h"
#include "Platform/Foundation/Localization.h"

using platform::DecimalNumber;

const CVAverageSummary *CVAverageSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVAverageSummary &instance = *new CVAverageSummary;
    return &instance;
}

QString CVAverageSummary::humanReadableName() const
{
    return platform::tr("Average Leaves");
}

void CVAverageSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    // A null value gives a null item, so the return below also covers the later uses of value.
    CVItem *item = value ? value->item() : nullptr;
    if (!item)
        return;
    const CVItem::Children children = item->children();
    DecimalNumber total = DecimalNumber::zero();
    quint32 count = 0;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CVItem *child = it->get();
        CVValue *cell = child->internalValueForColumn(column);
        // Empty cells do not count as zero: 4, empty and 8 average 6, not 4.
        if (!cell || cell->isEmpty())
            continue;
        // With a leaf of 10 and a parent over 20 and 60, the total is 10 + 80 = 90 and the count 1
        // + 2 = 3, so the mean is 30. Averaging 10 and 40 would give 25.
        if (cell->isAverageValue() && child->hasChildren()) {
            // A parent passes on the leaves below it, not its own average.
            DecimalNumber childTotal;
            quint32 childCount = 0;
            cell->getTotalCount(&childTotal, &childCount);
            DecimalNumber::add(total, total, childTotal, DecimalNumber::RoundPlain);
            count += childCount;
        } else {
            DecimalNumber::add(total, total, cell->objectValue().decimalNumber(), DecimalNumber::RoundPlain);
            count += 1;
        }
    }
    DecimalNumber average;
    if (count > 0)
        DecimalNumber::divide(average, total, DecimalNumber(qint64(count)), DecimalNumber::RoundPlain);
    if (value->isAverageValue())
        value->setTotalCount(total, count);
    // With nothing counted there is no division by zero, and the row gets an empty value instead
    // of 0.
    item->setValueForColumn(count > 0 ? CVObjectValue(average) : CVObjectValue(), column);
}
