#pragma once

#include "AppleScript/CVScriptObject.h"
#include "AppleScript/CVScriptSpecifier.h"

#include <QString>
#include <QVariant>

#include <optional>

class CVScriptLocation;

// Evaluates specifiers against the object model, from the application down,
// and answers objects' own specifiers. Lookups that find nothing raise the
// script error "Can't get ..." (no such object).
class CVScriptEvaluator {
public:
    // One object or value; a list for element lists without selector.
    static QVariant evaluate(const CVScriptSpecifier &specifier);
    // Specifiers inside the value (lists included) replaced by what they evaluate to.
    static QVariant evaluateArgument(const QVariant &value);
    static std::optional<CVScriptSpecifier> objectSpecifier(const CVScriptObject &object);

    // Where a positional specifier points: a container, its element key and
    // a 0-based index counted before any move (the count for "end").
    struct InsertionPoint {
        CVScriptObject container;
        QString key;
        qsizetype index = 0;
    };
    static InsertionPoint resolveLocation(const CVScriptLocation &location);

    // The container, key and current index of an object, found through its specifier.
    static std::optional<InsertionPoint> placeOfObject(const CVScriptObject &object);

    // Called between one object and the next of a command's work on many, where
    // every change made so far is whole: a command on 100,000 rows must not keep
    // a logout's ending waiting until it is done.
    using BetweenObjects = void (*)();
    static void setBetweenObjects(BetweenObjects call);
    static void betweenObjects();
    // Asked there first while a command that changes objects runs (see
    // setTakeBack): true takes its changes back before the call above answers.
    static void setStopAsked(bool (*asked)());
    // What puts back the running command's changes; null when none changes
    // anything. Run at most once: it is dropped as it runs.
    static void setTakeBack(void (*takeBack)());
};
