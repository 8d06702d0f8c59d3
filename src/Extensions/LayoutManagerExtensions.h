#pragma once

#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QRectF>

#include <optional>

namespace platform {
class LayoutManager;
class TextAttachment;
class TextContainer;
}

// The system's measuring helpers over the platform layout manager.
namespace ext {

// The name of the temporary attribute that marks misspelt text.
QString CVSpellingStateAttributeName();

void forceLayout(platform::LayoutManager *layoutManager);
void forceLayoutForCharacterRange(platform::LayoutManager *layoutManager, platform::Range range);
// All containers but the last at their full height, the last at its used height; 0 without glyphs.
double totalHeightUsed(platform::LayoutManager *layoutManager);
double totalHeightOfTextContainers(platform::LayoutManager *layoutManager);
double maxWidthOfTextContainers(platform::LayoutManager *layoutManager);
// The widest line, a trailing line break left out; 0 for an empty text.
double widthOfLongestLine(platform::LayoutManager *layoutManager);
QRectF attachmentFrameAtGlyphIndex(platform::LayoutManager *layoutManager, qsizetype glyphIndex);
QRectF attachmentFrameAtCharacterIndex(platform::LayoutManager *layoutManager, qsizetype characterIndex);
// The attachment frame at index, moved by the frame's origin (where the
// container's text is shown).
QRectF attachmentRectForAttachmentAtCharacterIndexInFrame(platform::LayoutManager *layoutManager, qsizetype index,
                                                          const QRectF &frame);
// The attachment whose frame holds point (container coordinates); null over
// plain text and beside the last glyph.
platform::Ref<platform::TextAttachment> attachmentAtPointInTextContainer(platform::LayoutManager *layoutManager,
                                                                        QPointF point,
                                                                        platform::TextContainer *container);
platform::TextContainer *textContainerForCharacterIndex(platform::LayoutManager *layoutManager, qsizetype index);
// Every run marked misspelt, in order; nullopt when none is.
std::optional<QList<platform::Range>> misspelledRanges(platform::LayoutManager *layoutManager);
void setMisspelledRanges(platform::LayoutManager *layoutManager, const QList<platform::Range> &ranges);
void clearMisspelledRanges(platform::LayoutManager *layoutManager);

} // namespace ext
