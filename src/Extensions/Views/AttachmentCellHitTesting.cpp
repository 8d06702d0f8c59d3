/*
 * Finds the attachment cell under a point in text that a view draws at a frame of its own. The
 * mouse-event entry turns the window position into view coordinates and hands over to the point
 * entry. That one goes from point to glyph, from glyph to character and from character to
 * attachment, giving up with null at the first step that fails. The last test is against the
 * rectangle in the view.
 */
#include "Extensions/Views/AttachmentCellHitTesting.h"

#include "Extensions/LayoutManagerExtensions.h"
#include "Extensions/TextStorageExtensions.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>
#include <QWidget>

namespace ext {

using platform::LayoutManager;
using platform::TextAttachmentCell;
using platform::TextContainer;

TextAttachmentCell *attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
    LayoutManager *layoutManager, QPointF pointInView, const QRectF &cellFrame, QRectF *resultAttachmentCellFrame,
    qsizetype *attachmentCharacterIndex, TextContainer *container)
{
    if (!layoutManager || !layoutManager->textStorage() || layoutManager->numberOfGlyphs() == 0)
        return nullptr;
    const platform::TextStorage &storage = *layoutManager->textStorage();
    if (storage.length() == 0)
        return nullptr;
    // The layout manager measures from the text container's corner, taken to lie at the frame's
    // top left: (130, 58) in a frame at (100, 50) becomes (30, 8).
    const QPointF inContainer = pointInView - cellFrame.topLeft();
    double fraction = 0;
    const qsizetype glyph =
        layoutManager->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(inContainer, container, &fraction);
    if (glyph < 0 || glyph >= layoutManager->numberOfGlyphs())
        return nullptr;
    const qsizetype character = layoutManager->characterIndexForGlyphAtIndex(glyph);
    // Glyph and character indices may differ, so the text is read at the converted index only, and
    // only after the range test.
    if (character < 0 || character >= storage.length() || storage.string().at(character) != QChar(platform::AttachmentCharacter))
        return nullptr;
    const platform::Ref<platform::TextAttachment> attachment = attachmentAtCharacterIndex(storage, character);
    TextAttachmentCell *cell = attachment ? attachment->attachmentCell() : nullptr;
    if (!cell)
        return nullptr;
    const QRectF rect = attachmentRectForAttachmentAtCharacterIndexInFrame(layoutManager, character, cellFrame);
    // A glyph index alone is no hit: the point must also lie inside the attachment's own
    // rectangle.
    if (!rect.isValid() || !rect.contains(pointInView))
        return nullptr;
    // Both results are written only after the last test, so a null answer leaves the caller's
    // variables untouched.
    if (resultAttachmentCellFrame)
        *resultAttachmentCellFrame = rect;
    if (attachmentCharacterIndex)
        *attachmentCharacterIndex = character;
    return cell;
}

TextAttachmentCell *attachmentCellForEventInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
    LayoutManager *layoutManager, const QMouseEvent *event, const QWidget *view, const QRectF &cellFrame,
    QRectF *resultAttachmentCellFrame, qsizetype *attachmentCharacterIndex, TextContainer *container)
{
    if (!event || !view)
        return nullptr;
    // The window position, as the event was delivered, taken into the view.
    const QPointF inWindow = event->scenePosition();
    // The view's origin within its window is subtracted: with the origin at (20, 40), a click at
    // (50, 100) becomes (30, 60).
    const QWidget *window = view->window();
    const QPointF offset = QPointF(view->mapTo(window, QPoint(0, 0)));
    return attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
        layoutManager, inWindow - offset, cellFrame, resultAttachmentCellFrame, attachmentCharacterIndex, container);
}

} // namespace ext
