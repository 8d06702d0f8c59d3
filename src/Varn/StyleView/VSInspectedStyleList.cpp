/*
 * Supplies the list's object access and its observer bookkeeping: objectAtIndex makes the style it
 * returns, representative only reads one, and stylesMayHaveChanged calls the observers directly.
 */
#include "Varn/StyleView/VSInspectedStyleList.h"

#include "Varn/Style/VSStyle.h"

#include <algorithm>

platform::RefCounted *VSInspectedStyleList::objectAtIndex(qsizetype index)
{
    return styleAtIndex(index);
}

platform::RefCounted *VSInspectedStyleList::representative()
{
    return count() > 0 ? readingStyleAtIndex(0) : nullptr;
}

int VSInspectedStyleList::addObserver(Observer observer)
{
    // Tokens count up from 1 and removal does not give them back, so an old token erases nothing.
    const int token = m_nextToken++;
    m_observers.emplace_back(token, std::move(observer));
    return token;
}

void VSInspectedStyleList::removeObserver(int token)
{
    std::erase_if(m_observers, [token](const auto &entry) { return entry.first == token; });
}

void VSInspectedStyleList::stylesMayHaveChanged()
{
    if (m_observers.empty())
        return;
    // Copied: an observer may go away while told.
    const auto observers = m_observers;
    for (const auto &[token, observer] : observers)
        observer();
}
