#pragma once

#include "Platform/Foundation/RefCounted.h"

class CVScriptCommand;
class CVScriptClassDescription;
class VAFindPattern;

// The replace command of documents, rows, columns and cells: a find pattern
// made from the command's arguments ("Find", "Replace", "IgnoringCase",
// "WholeWord", "RegularExpression") replaced in every cell it covers.
class CVScriptReplace {
public:
    // Raises when "Find" is missing or the pattern is not valid.
    static platform::Ref<VAFindPattern> findPatternForReplaceCommand(CVScriptCommand &command);
    // Adds the "replace" handler to the four classes.
    static void registerHandlers();
};
