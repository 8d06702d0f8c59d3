/*
 * Sets a row's cell to an extreme of its direct children's values, read from the last child to the
 * first.
 */
#include "Model/Summaries/CVExtremeSummary.h"

#include "Model/CVItem.h"
#include "Model/CVValue.h"

#include <optional>

void CVCalculateExtremeSummary(CVValue *value, CVColumn *column, int wanted)
{
    CVItem *item = value ? value->item() : nullptr;
    if (!item)
        return;
    const CVItem::Children children = item->children();
    std::optional<CVObjectValue> candidate;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const CVObjectValue child = (*it)->valueForColumn(column);
        if (child.isNone())
            continue;
        // The first value found is taken without comparing. With wanted 1 and children 3, 9, 5,
        // the candidate goes from 5 to 9 and stays.
        if (!candidate || child.compare(*candidate) == wanted)
            candidate = child;
    }
    item->setValueForColumn(candidate ? *candidate : CVObjectValue(), column);
}
