/*
 * Turns outline rows into RTF paragraphs, one for each line of a row's value, followed by the
 * note's paragraphs when notes are exported. The first line carries a prefix, and the position x
 * returned for it sets the indent of everything after it in the row.
 */
#include "Exporting/CVSingleColumnRTFExporter.h"

#include "Exporting/CVRTFExportStyle.h"
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVTextStorage.h"
#include "Varn/Style/VSStyledTextStorage.h"

using platform::AttributedString;
using platform::Range;
using platform::Ref;

void CVSingleColumnRTFExporter::appendColumnTitles()
{
    startLine();
    CVOutline *o = outline();
    const QString title = o->outlineColumn() ? o->outlineColumn()->title() : QString();
    const Ref<CVTextStorage> storage = platform::make<CVTextStorage>(title, o->rootItem()->styleForDepth(0), nullptr);
    appendAttributedString(storage->attributedStringSuitableForRTFExport());
    appendString(QStringLiteral("\n\n"));
    stopLine();
}

void CVSingleColumnRTFExporter::appendRepresentationForItem(CVItem *item)
{
    const Ref<VSStyledTextStorage> value = item->attributedStringValueForOutlineColumn();
    if (!value)
        return;
    const AttributedString text = RTFReadyStringForItem(value->attributedString(), item);
    const QString &s = text.string();
    double x = 0;
    qsizetype start = 0;
    for (int piece = 0;; ++piece) {
        // "ab\ncd" gives the ranges 0 to 2 and 3 to 5. A value ending in a line feed gives a last
        // empty paragraph, and an empty value still gets one paragraph with its prefix.
        qsizetype end = s.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = s.size();
        startLine();
        if (piece == 0)
            x = appendOutlineColumnPrefixForItemLocation(item, 0);
        appendAttributedString(text.attributedSubstringFromRange(Range(start, end - start)));
        appendString(QStringLiteral("\n"));
        // The first paragraph starts at 0 because its prefix fills the space up to x; later ones
        // have no prefix and start at x.
        stopLineWithHeadIndentFirstLine(x, piece == 0 ? 0 : x);
        if (end >= s.size())
            break;
        start = end + 1;
    }
    if (!shouldExportNotes() || !outline()->noteColumn())
        return;
    const Ref<VSStyledTextStorage> note = item->attributedStringValueForColumn(outline()->noteColumn());
    if (!note || note->length() == 0)
        return;
    appendParagraphsWithTextIndent(RTFReadyStringForItem(note->attributedString(), item, outline()->noteColumn()),
                                   exportStyle()->indentWidthPerLevel() + x);
}
