#pragma once

#include "Exporting/CVRTFExporter.h"
#include "Exporting/CVRTFLineFragment.h"

#include <vector>

// Rows of an outline with several columns laid side by side: each value is
// wrapped inside its column's width and the lines of all columns are
// written with tabs to the columns' left edges.
class CVMultiColumnRTFExporter : public CVRTFExporter {
public:
    static platform::AttributedString attributedStringRepresentationForItems(const QList<CVItem *> &items,
                                                                             bool includeColumnTitles)
    {
        return attributedStringRepresentation<CVMultiColumnRTFExporter>(items, includeColumnTitles);
    }

    // The lines of the row's value in the column (none without a value).
    std::vector<CVRTFLineFragment> lineFragmentsForItemColumn(CVItem *item, CVColumn *column);
    double gutterWidthForItem(CVItem *item);
    double textWidthForColumnItem(CVColumn *column, CVItem *item);

protected:
    void willGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void didGenerateRepresentationForItems(const QList<CVItem *> &items) override;
    void appendColumnTitles() override;
    void appendRepresentationForItem(CVItem *item) override;

private:
    void goForthWithFragmentsForItem(const std::vector<std::vector<CVRTFLineFragment>> &fragments, CVItem *item);
    double noteIndentForItem(CVItem *item);

    QList<CVColumn *> m_outlineColumns;
};
