/*
 * Measures laid-out text and reads or writes its spelling marks through a platform layout manager.
 * The walks over glyphs, lines and attribute runs share one pattern: ask for the effective range
 * at an index, then jump to that range's end, and stop if it does not move forward. The attachment
 * helpers all rest on one frame calculation made from a glyph index, so character indexes are
 * converted first. No state is kept here, and a null layout manager gives a null, zero or empty
 * answer.
 */
#include "Extensions/LayoutManagerExtensions.h"

#include "Extensions/TextStorageExtensions.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <algorithm>

namespace ext {

using platform::LayoutManager;
using platform::Range;
using platform::TextContainer;

QString CVSpellingStateAttributeName()
{
    return platform::SpellingStateAttributeName;
}

// Asks for the container of one run of glyphs after another and drops the answers; only the asking
// matters.
void forceLayoutForCharacterRange(LayoutManager *layoutManager, Range range)
{
    if (!layoutManager)
        return;
    const Range glyphs = layoutManager->glyphRangeForCharacterRangeActualCharacterRange(range, nullptr);
    qsizetype index = glyphs.location;
    while (index < glyphs.end()) {
        Range effective;
        // A range that does not reach past index must end the walk, or the same glyph would be
        // asked for again without end.
        if (!layoutManager->textContainerForGlyphAtIndexEffectiveRange(index, &effective) || effective.isNotFound() ||
            effective.end() <= index)
            break;
        index = effective.end();
    }
}

void forceLayout(LayoutManager *layoutManager)
{
    if (layoutManager)
        forceLayoutForCharacterRange(layoutManager, Range(0, layoutManager->numberOfGlyphs()));
}

double totalHeightUsed(LayoutManager *layoutManager)
{
    if (!layoutManager || layoutManager->numberOfGlyphs() == 0)
        return 0;
    // The answer is dropped. A line fragment for the last glyph needs the text laid out that far,
    // so the container sizes read below cover the whole text.
    layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(layoutManager->numberOfGlyphs() - 1, nullptr);
    const auto &containers = layoutManager->textContainers();
    if (containers.empty())
        return 0;
    double total = 0;
    // With containers 700, 700 and 700 high and 120 used in the last, the result is 700 + 700 +
    // 120 = 1520.
    for (size_t i = 0; i + 1 < containers.size(); ++i)
        total += containers[i]->containerSize().height();
    return total + layoutManager->usedRectForTextContainer(containers.back().get()).height();
}

// Counts the last container at its full height too: three containers of 700 give 2100, however
// little of the third is used.
double totalHeightOfTextContainers(LayoutManager *layoutManager)
{
    if (!layoutManager || layoutManager->numberOfGlyphs() == 0)
        return 0;
    layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(layoutManager->numberOfGlyphs() - 1, nullptr);
    double total = 0;
    for (const auto &container : layoutManager->textContainers())
        total += container->containerSize().height();
    return total;
}

double maxWidthOfTextContainers(LayoutManager *layoutManager)
{
    // Compares used widths, not container widths: used rectangles 300 and 420 wide give 420, and
    // no containers give 0.
    double widest = 0;
    if (layoutManager)
        for (const auto &container : layoutManager->textContainers())
            widest = std::max(widest, layoutManager->usedRectForTextContainer(container.get()).width());
    return widest;
}

double widthOfLongestLine(LayoutManager *layoutManager)
{
    if (!layoutManager || layoutManager->numberOfGlyphs() == 0 || !layoutManager->textStorage())
        return 0;
    // The line ranges below come in glyph positions and are also used as positions in this string,
    // so the two must count alike.
    const QString &text = layoutManager->textStorage()->string();
    double widest = 0;
    qsizetype index = 0;
    const qsizetype count = layoutManager->numberOfGlyphs();
    while (index < count) {
        Range line;
        layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(index, &line);
        if (line.isNotFound() || line.length <= 0)
            break;
        // Trims the line break from a copy. For a line at 10 with length 6 holding "abcd\r\n", the
        // first test cuts the length to 5 and the second to 4.
        Range measured = line;
        const QChar last = text.at(measured.end() - 1);
        if (last == u'\n' || last == u'\r')
            --measured.length;
        if (measured.length > 0 && measured.end() > 0 && text.at(measured.end() - 1) == u'\r')
            --measured.length;
        // A line holding just its break is trimmed to nothing and has no width to measure.
        if (measured.length > 0) {
            TextContainer *container = layoutManager->textContainerForGlyphAtIndexEffectiveRange(index, nullptr);
            widest = std::max(widest,
                              layoutManager->boundingRectForGlyphRangeInTextContainer(measured, container).width());
        }
        // Moves on by the untrimmed line. From the trimmed end the next query would land on the
        // break and answer with the same line again.
        index = line.end();
    }
    return widest;
}

QRectF attachmentFrameAtGlyphIndex(LayoutManager *layoutManager, qsizetype glyphIndex)
{
    if (!layoutManager)
        return QRectF();
    const QRectF fragment = layoutManager->lineFragmentRectForGlyphAtIndexEffectiveRange(glyphIndex, nullptr);
    const QPointF location = layoutManager->locationForGlyphAtIndex(glyphIndex);
    const QSizeF size = layoutManager->attachmentSizeForGlyphAtIndex(glyphIndex);
    // The glyph's location is relative to its line fragment and marks the bottom edge of the
    // attachment, so the height is taken off. A fragment at (5, 40), a location of (20, 14) and a
    // size of 16 by 12 give a frame at (25, 42) whose bottom is at 54.
    return QRectF(fragment.x() + location.x(), fragment.y() + location.y() - size.height(), size.width(),
                  size.height());
}

QRectF attachmentFrameAtCharacterIndex(LayoutManager *layoutManager, qsizetype characterIndex)
{
    if (!layoutManager)
        return QRectF();
    return attachmentFrameAtGlyphIndex(layoutManager, layoutManager->glyphIndexForCharacterAtIndex(characterIndex));
}

QRectF attachmentRectForAttachmentAtCharacterIndexInFrame(LayoutManager *layoutManager, qsizetype index, const QRectF &frame)
{
    // Only the frame's origin counts; its size neither clips nor scales the result.
    return attachmentFrameAtCharacterIndex(layoutManager, index).translated(frame.topLeft());
}

platform::Ref<platform::TextAttachment> attachmentAtPointInTextContainer(LayoutManager *layoutManager, QPointF point,
                                                                        TextContainer *container)
{
    if (!layoutManager || !layoutManager->textStorage())
        return nullptr;
    // The glyph answered for a point need not lie under it, so the point is tested against that
    // glyph's own frame further down.
    const qsizetype glyph = layoutManager->glyphIndexForPointInTextContainer(point, container);
    if (glyph < 0 || glyph >= layoutManager->numberOfGlyphs())
        return nullptr;
    // Plain glyphs reserve no attachment size; a negative one would still
    // "contain" points once the rectangle is normalised.
    const QRectF frame = attachmentFrameAtGlyphIndex(layoutManager, glyph);
    if (frame.width() < 0 || frame.height() < 0 || !frame.contains(point))
        return nullptr;
    // The text storage is indexed by character, so the glyph index is converted back first.
    return attachmentAtCharacterIndex(*layoutManager->textStorage(), layoutManager->characterIndexForGlyphAtIndex(glyph));
}

TextContainer *textContainerForCharacterIndex(LayoutManager *layoutManager, qsizetype index)
{
    if (!layoutManager)
        return nullptr;
    return layoutManager->textContainerForGlyphAtIndexEffectiveRange(layoutManager->glyphIndexForCharacterAtIndex(index),
                                                                     nullptr);
}

// Collects the runs as the layout manager divides them; neighbouring marked runs are not joined.
std::optional<QList<Range>> misspelledRanges(LayoutManager *layoutManager)
{
    if (!layoutManager)
        return std::nullopt;
    QList<Range> ranges;
    const qsizetype length = layoutManager->numberOfGlyphs();
    qsizetype index = 0;
    while (index < length) {
        Range effective;
        const auto attributes = layoutManager->temporaryAttributesAtCharacterIndexEffectiveRange(index, &effective);
        if (effective.end() <= index)
            break;
        // A run without the attribute reads as 0 and is left out, so any value other than 0 counts
        // as misspelt.
        if (attributes.value(CVSpellingStateAttributeName()).toInt() != 0)
            ranges.append(effective);
        index = effective.end();
    }
    if (ranges.isEmpty())
        return std::nullopt;
    return ranges;
}

void clearMisspelledRanges(LayoutManager *layoutManager)
{
    if (layoutManager)
        layoutManager->removeTemporaryAttributeForCharacterRange(CVSpellingStateAttributeName(),
                                                                 Range(0, layoutManager->numberOfGlyphs()));
}

// Replaces the marks rather than adding to them: the old ones go first, so an empty list just
// clears the text.
void setMisspelledRanges(LayoutManager *layoutManager, const QList<Range> &ranges)
{
    clearMisspelledRanges(layoutManager);
    if (!layoutManager || layoutManager->numberOfGlyphs() == 0)
        return;
    // The ranges are handed on as given, without clipping or merging. The value 1 is what
    // misspelledRanges later finds to be other than 0.
    for (const Range &range : ranges)
        layoutManager->addTemporaryAttributeValueForCharacterRange(CVSpellingStateAttributeName(), 1, range);
}

} // namespace ext
