#pragma once

#include "Importing/CVImportLimits.h"

#include <QString>

class CVOutline;

// Reads the call graph of a process sample (the text a sampling tool
// writes): a "Stack" row per frame, nested by indentation, with its sample
// count in a "Count" column; chains of single calls are shown open. A line
// more than a level deeper than the one before joins that line; a graph
// nested past the import bound is refused, not flattened.
class CVOutlineSample {
public:
    static constexpr qint64 MaxFileBytes = CVImportLimits::MaxFileBytes;
    static constexpr int MaxDepth = CVImportLimits::MaxDepth;
    static constexpr qsizetype MaxRows = CVImportLimits::MaxRows;

    // Starts queuing notifications, sets up the columns and reads the call
    // graph. False when the file cannot be read, holds no call graph or
    // passes a bound (failureReason then says which).
    static bool loadSampleDocument(CVOutline *outline, const QString &path, QString *failureReason = nullptr);
    static bool _loadSampleDocument(CVOutline *outline, const QString &text, QString *failureReason = nullptr);
};
