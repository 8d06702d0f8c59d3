#pragma once

#include "Varn/AppKit/VAGroupedInspector.h"

#include <functional>
#include <utility>
#include <vector>

class VSStyle;

// Styles offered to the inspectors by reference, each made only when asked
// for (a selection of every row of a large outline would otherwise make a
// style per row just to show what they share). A style not made yet holds
// nothing of its own: it answers whatever its reading style answers.
class VSInspectedStyleList : public VAInspectedObjectList {
public:
    ~VSInspectedStyleList() override = default;

    // Makes the style.
    virtual VSStyle *styleAtIndex(qsizetype index) = 0;
    // The style when made, else null.
    virtual VSStyle *madeStyleAtIndex(qsizetype index) const = 0;
    // What the style answers, made or not; never makes it.
    virtual VSStyle *readingStyleAtIndex(qsizetype index) = 0;

    platform::RefCounted *objectAtIndex(qsizetype index) override;
    platform::RefCounted *representative() override;

    // Told (at once, maybe often) that a style of the list may have been made
    // or changed since it was last read.
    using Observer = std::function<void()>;
    int addObserver(Observer observer);
    void removeObserver(int token);

protected:
    void stylesMayHaveChanged();

private:
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextToken = 1;
};
