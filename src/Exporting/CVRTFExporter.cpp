/*
 * Builds the attributed string of the rich-text exporters and offers the pieces from which a line
 * is put together. representationForItems() clears the shared state, calls
 * appendRepresentationForItems() to fill m_result, and hands the text back. A line is made in a
 * fixed order: startLine() marks where it begins, text and tab stops are added, and
 * stopLineWithHeadIndentFirstLine() lays one paragraph style over all that was appended since. The
 * last cell style and gutter text are cached by raw row pointer, so they are meant for one run
 * only.
 */
#include "Exporting/CVRTFExporter.h"

#include "Exporting/CVMultiColumnRTFExporter.h"
#include "Exporting/CVRTFExportStyle.h"
#include "Exporting/CVSingleColumnRTFExporter.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVItemStyleAttributes.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/FontAttributes.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSColorStyleAttribute.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyledTextStorage.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QColor>
#include <QFontMetricsF>

using platform::AttributedString;
using platform::MutableAttributedString;
using platform::ParagraphStyle;
using platform::Range;
using platform::Ref;

CVRTFExporter::CVRTFExporter() : m_style(CVRTFExportStyle::defaultStyle())
{
    setShouldExportCollapsedItems(false);
}

CVRTFExporter::~CVRTFExporter() = default;

// Null is ignored, so m_style stays set; the prefix methods use it without a check.
void CVRTFExporter::setExportStyle(CVRTFExportStyle *style)
{
    if (style)
        m_style = Ref<CVRTFExportStyle>(style);
}

AttributedString CVRTFExporter::attributedStringRepresentationForOutlineItems(const QList<CVItem *> &items,
                                                                             bool includeColumnTitles)
{
    // The first row's outline decides for the whole list; without rows or an outline the result is
    // empty.
    if (items.isEmpty() || !items.first()->outline())
        return {};
    if (items.first()->outline()->columnCountExcludingNoteColumn() == 1)
        return attributedStringRepresentation<CVSingleColumnRTFExporter>(items, includeColumnTitles);
    return attributedStringRepresentation<CVMultiColumnRTFExporter>(items, includeColumnTitles);
}

double CVRTFExporter::totalWidthForOutline(CVOutline *outline)
{
    const QList<CVColumn *> columns = outline->columns();
    double width = 0;
    for (CVColumn *column : columns)
        width += column->width();
    // Three columns of 100 with a distance of 10 give 330. The distance is that of a new default
    // style, not of one set with setExportStyle().
    return width + double(columns.size()) * CVRTFExportStyle::defaultStyle()->distanceBetweenColumns();
}

AttributedString CVRTFExporter::representationForItems(const QList<CVItem *> &items, bool includeColumnTitles)
{
    m_result = MutableAttributedString();
    m_lineStart = 0;
    m_lineTabStops.clear();
    forgetRow();
    appendRepresentationForItems(items, includeColumnTitles);
    // The caches hold bare row pointers; left in place, a later row at the same address could be
    // taken for the cached one.
    forgetRow();
    AttributedString out = m_result;
    m_result = MutableAttributedString();
    return out;
}

void CVRTFExporter::forgetRow()
{
    m_styledItem = nullptr;
    m_styledColumn = nullptr;
    m_cellStyle = nullptr;
    m_gutterItem = nullptr;
    m_gutterString.clear();
    m_gutterText = AttributedString();
}

VSStyle *CVRTFExporter::cellStyleForItemColumn(CVItem *item, CVColumn *column)
{
    if (!column)
        return nullptr;
    // One entry is kept, so both row and column have to match. The pointer handed out belongs to
    // m_cellStyle and is sure to last only until another pair is asked for or forgetRow() runs.
    if (item != m_styledItem || column != m_styledColumn) {
        m_cellStyle = item->createStyleForValueInColumn(column);
        m_styledItem = item;
        m_styledColumn = column;
    }
    return m_cellStyle.get();
}

void CVRTFExporter::appendString(const QString &string)
{
    if (string.isEmpty())
        return;
    platform::AttributeDictionary attributes;
    // An empty result has no preceding character to copy from, so the first text goes in without
    // attributes.
    if (m_result.length() > 0)
        attributes = m_result.attributesAtIndex(m_result.length() - 1);
    m_result.appendAttributedString(AttributedString(string, attributes));
}

void CVRTFExporter::appendAttributedString(const AttributedString &string)
{
    m_result.appendAttributedString(string);
}

void CVRTFExporter::startLine()
{
    m_lineStart = m_result.length();
    m_lineTabStops.clear();
}

void CVRTFExporter::addTabStopAtLocation(double location)
{
    m_lineTabStops.append(platform::TextTab(platform::LeftTabStopType, location));
}

void CVRTFExporter::stopLineWithHeadIndentFirstLine(double headIndent, double firstLineHeadIndent)
{
    ParagraphStyle style = ParagraphStyle::defaultParagraphStyle();
    style.setTabStops(m_lineTabStops);
    style.setFirstLineHeadIndent(firstLineHeadIndent);
    style.setHeadIndent(headIndent);
    // This takes in the newline if it was appended before the call, as
    // appendParagraphsWithTextIndent() does. A line with no text gets no style, and its tab stops
    // are dropped.
    const Range range(m_lineStart, m_result.length() - m_lineStart);
    if (range.length > 0)
        m_result.addAttributeValueRange(platform::ParagraphStyleAttributeName, QVariant::fromValue(style), range);
    m_lineTabStops.clear();
}

std::optional<ParagraphStyle> CVRTFExporter::paragraphStyleFromAttributedString(const AttributedString &string)
{
    // Empty text answers no style at all, while text without a paragraph style answers the default
    // one.
    if (string.length() == 0)
        return std::nullopt;
    const QVariant value = string.attributeAtIndex(platform::ParagraphStyleAttributeName, 0);
    if (value.canConvert<ParagraphStyle>())
        return value.value<ParagraphStyle>();
    return ParagraphStyle::defaultParagraphStyle();
}

void CVRTFExporter::addTabStopsFromAttributedStringLeftMargin(const AttributedString &string, double leftMargin)
{
    // Stops in the text count from its own margin, so one at 72 with a left margin of 36 lands at
    // 108.
    if (const std::optional<ParagraphStyle> style = paragraphStyleFromAttributedString(string))
        for (const platform::TextTab &tab : style->tabStops())
            addTabStopAtLocation(leftMargin + tab.location());
}

void CVRTFExporter::appendParagraphsWithTextIndent(const AttributedString &text, double indent)
{
    const QString &s = text.string();
    qsizetype start = 0;
    // The test lets start equal the size, so that an empty text still makes one line and a closing
    // newline makes an empty last one: "a\n" gives "a\n" and then "\n".
    while (start <= s.size()) {
        qsizetype end = s.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = s.size();
        const AttributedString piece = text.attributedSubstringFromRange(Range(start, end - start));
        startLine();
        appendAttributedString(piece);
        appendString(QStringLiteral("\n"));
        stopParagraphTextIndent(piece, indent);
        if (end == s.size())
            break;
        start = end + 1;
    }
}

void CVRTFExporter::stopParagraphTextIndent(const AttributedString &piece, double indent)
{
    // The stops go in first, because closing the line applies and then clears them.
    addTabStopsFromAttributedStringLeftMargin(piece, indent);
    const std::optional<ParagraphStyle> style = paragraphStyleFromAttributedString(piece);
    if (!style) {
        stopLineWithHeadIndentFirstLine(indent, indent);
        return;
    }
    // With an indent of 36, a paragraph's head indent of 18 and first line indent of 0 become 54
    // and 36.
    stopLineWithHeadIndentFirstLine(indent + style->headIndent(), indent + style->firstLineHeadIndent());
}

// --- Gutter text ---

void CVRTFExporter::appendGutterAreaTextStorageForStringInItem(const QString &string, CVItem *item)
{
    if (string.isEmpty())
        return;
    // The same tab goes before each part of a row's prefix.
    if (item != m_gutterItem || string != m_gutterString) {
        m_gutterText = RTFReadyStringForItem(AttributedString(string), item);
        m_gutterItem = item;
        m_gutterString = string;
    }
    appendAttributedStringInGutterAreaForItem(m_gutterText, item);
}

void CVRTFExporter::appendAttributedStringInGutterAreaForItem(const AttributedString &text, CVItem *item)
{
    if (text.length() == 0)
        return;
    // The row's own gutter colour wins; if that is unset, the background of its outline column
    // cell is taken.
    VSStyle *rowStyle = item->style();
    QVariant colour = rowStyle ? rowStyle->valueForAttribute(CVItemGutterColorStyleAttribute) : QVariant();
    const QVariant gutterDefault = CVItemGutterColorStyleAttribute->defaultValue();
    // A missing value counts as default when the default is itself missing or fully transparent. A
    // fully transparent colour does so under the same condition, so it does not hide the cell
    // background looked up next.
    auto isDefault = [](const QVariant &value, const QVariant &fallback) {
        if (!value.isValid() || value.isNull())
            return !fallback.isValid() || fallback.isNull() || fallback.value<QColor>().alpha() == 0;
        return value == fallback || (value.canConvert<QColor>() && value.value<QColor>().alpha() == 0 &&
                                     (!fallback.isValid() || fallback.value<QColor>().alpha() == 0));
    };
    if (isDefault(colour, gutterDefault)) {
        CVOutline *o = item->outline();
        VSStyle *cellStyle = o ? cellStyleForItemColumn(item, o->outlineColumn()) : nullptr;
        colour = cellStyle ? cellStyle->valueForAttribute(VSBackgroundColorStyleAttribute) : QVariant();
    }
    const QVariant backgroundDefault = VSBackgroundColorStyleAttribute->defaultValue();
    if (colour.canConvert<QColor>() && colour.value<QColor>().isValid() && !isDefault(colour, backgroundDefault)) {
        // The text may be the cached gutter string or one owned by the export style, so the colour
        // goes on a copy.
        MutableAttributedString copy(text);
        copy.addAttributeValueRange(platform::BackgroundColorAttributeName, colour.value<QColor>(), Range(0, copy.length()));
        appendAttributedString(copy);
        return;
    }
    appendAttributedString(text);
}

AttributedString CVRTFExporter::RTFReadyStringForItem(const AttributedString &text, CVItem *item, CVColumn *column)
{
    CVOutline *o = item->outline();
    // Without an outline the column stays null, and so does the cell style passed on.
    if (!column && o)
        column = o->outlineColumn();
    const Ref<CVTextStorage> storage = platform::make<CVTextStorage>(text, cellStyleForItemColumn(item, column), nullptr);
    return storage->attributedStringSuitableForRTFExport();
}

double CVRTFExporter::headingWidthForItem(CVItem *item)
{
    const QString heading = item->heading();
    if (heading.isEmpty())
        return 0;
    const platform::AttributeDictionary attributes =
        VSStyledTextStorage::createTextAttributesFromStyleAttributeMap(item->style(), nullptr);
    return QFontMetricsF(platform::fontFromAttributes(attributes)).horizontalAdvance(heading);
}

// --- Prefix ---

double CVRTFExporter::appendOutlineColumnPrefixForItemLocation(CVItem *item, double x)
{
    // This reads x at the time of the call, so x has to be moved first. The stop and the tab
    // character are added as a pair, which keeps their numbers equal.
    auto tab = [&] {
        addTabStopAtLocation(x);
        appendGutterAreaTextStorageForStringInItem(QStringLiteral("\t"), item);
    };
    if (level() > 0 && m_style->indentWidthPerLevel() > 0) {
        // One tab covers all levels. Starting from 0, level 2 at 18 points gives 36, a handle of 9
        // then gives 45, and a heading 20 wide gives 67.
        x += level() * m_style->indentWidthPerLevel();
        tab();
    }
    if (showsHandleForItem(item)) {
        appendHandleForItem(item);
        x += m_style->handleWidth();
        tab();
    }
    if (isStatusVisible()) {
        appendCheckboxForItem(item);
        // A state without a box adds no text, but the width and tab still apply, so row texts stay
        // aligned.
        x += m_style->checkboxWidth();
        tab();
    }
    const double headingWidth = headingWidthForItem(item);
    if (headingWidth > 0) {
        appendHeadingForItem(item);
        x += headingWidth + 2;
        tab();
    }
    return x;
}

void CVRTFExporter::appendHandleForItem(CVItem *item)
{
    const AttributedString *handle = &m_style->noChildrenHandleString();
    // A parent shows the expanded text only if the walk goes into its children.
    if (item->hasChildren())
        handle = walksIntoChildrenOfItem(item) ? &m_style->expandedChildrenHandleString()
                                               : &m_style->collapsedChildrenHandleString();
    appendAttributedStringInGutterAreaForItem(*handle, item);
}

AttributedString CVRTFExporter::attributedStringForCheckboxState(int state) const
{
    switch (state) {
    case 0:
        return m_style->uncheckedItemString();
    case 1:
        return m_style->indeterminateItemString();
    case 2:
        return m_style->checkedItemString();
    default:
        return AttributedString();
    }
}

void CVRTFExporter::appendCheckboxForItem(CVItem *item)
{
    appendAttributedStringInGutterAreaForItem(attributedStringForCheckboxState(statusStateForItem(item)), item);
}

void CVRTFExporter::appendHeadingForItem(CVItem *item)
{
    // A heading is a bare string and takes its attributes from the cell style, while handles and
    // boxes bring their own.
    appendGutterAreaTextStorageForStringInItem(item->heading(), item);
}
