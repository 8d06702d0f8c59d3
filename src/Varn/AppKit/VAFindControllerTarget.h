#pragma once

#include <QString>

class VAFindPattern;

// What the shared find panel drives: the main window's searchable content.
class VAFindControllerTarget {
public:
    virtual ~VAFindControllerTarget();
    // Selects the next match (backwards: the previous one), wrapping at the
    // end when asked; false when there is none.
    virtual bool findPatternBackwardsWrap(VAFindPattern *pattern, bool backwards, bool wrap) = 0;
    virtual void replaceSelectionWithString(const QString &string) = 0;
    virtual void replaceAllOfPattern(VAFindPattern *pattern) = 0;
    virtual QString selectedString() const = 0;
};

// A responder (usually the window controller) names the target of its window.
class VAFindControllerTargetProvider {
public:
    virtual ~VAFindControllerTargetProvider();
    virtual VAFindControllerTarget *varnFindControllerTarget() = 0;
};
