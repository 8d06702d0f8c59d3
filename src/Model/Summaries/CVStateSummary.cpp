#include "Model/Summaries/CVStateSummary.h"

#include "Model/CVItem.h"
#include "Model/CVItemState.h"
#include "Model/CVOutline.h"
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

namespace {

// Folds child states in one at a time; once two differ nothing later can
// change the answer, so a parent of many children stops reading there.
struct StateFold {
    int combined = -2;
    bool mixed = false;

    void add(int state)
    {
        if (state == CVItemStateNone)
            return;
        if (combined == -2)
            combined = state;
        else if (combined != state)
            mixed = true;
    }
    int result(int current) const
    {
        if (current == CVItemStateNone)
            return current;
        if (mixed)
            return CVItemStateIndeterminate;
        // A recompute request (-1) or an indeterminate state with nothing to
        // combine settles on unchecked; other states stay.
        const bool unresolved = current == CVItemStateIndeterminate || current == CVItemStateRecompute;
        if (combined == -2)
            return unresolved ? CVItemStateUnchecked : current;
        return combined;
    }
};

} // namespace

int CVStateSummary::combinedState(int current, const std::vector<int> &childStates)
{
    StateFold fold;
    for (int state : childStates) {
        if (fold.mixed)
            break;
        fold.add(state);
    }
    return fold.result(current);
}

void CVStateSummary::calculateSummary(CVValue *value, CVColumn *column) const
{
    CVItem *item = value ? value->item() : nullptr;
    if (!item)
        return;
    const int current = value->objectValue().checkboxState();
    // Read in place: a copy of the states (or of the children) of a parent of
    // 100,000 rows was a fresh block and its page faults on every change.
    StateFold fold;
    CVOutline *outline = item->outline();
    const CVOutline::ChildStateCounts *counted =
        current != CVItemStateNone && outline ? outline->_childStateCounts(item, column) : nullptr;
    if (counted) {
        // Many children: their states as counted while they changed.
        if (counted->recompute)
            fold.add(CVItemStateRecompute);
        for (int state = CVItemStateUnchecked; state <= CVItemStateChecked; ++state)
            if (counted->byState[state])
                fold.add(state);
    } else if (current != CVItemStateNone) {
        const auto &children = item->children();
        for (auto it = children.rbegin(); it != children.rend() && !fold.mixed; ++it) {
            CVItem::_countSummaryRowVisited();
            fold.add((*it)->stateInColumn(column));
        }
    }
    const int state = fold.result(current);
    if (state != current || !value->objectValue().isCheckbox())
        item->setValueForColumn(CVObjectValue::checkbox(state), column);
}
