#include "Model/Summaries/CVStateSummary.h"

#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVValue.h"

#include "Platform/Foundation/Localization.h"

const CVStateSummary *CVStateSummary::shared()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static const CVStateSummary &instance = *new CVStateSummary;
    return &instance;
}

QString CVStateSummary::xmlName() const
{
    return QStringLiteral("state");
}

QString CVStateSummary::humanReadableName() const
{
    return platform::tr("State");
}

bool CVStateSummary::validForType(int typeCode) const
{
    return typeCode == 1;
}

int CVStateSummary::combinedState(int current, const std::vector<int> &childStates)
{
    if (current == CVItemStateNone)
        return current;
    // A recompute request (-1) or an indeterminate state with nothing to
    // combine settles on unchecked; other states stay.
    const bool unresolved = current == CVItemStateIndeterminate || current == CVItemStateRecompute;
    int combined = -2;
    for (int state : childStates) {
        if (state == CVItemStateNone)
            continue;
        if (combined == -2)
            combined = state;
        else if (combined != state)
            return CVItemStateIndeterminate;
    }
    if (combined == -2)
        return unresolved ? CVItemStateUnchecked : current;
    return combined;
}

void CVStateSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVItem *item = value ? value->item() : nullptr;
    if (!item)
        return;
    std::vector<int> states;
    states.reserve(item->children().size());
    for (auto it = item->children().rbegin(); it != item->children().rend(); ++it)
        states.push_back((*it)->stateInColumn(column));
    const int current = value->objectValue().checkboxState();
    const int state = combinedState(current, states);
    if (state != current || !value->objectValue().isCheckbox())
        item->setValueForColumn(CVObjectValue::checkbox(state), column);
}
