#pragma once

#include <QString>

class CVOutline;

// Reads the call graph of a process sample (the text a sampling tool
// writes): a "Stack" row per frame, nested by indentation, with its sample
// count in a "Count" column; chains of single calls are shown open.
class CVOutlineSample {
public:
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;
    static constexpr int MaxDepth = 512;
    // A sample's call graph is a few thousand lines; more is not a sample.
    static constexpr qsizetype MaxRows = 500000;

    // Starts queuing notifications, sets up the columns and reads the call
    // graph. False when the file cannot be read or holds no call graph.
    static bool loadSampleDocument(CVOutline *outline, const QString &path);
    static bool _loadSampleDocument(CVOutline *outline, const QString &text);
};
