#pragma once

#include "Exporting/CVRTFExporter.h"
#include "Exporting/CVRTFLineFragment.h"

#include "Platform/Text/AttributeDictionary.h"

#include <QFontMetricsF>

#include <array>
#include <deque>
#include <optional>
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
    // The text's width on one line in its fonts, or none when only a layout
    // can tell (breaks, tabs, attachments, indents, kerning).
    std::optional<double> singleLineWidth(const platform::AttributedString &text, double lineWidth);
    // Room left for shaping across runs, which measuring run by run misses.
    static constexpr double SingleLineSlack = 2;
    static constexpr double LatinShapingAllowance = 1.1;
    struct MeasuredFont {
        platform::AttributeDictionary attributes;
        QFontMetricsF metrics;
        mutable std::array<double, 256> latinAdvances;
    };
    MeasuredFont &measuredFont(const platform::AttributeDictionary &attributes);
    static constexpr size_t MeasuredFontCount = 8;

    QList<CVColumn *> m_outlineColumns;
    // The fonts of the last runs measured (rows repeat a few).
    std::deque<MeasuredFont> m_measuredFonts;
};
