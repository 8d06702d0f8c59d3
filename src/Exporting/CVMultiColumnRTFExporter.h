#pragma once

#include "Platform/Text/AttributedString.h"

#include <QList>

class CVItem;

// Rows as rich text: one paragraph per row and per descendant, indented with
// one tab a level, holding every column's rich text but the note's, separated by tabs.
class CVMultiColumnRTFExporter {
public:
    // The rows must be top rows of one outline, in outline order.
    static platform::AttributedString attributedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                             bool includeColumnTitles);
};
