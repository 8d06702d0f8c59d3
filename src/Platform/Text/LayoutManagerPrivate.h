#pragma once

// The per-paragraph records of LayoutManager, shared by its source files.

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphLayout.h"

#include <memory>

namespace platform {

struct LayoutManager::Line {
    qsizetype start = 0;  // in the paragraph
    qsizetype length = 0; // the last line holds the terminator
    int textLine = -1;    // QTextLine index, -1 for an empty paragraph
    size_t container = 0;
    QRectF rect;     // the line fragment
    QRectF usedRect; // what the glyphs (and padding) take of it
    double baseline = 0;
};

struct LayoutManager::Paragraph {
    qsizetype start = 0;
    qsizetype length = 0; // terminator included
    std::unique_ptr<ParagraphLayout> layout;
    std::vector<Line> lines;
    bool broken = false; // lines hold valid breaks (positions may be stale)
};

} // namespace platform
