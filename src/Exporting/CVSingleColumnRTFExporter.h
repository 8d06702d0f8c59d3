#pragma once

#include "Exporting/CVRTFExporter.h"

// Rows of an outline whose only column besides the note is the outline
// column: a paragraph per line of the row's text after its tabbed prefix,
// the note's paragraphs indented under it.
class CVSingleColumnRTFExporter : public CVRTFExporter {
public:
    static platform::AttributedString attributedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                             bool includeColumnTitles)
    {
        return attributedStringRepresentation<CVSingleColumnRTFExporter>(items, includeColumnTitles);
    }

protected:
    void appendColumnTitles() override;
    void appendRepresentationForItem(CVItem *item) override;
};
