/*
 * Answers what attachment cells ask about the view that shows them: mouse tracking, whether
 * content may change, selection, coordinates and dragging. One instance, registered by install(),
 * serves all views and keeps no state of its own. The methods look up the outline view host around
 * the given widget on each call and pass the question on; without a host they fall back to the
 * base class or to a neutral answer. Dragging relies on the coordinate conversion to place the
 * image.
 */
#include "Editing/CVAttachmentCellEditingServices.h"

#include "Attachments/CVAttachmentCell.h"
#include "Editing/CVAttachmentFileDraggingSource.h"
#include "Editing/CVOutlineViewCellHost.h"
#include "Extensions/Views/MouseTracking.h"
#include "Platform/AppKit/DragSession.h"
#include "Platform/Foundation/Pasteboard.h"
#include "Platform/TextView/TextView.h"

#include <QPixmap>
#include <QWidget>

using platform::Ref;

void CVAttachmentCellEditingServices::install()
{
    // Created on the first call and kept until the program ends, so the registered pointer stays
    // valid. Further calls register the same object again.
    static CVAttachmentCellEditingServices services;
    CVAttachmentCellViewServices::setShared(&services);
}

int CVAttachmentCellEditingServices::trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &event,
                                                                         QSizeF halfSize, QPointF *offset)
{
    // The outline view has already told click from drag; it answers from what it saw.
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view))
        return host->trackMouseDownUntilMouseMovesOffset(event, halfSize, offset);
    return CVAttachmentCellViewServices::trackMouseDownUntilMouseMovesOffset(view, event, halfSize, offset);
}

QWidget *CVAttachmentCellEditingServices::containingOutlineView(QWidget *view)
{
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
    return host ? host->outlineViewWidget() : nullptr;
}

bool CVAttachmentCellEditingServices::canChangeOutlineContent(QWidget *outlineView)
{
    CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(outlineView);
    // Outside an outline view nothing forbids a change, so the answer is yes.
    return !host || host->canChangeOutlineContent();
}

void CVAttachmentCellEditingServices::selectNoRow(QWidget *outlineView)
{
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(outlineView))
        host->selectNoRow();
}

QRectF CVAttachmentCellEditingServices::widgetRectForViewRect(QWidget *view, QRectF rect)
{
    // The second test matters for views inside the outline view, such as a text view: they have a
    // host too, but their rectangles are not in its cell coordinates and must go on to the cases
    // below.
    if (CVOutlineViewCellHost *host = CVOutlineViewCellHost::containingOutlineView(view);
        host && host->outlineViewWidget() == view)
        return QRectF(host->widgetPointForCellPoint(rect.topLeft()), host->widgetPointForCellPoint(rect.bottomRight()));
    if (auto *textView = dynamic_cast<platform::TextView *>(view)) {
        // Position and size are both scaled: at a scale of 2, a 30 by 40 rectangle at (10, 20)
        // becomes 60 by 80 at (20, 40).
        const double scale = textView->pointScale();
        return QRectF(rect.topLeft() * scale, rect.size() * scale);
    }
    return rect;
}

unsigned CVAttachmentCellEditingServices::dragAttachmentCell(QWidget *view, CVAttachmentCell *cell, const QImage &image,
                                                             QRectF frame, QPointF grabPoint)
{
    if (!view || !cell || !cell->attachment())
        return 0;
    const QRectF pixels = widgetRectForViewRect(view, frame);
    // The point is passed as an empty rectangle so that it gets the same conversion as the frame.
    // In a text view at scale 2, a frame at (10, 10) grabbed at (15, 12) gives (30, 24) less (20,
    // 20), a hot spot of (10, 4).
    const QPointF grab = widgetRectForViewRect(view, QRectF(grabPoint, QSizeF())).topLeft();
    const QPoint hotSpot = (grab - pixels.topLeft()).toPoint();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes the image appear as wide as the frame: 200 image pixels over a frame of 100 give a
    // ratio of 2. The lower limit of 1 prevents a division by zero for an empty frame.
    pixmap.setDevicePixelRatio(image.width() / std::max(1.0, pixels.width()));
    // Lives on the stack and is handed over by address, so it must stay in scope until the drag
    // call below returns.
    CVAttachmentFileDraggingSource source(cell->attachment());
    // Besides the promised file, the attachment itself as text, for drops inside the application.
    Ref<platform::Pasteboard> pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    pasteboard->declareTypesOwner({}, nullptr);
    cell->_writeNonPromiseDataToPasteboard(pasteboard.get());
    return platform::DragSession::dragPromisedFilesOfTypes(view, source.promisedFileTypes(), &source, pixmap, hotSpot,
                                                           pasteboard.get());
}
