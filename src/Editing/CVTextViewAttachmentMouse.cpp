// Presses on attachments go to their cells before the text view selects text.

#include "Editing/CVTextView.h"

#include "Attachments/CVAttachmentCellProtocol.h"
#include "Platform/AppKit/Event.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttachmentCell.h"
#include "Platform/Text/TextStorage.h"

#include <QMouseEvent>

using platform::Range;

QPointF CVTextView::viewPointFromWidgetPoint(QPointF widgetPoint) const
{
    // Turns widget pixels into points. At a point scale of 2, a press at (30, 10) becomes (15, 5).
    return widgetPoint / pointScale();
}

QRectF CVTextView::attachmentCellFrameForCharacterIndex(qsizetype index) const
{
    platform::LayoutManager *lm = layoutManager();
    platform::TextStorage *storage = textStorage();
    // Callers can pass an index without checking it: a bad index or a plain character gives an
    // empty rectangle, which contains no point.
    if (!lm || !storage || index < 0 || index >= storage->length() || !attachmentAtCharacterIndex(index))
        return QRectF();
    const QSizeF size = lm->attachmentSizeForGlyphAtIndex(index);
    if (size.width() < 0)
        return QRectF();
    const QRectF fragment = lm->lineFragmentRectForGlyphAtIndexEffectiveRange(index, nullptr);
    const QPointF location = lm->locationForGlyphAtIndex(index);
    // The cell stands on the glyph's location and extends upwards by its height. With a fragment
    // at y 100, a location of y 14 and a height of 12, it spans y 102 to 114 before the container
    // origin is added.
    return QRectF(fragment.x() + location.x(), fragment.y() + location.y() - size.height(), size.width(), size.height())
        .translated(textContainerOrigin());
}

bool CVTextView::trackAttachmentCellForMouseEvent(QMouseEvent *event, int clickCount)
{
    platform::LayoutManager *lm = layoutManager();
    if (!lm || event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier))
        return false;
    const QPointF point = viewPointFromWidgetPoint(event->position());
    double fraction = 0;
    const qsizetype glyph = lm->glyphIndexForPointInTextContainerFractionOfDistanceThroughGlyph(
        containerPointForViewPoint(event->position()), textContainer(), &fraction);
    const qsizetype index = lm->characterIndexForGlyphAtIndex(glyph);
    platform::TextAttachment *attachment = attachmentAtCharacterIndex(index);
    auto *cell = attachment ? dynamic_cast<CVAttachmentCellProtocol *>(attachment->attachmentCell()) : nullptr;
    const QRectF frame = attachmentCellFrameForCharacterIndex(index);
    // A glyph index alone does not prove the press is on the cell, so the point must also lie in
    // its frame.
    if (!cell || !frame.contains(point))
        return false;
    setFocus(Qt::MouseFocusReason);
    platform::Event click;
    click.type = platform::Event::MouseDown;
    click.location = point;
    click.clickCount = clickCount;
    click.modifiers = event->modifiers();
    // The cell's answer is passed on: on false the caller hands the same event to the base class,
    // although focus has already moved here.
    return cell->trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(click, frame, this, index, true, lm);
}

void CVTextView::mousePressEvent(QMouseEvent *event)
{
    if (trackAttachmentCellForMouseEvent(event, 1)) {
        event->accept();
        return;
    }
    VSStyledTextView::mousePressEvent(event);
}

void CVTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (trackAttachmentCellForMouseEvent(event, 2)) {
        event->accept();
        return;
    }
    VSStyledTextView::mouseDoubleClickEvent(event);
}
