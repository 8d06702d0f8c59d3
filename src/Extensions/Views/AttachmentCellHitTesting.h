#pragma once

#include <QPointF>
#include <QRectF>

class QMouseEvent;
class QWidget;

namespace platform {
class LayoutManager;
class TextAttachmentCell;
class TextContainer;
}

// Finding the attachment cell a click lands on, for views that show laid-out
// text at a frame of their own (cells of the outline, page headers).
namespace ext {

// The cell of the attachment under point (view coordinates) in text laid out
// in container and shown at cellFrame (view coordinates). Fills the
// attachment's frame in the view and its character index, each when asked.
// Null over plain text, off the attachment's frame or past the text.
platform::TextAttachmentCell *attachmentCellAtPointInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
    platform::LayoutManager *layoutManager, QPointF pointInView, const QRectF &cellFrame,
    QRectF *resultAttachmentCellFrame, qsizetype *attachmentCharacterIndex, platform::TextContainer *container);

// The same for a mouse event: its window position is taken into view first,
// so cellFrame is in view's widget coordinates.
platform::TextAttachmentCell *attachmentCellForEventInViewCellFrameResultAttachmentCellFrameAttachmentCharacterIndexInTextContainer(
    platform::LayoutManager *layoutManager, const QMouseEvent *event, const QWidget *view, const QRectF &cellFrame,
    QRectF *resultAttachmentCellFrame, qsizetype *attachmentCharacterIndex, platform::TextContainer *container);

} // namespace ext
