/*
 * Lays a row out as a grid: each value column is first cut into line fragments, then the first
 * line of every column is written as one output line, the second as the next, with tab stops at
 * the columns' left edges. Text that surely fits on one line is measured from font metrics, and
 * the full text layout runs for the rest. The column list is filled by the opening hook and
 * cleared by the closing one, so rows are written only between them; the measured fonts outlive a
 * row to spare repeated work.
 */
#include "Exporting/CVMultiColumnRTFExporter.h"

#include "Exporting/CVRTFExportStyle.h"
#include "Extensions/StringExtensions.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphLayout.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyledTextStorage.h"

#include <QFontMetricsF>
#include <QTextOption>

#include <algorithm>

using platform::AttributedString;
using platform::Range;
using platform::Ref;

void CVMultiColumnRTFExporter::willGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    CVRTFExporter::willGenerateRepresentationForItems(items);
    m_outlineColumns.clear();
    for (CVColumn *column : outline()->columns())
        if (!column->isNoteColumn())
            m_outlineColumns.append(column);
}

void CVMultiColumnRTFExporter::didGenerateRepresentationForItems(const QList<CVItem *> &items)
{
    m_outlineColumns.clear();
    CVRTFExporter::didGenerateRepresentationForItems(items);
}

void CVMultiColumnRTFExporter::appendColumnTitles()
{
    startLine();
    double x = 0;
    VSStyle *rootStyle = outline()->rootItem()->styleForDepth(0);
    for (qsizetype i = 0; i < m_outlineColumns.size(); ++i) {
        CVColumn *column = m_outlineColumns[i];
        if (i > 0) {
            addTabStopAtLocation(x);
            appendAttributedString(AttributedString(QStringLiteral("\t")));
        }
        const Ref<CVTextStorage> title = platform::make<CVTextStorage>(column->title(), rootStyle, nullptr);
        appendAttributedString(title->attributedStringSuitableForRTFExport());
        // Each column starts after the widths and gaps before it: widths 200 and 80 with a gap of
        // 10 put the second column at 210 and the third at 300.
        x += column->width() + exportStyle()->distanceBetweenColumns();
    }
    appendString(QStringLiteral("\n\n"));
    stopLine();
}

double CVMultiColumnRTFExporter::gutterWidthForItem(CVItem *item)
{
    // The parent's child indentation, plus the heading and a gap of 2 when the row has a heading:
    // 20 and 15 give 37. A row without a parent or parent style starts from 0.
    double width = 0;
    if (CVItem *parent = item->parent())
        if (VSStyle *style = parent->style())
            width = style->valueForAttribute(CVItemChildIndentationStyleAttribute).toDouble();
    const double heading = headingWidthForItem(item);
    if (heading > 0)
        width += heading + 2;
    return width;
}

double CVMultiColumnRTFExporter::textWidthForColumnItem(CVColumn *column, CVItem *item)
{
    // The gutter narrows the outline column alone; one wider than the column gives 0, not a
    // negative width.
    if (column->isOutlineColumn())
        return std::max(0.0, double(column->width()) - gutterWidthForItem(item));
    return column->width();
}

std::vector<CVRTFLineFragment> CVMultiColumnRTFExporter::lineFragmentsForItemColumn(CVItem *item, CVColumn *column)
{
    std::vector<CVRTFLineFragment> fragments;
    AttributedString value;
    if (column->typeCode() == 1) {
        value = attributedStringForCheckboxState(item->stateInColumn(column));
    } else {
        const Ref<VSStyledTextStorage> text = item->attributedStringValueForColumn(column);
        if (!text)
            return fragments;
        value = text->attributedString();
    }
    const AttributedString ready = RTFReadyStringForItem(value, item);
    // Also guards the measuring below, which reads the attributes at index 0.
    if (ready.length() == 0)
        return fragments;
    // At least 1, so that a gutter that fills the column still leaves the layout a width to wrap
    // in.
    const double lineWidth = std::max(1.0, textWidthForColumnItem(column, item));
    // Most cells fit on one line: a layout per cell was most of a large export's time.
    if (const std::optional<double> natural = singleLineWidth(ready, lineWidth);
        natural && *natural + SingleLineSlack <= lineWidth) {
        fragments.emplace_back(ready, Range(0, ready.length()), *natural, true);
        return fragments;
    }
    const auto storage = platform::make<platform::TextStorage>(ready);
    const auto layoutManager = platform::make<platform::LayoutManager>();
    // As wide as the cell and in effect endless downwards, so that no line is lost for lack of
    // height.
    const auto container =
        platform::make<platform::TextContainer>(QSizeF(lineWidth, 1e9));
    container->setLineFragmentPadding(0);
    layoutManager->addTextContainer(container);
    layoutManager->setTextStorage(storage.get());
    const QString &s = ready.string();
    const qsizetype glyphs = layoutManager->numberOfGlyphs();
    bool previousCutBreaks = true;
    for (qsizetype glyph = 0; glyph < glyphs;) {
        Range glyphRange;
        const QRectF used = layoutManager->lineFragmentUsedRectForGlyphAtIndexEffectiveRange(glyph, &glyphRange);
        // An empty range would leave the index where it is and the loop would never end.
        if (glyphRange.length <= 0)
            break;
        const Range characters = layoutManager->characterRangeForGlyphRangeActualGlyphRange(glyphRange, nullptr);
        // The writer ends each line itself, so the value's own newline is left out.
        const Range kept = ext::rangeOfSubstringWithoutTrailingNewlines(s, characters);
        fragments.emplace_back(ready, kept, used.width(), previousCutBreaks);
        // Shorter than the laid-out range means that a newline ended this line: "ab" and its
        // newline are 3 characters with 2 kept, so the next fragment starts after a real break and
        // not after a wrap.
        previousCutBreaks = kept.length < characters.length;
        glyph = glyphRange.location + glyphRange.length;
    }
    // The layout objects go with this scope; the fragments hold the text.
    layoutManager->setTextStorage(nullptr);
    return fragments;
}

std::optional<double> CVMultiColumnRTFExporter::singleLineWidth(const AttributedString &text, double lineWidth)
{
    const QString &s = text.string();
    // Breaks, tabs and attachments are placed by the layout alone.
    bool latin = true;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x85 || u == 0x2028 || u == 0x2029 || u == platform::AttachmentCharacter)
            return std::nullopt;
        // Besides choosing the quick way, this keeps each character below 256, the size of the
        // advance table. Control characters and the soft hyphen are left to shaping.
        latin = latin && (u < 0x7F || (u >= 0xA0 && u <= 0xFF && u != 0xAD));
    }
    // Without breaks the text is one paragraph, so the style at its start holds for all of it.
    const platform::ParagraphStyle style = text.attributesAtIndex(0).paragraphStyle();
    if (style.firstLineHeadIndent() > 0 || style.tailIndent() != 0)
        return std::nullopt;
    QTextOption option;
    option.setUseDesignMetrics(true);
    struct Run {
        const MeasuredFont *font;
        Range range;
    };
    std::vector<Run> runs;
    // Dropped only between texts: the runs point into the list.
    if (m_measuredFonts.size() > MeasuredFontCount)
        m_measuredFonts.clear();
    bool measurable = true;
    text.enumerateAttributesInRange(Range(0, text.length()), [&](const platform::AttributeDictionary &attributes,
                                                                 Range range, bool &stop) {
        if (attributes.contains(platform::KernAttributeName) || attributes.contains(platform::ExpansionAttributeName)) {
            measurable = false;
            stop = true;
            return;
        }
        // The pointer survives fonts added for later runs, since a deque does not move its
        // elements on push_back; a vector could.
        runs.push_back({&measuredFont(attributes), range});
    });
    if (!measurable)
        return std::nullopt;
    // Latin text first by its letters' own advances: shaping only kerns and
    // joins them, never by a tenth, so a sum well inside the line needs no shaping.
    if (latin) {
        double sum = 0;
        for (const Run &run : runs)
            for (qsizetype i = run.range.location; i < run.range.end(); ++i) {
                // Negative means not measured yet; the advance is kept for the next text in this
                // font.
                double &advance = run.font->latinAdvances[s.at(i).unicode()];
                if (advance < 0)
                    advance = run.font->metrics.horizontalAdvance(QString(s.at(i)), option);
                sum += advance;
            }
        // In a line of 200, a sum of 170 passes (187 + 2), while 190 (209 + 2) goes on to shaping.
        // A sum that passes is returned as it is, without kerning.
        if (sum * LatinShapingAllowance + SingleLineSlack <= lineWidth)
            return sum;
    }
    double width = 0;
    for (const Run &run : runs)
        width += run.font->metrics.horizontalAdvance(s.mid(run.range.location, run.range.length), option);
    return width;
}

CVMultiColumnRTFExporter::MeasuredFont &CVMultiColumnRTFExporter::measuredFont(const platform::AttributeDictionary &attributes)
{
    for (MeasuredFont &font : m_measuredFonts)
        if (font.attributes == attributes)
            return font;
    // The font the layout would shape this run in.
    const QFont base = platform::ParagraphLayout::layoutFont(platform::defaultTextFont());
    const QFont font = platform::ParagraphLayout::layoutFont(platform::fontFromAttributes(attributes, base));
    m_measuredFonts.push_back({attributes, QFontMetricsF(font, platform::ParagraphLayout::pointDevice()), {}});
    m_measuredFonts.back().latinAdvances.fill(-1);
    return m_measuredFonts.back();
}

void CVMultiColumnRTFExporter::goForthWithFragmentsForItem(const std::vector<std::vector<CVRTFLineFragment>> &fragments,
                                                           CVItem *item)
{
    // At least one line, so that a row with no values still takes up a line.
    size_t lines = 1;
    for (const auto &column : fragments)
        lines = std::max(lines, column.size());
    // Where the topic's text starts after its prefix, found on the first line and reused as the
    // tab stop for its further lines.
    double t = 0;
    for (size_t i = 0; i < lines; ++i) {
        startLine();
        double x = 0;
        for (qsizetype c = 0; c < m_outlineColumns.size(); ++c) {
            CVColumn *column = m_outlineColumns[c];
            if (x != 0) {
                addTabStopAtLocation(x);
                appendAttributedString(AttributedString(QStringLiteral("\t")));
            }
            const auto &own = fragments[size_t(c)];
            // A column with fewer lines leaves its place blank; the next column's tab still lands
            // on its own edge.
            if (i < own.size()) {
                if (column->isOutlineColumn()) {
                    if (i == 0) {
                        t = appendOutlineColumnPrefixForItemLocation(item, x);
                    } else {
                        addTabStopAtLocation(t);
                        appendAttributedString(AttributedString(QStringLiteral("\t")));
                    }
                }
                appendAttributedString(own[i].fragmentString());
            } else if (i == 0 && column->isOutlineColumn()) {
                // An empty topic still shows its prefix, once, on the first line.
                t = appendOutlineColumnPrefixForItemLocation(item, x);
            }
            x += column->width() + exportStyle()->distanceBetweenColumns();
        }
        appendString(QStringLiteral("\n"));
        stopLine();
    }
}

double CVMultiColumnRTFExporter::noteIndentForItem(CVItem *item)
{
    // One level, the columns left of the outline column with their gaps, and the row's gutter: 24
    // + (100 + 10) + 20 puts the note at 154.
    double indent = exportStyle()->indentWidthPerLevel();
    for (CVColumn *column : m_outlineColumns) {
        if (column->isOutlineColumn())
            break;
        indent += column->width() + exportStyle()->distanceBetweenColumns();
    }
    return indent + gutterWidthForItem(item);
}

void CVMultiColumnRTFExporter::appendRepresentationForItem(CVItem *item)
{
    std::vector<std::vector<CVRTFLineFragment>> fragments;
    // One entry per column, empty ones too: the writer finds a column's lines by its index in
    // m_outlineColumns.
    for (CVColumn *column : m_outlineColumns)
        fragments.push_back(lineFragmentsForItemColumn(item, column));
    goForthWithFragmentsForItem(fragments, item);
    if (!shouldExportNotes() || !outline()->noteColumn())
        return;
    const Ref<VSStyledTextStorage> note = item->attributedStringValueForColumn(outline()->noteColumn());
    if (!note || note->length() == 0)
        return;
    appendParagraphsWithTextIndent(RTFReadyStringForItem(note->attributedString(), item, outline()->noteColumn()),
                                   noteIndentForItem(item));
}
